/*
 * Remembers a press in pressed_ and sends a click when it is released inside; both events still go
 * on to CTextUI.
 */
#include "shell/controls/status_text.h"

namespace kesto::shell {

using namespace DuiLib;

void CStatusTextUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_BUTTONDOWN && IsEnabled()) {
        pressed_ = true;
    } else if (event.Type == UIEVENT_BUTTONUP) {
        const bool clicked = pressed_ && IsEnabled() && PtInRect(GetPos(), event.ptMouse);
        // Cleared on each release, so a press released outside cannot count later.
        pressed_ = false;
        if (clicked && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_CLICK);
    } else if (event.Type == UIEVENT_SETCURSOR && IsEnabled() && m_pManager) {
        SetWindowCursor(m_pManager->GetPaintWindow(), UICURSOR_HAND);
        // Returning here keeps CTextUI from handling the cursor after the hand is set.
        return;
    }
    CTextUI::DoEvent(event);
}

}  // namespace kesto::shell
