/*
 * Builds the addresses of local pages and recovers the failed address from an error page's
 * address. NetworkErrorPageUrl and PageBehindErrorPage are inverses that share kErrorPagePath, so
 * a change to the encoding in one needs the same change in the other.
 */
#include "webview/local_pages.h"

#include "platform/web/runtime.h"

namespace kesto::webview {

std::string WaitingPageUrl() { return std::string(kLocalPagesOrigin) + "/waiting.html"; }

namespace {

constexpr const char* kErrorPagePath = "/network_error.html?rl=";

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string NetworkErrorPageUrl(const std::string& failedUrl) {
    // With false, a space becomes %20 and not '+', which matters because the decoder below leaves
    // '+' as it is.
    return std::string(kLocalPagesOrigin) + kErrorPagePath + CefURIEncode(failedUrl, false).ToString();
}

std::string PageBehindErrorPage(const std::string& url) {
    const std::string prefix = std::string(kLocalPagesOrigin) + kErrorPagePath;
    if (url.compare(0, prefix.size(), prefix) != 0) return url;
    std::string page;
    for (size_t i = prefix.size(); i < url.size(); ++i) {
        // The encoder escapes both characters inside the address, so a bare one marks the end of
        // the value.
        if (url[i] == '&' || url[i] == '#') break;
        // Two more characters must exist before they are read. "%2F" gives 2 and 15, so 2 * 16 +
        // 15 = 47, which is '/'; an incomplete or non-hex escape is copied unchanged.
        const int high = url[i] == '%' && i + 2 < url.size() ? HexDigitValue(url[i + 1]) : -1;
        const int low = high >= 0 ? HexDigitValue(url[i + 2]) : -1;
        if (low >= 0) {
            page += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            page += url[i];
        }
    }
    return page;
}

}  // namespace kesto::webview
