/*
 * Checks sign-in, phone number and portal login in that order and loads the page that fits the
 * first one missing. ShowTalvoUserPage decides and passes the number to ShowTalvoLoginResultPage,
 * which turns the portal's code into a page. A process-wide flag lets one portal login run at a
 * time, and the shared login status makes later calls leave a signed-in client as it is.
 */
#include "webview/talvo_user_page.h"

#include <atomic>

#include "cloud/passport/login.h"
#include "cloud/passport/talvo_portal.h"
#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "shell/app/web_origins.h"
#include "webview/talvo_pages.h"
#include "webview/web_address.h"

namespace kesto::webview {
namespace {

constexpr int kTalvoNotOperatorNumber = 10001;
constexpr int kTalvoNoAccount = 10002;

std::atomic<bool> g_portalLoginRunning{false};

// The user record of the passport's user details (asks the passport).
std::optional<kesto::cloud::UserInfo> FetchUserRecord() {
    const auto response = kesto::cloud::CLogin::GetInstance().GetUserInfo();
    if (!response) return std::nullopt;
    return response->userInfo;
}

// The IM client's signed-in page, when it is a web address on a host of the IM service.
void LoadPortalAddress(const CefRefPtr<CefBrowser>& browser, const std::string& url) {
    // The address comes from the portal login, so its host is checked before the browser goes
    // there; any other host ends on the login-failed page.
    if (IsOnOriginHost(url, kesto::shell::CurrentWebOrigins().im)) {
        LoadIntoMainFrame(browser, url);
        return;
    }
    KLOG_ERROR("the portal's login address is not on a host of the IM service!");
    LoadTalvoPage(browser, kTalvoLoginFailedPage);
}

void LoadPortalResult(const CefRefPtr<CefBrowser>& browser, int code, const std::string& url) {
    switch (code) {
    case kesto::cloud::kTalvoLoggedIn:
        LoadPortalAddress(browser, url);
        break;
    case kTalvoNotOperatorNumber:
        LoadTalvoPage(browser, kTalvoNotOperatorPage);
        break;
    case kTalvoNoAccount:
        LoadTalvoPage(browser, kTalvoNoAccountPage);
        break;
    case kesto::cloud::kTalvoFailed:
        LoadTalvoPage(browser, kTalvoLoginFailedPage);
        break;
    default:
        KLOG_ERROR("failed to login talvo!");
        LoadTalvoPage(browser, kTalvoLoginPage);
    }
}

}  // namespace

std::string MaskedMobile(const std::string& mobile) {
    // "5550123" becomes "***0123". Under four characters nothing is shown, so "123" becomes "***"
    // and the subtractions below cannot wrap.
    const size_t shown = mobile.size() < 4 ? 0 : 4;
    return std::string(mobile.size() - shown, '*') + mobile.substr(mobile.size() - shown);
}

bool ShowTalvoUserPage(const CefRefPtr<CefBrowser>& browser) {
    if (!kesto::cloud::CLogin::GetInstance().IsLoggedIn()) {
        LoadTalvoPage(browser, kTalvoLoginPage);
        return true;
    }
    const auto user = FetchUserRecord();
    // Nothing is loaded on this path, so the browser keeps the page it had.
    if (!user) {
        KLOG_ERROR("failed to fetch user information!");
        return false;
    }
    if (user->MobileNumber.empty()) {
        KLOG_ERROR("no phone number!");
        LoadTalvoPage(browser, kTalvoNotBoundPage);
        return true;
    }
    // Returning here keeps a new selection of the tab from reloading the IM client.
    if (*kesto::cloud::GetTalvoLoginStatus() == kesto::cloud::kTalvoLoggedIn) {
        KLOG_DEBUG("have login to Talvo!");
        return true;
    }
    // Loaded first because the portal login blocks; its result then replaces this page.
    LoadTalvoPage(browser, kTalvoPortalWaitingPage);
    ShowTalvoLoginResultPage(user->MobileNumber, browser);
    return true;
}

int ShowTalvoLoginResultPage(const std::string& mobile, const CefRefPtr<CefBrowser>& browser) {
    // exchange sets the flag and reads its old value in one step, so of two threads arriving
    // together only one goes on.
    if (g_portalLoginRunning.exchange(true)) return kTalvoLoginBusy;
    std::wstring url;
    const int code = kesto::cloud::TalvoPortalLogin(url, mobile, kesto::cloud::GetTalvoLoginStatus());
    KLOG_DEBUG("login talvo status code is %d.", code);
    LoadPortalResult(browser, code, UnicodeToUtf8(url));
    // Cleared only after the result is loaded, so another login cannot load its page in between.
    g_portalLoginRunning = false;
    return code;
}

bool OnTalvoPhoneBound(const CefRefPtr<CefBrowser>& browser) {
    if (kesto::cloud::CLogin::GetInstance().IsLoggedIn()) {
        const auto user = FetchUserRecord();
        // Returns before ShowTalvoUserPage, which would load the not-bound page for an empty
        // number; the current page stays instead. On success ShowTalvoUserPage asks the passport
        // once more.
        if (!user || user->MobileNumber.empty()) return false;
        KLOG_DEBUG("the bound mobile is %s.", MaskedMobile(user->MobileNumber).c_str());
    }
    return ShowTalvoUserPage(browser);
}

}  // namespace kesto::webview
