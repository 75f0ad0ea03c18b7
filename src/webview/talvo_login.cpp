#include "webview/talvo_login.h"

#include "cloud/passport/login.h"
#include "cloud/passport/talvo_portal.h"
#include "webview/login_bridge.h"
#include "webview/talvo_threads.h"
#include "webview/talvo_user_page.h"

namespace kesto::webview {

bool StartTalvoLogin(const CefRefPtr<CefBrowser>& browser, bool switchUser) {
    if (switchUser && kesto::cloud::CLogin::GetInstance().IsLoggedIn() && SignOutCurrentUser())
        kesto::cloud::ResetTalvoLoginStatus(kesto::cloud::GetTalvoLoginStatus());
    if (!RunLoginDialogTask(browser, false)) return false;
    StartTalvoUserPageThread(browser);
    return true;
}

bool TalvoLoginThenShowUserPage(const CefRefPtr<CefBrowser>& browser) {
    if (!kesto::cloud::CLogin::GetInstance().IsLoggedIn() && !RunLoginDialogTask(browser, false)) return false;
    return ShowTalvoUserPage(browser);
}

void OpenPassportRegisterPage(const CefRefPtr<CefBrowser>&) { kesto::cloud::CLogin::GetInstance().OpenRegisterPage(); }

bool BindPhoneOrLogin(const CefRefPtr<CefBrowser>& browser) {
    kesto::cloud::CLogin& login = kesto::cloud::CLogin::GetInstance();
    if (login.IsLoggedIn()) return login.OpenBindPhonePage();
    return StartTalvoLogin(browser, true);
}

}  // namespace kesto::webview
