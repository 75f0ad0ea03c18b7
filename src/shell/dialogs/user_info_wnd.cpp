/*
 * Shows a passport record in three labels and turns button clicks into passport work. InitWindow
 * places the window and fills it from the cache or through FetchRecord, whose result arrives in
 * HandleCustomMessage; both ways end in ShowRecord. The workers get a window handle, a method
 * pointer or a static function, never the object, because the window may delete itself while they
 * run.
 */
#include "shell/dialogs/user_info_wnd.h"

#include <memory>

#include "cloud/passport/login.h"
#include "connection/bus/window_message_ids.h"
#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "shell/app/post_helpers.h"
#include "shell/dialogs/passport_workers.h"

namespace kesto::shell {

using namespace DuiLib;
using cloud::CLogin;

namespace {

// WS_VISIBLE shows the window as part of its creation, so no separate show call is needed.
constexpr DWORD kStyle = WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

// The buttons that open a passport page (each asks the passport for an artifact first).
struct PageButton {
    const wchar_t* name;
    // A pointer to member, so that one loop in Notify can serve all the page buttons.
    bool (CLogin::*open)();
};
// The names must match those in the skin. A further page needs an entry here and no change to
// Notify.
constexpr PageButton kPageButtons[] = {
    {L"bind_email", &CLogin::OpenBindEmailPage},
    {L"bind_phone", &CLogin::OpenBindPhonePage},
    {L"change_password", &CLogin::OpenChangePasswordPage},
    {L"set_pwd_protection", &CLogin::OpenPasswordProtectionPage},
};

void ShowText(CLabelUI* label, const std::string& text) {
    if (label) label->SetText(Utf8ToUnicode(text).c_str());
}

void HideControl(CPaintManagerUI& pm, const wchar_t* name) {
    if (CControlUI* control = pm.FindControl(name)) control->SetVisible(false);
}

}  // namespace

// The size comes from the skin, which is why right and bottom are ignored. InitWindow runs while
// Create is still at work, so left_ and top_ have to be set before the call, as the initializer
// list does.
UserInfoWnd::UserInfoWnd(int left, int top, int /*right*/, int /*bottom*/) : left_(left), top_(top) {
    Create(0, L"Phone_Info_Float_Window", kStyle, WS_EX_TOOLWINDOW, 0, 0, CW_USEDEFAULT, CW_USEDEFAULT);
}

void UserInfoWnd::OnFinalMessage(HWND hWnd) {
    WindowImplBase::OnFinalMessage(hWnd);
    // Must stay the last statement, since no member may be touched afterwards. It also means the
    // object has to be created with new.
    delete this;
}

void UserInfoWnd::InitWindow() {
    m_PaintManager.SetBackgroundTransparent(true);
    const SIZE size = m_PaintManager.GetInitSize();
    // Moves the window from its provisional place at 0, 0 to the anchor and gives it the skin's
    // size, without taking the activation from the window in use.
    SetWindowPos(m_hWnd, 0, left_, top_, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    passId_ = m_PaintManager.FindControlAs<CLabelUI>(L"passID");
    phone_ = m_PaintManager.FindControlAs<CLabelUI>(L"phone");
    email_ = m_PaintManager.FindControlAs<CLabelUI>(L"email");
    if (auto record = CLogin::GetInstance().GetCachedUserInfo())
        ShowRecord(*record);
    else
        FetchRecord();
}

// A bind button disappears only when its value exists. A record with a number but no e-mail
// address hides "bind_phone" and leaves "bind_email" to be clicked. Nothing here shows a hidden
// button again.
void UserInfoWnd::ShowRecord(const cloud::UserInfo& record) {
    ShowText(passId_, record.PassID);
    if (!record.MobileNumber.empty()) {
        ShowText(phone_, record.MobileNumber);
        HideControl(m_PaintManager, L"bind_phone");
    }
    if (!record.EmailAddress.empty()) {
        ShowText(email_, record.EmailAddress);
        HideControl(m_PaintManager, L"bind_email");
    }
}

// The labels keep the skin's texts when the passport has no record to give.
void UserInfoWnd::FetchRecord() {
    StartPassportWorker([window = m_hWnd] {
        const auto details = CLogin::GetInstance().GetUserInfo();
        if (!details || !details->userInfo) return;
        // The worker's details end with the lambda, so the message carries a heap copy of the
        // record. HandleCustomMessage takes it back into a unique_ptr, which frees it after the
        // labels are filled.
        PostToWindow(window, ASYNC_UM_USER_DETAILS_READY, 0,
                     std::make_unique<cloud::UserInfo>(*details->userInfo));
    });
}

LRESULT UserInfoWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (uMsg != ASYNC_UM_USER_DETAILS_READY)
        return WindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    bHandled = TRUE;
    // An empty payload changes nothing, and the message still counts as handled.
    if (std::unique_ptr<cloud::UserInfo> record = TakePayload<cloud::UserInfo>(lParam)) ShowRecord(*record);
    return 0;
}

void UserInfoWnd::Notify(TNotifyUI& msg) {
    WindowImplBase::Notify(msg);
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
    const CDuiString name = msg.pSender->GetName();
    // Sign-out stands apart from the table because it has to post a message after the passport
    // call.
    if (name == L"sign_out") return StartPassportWorker(&UserInfoWnd::SignOut);
    for (const PageButton& button : kPageButtons) {
        // The method pointer is copied into the lambda, which then runs on the CLogin singleton
        // and does not depend on this window.
        if (name == button.name)
            return StartPassportWorker([open = button.open] { (CLogin::GetInstance().*open)(); });
    }
}

// The local sign-in ends whatever the passport answers, and the main window hears of it.
void UserInfoWnd::SignOut() {
    const int result = CLogin::GetInstance().Logout();  // not inside the log macro: it may skip its arguments
    KLOG_DEBUG("%s", cloud::LogoutResultText(result));
    PostToMainWindow(WM_ACCOUNT_STATE, ACCOUNT_SIGNED_OUT, intptr_t{0});
}

}  // namespace kesto::shell
