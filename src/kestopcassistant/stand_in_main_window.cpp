#include "kestopcassistant/stand_in_main_window.h"

#include "shell/app/shutdown_watchdog.h"

namespace kesto::program {

DuiLib::LRESULT StandInMainWindow::HandleMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam) {
    if (uMsg == DuiLib::WM_CLOSE) {
        kesto::shell::ArmShutdownWatchdog();
        DuiLib::DestroyWindow(m_hWnd);
        return 0;
    }
    if (uMsg == DuiLib::WM_DESTROY) DuiLib::PostQuitMessage(0);
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

}  // namespace kesto::program
