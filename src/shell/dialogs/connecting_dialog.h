#pragma once
// The modal "connecting" window the main window shows while it sets up the phone link: one text,
// a close button, and an outline of its own (the panel and the rounded badge above it). It is made
// with new and deletes itself when its window is gone.
//
//     auto* dialog = new ConnectingDialog(L"正在连接手机，请稍候......");
//     ShapedWizardWindow::RunModal(owner, dialog);  // `dialog` is gone afterwards

#include <string>

#include "platform/ui/UIlib.h"
#include "shell/dialogs/shaped_wizard_window.h"

namespace kesto::shell {

class ConnectingDialog : public ShapedWizardWindow {
public:
    explicit ConnectingDialog(std::wstring text);

    DuiLib::LPCTSTR GetWindowClassName() const override { return L"ConnectingDialog"; }
    void InitWindow() override;

    // Shows `text` at once when the window is up, else when it is built.
    void SetText(const std::wstring& text);

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"WizardConnectingDialog.xml"; }
    // The panel (10, 67 to 10 px from the right and 15 px from the bottom) and the rounded badge
    // (43, 48, 114, 98 with 13 x 13 corners).
    ShapeFigures OutlineFigures(int width, int height) const override;

private:
    void OnCloseButton(DuiLib::TNotifyUI& msg);

    static constexpr DuiLib::NotifyEntry<ConnectingDialog> kHandlers[] = {
        {DuiLib::DUI_MSGTYPE_CLICK, L"closebtn", &ConnectingDialog::OnCloseButton},
    };

    std::wstring m_text;
    DuiLib::CControlUI* m_textLabel = nullptr;
};

}  // namespace kesto::shell
