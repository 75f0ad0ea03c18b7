/*
 * Joins a header and a body of rows into one list control. Header parts are told apart by their
 * interface names and kept in the frame or its header, while rows go to the body. After each
 * layout PlaceColumns copies the header's column edges into m_ListInfo, which also holds the row
 * drawing settings. Events pass through DoEvent, which turns keys and the wheel into selection or
 * scrolling and leaves the rest to the base class.
 */
#include "platform/ui/ui_list_frame.h"

#include "platform/ui/ui_kit_helpers.h"
#include "platform/ui/ui_list_rows.h"
#include "platform/ui/ui_manager.h"

#include <algorithm>
#include <cwchar>

namespace DuiLib {

CListFrameUI::CListFrameUI(CListBodyUI* body) : m_pList(body), m_pHeader(new CListHeaderUI()) {
    // The base class's Add is named on purpose, since the frame's own would send the body into
    // itself. Adding the header first puts it above the rows.
    CVerticalLayoutUI::Add(m_pHeader);
    CVerticalLayoutUI::Add(m_pList);
    m_ListInfo.rcTextPadding = RECT{};
}

bool CListFrameUI::IsHeaderPart(CControlUI* pControl) {
    return pControl->GetInterface(L"ListHeader") || pControl->GetInterface(L"ListHeaderItem");
}

int CListFrameUI::GetItemIndex(CControlUI* pControl) const {
    if (pControl && pControl->GetInterface(L"ListHeader")) return CVerticalLayoutUI::GetItemIndex(pControl);
    return m_pList->GetItemIndex(pControl);
}

bool CListFrameUI::Add(CControlUI* pControl) {
    if (!pControl) return false;
    if (!IsHeaderPart(pControl)) return m_pList->Add(pControl);
    if (!pControl->GetInterface(L"ListHeader")) return m_pHeader->Add(pControl);
    // Giving the current header again must not remove it. On a real replacement, items of the old
    // header are not carried over.
    if (m_pHeader == pControl) return true;
    // A skin's header replaces the frame's own.
    CVerticalLayoutUI::Remove(m_pHeader);
    m_pHeader = static_cast<CListHeaderUI*>(pControl);
    return CVerticalLayoutUI::AddAt(pControl, 0);
}

bool CListFrameUI::AddAt(CControlUI* pControl, int iIndex) {
    if (!pControl) return false;
    if (pControl->GetInterface(L"ListHeader")) return Add(pControl);
    if (pControl->GetInterface(L"ListHeaderItem")) return m_pHeader->AddAt(pControl, iIndex);
    return m_pList->AddAt(pControl, iIndex);
}

bool CListFrameUI::Remove(CControlUI* pControl) {
    if (!pControl) return false;
    if (pControl->GetInterface(L"ListHeader")) return CVerticalLayoutUI::Remove(pControl);
    if (pControl->GetInterface(L"ListHeaderItem")) return m_pHeader->Remove(pControl);
    const int i = GetItemIndex(pControl);
    // Goes through the virtual RemoveAt, so a derived list can correct its numbering and
    // selection.
    return i >= 0 && RemoveAt(i);
}

void CListFrameUI::Scroll(int dx, int dy) {
    if (dx == 0 && dy == 0) return;
    SIZE sz = m_pList->GetScrollPos();
    m_pList->SetScrollPos(SIZE{sz.cx + dx, sz.cy + dy});
}

void CListFrameUI::SetItemShowHtml(bool b) {
    if (m_ListInfo.bShowHtml == b) return;
    m_ListInfo.bShowHtml = b;
    NeedUpdate();
}

void CListFrameUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CVerticalLayoutUI::SetPos(rc, bNeedInvalidate);
    // Has to follow the layout, because the columns are read from where the header items were just
    // placed.
    PlaceColumns();
}

void CListFrameUI::PlaceColumns() {
    m_ListInfo.nColumns = std::min(m_pHeader->GetCount(), UILIST_MAX_COLUMNS);
    const RECT body = m_pList->GetPos();
    int x = body.left;
    for (int i = 0; i < m_ListInfo.nColumns; ++i) {
        CControlUI* h = m_pHeader->GetItemAt(i);
        RECT r = h->GetPos();
        if (!m_pHeader->IsVisible()) {
            // A hidden header still gives the columns its fixed widths; the last one without fills.
            int w = h->GetFixedWidth();
            // With a body from 0 to 300 and fixed widths 100, 80 and 0, the columns run 0 to 100,
            // 100 to 180 and 180 to 300.
            if (w == 0) w = RectWidth(body) - (x - body.left);
            r = RECT{x, 0, x + w, 0};
            x += w;
        }
        // Only left and right come from the header; top and bottom span the whole frame.
        m_ListInfo.rcColumn[i] = RECT{r.left, m_rcItem.top, r.right, m_rcItem.bottom};
    }
}

bool CListFrameUI::DoNavigationKey(UINT key) {
    switch (key) {
    case VK_UP: case VK_DOWN: case VK_PRIOR: case VK_NEXT: case VK_HOME: case VK_END: MoveSelection(key); return true;
    case VK_RETURN:
        // Return counts as handled even with nothing selected, so it does not go on to the base
        // class.
        if (GetCurSel() < 0) return true;
        EnsureVisible(GetCurSel());  // the selected row may have been scrolled away
        if (CControlUI* row = GetItemAt(GetCurSel())) row->Activate();
        return true;
    default: return false;
    }
}

void CListFrameUI::DoEvent(TEventUI& event) {
    if (kit::PassOnMouseEvent(*this, event, m_pParent, [&] { CVerticalLayoutUI::DoEvent(event); })) return;
    switch (event.Type) {
    case UIEVENT_SETFOCUS:
    case UIEVENT_KILLFOCUS:
        m_bFocused = event.Type == UIEVENT_SETFOCUS;
        return;
    case UIEVENT_KEYDOWN:
        if (DoNavigationKey(event.chKey)) return;
        break;
    case UIEVENT_SCROLLWHEEL: {
        // A low word of 0 means up, any other value down. The wheel event ends here in either
        // case.
        const bool up = LOWORD(event.wParam) == 0;
        if (m_bScrollSelect) MoveSelection(up ? VK_UP : VK_DOWN);
        else if (up) LineUp();
        else LineDown();
        return;
    }
    default:
        break;
    }
    CVerticalLayoutUI::DoEvent(event);
}

void CListFrameUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring_view n(pstrName);
    // The settings are written directly into m_ListInfo, so a repaint is requested here.
    if (kit::ListInfoAttribute(m_ListInfo, n, pstrValue)) Invalidate();
    else if (n == L"header") m_pHeader->SetVisible(!EqualsNoCase(pstrValue, L"hidden"));
    else if (n == L"headerbkimage") m_pHeader->SetBkImage(pstrValue);
    else if (n == L"scrollselect") SetScrollSelect(ParseBool(pstrValue));
    else if (n == L"vscrollbar" || n == L"hscrollbar" || n == L"vscrollbarstyle" || n == L"hscrollbarstyle" || n == L"inset")
        m_pList->SetAttribute(pstrName, pstrValue);
    else if (n == L"childpadding") m_pList->SetChildPadding(static_cast<int>(std::wcstol(pstrValue, nullptr, 10)));
    else CVerticalLayoutUI::SetAttribute(pstrName, pstrValue);
}

}  // namespace DuiLib
