#pragma once
// The IM tab's local pages (the web folder's talvo/ pages) and loading an address into the main
// frame of the IM browser (any thread).

#include <string>

#include "platform/web/browser.h"

namespace kesto::webview {

// The pages, by the file name in talvo/.
inline constexpr const char* kTalvoLoginPage = "login.html";
inline constexpr const char* kTalvoNotBoundPage = "notbind.html";
inline constexpr const char* kTalvoPortalWaitingPage = "waitinglogin_talvo.html";
inline constexpr const char* kTalvoNotOperatorPage = "notqmtcuser.html";
inline constexpr const char* kTalvoNoAccountPage = "notalvo.html";
inline constexpr const char* kTalvoLoginFailedPage = "loginfail.html";
inline constexpr const char* kTalvoSessionWaitingPage = "waitinglogin.html";

// The local address of a page of talvo/.
std::string TalvoPageUrl(const char* page);
// Whether the address is that page (its query and fragment aside).
bool IsTalvoPage(const std::string& url, const char* page);

// Loads the address into the browser's main frame; nothing without a browser.
void LoadIntoMainFrame(const CefRefPtr<CefBrowser>& browser, const std::string& url);
void LoadTalvoPage(const CefRefPtr<CefBrowser>& browser, const char* page);

}  // namespace kesto::webview
