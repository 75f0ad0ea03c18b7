#pragma once
// The threads that talk to the passport and the cloud services for the dialogs (sign-in, the
// user's window, comments, warm tips). A window that closes does not wait for its worker: the
// worker keeps its own copies of what it needs and reports through PostToWindow, which drops
// posts to a window that is gone. The program's shutdown aborts their HTTP requests and joins
// whatever still runs (ClosePassportWorkers) before the managers go away.

#include <functional>

#include "foundation/http/transfer_interfaces.h"

namespace kesto::shell {

// Runs `work` on a new thread kept in the process-wide list; finished threads are let go on the
// next start.
void StartPassportWorker(std::function<void()> work);

// Waits for every worker started so far.
void JoinPassportWorkers();

// What the workers' HTTP requests hand doGet and doPost: it asks them to cancel while the
// shutdown closes the workers, so that a server that never answers holds up no close.
IStatusController& PassportRequestStop();

// The program's shutdown: aborts the workers' HTTP requests under way and waits for every worker
// started so far; requests begun afterwards run as before.
void ClosePassportWorkers();

}  // namespace kesto::shell
