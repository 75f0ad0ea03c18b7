/*
 * Connects the IM browser's events to the login steps. A request for a caught address loads the
 * local waiting page; once that has loaded, a timer sends it talvo_login_session_time_out, and a
 * talvo_timeout_login_message from a page runs OnTimeoutLogin. Page messages are looked up by name
 * in one table, and their steps run on the calling thread, so a step that opens the login dialog
 * holds that thread until the dialog ends.
 */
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

// Resets the portal login status first, because ShowTalvoUserPage loads nothing while that status
// reads kTalvoLoggedIn, and the waiting page would stay.
void OnTimeoutLogin(const CefRefPtr<CefBrowser>& browser) {
    kesto::cloud::ResetTalvoLoginStatus(kesto::cloud::GetTalvoLoginStatus());
    TalvoLoginThenShowUserPage(browser);
}

// Passing true asks for a sign-out of the current user before the dialog, for talvo_login_message
// as well as talvo_relogin_message.
void SwitchUser(const CefRefPtr<CefBrowser>& browser) { StartTalvoLogin(browser, true); }
void BindPhone(const CefRefPtr<CefBrowser>& browser) { BindPhoneOrLogin(browser); }
void PhoneBound(const CefRefPtr<CefBrowser>& browser) { OnTalvoPhoneBound(browser); }

// The page messages: each is logged with its line, then starts its step.
struct TalvoPageMessage {
    const char* name;
    const char* logLine;
    void (*step)(const CefRefPtr<CefBrowser>& browser);
};

// The first row whose whole name matches wins, so a second row with the same name would never run.
// The retry row starts a thread and returns without waiting for the page.
constexpr TalvoPageMessage kPageMessages[] = {
    {"talvo_login_message", "talvo_login_message......", SwitchUser},
    {"talvo_timeout_login_message", "relogin when session time out...", OnTimeoutLogin},
    {"talvo_relogin_message", "start to switch user to login...", SwitchUser},
    {"talvo_login_retry_message", "start to retry login...", StartTalvoUserPageThread},
    {"talvo_register_message", "start to register account...", OpenPassportRegisterPage},
    {"talvo_bind_message", "start to bind mobile...", BindPhone},
    {"talvo_bound_message", "the bound mobile message has been received...", PhoneBound},
};

// G_SOURCE_REMOVE makes the timer fire once; GLib then calls the destroy function given with it,
// which frees `data`, so it must not be deleted here.
gboolean SessionTimeoutFired(gpointer data) {
    OnTalvoLoginTimeout(*static_cast<CefRefPtr<CefBrowser>*>(data));
    return G_SOURCE_REMOVE;
}

}  // namespace

bool TalvoProcessMessageDelegate::OnProcessMessageReceived(CefRefPtr<CCefWebClient>, CefRefPtr<CefBrowser> browser,
                                                           cef_process_id_t, CefRefPtr<CefProcessMessage> message) {
    KLOG_DEBUG("TalvoProcessMessageDelegate::OnProcessMessageReceived %d", browser->GetIdentifier());
    const std::string name = message->GetName().ToString();
    for (const TalvoPageMessage& known : kPageMessages) {
        if (name != known.name) continue;
        KLOG_DEBUG("%s", known.logLine);
        known.step(browser);
        return true;
    }
    return false;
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
    // The timer owns a counted reference on the heap, which keeps the browser object alive until
    // it fires, long after this call has returned.
    g_timeout_add_full(G_PRIORITY_DEFAULT, kSessionTimeoutDelayMs, SessionTimeoutFired,
                       new CefRefPtr<CefBrowser>(browser),
                       [](gpointer data) { delete static_cast<CefRefPtr<CefBrowser>*>(data); });
}

void OnTalvoLoginTimeout(const CefRefPtr<CefBrowser>& browser) {
    SendEmptyMessageToPage(browser, "talvo_login_session_time_out");
}

}  // namespace kesto::webview
