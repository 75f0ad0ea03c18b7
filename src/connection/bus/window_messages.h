#pragma once
// How the phone link reports to the windows: private window messages (id, wParam sub-code, lParam
// value or heap object owned by the receiver), posted to a handler that the main window sets, or to
// the main window itself. The UI layer plugs its message queue in through these two interfaces;
// background threads only post.

#include <cstdint>

namespace kesto::connection {

// Message ids and sub-codes used by the phone link.
inline constexpr uint32_t WM_SOCKET_CONNECTION_EVENT = 2225;
inline constexpr int32_t SOCKET_START_CONNECTIONS = 2425;
inline constexpr int32_t SOCKET_CHANNEL_RECONNECT = 2426;
inline constexpr int32_t SOCKET_CONNECTED = 2428;
inline constexpr int32_t SOCKET_ALL_CLOSED = 2430;
inline constexpr int32_t SOCKET_NO_SESSION = 2434;
inline constexpr int32_t SOCKET_CLIENT_VERSION = 2454;
inline constexpr uint32_t WM_START_WIFI_CONNECTION = 3124;
inline constexpr uint32_t ASYNC_UM_MEDIA_COUNT_CHANGED = 19037;
inline constexpr uint32_t ASYNC_UM_PHONE_INFO_READY = 19156;
// wParam of 19037: the page that must reload.
inline constexpr int32_t PAGE_PICTURES = 2784;
inline constexpr int32_t PAGE_MUSIC = 2794;
inline constexpr int32_t PAGE_VIDEOS = 2804;
inline constexpr int32_t PAGE_BOOKS = 2814;

// A window (or page) that receives posted messages; returns at once.
class IWindowsMessageHandler {
public:
    virtual void PostWindowMessage(uint32_t message, int32_t wParam, intptr_t lParam) = 0;

protected:
    ~IWindowsMessageHandler() = default;
};

// The main window as a message target, found by the UI layer (class "KestoPhoneHelperWnd",
// title "Kesto手机助手"). Returns false when there is no such window.
class IMainWindowPoster {
public:
    virtual bool PostToMainWindow(uint32_t message, int32_t wParam, intptr_t lParam) = 0;

protected:
    ~IMainWindowPoster() = default;
};

// Installs the process-wide main-window poster (null removes it). Not owned.
void SetMainWindowPoster(IMainWindowPoster* poster);
// The installed poster (null when none).
IMainWindowPoster* GetMainWindowPoster();

// Posts to the main window; without one logs the failure and posts nothing (a heap object in
// lParam is then not freed by anyone: callers here post only plain values).
void PostToMainWindow(uint32_t message, int32_t wParam, intptr_t lParam);

// The error report to the assistant server (code and text); it returns at once. The services
// layer installs the real sender; until then reports are logged.
class IErrorReporter {
public:
    virtual void ReportErrorToServer(int32_t code, const char* text) = 0;

protected:
    ~IErrorReporter() = default;
};

void SetErrorReporter(IErrorReporter* reporter);
void ReportErrorToServer(int32_t code, const char* text);

}  // namespace kesto::connection
