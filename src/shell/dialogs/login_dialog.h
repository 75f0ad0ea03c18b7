#pragma once
// The passport sign-in popup: account, password, "remember", the sign-in button, the links to the
// registration and forgotten-password pages and an error line. The sign-in runs on a passport
// worker (passport_workers.h) with its own copies of the account and password; the dialog reports
// to the window it was opened over and to the main window, and closes when the sign-in succeeds.
//
// Shown modally over its owner. A caller that wants the outcome presets an int and passes it:
//
//     int result = -1;
//     PopupDialogImplBase::ShowPopup(owner, new LoginDialog(&result), true);
//     if (result == 1) ...  // signed in; 2: the user closed the dialog; else untouched
//
// Messages: ASYNC_UM_LOGIN_RESULT (wParam 0, lParam the sign-in code) to the owner and then to the
// dialog when a sign-in ends; (wParam 2, lParam -1) to the owner when the user closes the dialog;
// WM_ACCOUNT_STATE (ACCOUNT_SIGNED_IN, an owned copy of the user-details response) to the main
// window after a successful sign-in.

#include <string>

#include "shell/controls/kesto_base_popup_dialog.h"

namespace kesto::shell {

class LoginDialog : public KestoBasePopupDialog {
public:
    // The account edit's hint, also the skin's starting text.
    static constexpr const wchar_t* kAccountHint = L"通行证号/手机号/邮箱";
    // Said (the error line; a notice from the IM tab's page) when a passport page (registration,
    // forgotten password) cannot be opened.
    static constexpr const wchar_t* kPassportPageUnavailable = L"暂时无法打开通行证页面，请稍后重试";

    LoginDialog();
    explicit LoginDialog(int* result);
    ~LoginDialog() override;

    DuiLib::LPCTSTR GetWindowClassName() const override { return L"LoginDialog"; }
    void InitWindow() override;
    DuiLib::LRESULT HandleCustomMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                        DuiLib::BOOL& bHandled) override;

    // Digits only (a passport or mobile number) or an e-mail address whose domain has a dot.
    static bool IsValidAccount(const std::string& account);
    // The error line's text for a failed sign-in's code.
    static const wchar_t* ErrorText(int code);

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"login.xml"; }
    bool IsModalOnly() const override { return result_ != nullptr; }

private:
    void OnAccountFocus(DuiLib::TNotifyUI& msg);
    void OnSelectChanged(DuiLib::TNotifyUI& msg);
    void OnCloseButton(DuiLib::TNotifyUI& msg);
    void OnForgetPassword(DuiLib::TNotifyUI& msg);
    void OnRegister(DuiLib::TNotifyUI& msg);
    void OnSignIn(DuiLib::TNotifyUI& msg);
    void FillSavedLogin();
    void ShowError(const wchar_t* text);
    void HideError();
    void WriteResult(int value);
    void StartSignIn();
    static void DoLogin(DuiLib::HWND dialog, DuiLib::HWND owner, std::string account, std::string password,
                        bool remember);

    std::string account_;
    std::string password_;
    bool remember_ = true;
    int* result_ = nullptr;
    DuiLib::HWND owner_ = 0;
    DuiLib::CEditUI* accountEdit_ = nullptr;
    DuiLib::CEditUI* passwordEdit_ = nullptr;
    DuiLib::CCheckBoxUI* rememberBox_ = nullptr;
    DuiLib::CButtonUI* signInButton_ = nullptr;
    DuiLib::CControlUI* errorIcon_ = nullptr;
    DuiLib::CLabelUI* errorText_ = nullptr;
};

}  // namespace kesto::shell
