/*
 * Turns a scroll range and position into a thumb rectangle, and mouse input into scroll requests
 * to the owning container. SetPos computes the thumb, so the range and position setters call it
 * again with the unchanged rectangle. Drags and rail clicks do not set the bar's own position
 * here; they ask the owner to scroll. Painting reads the thumb rectangle and the state bits left
 * by the mouse events.
 */
#include "platform/ui/ui_scrollbar.h"

#include "platform/ui/ui_container.h"
#include "platform/ui/ui_kit_helpers.h"
#include "platform/ui/ui_manager.h"
#include "platform/ui/ui_render.h"

namespace DuiLib {

namespace {
using kit::Clamp;
}  // namespace

// ---------------------------------------------------------------- scroll bar

CScrollBarUI::CScrollBarUI() { m_cxyFixed = SIZE{kDefaultSize, kDefaultSize}; }

// Changes the flag alone; the thumb keeps its old shape until the next SetPos.
void CScrollBarUI::SetHorizontal(bool bHorizontal) { m_bHorizontal = bHorizontal; }

// Negative ranges become 0. A shrinking range pulls the position along: at position 150, going
// from range 300 to 100 leaves 100.
void CScrollBarUI::SetScrollRange(int nRange) {
    nRange = std::max(0, nRange);
    if (m_nRange == nRange) return;
    m_nRange = nRange;
    m_nScrollPos = Clamp(m_nScrollPos, 0, m_nRange);
    SetPos(m_rcItem, true);
}

void CScrollBarUI::SetScrollPos(int nPos) {
    nPos = Clamp(nPos, 0, m_nRange);
    if (m_nScrollPos == nPos) return;
    m_nScrollPos = nPos;
    SetPos(m_rcItem, true);
}

// The thumb's share of the bar is length / (length + range), but at least 16 pixels or the whole
// bar if that is shorter. With length 200 and range 300 it is 200 * 200 / 500 = 80 pixels;
// position 150 then puts it at 120 * 150 / 300 = 60. With range 0 it fills the bar.
void CScrollBarUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    int length = m_bHorizontal ? RectWidth(rc) : RectHeight(rc);
    int thumb = length;
    if (m_nRange > 0 && length > 0) thumb = std::max(length * length / (length + m_nRange), std::min(16, length));
    // The product is formed in 64 bits because a long range times the free track could overflow an
    // int.
    int offset = (m_nRange > 0 && length > thumb) ? static_cast<int>(static_cast<long long>(length - thumb) * m_nScrollPos / m_nRange) : 0;
    if (m_bHorizontal)
        m_rcThumb = RECT{rc.left + offset, rc.top, rc.left + offset + thumb, rc.bottom};
    else
        m_rcThumb = RECT{rc.left, rc.top + offset, rc.right, rc.top + offset + thumb};
}

void CScrollBarUI::DoEvent(TEventUI& event) {
    if (kit::PassOnMouseEvent(*this, event, m_pOwner, [] {})) return;
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
        if (!IsEnabled()) return;
        if (PtInRect(m_rcThumb, event.ptMouse)) {
            // Remembers where the drag began; the moves that follow are measured from this point
            // and this scroll position.
            m_uThumbState |= UISTATE_CAPTURED | UISTATE_PUSHED;
            ptLastMouse = event.ptMouse;
            m_nLastScrollPos = m_nScrollPos;
        } else if (m_pOwner) {
            // A press on the rail beside the thumb scrolls one page towards the pointer.
            bool before = m_bHorizontal ? event.ptMouse.x < m_rcThumb.left : event.ptMouse.y < m_rcThumb.top;
            if (m_bHorizontal) before ? m_pOwner->PageLeft() : m_pOwner->PageRight();
            else before ? m_pOwner->PageUp() : m_pOwner->PageDown();
        }
        return;
    case UIEVENT_BUTTONUP:
        m_uThumbState &= ~(UISTATE_CAPTURED | UISTATE_PUSHED);
        Invalidate();
        return;
    case UIEVENT_MOUSEMOVE:
        if ((m_uThumbState & UISTATE_CAPTURED) && m_pOwner) {
            int length = m_bHorizontal ? GetWidth() : GetHeight();
            int thumb = m_bHorizontal ? RectWidth(m_rcThumb) : RectHeight(m_rcThumb);
            int moved = m_bHorizontal ? event.ptMouse.x - ptLastMouse.x : event.ptMouse.y - ptLastMouse.y;
            if (length > thumb) {
                // The inverse of the offset in SetPos: with 120 pixels of free track and range
                // 300, moving 30 pixels adds 75. Counting from the start of the drag keeps
                // rounding errors from adding up over many moves.
                int pos = m_nLastScrollPos + static_cast<int>(static_cast<long long>(moved) * m_nRange / (length - thumb));
                SIZE sz = m_pOwner->GetScrollPos();
                // The other axis keeps the owner's current position.
                if (m_bHorizontal) sz.cx = pos; else sz.cy = pos;
                m_pOwner->SetScrollPos(sz);
            }
        }
        return;
    case UIEVENT_SCROLLWHEEL:
        if (m_pOwner) m_pOwner->DoEvent(event);
        return;
    case UIEVENT_MOUSEENTER:
        m_uThumbState |= UISTATE_HOT;
        Invalidate();
        return;
    case UIEVENT_MOUSELEAVE:
        // The captured and pushed bits stay set, so a drag goes on while the pointer is off the
        // bar.
        m_uThumbState &= ~UISTATE_HOT;
        Invalidate();
        return;
    default:
        if (m_pOwner) m_pOwner->DoEvent(event);
    }
}

