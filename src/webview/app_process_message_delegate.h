#pragma once
// The app-store page messages: the install state of one app or many, an install through the
// download manager, the login state and the login dialog. Keeps nothing between requests. What
// asks the phone runs on the store's request queue (store_requests.h) and replies from there; the
// rest answers on the delegate thread.

#include "webview/delegates.h"

namespace kesto::webview {

class AppProcessMessageDelegate : public ProcessMessageDelegate {
public:
    bool OnProcessMessageReceived(CefRefPtr<CCefWebClient> client, CefRefPtr<CefBrowser> browser,
                                  cef_process_id_t sourceProcess,
                                  CefRefPtr<CefProcessMessage> message) override;

    static void OnCheckAppStatus(const CefRefPtr<CefBrowser>& browser,
                                 const CefRefPtr<CefProcessMessage>& message);
    static void OnBatchAppsStatus(const CefRefPtr<CefBrowser>& browser,
                                  const CefRefPtr<CefProcessMessage>& message);
    static void OnInstallApp(const CefRefPtr<CefBrowser>& browser,
                             const CefRefPtr<CefProcessMessage>& message);
};

}  // namespace kesto::webview
