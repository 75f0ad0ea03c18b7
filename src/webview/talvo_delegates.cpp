#include "webview/talvo_delegates.h"

#include <glib.h>

#include <string>

#include "cloud/passport/talvo_portal.h"
#include "foundation/log.h"
#include "webview/page_messages.h"
#include "webview/talvo_login.h"
#include "webview/talvo_pages.h"
#include "webview/talvo_threads.h"
#include "webview/talvo_user_page.h"

namespace kesto::webview {
namespace {

constexpr guint kSessionTimeoutDelayMs = 200;

void OnTimeoutLogin(const CefRefPtr<CefBrowser>& browser) {
    KLOG_DEBUG("relogin when session time out...");
    kesto::cloud::ResetTalvoLoginStatus(kesto::cloud::GetTalvoLoginStatus());
    TalvoLoginThenShowUserPage(browser);
}

// The page messages, each with its log line and what it starts.
bool Dispatch(const std::string& name, const CefRefPtr<CefBrowser>& browser) {
    if (name == "talvo_login_message") {
        KLOG_DEBUG("talvo_login_message......");
        StartTalvoLogin(browser, true);
    } else if (name == "talvo_timeout_login_message") {
        OnTimeoutLogin(browser);
    } else if (name == "talvo_relogin_message") {
        KLOG_DEBUG("start to switch user to login...");
        StartTalvoLogin(browser, true);
    } else if (name == "talvo_login_retry_message") {
        KLOG_DEBUG("start to retry login...");
        StartTalvoUserPageThread(browser);
    } else if (name == "talvo_register_message") {
        KLOG_DEBUG("start to register account...");
        OpenPassportRegisterPage(browser);
    } else if (name == "talvo_bind_message") {
        KLOG_DEBUG("start to bind mobile...");
        BindPhoneOrLogin(browser);
    } else if (name == "talvo_bound_message") {
        KLOG_DEBUG("the bound mobile message has been received...");
        OnTalvoPhoneBound(browser);
    } else {
        return false;
    }
    return true;
}

gboolean SessionTimeoutFired(gpointer data) {
    OnTalvoLoginTimeout(*static_cast<CefRefPtr<CefBrowser>*>(data));
    return G_SOURCE_REMOVE;
}

}  // namespace

bool TalvoProcessMessageDelegate::OnProcessMessageReceived(CefRefPtr<CCefWebClient>, CefRefPtr<CefBrowser> browser,
                                                           cef_process_id_t, CefRefPtr<CefProcessMessage> message) {
    KLOG_DEBUG("TalvoProcessMessageDelegate::OnProcessMessageReceived %d", browser->GetIdentifier());
    return Dispatch(message->GetName().ToString(), browser);
}

CefRefPtr<CefResourceHandler> TalvoRequestDelegate::GetResourceHandler(CefRefPtr<CCefWebClient>,
                                                                       CefRefPtr<CefBrowser> browser,
                                                                       CefRefPtr<CefFrame>,
                                                                       CefRefPtr<CefRequest> request) {
    if (request && caught_.Catches(request->GetURL().ToString())) {
        KLOG_DEBUG("talvo login time out!");
        LoadTalvoPage(browser, kTalvoSessionWaitingPage);
    }
    return nullptr;
}

void TalvoBrowserLoadDelegate::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int) {
    CefRefPtr<CefFrame> main = browser ? browser->GetMainFrame() : nullptr;
    if (!main || !IsTalvoPage(main->GetURL().ToString(), kTalvoSessionWaitingPage)) return;
    g_timeout_add_full(G_PRIORITY_DEFAULT, kSessionTimeoutDelayMs, SessionTimeoutFired,
                       new CefRefPtr<CefBrowser>(browser),
                       [](gpointer data) { delete static_cast<CefRefPtr<CefBrowser>*>(data); });
}

void OnTalvoLoginTimeout(const CefRefPtr<CefBrowser>& browser) {
    SendEmptyMessageToPage(browser, "talvo_login_session_time_out");
}

}  // namespace kesto::webview