// Attributes act in the order they arrive, and the value is clamped to the range held at that
// moment. With the default range of 100, a value of 150 given before range 300 ends as 100, so the
// range must come first.
void CScrollBarUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring_view n(pstrName);
    if (n == L"linesize") m_nLineSize = std::wcstol(pstrValue, nullptr, 10);
    else if (n == L"range") SetScrollRange(std::wcstol(pstrValue, nullptr, 10));
    else if (n == L"value") SetScrollPos(std::wcstol(pstrValue, nullptr, 10));
    else if (n == L"hor") SetHorizontal(ParseBool(pstrValue));
    else if (n == L"thumbcolor") m_dwThumbColor = ParseColor(pstrValue);
    else if (n == L"thumbnormalimage") m_sThumbNormalImage = pstrValue;
    else if (n == L"thumbhotimage") m_sThumbHotImage = pstrValue;
    else if (n == L"thumbpushedimage") m_sThumbPushedImage = pstrValue;
    else if (n == L"railnormalimage") m_sRailImage = pstrValue;
    else if (n == L"bknormalimage") m_sBkNormalImage = pstrValue;
    else CControlUI::SetAttribute(pstrName, pstrValue);
}

void CScrollBarUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    if (!IntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return;
    // The clip set below must not outlive this paint; the restore at the end removes it.
    cairo_save(hDC);
    cairo_rectangle(hDC, m_rcPaint.left, m_rcPaint.top, RectWidth(m_rcPaint), RectHeight(m_rcPaint));
    cairo_clip(hDC);
    PaintBkColor(hDC);
    // An image that fails to draw loses its name, so it is not tried again at every paint.
    if (!m_sBkNormalImage.empty() && !DrawImage(hDC, m_sBkNormalImage.c_str())) m_sBkNormalImage.clear();
    // Pushed wins over hot, and a state without its own image falls back to the normal one.
    const CDuiString& img = (m_uThumbState & UISTATE_PUSHED) && !m_sThumbPushedImage.empty() ? m_sThumbPushedImage
                            : (m_uThumbState & UISTATE_HOT) && !m_sThumbHotImage.empty()    ? m_sThumbHotImage
                                                                                           : m_sThumbNormalImage;
    bool drawn = false;
    if (!img.empty()) {
        wchar_t dest[64];
        // The destination is relative to the bar's corner: a bar at top 50 with its thumb at 110
        // gives 60.
        std::swprintf(dest, 64, L"dest='%d,%d,%d,%d'", m_rcThumb.left - m_rcItem.left, m_rcThumb.top - m_rcItem.top,
                      m_rcThumb.right - m_rcItem.left, m_rcThumb.bottom - m_rcItem.top);
        drawn = DrawImage(hDC, img.c_str(), dest);
    }
    // The plain colour stands in when no thumb image was drawn, and is left out when there is
    // nothing to scroll. One pixel is trimmed from both long sides, so a bar 8 wide shows a thumb
    // 6 wide.
    if (!drawn && m_nRange > 0) {
        RECT rc = m_rcThumb;
        if (m_bHorizontal) { rc.top += 1; rc.bottom -= 1; } else { rc.left += 1; rc.right -= 1; }
        CRenderEngine::DrawColor(hDC, rc, GetAdjustColor(m_dwThumbColor));
    }
    cairo_restore(hDC);
}

}  // namespace DuiLib
