/*
 * Holds the process-wide main-window poster and error reporter in two atomic pointers and forwards
 * each post or report to whichever is installed. Both are borrowed, so an object must outlive any
 * call that has already loaded its pointer.
 */
#include "connection/bus/window_messages.h"

#include <atomic>
#include <utility>

#include "foundation/log.h"

namespace kesto::connection {

namespace {
std::atomic<IMainWindowPoster*> g_poster{nullptr};
std::atomic<IErrorReporter*> g_reporter{nullptr};

void LogNoMainWindow() { KLOG_DEBUG("##### post ######The HWND of main window is invalid ##########"); }
}  // namespace

void SetMainWindowPoster(IMainWindowPoster* poster) { g_poster.store(poster); }
IMainWindowPoster* GetMainWindowPoster() { return g_poster.load(); }

void PostToMainWindow(uint32_t message, int32_t wParam, intptr_t lParam) {
    // Loaded once, so the null check and the call see the same object even if another thread swaps
    // the poster.
    IMainWindowPoster* poster = g_poster.load();
    if (!poster || !poster->PostToMainWindow(message, wParam, lParam)) LogNoMainWindow();
}

void PostToMainWindow(uint32_t message, int32_t wParam, WindowPayload payload) {
    IMainWindowPoster* poster = g_poster.load();
    // Without a poster the move never runs, and the payload is freed with this parameter.
    if (!poster || !poster->PostToMainWindow(message, wParam, std::move(payload))) LogNoMainWindow();
}

void SetErrorReporter(IErrorReporter* reporter) { g_reporter.store(reporter); }

void ReportErrorToServer(int32_t code, const char* text) {
    if (text == nullptr) return;
    if (IErrorReporter* reporter = g_reporter.load()) {
        reporter->ReportErrorToServer(code, text);
    } else {
        KLOG_DEBUG("error report %d not sent: no reporter installed", code);
    }
}

}  // namespace kesto::connection
