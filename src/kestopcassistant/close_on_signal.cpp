/*
 * Turns SIGTERM and SIGINT into a WM_CLOSE posted to the main window, which is looked up by class
 * and title when the signal arrives; without such a window the signal is only logged.
 */
#include "kestopcassistant/close_on_signal.h"

#include <glib-unix.h>
#include <signal.h>

#include "foundation/log.h"
#include "platform/ui/UIlib.h"
#include "shell/app/app_context.h"

namespace kesto::program {
namespace {

gboolean OnCloseSignal(gpointer) {
    KLOG_INFO("asked to end by a signal, closing the main window");
    const DuiLib::HWND main = DuiLib::FindWindow(L"KestoPhoneHelperWnd", kesto::shell::kAppName);
    if (main) DuiLib::PostMessage(main, DuiLib::WM_CLOSE, 0, 0);
    // Keeps the source installed, so a later signal posts a close again.
    return G_SOURCE_CONTINUE;
}

}  // namespace

void CloseMainWindowOnSignals() {
    g_unix_signal_add(SIGTERM, OnCloseSignal, nullptr);
    g_unix_signal_add(SIGINT, OnCloseSignal, nullptr);
}

}  // namespace kesto::program
