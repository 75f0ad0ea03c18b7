/*
 * Opens a drop-down popup and closes it on a lost focus or a press in its owner. Open registers
 * m_watch with the owner's paint manager; since the watch refers back to this window, it is
 * withdrawn on destruction of the window and again, if still registered, in the destructor.
 */
#include "shell/controls/menu_float_closing.h"

namespace kesto::shell {

using namespace DuiLib;

ClosingFloatWnd::~ClosingFloatWnd() { StopWatching(); }

void ClosingFloatWnd::Open(LPCTSTR title) {
    Create(m_parent, title, WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, 0, 0, 0, 0);
    if (!GetHWND()) return;
    if (CPaintManagerUI* owner = OwnerManager()) m_watching = owner->AddPreMessageFilter(&m_watch);
    ShowWindow(true, m_parent != 0);
}

CPaintManagerUI* ClosingFloatWnd::OwnerManager() const {
    CWindowWnd* owner = m_parent ? CWindowWnd::FromHandle(m_parent) : nullptr;
    return owner ? owner->GetPaintManager() : nullptr;
}

void ClosingFloatWnd::StopWatching() {
    if (!m_watching) return;
    // Cleared first, so a second call does nothing. The owner is looked up afresh and may have no
    // manager any more.
    m_watching = false;
    if (CPaintManagerUI* owner = OwnerManager()) owner->RemovePreMessageFilter(&m_watch);
}

LRESULT ClosingFloatWnd::HandleCustomMessage(UINT uMsg, WPARAM, LPARAM, BOOL& bHandled) {
    if (uMsg == WM_KILLFOCUS) Close();
    bHandled = FALSE;
    return 0;
}

LRESULT ClosingFloatWnd::OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    StopWatching();
    return FloatWnd::OnDestroy(uMsg, wParam, lParam, bHandled);
}

LRESULT ClosingFloatWnd::OwnerPressWatch::MessageHandler(UINT uMsg, WPARAM, LPARAM, bool& bHandled) {
    const bool press = uMsg == WM_LBUTTONDOWN || uMsg == WM_RBUTTONDOWN ||
                       uMsg == WM_NCLBUTTONDOWN || uMsg == WM_LBUTTONDBLCLK;
    if (press) m_window.Close();
    // The press still reaches the owner's control.
    bHandled = false;
    return 0;
}

}  // namespace kesto::shell
