/*
 * Handles hover and press for one entry of the connection menu. Both paths first let the list
 * element process the event, then stop if a sub-menu is already open. ShowChildElements decides
 * whether the entry is a branch, which opens a sub-menu, or a leaf.
 */
#include "shell/mainwnd/connect_menu_element.h"

#include "connection/bus/window_message_ids.h"

namespace kesto::shell {

using namespace DuiLib;

bool CConnectMenuElementUI::ShowChildElements() {
    bool any = false;
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* child = GetItemAt(i);
        // Children that are not menu elements are skipped and do not make the entry a branch.
        if (!child || !child->GetInterface(L"MenuElement")) continue;
        child->SetVisible(true);
        child->SetInternVisible(true);
        any = true;
    }
    return any;
}

void CConnectMenuElementUI::Broadcast(WPARAM code) {
    ContextMenuParam param;
    param.wParam = code;
    param.hWnd = GetMenuHWND();
    CMenuWnd::GetGlobalContextMenuObserver().Broadcast(param);
}

void CConnectMenuElementUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_MOUSEENTER) {
        CListContainerElementUI::DoEvent(event);
        if (GetMenuWnd()) return;
        if (ShowChildElements()) {
            Select();
            CreateMenuWnd();
        } else {
            // Hovering a leaf closes the other menus, while pressing one closes them all.
            Broadcast(kMenuCloseOthers);
            Select();
        }
        return;
    }
    // A press on a disabled entry falls through to the base handling and breaks no connection.
    if (event.Type == UIEVENT_BUTTONDOWN && IsEnabled()) {
        CListContainerElementUI::DoEvent(event);
        if (GetMenuWnd()) return;
        if (ShowChildElements()) {
            CreateMenuWnd();
            return;
        }
        Broadcast(kMenuCloseAll);
        if (m_pManager && m_pManager->GetPaintWindow()) PostMessage(m_pManager->GetPaintWindow(), WM_DEVICE_BREAK, 0, 0);
        return;
    }
    CListContainerElementUI::DoEvent(event);
}

}  // namespace kesto::shell
