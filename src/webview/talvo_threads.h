#pragma once
// The threads that show the IM tab's user page (tab selection, retry, after a sign-in): each runs
// ShowTalvoUserPage once and may block on the passport and the portal. They are tracked so the
// program can join them at shutdown, before the browser layer goes.

#include "platform/web/browser.h"

namespace kesto::webview {

// Starts ShowTalvoUserPage for the browser on a tracked thread; nothing without a browser.
void StartTalvoUserPageThread(const CefRefPtr<CefBrowser>& browser);
// Joins every thread started so far (never on one of them).
void JoinTalvoThreads();

}  // namespace kesto::webview
