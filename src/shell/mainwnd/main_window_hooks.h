#pragma once
// The main window's seams to work that other parts of the shell own: the program's entry point
// fills them when it builds the window. An empty hook does nothing (or answers false).

#include <functional>

#include "connection/adb/adb_device.h"
#include "platform/ui/ui_types.h"

namespace kesto::shell {

struct MainWindowHooks {
    // Arms the shutdown watchdog when the window is asked to close.
    std::function<void()> armShutdownWatchdog;
    // Reads the command line a second instance handed over (message 18132).
    std::function<void()> processSecondInstance;
    // As the window goes, before the UI loop ends: stops taking second instances' command lines
    // and processes those taken.
    std::function<void()> stopSecondInstances;
    // Processes the program's own command line once the window is up ("windowinit").
    std::function<void()> processCommandLine;
    // Checks the ".apk" file association once the window is up ("windowinit"); an offer to the
    // user runs modally over `window` and holds the rest of the start-up until it is answered.
    std::function<void(DuiLib::HWND window)> checkApkAssociation;
    // Opens the driver dialog for a phone (message 2244).
    std::function<void(const connection::AdbDevicePtr&)> showDriverDialog;
    // True while the companion app on the phone is being updated.
    std::function<bool()> isCompanionUpdateRunning;
    // Opens the cloud backup (true) or restore (false) dialog modally over `window`.
    std::function<void(DuiLib::HWND window, bool backup)> showCloudDialog;
};

}  // namespace kesto::shell
