#pragma once
// The UI side of the message bus: what the link, data and service layers post reaches the UI
// kit's queue here. A plain lParam is posted as it is; an owned payload goes into the kit's
// envelope, so the receiving window takes it with DuiLib::TakePayload<T>(lParam), and a message
// whose window is gone (or that nobody takes) frees its payload. Callable from any thread.

#include <cstdint>

#include "connection/bus/window_messages.h"
#include "platform/ui/ui_types.h"
#include "shell/app/post_helpers.h"

namespace kesto::shell {

// Posts to `window` through the UI kit; false when the window does not exist (the payload is
// then freed).
bool PostToUiWindow(DuiLib::HWND window, uint32_t message, int32_t wParam, intptr_t lParam);
bool PostToUiWindow(DuiLib::HWND window, uint32_t message, int32_t wParam, kesto::connection::WindowPayload payload);

// One window as the message handler of a manager (SetMessageHandler): every post goes to it.
class WindowMessageTarget final : public kesto::connection::IWindowsMessageHandler {
public:
    explicit WindowMessageTarget(DuiLib::HWND window) : window_(window) {}
    void PostWindowMessage(uint32_t message, int32_t wParam, intptr_t lParam) override;
    void PostWindowMessage(uint32_t message, int32_t wParam, kesto::connection::WindowPayload payload) override;

private:
    DuiLib::HWND window_;
};

// The process-wide posters over the UI kit's window registry: the main window is the window of
// class "KestoPhoneHelperWnd" titled "Kesto手机助手". Install with SetMainWindowPoster and
// SetWindowPoster.
class UiWindowPoster final : public kesto::connection::IMainWindowPoster, public IWindowPoster {
public:
    bool PostToMainWindow(uint32_t message, int32_t wParam, intptr_t lParam) override;
    bool PostToMainWindow(uint32_t message, int32_t wParam, kesto::connection::WindowPayload payload) override;
    bool IsWindow(WindowHandle window) override;
    bool PostMessage(WindowHandle window, uint32_t message, int32_t wParam, intptr_t lParam) override;
    bool PostMessage(WindowHandle window, uint32_t message, int32_t wParam,
                     kesto::connection::WindowPayload payload) override;
};

}  // namespace kesto::shell
