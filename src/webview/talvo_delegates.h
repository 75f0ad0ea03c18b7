#pragma once
// The IM tab's delegates: the messages of its local pages, the catch of the IM client's own login
// and session-invalid addresses (replaced by the local waiting page), and the notice that page
// gets 200 ms after it loaded, which sends it back into the login flow.

#include "webview/delegates.h"
#include "webview/talvo_settings.h"

namespace kesto::webview {

class TalvoProcessMessageDelegate : public ProcessMessageDelegate {
public:
    bool OnProcessMessageReceived(CefRefPtr<CCefWebClient> client, CefRefPtr<CefBrowser> browser,
                                  cef_process_id_t sourceProcess, CefRefPtr<CefProcessMessage> message) override;
};

class TalvoRequestDelegate : public RequestDelegate {
public:
    // The addresses caught are those configured when the delegate is made.
    TalvoRequestDelegate() : caught_(CurrentTalvoCaughtAddresses()) {}

    // Always no handler: a caught request only loads the local waiting page instead.
    CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CCefWebClient> client, CefRefPtr<CefBrowser> browser,
                                                     CefRefPtr<CefFrame> frame,
                                                     CefRefPtr<CefRequest> request) override;

private:
    const TalvoCaughtAddresses caught_;
};

class TalvoBrowserLoadDelegate : public BrowserLoadDelegate {
public:
    // When the local waiting page has loaded, OnTalvoLoginTimeout runs 200 ms later (a timer on
    // the UI thread's loop; nothing waits for it).
    void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) override;
};

// Tells the page that its IM session timed out ("talvo_login_session_time_out", an empty text).
void OnTalvoLoginTimeout(const CefRefPtr<CefBrowser>& browser);

}  // namespace kesto::webview
