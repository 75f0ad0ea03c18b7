/*
 * Turns text settings into drawing flags and colours, then measures and paints plain or HTML text
 * with them. Attributes arrive through SetAttribute, which tries the shared style parser first,
 * then the label's own names, then the base control. The layout asks EstimateSize for a height,
 * and painting reads the stored style, font, padding and colours. In CTextUI painting also records
 * the link rectangles, and the cursor flag, hover tracking and link clicks work from what the last
 * paint left there.
 */
#include "platform/ui/ui_label.h"

#include "platform/ui/ui_kit_helpers.h"
#include "platform/ui/ui_manager.h"
#include "platform/ui/ui_render.h"

#include <cwchar>

namespace DuiLib {

namespace {
using kit::ToLong;
using kit::TextStyleAttribute;
}  // namespace

namespace kit {

// Edits only the bits that belong to the named attribute, so several attributes can build up one
// style. The result tells whether the name was recognised, not whether the style changed.
bool TextStyleAttribute(UINT& style, std::wstring_view n, LPCTSTR v) {
    if (n == L"align") {
        // DT_LEFT is zero, so left alignment is simply neither of the other two bits. The old bits
        // have to go first, or right after center would leave both set. A value naming neither
        // word ends up left aligned.
        style &= ~(DT_LEFT | DT_CENTER | DT_RIGHT);
        if (std::wcsstr(v, L"center")) style |= DT_CENTER;
        else if (std::wcsstr(v, L"right")) style |= DT_RIGHT;
        return true;
    }
    if (n == L"valign") {
        // DT_TOP is zero as well: a value with neither word leaves the text at the top.
        style &= ~(DT_TOP | DT_VCENTER | DT_BOTTOM);
        if (std::wcsstr(v, L"vcenter") || std::wcsstr(v, L"center")) style |= DT_VCENTER;
        else if (std::wcsstr(v, L"bottom")) style |= DT_BOTTOM;
        return true;
    }
    if (n == L"endellipsis") {
        if (ParseBool(v)) style |= DT_END_ELLIPSIS;
        else style &= ~DT_END_ELLIPSIS;
        return true;
    }
    if (n == L"wordbreak" || n == L"multiline") {
        if (ParseBool(v)) {
            // Word break and single line are kept mutually exclusive, so each branch clears one
            // flag as it sets the other.
            style &= ~DT_SINGLELINE;
            style |= DT_WORDBREAK;
        } else {
            style &= ~DT_WORDBREAK;
            style |= DT_SINGLELINE;
        }
        return true;
    }
    return false;
}

}  // namespace kit

// ---------------------------------------------------------------- label

CLabelUI::CLabelUI() = default;
void CLabelUI::SetTextStyle(UINT uStyle) { SetPainted(m_uTextStyle, uStyle); }
void CLabelUI::SetTextColor(DWORD c) { SetPainted(m_dwTextColor, c); }
void CLabelUI::SetDisabledTextColor(DWORD c) { SetPainted(m_dwDisabledTextColor, c); }
void CLabelUI::SetFont(int index) { SetPainted(m_iFont, index); }
void CLabelUI::SetTextPadding(RECT rc) { SetPainted(m_rcTextPadding, rc); }
void CLabelUI::SetShowHtml(bool b) { SetPainted(m_bShowHtml, b); }

SIZE CLabelUI::EstimateSize(SIZE szAvailable) {
    (void)szAvailable;
    // Without a fixed height the label asks for its font's height plus 4: a font 14 high gives 18,
    // and an unknown font gives 16 + 4 = 20. The width stays the fixed one, and 0 there lets a
    // linear layout choose it.
    if (m_cxyFixed.cy == 0 && m_pManager) {
        TFontInfo* f = m_pManager->GetFontInfo(m_iFont);
        return SIZE{m_cxyFixed.cx, (f ? f->tmHeight : 16) + 4};
    }
    return CControlUI::EstimateSize(szAvailable);
}

void CLabelUI::DoEvent(TEventUI& event) {
    if (TakeFocusEvent(event, false)) return;
    CControlUI::DoEvent(event);
}

void CLabelUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring_view n(pstrName);
    // The parser writes straight into m_uTextStyle without going through SetTextStyle, so the
    // repaint is requested here.
    if (TextStyleAttribute(m_uTextStyle, n, pstrValue)) Invalidate();
    else if (n == L"font") SetFont(static_cast<int>(ToLong(pstrValue)));
    else if (n == L"textcolor") SetTextColor(ParseColor(pstrValue));
    else if (n == L"disabledtextcolor") SetDisabledTextColor(ParseColor(pstrValue));
    else if (n == L"textpadding") SetTextPadding(ParseRect(pstrValue));
    else if (n == L"showhtml") SetShowHtml(ParseBool(pstrValue));
    else CControlUI::SetAttribute(pstrName, pstrValue);
}

