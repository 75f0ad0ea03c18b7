#pragma once
// The passport login state for pages, the login dialog they may ask for, and the phone notices:
// shared by the app-store and music bridges and the views that push to their pages.

#include <string>

#include "platform/web/browser.h"

namespace kesto::webview {

// Sends the login-state object under `name` (any thread; reads the passport's state).
void SendLoginStateToPage(const CefRefPtr<CefBrowser>& browser, const std::string& name);
// The answer to a login-state request: the state under `name`; the request is not read.
void ReplyLoginState(const CefRefPtr<CefBrowser>& browser, const CefRefPtr<CefProcessMessage>& message,
                     const std::string& name);
// Signs the current user out and tells the main window; false (logged) when the sign-out fails.
bool SignOutCurrentUser();
// The body of a login worker: signs the user out first when `switchUser` and someone is signed
// in, then shows the login dialog modally over the main window on the UI thread while the caller
// waits. True when the user signed in. Never on the UI thread.
bool RunLoginDialogTask(const CefRefPtr<CefBrowser>& browser, bool switchUser);
// Starts RunLoginDialogTask on a thread of its own.
void StartLoginDialogTask(const CefRefPtr<CefBrowser>& browser, bool switchUser);
// Starts a short thread that sends the login state (or an empty text) under `name`.
void PushLoginStateLater(const CefRefPtr<CefBrowser>& browser, const std::string& name);
void PushEmptyMessageLater(const CefRefPtr<CefBrowser>& browser, const std::string& name);

void SendDeviceConnectedToPage(const CefRefPtr<CefBrowser>& browser);
void SendDeviceDisconnectedToPage(const CefRefPtr<CefBrowser>& browser);

}  // namespace kesto::webview
