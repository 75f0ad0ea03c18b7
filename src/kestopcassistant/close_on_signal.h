#pragma once
// SIGTERM and SIGINT ask the main window to close, as the user's close would; the program then
// shuts down in order (and the shutdown watchdog stands behind it). Handled on the UI loop.

namespace kesto::program {

// Call on the UI thread before the message loop runs.
void CloseMainWindowOnSignals();

}  // namespace kesto::program
