#pragma once
// The threads that talk to the passport and the cloud services for the dialogs (sign-in, the
// user's window, comments, warm tips). A window that closes does not wait for its worker: the
// worker keeps its own copies of what it needs and reports through PostToWindow, which drops
// posts to a window that is gone. The program's shutdown joins whatever still runs
// (JoinPassportWorkers) before the managers go away.

#include <functional>

namespace kesto::shell {

// Runs `work` on a new thread kept in the process-wide list; finished threads are let go on the
// next start.
void StartPassportWorker(std::function<void()> work);

// Waits for every worker started so far.
void JoinPassportWorkers();

}  // namespace kesto::shell
