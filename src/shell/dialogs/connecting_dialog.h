#pragma once
// The modal "connecting" window the main window shows while it sets up the phone link: one text,
// a close button, and a shape of its own (the panel and the rounded badge above it). It is made
// with new and deletes itself when its window is gone.
//
//     auto* dialog = new ConnectingDialog(L"正在连接手机，请稍候......");
//     dialog->Create(owner, L"ConnectingDialog", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE);
//     dialog->CenterWindow();
//     dialog->ShowModal();  // `dialog` is gone afterwards

#include <string>

#include "platform/ui/UIlib.h"

namespace kesto::shell {

class ConnectingDialog : public DuiLib::WindowImplBase {
public:
    explicit ConnectingDialog(std::wstring text);

    DuiLib::LPCTSTR GetWindowClassName() const override { return L"ConnectingDialog"; }
    // A double click on the caption does not maximise the dialog.
    DuiLib::LRESULT HandleMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam) override;
    void OnFinalMessage(DuiLib::HWND hWnd) override;
    void InitWindow() override;

    // Shows `text` at once when the window is up, else when it is built.
    void SetText(const std::wstring& text);

protected:
    DuiLib::CDuiString GetSkinFolder() override { return L"skins\\green\\"; }
    DuiLib::CDuiString GetSkinFile() override { return L"WizardConnectingDialog.xml"; }

private:
    void OnWindowInit(DuiLib::TNotifyUI& msg);
    void OnCloseButton(DuiLib::TNotifyUI& msg);

    static constexpr DuiLib::NotifyEntry<ConnectingDialog> kHandlers[] = {
        {DuiLib::DUI_MSGTYPE_WINDOWINIT, L"", &ConnectingDialog::OnWindowInit},
        {DuiLib::DUI_MSGTYPE_CLICK, L"closebtn", &ConnectingDialog::OnCloseButton},
    };

    std::wstring m_text;
    DuiLib::CControlUI* m_textLabel = nullptr;
};

}  // namespace kesto::shell
