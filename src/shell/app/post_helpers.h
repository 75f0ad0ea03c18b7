#pragma once
// How background code reaches windows: it posts private window messages (the program's message
// bus) to the main window or to a window whose handle it was given. Nothing here touches a window;
// the UI layer plugs its queue in through the link layer's IMainWindowPoster and IWindowPoster.
// Callable from any thread.

#include <cstdint>

#include "connection/bus/window_payload.h"

namespace kesto::shell {

using WindowHandle = intptr_t;

// The UI layer's queue for windows known by handle. Handles of closed windows are never valid
// again.
class IWindowPoster {
public:
    virtual bool IsWindow(WindowHandle window) = 0;
    virtual bool PostMessage(WindowHandle window, uint32_t message, int32_t wParam, intptr_t lParam) = 0;
    // lParam the payload's address; a window that is gone frees the payload.
    virtual bool PostMessage(WindowHandle window, uint32_t message, int32_t wParam,
                             kesto::connection::WindowPayload payload) = 0;

protected:
    ~IWindowPoster() = default;
};

// Installs the process-wide window poster (null removes it). Not owned.
void SetWindowPoster(IWindowPoster* poster);

// Posts to the main window (class "KestoPhoneHelperWnd", title "Kesto手机助手") through the
// installed main-window poster; false, with a debug log line, when there is no main window.
bool PostToMainWindow(uint32_t message, int32_t wParam, intptr_t lParam);
bool PostToMainWindow(uint32_t message, int32_t wParam, kesto::connection::WindowPayload payload);

// Posts to `window` when it is still a window; false, with a debug log line, otherwise.
bool PostToWindow(WindowHandle window, uint32_t message, int32_t wParam, intptr_t lParam);
bool PostToWindow(WindowHandle window, uint32_t message, int32_t wParam, kesto::connection::WindowPayload payload);

}  // namespace kesto::shell
