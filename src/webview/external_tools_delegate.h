#pragma once
// Pages leaving themselves: "view_ext_url" opens a web address in the desktop's browser, and
// "view_client_internal_url" opens one in a web tab of the main window when the address is on a
// host configured for that tab (any other web address goes to the desktop's browser). Nothing
// else is opened, and nothing is answered.

#include <string>

#include "platform/ui/UIlib.h"
#include "webview/delegates.h"

namespace kesto::webview {

// Opens argument 0's {"url"} with the desktop when it is an http or https address.
void OpenUrlInDefaultBrowser(const CefRefPtr<CefBrowser>& browser,
                             const CefRefPtr<CefProcessMessage>& message);
// Opens a web address with the desktop; other addresses are logged by scheme and ignored.
void OpenWebAddressOnDesktop(const std::string& url);

class ExternalToolsProcessMessageDelegate : public ProcessMessageDelegate {
public:
    // `window`: the window holding the view (the main window), whose tabs the pages may open.
    explicit ExternalToolsProcessMessageDelegate(DuiLib::HWND window) : window_(window) {}

    bool OnProcessMessageReceived(CefRefPtr<CCefWebClient> client, CefRefPtr<CefBrowser> browser,
                                  cef_process_id_t sourceProcess,
                                  CefRefPtr<CefProcessMessage> message) override;
    void OnViewClientInternalUrl(const CefRefPtr<CefBrowser>& browser,
                                 const CefRefPtr<CefProcessMessage>& message);

private:
    DuiLib::HWND window_;
};

// Whether a tab key allows the address in its tab (its host is one of the tab's origins).
bool AllowedInTab(const std::string& key, const std::string& url);

}  // namespace kesto::webview
