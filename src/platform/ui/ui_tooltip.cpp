/*
 * Shows a tooltip after the mouse has been over a control for the delay. A mouse move reaches
 * Hover, which remembers the control and starts a timer; the timer reaches Fire, which shows the
 * text if that control is still under the pointer. Presses, keys and leaving the window go through
 * Cancel. The shown text is kept in the window's data, with or without a native backend.
 */
#include "platform/ui/ui_tooltip.h"

#include "platform/ui/ui_manager.h"
#include "platform/ui/ui_native.h"

namespace DuiLib {

namespace {
constexpr int kBelowPointer = 20;  // the tooltip's top, below the mouse pointer
}

void ShowTooltip(HWND hWnd, const std::wstring& text, POINT screen) {
    WindowData* d = FindWindowData(hWnd);
    if (!d) return;
    d->tooltip = text;
    if (d->native) d->native->ShowTooltip(text, screen);
}

void HideTooltip(HWND hWnd) {
    WindowData* d = FindWindowData(hWnd);
    // With no tooltip recorded the backend is not called, so Cancel can run freely.
    if (!d || d->tooltip.empty()) return;
    d->tooltip.clear();
    if (d->native) d->native->HideTooltip();
}

std::wstring GetShownTooltip(HWND hWnd) {
    const WindowData* d = FindWindowData(hWnd);
    return d ? d->tooltip : std::wstring();
}

LRESULT CTooltipTracker::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    switch (uMsg) {
    case WM_MOUSEMOVE:
        Hover(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        break;
    case WM_TIMER:
        if (wParam != kTimerId) break;
        bHandled = true;
        Fire();
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_MOUSEWHEEL:
    case WM_KEYDOWN:
        Cancel(true);  // shown again only after the mouse moves to another control
        break;
    case WM_MOUSELEAVE:
    case WM_KILLFOCUS:
    case WM_CLOSE:
        Cancel(false);
        break;
    default:
        break;
    }
    return 0;
}

void CTooltipTracker::Hover(POINT pt) {
    m_pt = pt;
    if (m_manager.IsCaptured()) return;
    const CControlUI* c = m_manager.FindControl(pt);
    // Moves within one control do not restart the delay, and after Cancel(true) this same test
    // keeps the tooltip away.
    if (c == m_hover) return;
    Cancel(false);
    m_hover = c;
    if (!c || c->GetToolTip().empty()) return;
    m_pending = DuiLib::SetTimer(m_manager.GetPaintWindow(), kTimerId, kHoverDelayMs) != 0;
}

void CTooltipTracker::Fire() {
    HWND h = m_manager.GetPaintWindow();
    // The timer is stopped at its first tick, so a hover shows the tooltip once.
    DuiLib::KillTimer(h, kTimerId);
    m_pending = false;
    // Looked up again because controls may have moved or gone during the delay; c is the pointer
    // followed, m_hover is just compared.
    const CControlUI* c = m_manager.FindControl(m_pt);
    if (!c || c != m_hover || c->GetToolTip().empty()) return;
    POINT screen{m_pt.x, m_pt.y + kBelowPointer};
    ClientToScreen(h, &screen);
    ShowTooltip(h, c->GetToolTip(), screen);
}

void CTooltipTracker::Cancel(bool keepHover) {
    HWND h = m_manager.GetPaintWindow();
    if (m_pending) DuiLib::KillTimer(h, kTimerId);
    m_pending = false;
    HideTooltip(h);
    if (!keepHover) m_hover = nullptr;
}

}  // namespace DuiLib
