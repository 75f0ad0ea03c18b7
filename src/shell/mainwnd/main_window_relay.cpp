/*
 * Forwards the managers' posts to the window's handle and rewrites device events on the way. Both
 * PostWindowMessage overloads work alike: they read the target once, pass other messages through
 * unchanged, and look device events up in RelayedDeviceEvent before posting. A failed companion
 * install leaves this path and goes to ReportCompanionInstallFailure.
 */
#include "shell/mainwnd/main_window_relay.h"

#include <memory>
#include <mutex>
#include <vector>

#include "connection/bus/window_message_ids.h"
#include "connection/usb/adb_connection.h"
#include "shell/app/ui_poster.h"
#include "shell/mainwnd/install_failure.h"

namespace kesto::shell {
namespace {

// What a device event becomes; keepsLParam false means the post carries 0 or an empty payload
// instead of the manager's value.
struct RelayedEvent {
    uint32_t message;
    int32_t wParam;
    bool keepsLParam;
};

// A code without its own message stays WM_ADB_DEVICE_EVENT and travels on as wParam; the named
// ones get wParam 0. Both callers branch off ADB_DEVICE_CLIENT_INSTALL_FAILED first, so it never
// reaches this switch.
RelayedEvent RelayedDeviceEvent(int32_t code) {
    switch (code) {
        case connection::ADB_DEVICE_SHELL: return {WM_DEVICE_SHELL, 0, true};
        case connection::ADB_DEVICE_DRIVER_INSTALLED: return {WM_DRIVER_INSTALLED, 0, false};
        case connection::ADB_DEVICE_DRIVER_LISTED: return {WM_SHOW_DRIVER_DIALOG, 0, true};
        default: return {WM_ADB_DEVICE_EVENT, code, true};
    }
}

}  // namespace

MainWindowRelay* MainWindowRelay::Make() {
    // Kept (and reachable) until the program ends: a manager may still hold any of them.
    static std::mutex lock;
    static std::vector<std::unique_ptr<MainWindowRelay>> relays;
    std::lock_guard<std::mutex> guard(lock);
    // Plain new, since make_unique cannot reach the private constructor.
    relays.push_back(std::unique_ptr<MainWindowRelay>(new MainWindowRelay()));
    return relays.back().get();
}

void MainWindowRelay::PostWindowMessage(uint32_t message, int32_t wParam, intptr_t lParam) {
    // One read of the atomic, so the whole call uses the same handle even if SetTarget runs
    // meanwhile.
    const DuiLib::HWND window = target_;
    if (message != WM_ADB_DEVICE_EVENT) {
        PostToUiWindow(window, message, wParam, lParam);
    } else if (wParam == connection::ADB_DEVICE_CLIENT_INSTALL_FAILED) {
        ReportCompanionInstallFailure(window, static_cast<int>(lParam));
    } else {
        const RelayedEvent relayed = RelayedDeviceEvent(wParam);
        PostToUiWindow(window, relayed.message, relayed.wParam, relayed.keepsLParam ? lParam : 0);
    }
}

void MainWindowRelay::PostWindowMessage(uint32_t message, int32_t wParam, connection::WindowPayload payload) {
    const DuiLib::HWND window = target_;
    if (message != WM_ADB_DEVICE_EVENT) {
        PostToUiWindow(window, message, wParam, std::move(payload));
    } else if (wParam != connection::ADB_DEVICE_CLIENT_INSTALL_FAILED) {  // a record there carries no result code
        const RelayedEvent relayed = RelayedDeviceEvent(wParam);
        PostToUiWindow(window, relayed.message, relayed.wParam, relayed.keepsLParam ? std::move(payload) : connection::WindowPayload{});
    }
}

}  // namespace kesto::shell
