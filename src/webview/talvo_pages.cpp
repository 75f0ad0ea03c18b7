/*
 * Builds and recognises the addresses of the local talvo/ pages and loads addresses into a
 * browser's main frame.
 */
#include "webview/talvo_pages.h"

#include "webview/local_pages.h"

namespace kesto::webview {

std::string TalvoPageUrl(const char* page) { return std::string(kLocalPagesOrigin) + "/talvo/" + page; }

bool IsTalvoPage(const std::string& url, const char* page) {
    // "login.html?x=1" is compared as "login.html"; with neither mark, find_first_of gives npos
    // and substr keeps the whole address.
    return url.substr(0, url.find_first_of("?#")) == TalvoPageUrl(page);
}

void LoadIntoMainFrame(const CefRefPtr<CefBrowser>& browser, const std::string& url) {
    CefRefPtr<CefFrame> frame = browser ? browser->GetMainFrame() : nullptr;
    if (frame) frame->LoadURL(url);
}

void LoadTalvoPage(const CefRefPtr<CefBrowser>& browser, const char* page) {
    LoadIntoMainFrame(browser, TalvoPageUrl(page));
}

}  // namespace kesto::webview
