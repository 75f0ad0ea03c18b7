/*
 * Turns the failed address into the local error page's address and loads that into the failing
 * frame, leaving other frames alone.
 */
#include "webview/browser_load_error_delegate.h"

#include "webview/local_pages.h"

namespace kesto::webview {

void BrowserLoadErrorDelegate::OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, cef_errorcode_t,
                                           const CefString&, const CefString& failedUrl) {
    frame->LoadErrorPage(NetworkErrorPageUrl(PageBehindErrorPage(failedUrl.ToString())));
}

}  // namespace kesto::webview
