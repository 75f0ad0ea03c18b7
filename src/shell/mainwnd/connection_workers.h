#pragma once
// The main window's connection workers: the socket start, the reconnect and the user disconnect.
// They run on detached threads, talk to the managers through the window's services and post to
// the window; the control changes they stand for travel back as ASYNC_UM_CONNECTION_CONTROLS and
// are made on the UI thread. They do not use the window object, which may be gone meanwhile.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/ui/ui_types.h"
#include "shell/mainwnd/main_window_services.h"

namespace kesto::shell {

// wParam of ASYNC_UM_CONNECTION_CONTROLS.
inline constexpr int32_t CONNECTION_CONTROLS_TRYING = 1;      // status "尝试连接手机", both connect buttons disabled
inline constexpr int32_t CONNECTION_CONTROLS_HIDE_ERROR = 2;  // hide the error mark

inline constexpr const wchar_t* kStatusTrying = L"尝试连接手机";

// The messages that begin connecting: close the wizards (19042), show the connecting dialog.
void PostConnectingRequests(DuiLib::HWND window);
// A worker's "begin connecting": the error mark hidden, then the requests above.
void PostBeginConnecting(DuiLib::HWND window);

// Restarts every channel. `starting` is set by the caller and cleared here at the end.
void RunSocketStart(IMainWindowServices& services, std::atomic<bool>& starting);
// Reconnects one channel, or (without a name) restarts the companion service on the first phone
// and reconnects every channel.
void RunReconnect(IMainWindowServices& services, DuiLib::HWND window, const std::optional<std::string>& channel);
// Reconnects the first phone by USB (connection type 1) and begins connecting, or asks for the USB
// connection wizard (19043) without one. With `onlyIfListed` (the user says the phone is connected)
// adb is asked first: the phone is reconnected only when adb lists it, else the offline wizard
// (无法识别手机, 19040) is asked for. One runs at a time under `lock`; a second returns at once.
void RunReconnectPhone(IMainWindowServices& services, std::mutex& lock, DuiLib::HWND window, bool onlyIfListed = false);
// Drops the first phone and the link; goes on with another phone that waits to be connected.
void RunUserDisconnect(IMainWindowServices& services, DuiLib::HWND window);

}  // namespace kesto::shell
