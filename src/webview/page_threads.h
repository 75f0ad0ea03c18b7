#pragma once
// Short-lived threads the web pages start from the UI thread (a reload of a list when the phone
// connects, a login check when a tab is selected). Nobody waits for them while the program runs;
// the program joins those still running at shutdown, before the browser layer goes.

#include <functional>

namespace kesto::webview {

// Runs the work on a thread of its own; finished threads are joined as new ones start.
void StartPageThread(std::function<void()> work);
// Waits for every page thread started so far. At shutdown, and in tests.
void JoinPageThreads();

}  // namespace kesto::webview
