/*
 * Signs the user in without blocking the window. OnSignIn reads and checks the fields, StartSignIn
 * hands copies to a worker, and DoLogin posts the result code back as ASYNC_UM_LOGIN_RESULT, on
 * which HandleCustomMessage closes the dialog or shows an error. The owner window gets the same
 * message, and a caller waiting modally can also read the outcome from its int: 1 signed in, 2
 * closed by the button.
 */
#include "shell/dialogs/login_dialog.h"

#include <algorithm>
#include <boost/regex.hpp>
#include <memory>
#include <utility>

#include "cloud/passport/login.h"
#include "connection/bus/window_message_ids.h"
#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "shell/app/post_helpers.h"
#include "shell/dialogs/passport_workers.h"

namespace kesto::shell {

using namespace DuiLib;

namespace {

// Opaque black: the top byte is the alpha value.
constexpr DWORD kBlackText = 0xFF000000;
constexpr const wchar_t* kEmptyAccountText = L"帐号不能为空，请先填写帐户！";
constexpr const wchar_t* kWrongAccountText = L"帐户或密码错误，请重新输入！";
constexpr const wchar_t* kNetworkText = L"网络不给力，请稍后再试！";
constexpr const wchar_t* kServerText = L"连接服务器失败，请稍后重试";

// Overwrites the characters before clearing, since clear() by itself only resets the length and
// leaves them in the buffer.
void Wipe(std::string& text) {
    std::fill(text.begin(), text.end(), '\0');
    text.clear();
}

bool WholeMatch(const std::string& text, const boost::regex& pattern) {
    try {
        return boost::regex_match(text, pattern);
    } catch (const std::exception&) {  // a text too complex to match is no account
        return false;
    }
}

}  // namespace

LoginDialog::LoginDialog() : LoginDialog(nullptr) {}

LoginDialog::LoginDialog(int* result) : result_(result) {
    SetStandardCaptionButtons(false);  // "closebtn" answers the owner first
    static constexpr NotifyEntry<LoginDialog> kHandlers[] = {
        {DUI_MSGTYPE_SETFOCUS, L"account", &LoginDialog::OnAccountFocus},
        {DUI_MSGTYPE_SELECTCHANGED, L"", &LoginDialog::OnSelectChanged},
        {DUI_MSGTYPE_CLICK, L"closebtn", &LoginDialog::OnCloseButton},
        {DUI_MSGTYPE_CLICK, L"forget_password", &LoginDialog::OnForgetPassword},
        {DUI_MSGTYPE_CLICK, L"register", &LoginDialog::OnRegister},
        {DUI_MSGTYPE_CLICK, L"sign_in", &LoginDialog::OnSignIn},
    };
    DeclareHandlers<LoginDialog>(this, kHandlers);
}

// The sign-in worker is not waited for: it holds its own copies and posts only by handle.
LoginDialog::~LoginDialog() { Wipe(password_); }

void LoginDialog::InitWindow() {
    accountEdit_ = m_PaintManager.FindControlAs<CEditUI>(L"account");
    passwordEdit_ = m_PaintManager.FindControlAs<CEditUI>(L"password");
    rememberBox_ = m_PaintManager.FindControlAs<CCheckBoxUI>(L"remember");
    signInButton_ = m_PaintManager.FindControlAs<CButtonUI>(L"sign_in");
    errorIcon_ = m_PaintManager.FindControl(L"error_icon");
    errorText_ = m_PaintManager.FindControlAs<CLabelUI>(L"error_text");
    // The parent is kept because both the close button and the sign-in worker report to it.
    owner_ = GetParent(m_hWnd);
    FillSavedLogin();
}

void LoginDialog::FillSavedLogin() {
    cloud::CLogin& login = cloud::CLogin::GetInstance();
    // Without a saved login the fields keep what the skin put there.
    if (!login.LoadLoginInfo()) return;
    // The saved login holds what this dialog handed to the sign-in: UTF-8.
    const std::string account = login.GetAccount();
    std::string password = login.GetPassword();
    if (accountEdit_) accountEdit_->SetText(Utf8ToUnicode(account).c_str());
    if (passwordEdit_) passwordEdit_->SetText(Utf8ToUnicode(password).c_str());
    Wipe(password);
    // A filled-in account gets the same colour OnAccountFocus gives to typed text.
    if (!account.empty() && accountEdit_) accountEdit_->SetTextColor(kBlackText);
}

bool LoginDialog::IsValidAccount(const std::string& account) {
    // Both patterns are compiled once, on the first call. WholeMatch needs the entire text to
    // match, so this one works without anchors.
    static const boost::regex digits("[0-9]*", boost::regex::perl | boost::regex::icase);
    static const boost::regex email("^(\\w)+(\\.\\w+)*@(\\w)+((\\.\\w+)+)$",
                                    boost::regex::perl | boost::regex::icase);
    // The digits pattern also matches an empty text, so that is refused first.
    if (account.empty()) return false;
    return WholeMatch(account, digits) || WholeMatch(account, email);
}

// Covers failures only, as HandleCustomMessage deals with 0 before calling it. A code not listed
// is logged and shown as a server failure.
const wchar_t* LoginDialog::ErrorText(int code) {
    switch (code) {
        case 1:
        case 2:
            return kWrongAccountText;
        case 99:
        case 2000:
            return kNetworkText;
        case 1000:
        case 1001:
        case 3000:
        case 3001:
            return kServerText;
        default:
            KLOG_DEBUG("An unknown error happen when login VEQ!");
            return kServerText;
    }
}

void LoginDialog::OnAccountFocus(TNotifyUI&) {
    if (!accountEdit_) return;
    accountEdit_->SetTextColor(kBlackText);
    // The hint is ordinary text in the edit box, so it is removed only on an exact match and a
    // typed account stays.
    if (accountEdit_->GetText() == kAccountHint) accountEdit_->SetText(L"");
}

void LoginDialog::OnSelectChanged(TNotifyUI&) {
    if (rememberBox_) remember_ = rememberBox_->GetCheck();
}

void LoginDialog::OnCloseButton(TNotifyUI&) {
    // Comes before Close because WriteResult writes only while the dialog is shown modally.
    WriteResult(2);
    // The 2 in wParam tells the owner that the user closed the dialog; a sign-in result carries 0
    // there and its code in lParam.
    if (owner_) PostToWindow(owner_, ASYNC_UM_LOGIN_RESULT, 2, intptr_t{-1});
    Close(1);
}

void LoginDialog::OnForgetPassword(TNotifyUI&) {
    if (!cloud::CLogin::GetInstance().OpenForgetPasswordPage()) ShowError(kPassportPageUnavailable);
}

void LoginDialog::OnRegister(TNotifyUI&) {
    if (!cloud::CLogin::GetInstance().OpenRegisterPage()) ShowError(kPassportPageUnavailable);
}

void LoginDialog::OnSignIn(TNotifyUI&) {
    HideError();
    account_ = accountEdit_ ? UnicodeToUtf8(accountEdit_->GetText()) : std::string();
    // The old password is overwritten before the new one is assigned, as the assignment may drop
    // the old buffer with its characters still in it.
    Wipe(password_);
    password_ = passwordEdit_ ? UnicodeToUtf8(passwordEdit_->GetText()) : std::string();
    if (account_.empty()) return ShowError(kEmptyAccountText);
    if (!IsValidAccount(account_)) {
        KLOG_DEBUG("The account format is invalid!");
        return ShowError(kWrongAccountText);
    }
    StartSignIn();
}

// The worker takes copies; the password then leaves this dialog's fields.
void LoginDialog::StartSignIn() {
    // Keeps a second sign-in from starting while one runs; HandleCustomMessage enables the button
    // again after a failure.
    if (signInButton_) signInButton_->SetEnabled(false);
    // The lambda is mutable so that the captured strings can be moved into DoLogin; otherwise the
    // closure would keep a further copy of the password.
    StartPassportWorker([dialog = m_hWnd, owner = owner_, account = account_, password = password_,
                         remember = remember_]() mutable {
        DoLogin(dialog, owner, std::move(account), std::move(password), remember);
    });
    Wipe(password_);
}

// Runs on the worker, so it touches no control or field of the dialog and reports only by posting.
void LoginDialog::DoLogin(HWND dialog, HWND owner, std::string account, std::string password, bool remember) {
    const int code = cloud::CLogin::GetInstance().Login(account, password, remember);
    Wipe(password);
    if (code == 0) {
        // When no user info is available an empty record is sent, so the main window gets a record
        // with each successful sign-in.
        auto record = std::make_unique<cloud::UserInfoResponse>(
            cloud::CLogin::GetInstance().GetUserInfo().value_or(cloud::UserInfoResponse{}));
        PostToMainWindow(WM_ACCOUNT_STATE, ACCOUNT_SIGNED_IN, std::move(record));
    }
    // The owner and the dialog each get the code, whether the sign-in worked or not. The main
    // window's account message is posted before both.
    if (owner) PostToWindow(owner, ASYNC_UM_LOGIN_RESULT, 0, intptr_t{code});
    PostToWindow(dialog, ASYNC_UM_LOGIN_RESULT, 0, intptr_t{code});
}

LRESULT LoginDialog::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (uMsg != ASYNC_UM_LOGIN_RESULT)
        return KestoBasePopupDialog::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    bHandled = TRUE;
    const int code = static_cast<int>(lParam);
    // Success is written for the caller first and then closes the dialog. Any other code leaves it
    // open with the error shown and the button enabled for another try.
    if (code == 0) {
        WriteResult(1);
        Close(1);
        return 0;
    }
    ShowError(ErrorText(code));
    if (signInButton_) signInButton_->SetEnabled(true);
    return 0;
}

// The message stays until the next press of the sign-in button, which calls HideError first.
void LoginDialog::ShowError(const wchar_t* text) {
    if (errorText_) {
        errorText_->SetText(text);
        errorText_->SetVisible(true);
    }
    if (errorIcon_) errorIcon_->SetVisible(true);
}

void LoginDialog::HideError() {
    if (errorIcon_) errorIcon_->SetVisible(false);
    if (errorText_) errorText_->SetVisible(false);
}

// Written only while the caller waits in ShowPopup's modal loop (otherwise its int may be gone).
void LoginDialog::WriteResult(int value) {
    if (result_ && IsShownModally()) *result_ = value;
}

}  // namespace kesto::shell
