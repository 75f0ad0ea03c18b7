/*
 * Handles one menu entry: hovering opens or closes sub-menus, a press toggles the check mark, and
 * activation ends the menu. Nested entries remain children of this entry; the sub-menu window
 * borrows them while it is open. m_pSubMenu tells whether one is open, and is cleared by the
 * window's final message or by this entry's destructor.
 */
#include "shell/controls/group_menu_element.h"

#include "shell/controls/group_menu_wnd.h"

#include <algorithm>

namespace DuiLib {

namespace {

bool IsElement(CControlUI* c) { return c && c->GetInterface(CGroupMenuElementUI::kInterfaceName); }

// The check mark: a 15 x 15 square 5 pixels in from the entry's top-left corner.
constexpr LPCTSTR kCheckMark = L"file='check_select.png' dest='5,5,20,20'";

}  // namespace

CGroupMenuElementUI::CGroupMenuElementUI() {
    m_cxyFixed.cy = kHeight;
    // Children receive no mouse input of their own, so hovering and clicks reach the entry itself.
    m_bMouseChildEnabled = false;
}

CGroupMenuElementUI::~CGroupMenuElementUI() {
    // DetachOwner runs while this entry is still whole: it takes the nested entries back and makes
    // the window forget its owner. The window's destruction then does not call into a
    // half-destroyed entry.
    if (CGroupMenuWnd* sub = m_pSubMenu) {
        m_pSubMenu = nullptr;
        sub->DetachOwner();
        DestroyWindow(sub->GetHWND());
    }
}

void CGroupMenuElementUI::SetChecked(bool checked) {
    if (m_bChecked == checked) return;
    m_bChecked = checked;
    Invalidate();
}

bool CGroupMenuElementUI::HasChildEntries() const {
    return std::any_of(m_items.begin(), m_items.end(), IsElement);
}

// Undoes the hiding done when the entry was added to its list or its last sub-menu closed; hidden
// entries would not appear in the new window.
void CGroupMenuElementUI::ShowChildEntries() {
    for (CControlUI* c : m_items) {
        if (!IsElement(c)) continue;
        c->SetVisible(true);
        c->SetInternVisible(true);
    }
}

void CGroupMenuElementUI::ClearPushed() { m_uButtonState.Set(UISTATE_PUSHED, false); }

void CGroupMenuElementUI::OpenSubMenu() {
    ShowChildEntries();
    if (m_pOwner) m_pOwner->SelectItem(GetIndex(), true);
    CreateMenuWnd();
}

void CGroupMenuElementUI::CreateMenuWnd() {
    if (m_pSubMenu) return;
    // Stored before Init, because a window that cannot be built clears this pointer again through
    // its final message.
    m_pSubMenu = new CGroupMenuWnd(nullptr, GetMenuHWND());
    // Closes the sub-menus of sibling entries before Init registers the new window as a receiver.
    CGroupMenuWnd::BroadcastFrom(GetMenuHWND(), kMenuCloseOthers);
    m_pSubMenu->Init(L"", this, L"", 0, 0);
}

void CGroupMenuElementUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_MOUSEENTER:
        CListContainerElementUI::DoEvent(event);
        // Coming back to an entry whose sub-menu is open must not broadcast, or that sub-menu
        // would close.
        if (m_pSubMenu) return;
        if (HasChildEntries()) {
            OpenSubMenu();
        } else {
            CGroupMenuWnd::BroadcastFrom(GetMenuHWND(), kMenuCloseOthers);
            if (m_pOwner) m_pOwner->SelectItem(GetIndex(), true);
        }
        return;
    case UIEVENT_BUTTONDOWN:
        // A disabled entry is not toggled; the event takes the base handling below.
        if (!IsEnabled()) break;
        CListContainerElementUI::DoEvent(event);
        if (m_pSubMenu) return;
        CGroupMenuWnd::BroadcastFrom(GetMenuHWND(), kMenuCloseOthers);
        m_bChecked = !m_bChecked;  // the menu stays open
        Invalidate();
        return;
    default:
        break;
    }
    CListContainerElementUI::DoEvent(event);
}

// An entry without nested ones closes the whole chain of menus here, unlike a mouse press, which
// leaves the menu open.
bool CGroupMenuElementUI::Activate() {
    if (!CListContainerElementUI::Activate() || !m_bSelected) return false;
    if (m_pSubMenu) return true;
    if (HasChildEntries()) OpenSubMenu();
    else CGroupMenuWnd::BroadcastFrom(GetMenuHWND(), kMenuCloseAll);
    return true;
}

SIZE CGroupMenuElementUI::EstimateSize(SIZE szAvailable) {
    SIZE sz{0, 0};
    for (CControlUI* c : m_items) {
        if (!c->IsVisible()) continue;
        const SIZE child = c->EstimateSize(szAvailable);
        sz.cx = std::max(sz.cx, child.cx);
        sz.cy += child.cy;
    }
    // With no visible child the entry is measured by its text. A text 80 wide with paddings of 4
    // on each side gives 80 + 8 + 20 = 108. 9999 serves as a height the text will not reach.
    if (sz.cy == 0 && m_pOwner && m_pManager) {
        TListInfoUI* info = m_pOwner->GetListInfo();
        const RECT& pad = info->rcTextPadding;
        RECT rc{0, 0, std::max(szAvailable.cx, m_cxyFixed.cx) - pad.left - pad.right, 9999};
        const UINT style = DT_SINGLELINE | DT_CALCRECT | info->uTextStyle;
        if (info->bShowHtml) {
            int links = 0;
            CRenderEngine::DrawHtmlText(m_pManager->GetPaintDC(), m_pManager, rc, m_sText.c_str(), 0, nullptr,
                                        nullptr, links, style);
        } else {
            CRenderEngine::DrawText(m_pManager->GetPaintDC(), m_pManager, rc, m_sText.c_str(), 0, info->nFont, style);
        }
        sz.cx = RectWidth(rc) + pad.left + pad.right + 20;
        sz.cy = RectHeight(rc) + pad.top + pad.bottom;
    }
    // A fixed height overrides the measured one; the constructor sets it, so entries are kHeight
    // high unless that is changed.
    if (m_cxyFixed.cy != 0) sz.cy = m_cxyFixed.cy;
    return sz;
}

void CGroupMenuElementUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    if (!IntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return;
    DrawItemBk(hDC, m_rcItem);
    DrawItemText(hDC, m_rcItem);
    if (m_bChecked) DrawImage(hDC, kCheckMark);
    // Nested entries belong to the sub-menu: they are not painted here.
}

void CGroupMenuElementUI::DrawItemText(HDC hDC, const RECT& rcItem) {
    DrawRowText(hDC, this, m_pOwner, rcItem, m_uButtonState.Has(UISTATE_HOT), m_bSelected);
}

}  // namespace DuiLib
