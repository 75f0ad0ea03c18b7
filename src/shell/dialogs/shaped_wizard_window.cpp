/*
 * Cuts a window to the union of two regions and runs such windows modally. RunModal creates,
 * centres and loops; the windowinit notification gives the shape and then calls OnWindowShown, and
 * the final message deletes the object.
 */
#include "shell/dialogs/shaped_wizard_window.h"

namespace kesto::shell {

using namespace DuiLib;

bool ApplyWindowShape(HWND window, ShapeFigures figures) {
    // CombineRgn needs an existing region as its destination, hence the empty one.
    HRGN outline = CreateRectRgn(0, 0, 0, 0);
    const int kind = CombineRgn(outline, figures.first, figures.second, RGN_OR);
    DeleteObject(figures.first);
    DeleteObject(figures.second);
    if (kind == RGN_ERROR || kind == NULLREGION) {
        DeleteObject(outline);
        return false;
    }
    return SetWindowRgn(window, outline, true) != 0;
}

ShapedWizardWindow::ShapedWizardWindow() { SetStandardCaptionButtons(false); }

UINT ShapedWizardWindow::RunModal(HWND owner, ShapedWizardWindow* dialog) {
    if (!dialog->Create(owner, dialog->GetWindowClassName(), WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                        WS_EX_WINDOWEDGE)) {
        return 0;  // a window that failed to build has deleted itself
    }
    dialog->CenterWindow();
    return dialog->ShowModal();
}

LRESULT ShapedWizardWindow::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_NCLBUTTONDBLCLK) return 0;
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void ShapedWizardWindow::OnFinalMessage(HWND hWnd) {
    WindowImplBase::OnFinalMessage(hWnd);
    // Must stay last: the base class still uses the object above, and no member may be touched
    // afterwards.
    delete this;
}

void ShapedWizardWindow::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        GiveShape();
        OnWindowShown();
        return;
    }
    WindowImplBase::Notify(msg);
}

void ShapedWizardWindow::GiveShape() {
    RECT rc{};
    GetWindowRect(m_hWnd, &rc);
    // Window regions are measured from the window's own top left corner, so only the size is
    // passed, not the screen position.
    ApplyWindowShape(m_hWnd, OutlineFigures(RectWidth(rc), RectHeight(rc)));
}

}  // namespace kesto::shell
