#pragma once
// What the IM tab shows for the passport user: the IM client signed in through the portal login
// of the user's bound mobile number, or a local page saying why not. These run on worker threads
// and on the delegate thread (they block on the passport and the portal), never on the UI thread.

#include <string>

#include "platform/web/browser.h"

namespace kesto::webview {

// ShowTalvoLoginResultPage's answer while another portal login runs.
inline constexpr int kTalvoLoginBusy = 20001;

// Decides and loads the page for the current passport user; false only when the user's
// information cannot be fetched.
bool ShowTalvoUserPage(const CefRefPtr<CefBrowser>& browser);
// Runs the portal login for the number and loads its result; the portal's code, or
// kTalvoLoginBusy (loading nothing) while another one runs.
int ShowTalvoLoginResultPage(const std::string& mobile, const CefRefPtr<CefBrowser>& browser);
// After the user bound a number: re-reads the user's information, then shows the user page.
bool OnTalvoPhoneBound(const CefRefPtr<CefBrowser>& browser);

// A mobile number as the log may show it: its last four digits, the rest masked.
std::string MaskedMobile(const std::string& mobile);

}  // namespace kesto::webview
