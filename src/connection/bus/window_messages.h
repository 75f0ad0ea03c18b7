#pragma once
// How the link, data and service layers report to the windows: private window messages (an id of
// window_message_ids.h, a wParam sub-code, and in lParam a plain value or an owned payload),
// posted to a handler that a window sets, or to the main window itself. The UI layer plugs its
// message queue in through these two interfaces; background threads only post. A heap object
// travels only as a WindowPayload: the queue owns it until the receiver takes it.

#include <cstdint>

#include "connection/bus/window_message_ids.h"
#include "connection/bus/window_payload.h"

namespace kesto::connection {

// A window (or page) that receives posted messages; returns at once.
class IWindowsMessageHandler {
public:
    // lParam a plain value, or a pointer the sender keeps alive ("not owned" in the id table).
    virtual void PostWindowMessage(uint32_t message, int32_t wParam, intptr_t lParam) = 0;
    // lParam the payload's address; the payload is freed when nobody takes it.
    virtual void PostWindowMessage(uint32_t message, int32_t wParam, WindowPayload payload) = 0;

protected:
    ~IWindowsMessageHandler() = default;
};

// The main window as a message target, found by the UI layer (class "KestoPhoneHelperWnd",
// title "Kesto手机助手"). Returns false when there is no such window.
class IMainWindowPoster {
public:
    virtual bool PostToMainWindow(uint32_t message, int32_t wParam, intptr_t lParam) = 0;
    virtual bool PostToMainWindow(uint32_t message, int32_t wParam, WindowPayload payload) = 0;

protected:
    ~IMainWindowPoster() = default;
};

// Installs the process-wide main-window poster (null removes it). Not owned.
void SetMainWindowPoster(IMainWindowPoster* poster);
// The installed poster (null when none).
IMainWindowPoster* GetMainWindowPoster();

// Posts to the main window; without one logs the failure and posts nothing (a payload is then
// freed here).
void PostToMainWindow(uint32_t message, int32_t wParam, intptr_t lParam);
void PostToMainWindow(uint32_t message, int32_t wParam, WindowPayload payload);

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
