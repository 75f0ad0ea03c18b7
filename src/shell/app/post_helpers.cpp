#include "shell/app/post_helpers.h"

#include <atomic>

#include "connection/bus/window_messages.h"
#include "foundation/log.h"

namespace kesto::shell {

namespace {
std::atomic<IWindowPoster*> g_windowPoster{nullptr};
}  // namespace

void SetWindowPoster(IWindowPoster* poster) { g_windowPoster.store(poster); }

bool PostToMainWindow(uint32_t message, int32_t wParam, intptr_t lParam) {
    kesto::connection::IMainWindowPoster* poster = kesto::connection::GetMainWindowPoster();
    if (poster && poster->PostToMainWindow(message, wParam, lParam)) return true;
    KLOG_DEBUG("##### post ######The HWND of main window is invalid ##########");
    return false;
}

bool PostToWindow(WindowHandle window, uint32_t message, int32_t wParam, intptr_t lParam) {
    IWindowPoster* poster = g_windowPoster.load();
    if (poster && poster->IsWindow(window)) return poster->PostMessage(window, message, wParam, lParam);
    KLOG_DEBUG("##### post ######The HWND of Specific target window %d is invalid ##########",
               static_cast<int>(window));
    return false;
}

}  // namespace kesto::shell
