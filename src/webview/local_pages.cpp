#include "webview/local_pages.h"

#include "platform/web/runtime.h"

namespace kesto::webview {

std::string WaitingPageUrl() { return std::string(kLocalPagesOrigin) + "/waiting.html"; }

std::string NetworkErrorPageUrl(const std::string& failedUrl) {
    return std::string(kLocalPagesOrigin) +
           "/network_error.html?rl=" + CefURIEncode(failedUrl, false).ToString();
}

}  // namespace kesto::webview
