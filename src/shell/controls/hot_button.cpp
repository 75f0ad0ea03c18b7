/*
 * Adds enter and leave notifications in front of a button's ordinary event handling, which still
 * runs afterwards.
 */
#include "shell/controls/hot_button.h"

namespace kesto::shell {

using namespace DuiLib;

void HotButton::DoEvent(TEventUI& event) {
    const bool mouse = event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND;
    // With mouse input off nothing is notified: the parent takes the event, or the base class
    // without one.
    if (mouse && !IsMouseEnabled()) {
        if (m_pParent) m_pParent->DoEvent(event);
        else CButtonUI::DoEvent(event);
        return;
    }
    if ((event.Type == UIEVENT_MOUSEENTER || event.Type == UIEVENT_MOUSELEAVE) && IsEnabled() && m_pManager)
        m_pManager->SendNotify(this, event.Type == UIEVENT_MOUSEENTER ? DUI_MSGTYPE_MOUSEENTER : DUI_MSGTYPE_MOUSELEAVE, event.wParam,
                               event.lParam);
    CButtonUI::DoEvent(event);
}

}  // namespace kesto::shell
