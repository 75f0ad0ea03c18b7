#pragma once
// The passport steps the IM tab (and the music page) asks for: the login dialog, the passport's
// registration and number-binding pages. Called on the delegate thread or a worker: the dialog
// runs modally on the UI thread while the caller waits.

#include "platform/web/browser.h"

namespace kesto::webview {

// Signs the current user out first when `switchUser` (a successful sign-out forgets the portal
// login), runs the login dialog, and on a sign-in shows the user page on a thread of its own.
// False when the dialog ends without a sign-in.
bool StartTalvoLogin(const CefRefPtr<CefBrowser>& browser, bool switchUser);
// Runs the login dialog only when nobody is signed in, then shows the user page on this thread.
bool TalvoLoginThenShowUserPage(const CefRefPtr<CefBrowser>& browser);
void OpenPassportRegisterPage(const CefRefPtr<CefBrowser>& browser);
// Signed in: opens the passport's number-binding page (its result); else StartTalvoLogin with a
// user switch.
bool BindPhoneOrLogin(const CefRefPtr<CefBrowser>& browser);

}  // namespace kesto::webview
