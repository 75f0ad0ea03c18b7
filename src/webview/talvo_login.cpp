/*
 * Joins the passport's dialogs and pages to the IM user page. Each step looks at CLogin's
 * signed-in state, runs the login dialog where a sign-in is needed, and goes on to the user page
 * only after the dialog reports one.
 */
#include "webview/talvo_login.h"

#include "cloud/passport/login.h"
#include "cloud/passport/talvo_portal.h"
#include "platform/web/runtime.h"
#include "shell/app/app_context.h"
#include "shell/controls/popup_dialog.h"
#include "shell/dialogs/login_dialog.h"
#include "webview/login_bridge.h"
#include "webview/talvo_threads.h"
#include "webview/talvo_user_page.h"

namespace kesto::webview {

bool StartTalvoLogin(const CefRefPtr<CefBrowser>& browser, bool switchUser) {
    // The order of the tests matters: the portal login is reset only after a sign-out that
    // succeeded. When signing out fails, the dialog still runs.
    if (switchUser && kesto::cloud::CLogin::GetInstance().IsLoggedIn() && SignOutCurrentUser())
        kesto::cloud::ResetTalvoLoginStatus(kesto::cloud::GetTalvoLoginStatus());
    if (!RunLoginDialogTask(browser, false)) return false;
    StartTalvoUserPageThread(browser);
    return true;
}

// Unlike StartTalvoLogin, this keeps a signed-in user and holds the caller through the portal
// login too.
bool TalvoLoginThenShowUserPage(const CefRefPtr<CefBrowser>& browser) {
    if (!kesto::cloud::CLogin::GetInstance().IsLoggedIn() && !RunLoginDialogTask(browser, false)) return false;
    return ShowTalvoUserPage(browser);
}

void OpenPassportRegisterPage(const CefRefPtr<CefBrowser>&) {
    // The notice below is shown only when the registration page could not be opened.
    if (kesto::cloud::CLogin::GetInstance().OpenRegisterPage()) return;
    kesto::web::RunOnGtkThreadAndWait([] {
        const DuiLib::HWND owner = DuiLib::FindWindow(L"KestoPhoneHelperWnd", kesto::shell::kAppName);
        int answer = 1;
        auto* notice = new kesto::shell::PopupDialog(&answer, kesto::shell::LoginDialog::kPassportPageUnavailable,
                                                     kesto::shell::PopupDialog::kNotice);
        notice->SetCloseWithOthers(false);  // no phone is needed
        kesto::shell::PopupDialogImplBase::ShowPopup(owner, notice, true);
    });
}

bool BindPhoneOrLogin(const CefRefPtr<CefBrowser>& browser) {
    kesto::cloud::CLogin& login = kesto::cloud::CLogin::GetInstance();
    if (login.IsLoggedIn()) return login.OpenBindPhonePage();
    return StartTalvoLogin(browser, true);
}

}  // namespace kesto::webview
