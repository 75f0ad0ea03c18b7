/*
 * Builds a plain kit window and ends the message loop in two steps when it closes: WM_CLOSE
 * destroys the window, and the resulting WM_DESTROY posts the quit message.
 */
#include "bare_window.h"

#include "shell/mainwnd/kesto_phone_helper_wnd.h"

namespace kesto::bench {

DuiLib::LRESULT BareWindow::HandleMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam) {
    if (uMsg == DuiLib::WM_CLOSE) {
        DuiLib::DestroyWindow(m_hWnd);
        return 0;
    }
    if (uMsg == DuiLib::WM_DESTROY) DuiLib::PostQuitMessage(0);
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

bool ShowBareWindow(BareWindow& window) {
    // The main window's own style.
    constexpr DuiLib::DWORD kStyle = DuiLib::WS_POPUP | DuiLib::WS_CLIPCHILDREN | DuiLib::WS_THICKFRAME |
                                     DuiLib::WS_MINIMIZEBOX | DuiLib::WS_SYSMENU;
    using kesto::shell::KestoPhoneHelperWnd;
    // The 0, 0 position is provisional: CenterWindow moves the window before ShowWindow makes it
    // visible.
    if (!window.Create(0, kesto::shell::kAppName, kStyle, DuiLib::WS_EX_APPWINDOW, 0, 0, KestoPhoneHelperWnd::kWidth,
                       KestoPhoneHelperWnd::kHeight))
        return false;
    window.CenterWindow();
    window.ShowWindow(true, true);
    return true;
}

}  // namespace kesto::bench