RECT CLabelUI::TextRect() const {
    // An item of {10, 10, 110, 30} with padding {4, 2, 4, 2} gives {14, 12, 106, 28}. Nothing
    // stops padding larger than the item from turning the rectangle inside out.
    return RECT{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
                m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
}

DWORD CLabelUI::PaintedTextColor() const {
    return GetAdjustColor(IsEnabled() ? DefaultedTextColor(m_dwTextColor) : DefaultedDisabledTextColor(m_dwDisabledTextColor));
}

void CLabelUI::PaintText(HDC hDC) {
    if (m_sText.empty()) return;
    RECT rc = TextRect();
    DWORD color = PaintedTextColor();
    if (m_bShowHtml) {
        // A plain label collects no links, hence the null arrays and a capacity of 0. The HTML
        // call is not handed m_iFont; only the plain branch uses it.
        int n = 0;
        CRenderEngine::DrawHtmlText(hDC, m_pManager, rc, m_sText.c_str(), color, nullptr, nullptr, n, m_uTextStyle);
    } else {
        CRenderEngine::DrawText(hDC, m_pManager, rc, m_sText.c_str(), color, m_iFont, m_uTextStyle);
    }
}

// ---------------------------------------------------------------- text

CTextUI::CTextUI() { m_uTextStyle = DT_WORDBREAK; }
// m_nLinks is set by PaintText, so the flag is absent until a paint has found links.
UINT CTextUI::GetControlFlags() const { return IsEnabled() && m_nLinks > 0 ? UIFLAG_SETCURSOR : 0; }
CDuiString* CTextUI::GetLinkContent(int iIndex) {
    return iIndex >= 0 && iIndex < m_nLinks ? &m_sLinks[iIndex] : nullptr;
}

void CTextUI::DoEvent(TEventUI& event) {
    if (kit::PassOnMouseEvent(*this, event, m_pParent, [&] { CLabelUI::DoEvent(event); })) return;
    if (event.Type == UIEVENT_BUTTONUP && IsEnabled()) {
        // The index sent with the notification is the one GetLinkContent takes.
        for (int i = 0; i < m_nLinks; ++i) {
            if (PtInRect(m_rcLinks[i], event.ptMouse)) {
                if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_LINK, i);
                return;
            }
        }
    }
    if (m_nLinks > 0 && event.Type == UIEVENT_MOUSEMOVE) {
        int hover = -1;
        for (int i = 0; i < m_nLinks; ++i)
            if (PtInRect(m_rcLinks[i], event.ptMouse)) hover = i;
        // Repaint only when the pointer enters or leaves a link, not on each move; -1 stands for
        // no link.
        if (hover != m_nHoverLink) {
            m_nHoverLink = hover;
            Invalidate();
        }
        return;
    }
    CLabelUI::DoEvent(event);
}

SIZE CTextUI::EstimateSize(SIZE szAvailable) {
    if (m_cxyFixed.cy != 0 || !m_pManager) return CControlUI::EstimateSize(szAvailable);
    // Measures in a very tall rectangle at the real text width: 200 offered with side padding 5
    // and 5 leaves 190. DT_CALCRECT makes the call resize rc instead of drawing, so text 48 high
    // with padding 2 and 2 returns 52. The null link arrays keep measuring from touching the
    // painted links.
    RECT rc{0, 0, std::max(m_cxyFixed.cx, szAvailable.cx) - m_rcTextPadding.left - m_rcTextPadding.right, 9999};
    if (m_bShowHtml) {
        int n = 0;
        CRenderEngine::DrawHtmlText(m_pManager->GetPaintDC(), m_pManager, rc, m_sText.c_str(), 0, nullptr, nullptr, n,
                                    m_uTextStyle | DT_CALCRECT);
    } else {
        CRenderEngine::DrawText(m_pManager->GetPaintDC(), m_pManager, rc, m_sText.c_str(), 0, m_iFont, m_uTextStyle | DT_CALCRECT);
    }
    return SIZE{m_cxyFixed.cx, RectHeight(rc) + m_rcTextPadding.top + m_rcTextPadding.bottom};
}

void CTextUI::PaintText(HDC hDC) {
    if (m_sText.empty()) {
        // Text that has gone must not leave its old link rectangles clickable.
        m_nLinks = 0;
        return;
    }
    RECT rc = TextRect();
    DWORD color = PaintedTextColor();
    // Goes in as the capacity of the two arrays and afterwards bounds the loops over them.
    m_nLinks = kMaxLinks;
    if (m_bShowHtml)
        CRenderEngine::DrawHtmlText(hDC, m_pManager, rc, m_sText.c_str(), color, m_rcLinks, m_sLinks, m_nLinks, m_uTextStyle);
    else {
        m_nLinks = 0;
        CRenderEngine::DrawText(hDC, m_pManager, rc, m_sText.c_str(), color, m_iFont, m_uTextStyle);
    }
}

}  // namespace DuiLib
