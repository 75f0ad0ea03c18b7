/*
 * Answers the messages the start-up relies on: WM_CLOSE arms the watchdog before destroying the
 * window, WM_DESTROY then posts the quit that ends the message loop, and a later start's wake-up
 * shows the window again.
 */
#include "kestopcassistant/stand_in_main_window.h"

#include "connection/bus/window_message_ids.h"
#include "shell/app/second_instance.h"
#include "shell/app/shutdown_watchdog.h"

namespace kesto::program {

DuiLib::LRESULT StandInMainWindow::HandleMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam) {
    if (uMsg == DuiLib::WM_CLOSE) {
        kesto::shell::ArmShutdownWatchdog();
        DuiLib::DestroyWindow(m_hWnd);
        return 0;
    }
    if (uMsg == kesto::ASYNC_UM_SECOND_INSTANCE) {
        const DuiLib::HWND self = m_hWnd;
        kesto::shell::OnSecondInstanceMessage([self] { DuiLib::ShowWindow(self, DuiLib::SW_SHOWNORMAL); });
        return 0;
    }
    if (uMsg == DuiLib::WM_DESTROY) DuiLib::PostQuitMessage(0);
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

}  // namespace kesto::program
