#pragma once
// The sign-in dialog with a test script that runs once its window is built (inside ShowPopup's
// modal loop when shown modally), and helpers that act on its controls.

#include <functional>
#include <string>

#include "platform/ui/UIlib.h"
#include "shell/dialogs/login_dialog.h"

namespace kesto::test {

class ScriptedLoginDialog : public shell::LoginDialog {
public:
    static constexpr DuiLib::UINT kRunScript = DuiLib::WM_USER + 901;

    using LoginDialog::LoginDialog;
    void InitWindow() override {
        LoginDialog::InitWindow();
        PostMessage(kRunScript);
    }
    DuiLib::LRESULT HandleCustomMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                        DuiLib::BOOL& bHandled) override {
        if (uMsg != kRunScript) return LoginDialog::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
        bHandled = TRUE;
        if (script) script(*this);
        return 0;
    }
    DuiLib::CPaintManagerUI& pm() { return m_PaintManager; }

    // What a user does: fills both edits and clicks a button.
    void Fill(const std::wstring& account, const std::wstring& password) {
        m_PaintManager.FindControl(L"account")->SetText(account.c_str());
        m_PaintManager.FindControl(L"password")->SetText(password.c_str());
    }
    void Press(const wchar_t* button) {
        m_PaintManager.SendNotify(m_PaintManager.FindControl(button), DuiLib::DUI_MSGTYPE_CLICK);
    }

    std::function<void(ScriptedLoginDialog&)> script;
};

}  // namespace kesto::test
