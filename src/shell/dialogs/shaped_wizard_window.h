#pragma once
// The base of the wizard windows that have an outline of their own (the connect-by-USB wizard, the
// Wi-Fi pairing dialog): a skin window from "skins\green\" without the popups' shadow, whose shape
// is the union of two figures in window coordinates, computed once when the window is first shown
// ("windowinit"). Double-clicking the caption does nothing (the window never maximises). The
// window deletes itself when it is destroyed.
//
//     ShapedWizardWindow::RunModal(ownerWindow, new WizardConnectUsbDialog());

#include "platform/ui/UIlib.h"

namespace kesto::shell {

// The two figures of a window's outline; ApplyWindowShape takes them over.
struct ShapeFigures {
    DuiLib::HRGN first = nullptr;
    DuiLib::HRGN second = nullptr;
};

// Gives the window the union of the two figures when that union is neither an error nor empty
// (the window then owns it); otherwise the window keeps its rectangle. Frees what it does not hand
// to the window. True when the window took the shape.
bool ApplyWindowShape(DuiLib::HWND window, ShapeFigures figures);

class ShapedWizardWindow : public DuiLib::WindowImplBase {
public:
    ShapedWizardWindow();

    // Creates the dialog (allocated with new) over `owner` the way the wizards' owners do (its
    // window class name as title, visible, overlapped, default place and size), centres it and runs
    // it modally; the dialog has deleted itself when this returns the code it was closed with.
    static DuiLib::UINT RunModal(DuiLib::HWND owner, ShapedWizardWindow* dialog);

    DuiLib::LRESULT HandleMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam) override;
    void OnFinalMessage(DuiLib::HWND hWnd) override;
    void Notify(DuiLib::TNotifyUI& msg) override;

protected:
    DuiLib::CDuiString GetSkinFolder() override { return L"skins\\green\\"; }
    // The outline for a window of this size.
    virtual ShapeFigures OutlineFigures(int width, int height) const = 0;
    // Runs once, right after the shape was given.
    virtual void OnWindowShown() {}

private:
    void GiveShape();
};

}  // namespace kesto::shell
