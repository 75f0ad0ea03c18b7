#pragma once
// Tooltips: a control's `tooltip` text shown near the mouse once the mouse has rested on the
// control for the hover delay, hidden when it leaves, presses or types. The GTK backend shows a
// small popup; headless windows record the text (GetShownTooltip).

#include "platform/ui/ui_control.h"

#include <string>

namespace DuiLib {

void ShowTooltip(HWND hWnd, const std::wstring& text, POINT screen);
void HideTooltip(HWND hWnd);
// The tooltip a window shows now; empty when none.
std::wstring GetShownTooltip(HWND hWnd);

// Watches a paint manager's mouse messages (as one of its message filters) and shows the tooltip
// of the control under the mouse after the hover delay.
class CTooltipTracker : public IMessageFilterUI {
public:
    static constexpr UINT kHoverDelayMs = 500;
    static constexpr UINT kTimerId = 0xFFFF7001u;  // window timer id kept for the tracker

    explicit CTooltipTracker(CPaintManagerUI& manager) : m_manager(manager) {}
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

private:
    void Hover(POINT pt);
    void Fire();
    void Cancel(bool keepHover);

    CPaintManagerUI& m_manager;
    const CControlUI* m_hover = nullptr;  // compared, never followed: the control may be gone
    POINT m_pt{0, 0};
    bool m_pending = false;
};

}  // namespace DuiLib
