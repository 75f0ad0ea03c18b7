/*
 * Lays out the scrolled body of a list and sizes, paints and handles clicks on its column headers.
 * The body passes its events to the list that owns it and has that list redrawn after scrolling.
 * While scrolling it also decides, row by row, between a bare move and a full layout. A header
 * item keeps its hot and pushed state in m_uButtonState, which both the event handling and the
 * choice of image use.
 */
#include "platform/ui/ui_list_parts.h"

#include "platform/ui/ui_kit_helpers.h"
#include "platform/ui/ui_manager.h"
#include "platform/ui/ui_render.h"

#include <algorithm>
#include <cwchar>

namespace DuiLib {

CListBodyUI::CListBodyUI(CControlUI* pOwner) : m_pOwner(pOwner) {}

void CListBodyUI::SetScrollPos(SIZE szPos) {
    CVerticalLayoutUI::SetScrollPos(szPos);
    if (m_pOwner) m_pOwner->Invalidate();
}

void CListBodyUI::PlaceInLine(CControlUI* row, RECT rc) {
    const RECT view = InnerRect(m_rcItem);
    const RECT& old = row->GetPos();
    const bool sameSize = RectWidth(old) == RectWidth(rc) && RectHeight(old) == RectHeight(rc);
    RECT seen;
    // The qualified call stores the new place without running the row's own layout. In a view from
    // 0 to 300, a row 30 high moving from 330 to 310 is just moved; moved to 290 it meets the view
    // and gets its full SetPos. A row awaiting an update takes the full way too.
    if (sameSize && !row->IsUpdateNeeded() && !IntersectRect(&seen, &rc, &view)) row->CControlUI::SetPos(rc, false);
    else row->SetPos(rc, false);
}

// The list handles every event of its body, mouse input or not.
void CListBodyUI::DoEvent(TEventUI& event) {
    if (m_pOwner) m_pOwner->DoEvent(event);
    else CVerticalLayoutUI::DoEvent(event);
}

CListHeaderUI::CListHeaderUI() = default;
SIZE CListHeaderUI::EstimateSize(SIZE szAvailable) {
    SIZE sz = m_cxyFixed;
    if (sz.cy == 0) {
        // The tallest item sets the height; a header without items stays at 0.
        for (int i = 0; i < GetCount(); ++i) sz.cy = std::max(sz.cy, GetItemAt(i)->EstimateSize(szAvailable).cy);
    }
    return sz;
}

CListHeaderItemUI::CListHeaderItemUI() = default;
UINT CListHeaderItemUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_SETCURSOR : 0; }

void CListHeaderItemUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring_view n(pstrName);
    if (n == L"font") SetFont(static_cast<int>(std::wcstol(pstrValue, nullptr, 10)));
    else if (n == L"textcolor") SetTextColor(ParseColor(pstrValue));
    else if (n == L"textpadding") m_rcTextPadding = ParseRect(pstrValue);
    else if (n == L"showhtml") m_bShowHtml = ParseBool(pstrValue);
    else if (n == L"normalimage") m_sNormalImage = pstrValue;
    else if (n == L"hotimage") m_sHotImage = pstrValue;
    else if (n == L"pushedimage") m_sPushedImage = pstrValue;
    else if (n == L"sepimage") m_sSepImage = pstrValue;
    else if (n == L"align") {
        // Cleared first, so a second "align" replaces the former one. A value with neither
        // "center" nor "right" leaves the text at the left.
        m_uTextStyle &= ~(DT_LEFT | DT_CENTER | DT_RIGHT);
        if (std::wcsstr(pstrValue, L"center")) m_uTextStyle |= DT_CENTER;
        else if (std::wcsstr(pstrValue, L"right")) m_uTextStyle |= DT_RIGHT;
    } else CControlUI::SetAttribute(pstrName, pstrValue);
}

void CListHeaderItemUI::DoEvent(TEventUI& event) {
    if (kit::PassOnMouseEvent(*this, event, m_pParent, [] {}) || m_uButtonState.TrackHover(event)) return;
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
        m_uButtonState.Press(UISTATE_PUSHED);
        return;
    case UIEVENT_BUTTONUP:
        // Release stands first in the condition so that the pushed state ends even when the button
        // is let go outside the item. The click is reported only for a release inside.
        if (m_uButtonState.Release(UISTATE_PUSHED) && PtInRect(m_rcItem, event.ptMouse) && m_pManager)
            m_pManager->SendNotify(this, DUI_MSGTYPE_HEADERCLICK);
        return;
    default:
        CControlUI::DoEvent(event);
    }
}

SIZE CListHeaderItemUI::EstimateSize(SIZE) {
    if (m_cxyFixed.cy == 0 && m_pManager) {
        TFontInfo* f = m_pManager->GetFontInfo(m_iFont);
        // A font height of 16 gives a header 30 high.
        return SIZE{m_cxyFixed.cx, (f ? f->tmHeight : 16) + 14};
    }
    return m_cxyFixed;
}

void CListHeaderItemUI::PaintStatusImage(HDC hDC) {
    CDuiString& img = m_uButtonState.Image({{UISTATE_PUSHED, &m_sPushedImage}, {UISTATE_HOT, &m_sHotImage}}, m_sNormalImage);
    // img refers to the member itself, so clearing it drops the name and later paints do not try
    // that image again.
    if (!img.empty() && !DrawImage(hDC, img.c_str())) img.clear();
    if (!m_sSepImage.empty()) {
        wchar_t modify[64];
        // One pixel column at the right edge, relative to the item: width 100 and height 24 give
        // dest='99,0,100,24'.
        std::swprintf(modify, 64, L"dest='%d,0,%d,%d'", GetWidth() - 1, GetWidth(), GetHeight());
        if (!DrawImage(hDC, m_sSepImage.c_str(), modify)) m_sSepImage.clear();
    }
}

void CListHeaderItemUI::PaintText(HDC hDC) {
    if (m_sText.empty()) return;
    DWORD color = DefaultedTextColor(m_dwTextColor);
    RECT rc{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top, m_rcItem.right - m_rcTextPadding.right,
            m_rcItem.bottom - m_rcTextPadding.bottom};
    if (m_bShowHtml) {
        int n = 0;
        CRenderEngine::DrawHtmlText(hDC, m_pManager, rc, m_sText.c_str(), color, nullptr, nullptr, n, m_uTextStyle);
    } else {
        CRenderEngine::DrawText(hDC, m_pManager, rc, m_sText.c_str(), color, m_iFont, m_uTextStyle);
    }
}

}  // namespace DuiLib
