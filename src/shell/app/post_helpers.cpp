/*
 * Forwards window messages to whichever poster is installed at the moment of the call. PostMain
 * asks the link layer for the main window's poster each time, while PostTo reads the process-wide
 * pointer that SetWindowPoster stores. The public overloads differ only in carrying a plain lParam
 * or an owned payload, which is moved along towards the poster.
 */
#include "shell/app/post_helpers.h"

#include <atomic>
#include <utility>

#include "connection/bus/window_messages.h"
#include "foundation/log.h"

namespace kesto::shell {

namespace {
std::atomic<IWindowPoster*> g_windowPoster{nullptr};

// lParam is a plain value or an owned payload; a payload not posted is freed with `value`.
template <class LParam>
bool PostMain(uint32_t message, int32_t wParam, LParam value) {
    kesto::connection::IMainWindowPoster* poster = kesto::connection::GetMainWindowPoster();
    if (poster && poster->PostToMainWindow(message, wParam, std::move(value))) return true;
    KLOG_DEBUG("##### post ######The HWND of main window is invalid ##########");
    return false;
}

template <class LParam>
bool PostTo(WindowHandle window, uint32_t message, int32_t wParam, LParam value) {
    // One load serves the null test and both calls, so a concurrent SetWindowPoster cannot swap
    // the poster halfway. The pointer is not owned: the poster has to outlive posts in progress.
    IWindowPoster* poster = g_windowPoster.load();
    if (poster && poster->IsWindow(window)) return poster->PostMessage(window, message, wParam, std::move(value));
    KLOG_DEBUG("##### post ######The HWND of Specific target window %d is invalid ##########",
               static_cast<int>(window));
    return false;
}
}  // namespace

void SetWindowPoster(IWindowPoster* poster) { g_windowPoster.store(poster); }

bool PostToMainWindow(uint32_t message, int32_t wParam, intptr_t lParam) { return PostMain(message, wParam, lParam); }

bool PostToMainWindow(uint32_t message, int32_t wParam, kesto::connection::WindowPayload payload) {
    return PostMain(message, wParam, std::move(payload));
}

bool PostToWindow(WindowHandle window, uint32_t message, int32_t wParam, intptr_t lParam) {
    return PostTo(window, message, wParam, lParam);
}

bool PostToWindow(WindowHandle window, uint32_t message, int32_t wParam, kesto::connection::WindowPayload payload) {
    return PostTo(window, message, wParam, std::move(payload));
}

}  // namespace kesto::shell
