#pragma once
// The authorisation wizard's "retry": the program's adb server is stopped (waited for, at most
// 10 s) and started again on a worker thread, and only then is the main window asked to reconnect
// the phone (WM_RECONNECT_PHONE). Restarts asked for while one runs follow it in order.

namespace kesto::shell {

// Returns at once.
void RestartAdbServerThenReconnect();
// Waits until every restart asked for so far has posted its reconnect request.
void WaitForAdbServerRestarts();

}  // namespace kesto::shell
