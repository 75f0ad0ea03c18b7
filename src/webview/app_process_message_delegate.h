#pragma once
// The app-store page messages: the install state of one app or many, an install through the
// download manager, the login state and the login dialog. Keeps nothing between requests; each
// request runs on the delegate thread to its end (the phone's answer included) and replies itself.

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
