#pragma once
// Shows the local error page, holding the failed address, in the frame whose load failed.

#include "webview/delegates.h"

namespace kesto::webview {

class BrowserLoadErrorDelegate : public BrowserLoadDelegate {
public:
    void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, cef_errorcode_t errorCode,
                     const CefString& errorText, const CefString& failedUrl) override;
};

}  // namespace kesto::webview
