/*
 * Shows a value within a range as a partly filled bar, and builds on that a slider whose thumb the
 * mouse can drag. Setters and skin attributes supply the range and the value, and painting turns
 * the value's share of the range into a rectangle. The slider draws its thumb over that bar and
 * converts both ways between value and pixels, so the thumb's position and the mouse mapping must
 * change together. Mouse input ends in SetValue, which keeps the result within the range.
 */
#include "platform/ui/ui_progress.h"

#include "platform/ui/ui_kit_helpers.h"
#include "platform/ui/ui_manager.h"
#include "platform/ui/ui_render.h"

#include <algorithm>

namespace DuiLib {

namespace {
using kit::ToLong;
}  // namespace

// ---------------------------------------------------------------- progress

CProgressUI::CProgressUI() { m_uTextStyle = DT_SINGLELINE | DT_CENTER | DT_VCENTER; }
void CProgressUI::SetHorizontal(bool b) { SetPainted(m_bHorizontal, b); }
void CProgressUI::SetStretchForeImage(bool b) { SetPainted(m_bStretchForeImage, b); }
void CProgressUI::SetMinValue(int v) { SetPainted(m_nMin, v); }
void CProgressUI::SetMaxValue(int v) { SetPainted(m_nMax, v); }
// Clamps to the range in force at this call, so set the minimum and maximum first. With 0 to 100,
// a value of 150 is stored as 100.
void CProgressUI::SetValue(int v) { SetPainted(m_nValue, std::max(m_nMin, std::min(v, m_nMax))); }
UINT CProgressUI::GetControlFlags() const { return m_bClickable && IsEnabled() ? UIFLAG_SETCURSOR : 0; }

void CProgressUI::DoEvent(TEventUI& event) {
    if (m_bClickable && IsEnabled()) {
        if (event.Type == UIEVENT_BUTTONDOWN) {
            m_bPressed = true;
            return;
        }
        if (event.Type == UIEVENT_BUTTONUP) {
            // A click needs both the press and the release inside the control. The flag is cleared
            // before the notification goes out, and nothing here touches the control after the
            // handler has run.
            bool inside = m_bPressed && PtInRect(m_rcItem, event.ptMouse);
            m_bPressed = false;
            if (inside && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_CLICK, 0, 0);
            return;
        }
    }
    CLabelUI::DoEvent(event);
}

void CProgressUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring_view n(pstrName);
    if (n == L"hor") SetHorizontal(ParseBool(pstrValue));
    else if (n == L"min") SetMinValue(static_cast<int>(ToLong(pstrValue)));
    else if (n == L"max") SetMaxValue(static_cast<int>(ToLong(pstrValue)));
    else if (n == L"value") SetValue(static_cast<int>(ToLong(pstrValue)));
    else if (n == L"isstretchfore") SetStretchForeImage(ParseBool(pstrValue));
    else if (n == L"clickable") m_bClickable = ParseBool(pstrValue);
    else if (n == L"forecolor") m_dwForeColor = ParseColor(pstrValue);
    else CLabelUI::SetAttribute(pstrName, pstrValue);
}

void CProgressUI::PaintStatusImage(HDC hDC) {
    // An empty or reversed range draws no bar, which also keeps the division below from dividing
    // by zero.
    if (m_nMax <= m_nMin) return;
    double frac = static_cast<double>(m_nValue - m_nMin) / (m_nMax - m_nMin);
    int w = GetWidth(), h = GetHeight();
    // Relative to the control. With a width of 200 and a value of 25 in 0 to 100, the horizontal
    // part is 0 to 50; a vertical bar of height 80 fills from the bottom, from 60 to 80.
    RECT part = m_bHorizontal ? RECT{0, 0, static_cast<int>(w * frac), h}
                              : RECT{0, h - static_cast<int>(h * frac), w, h};
    if (IsRectEmpty(part)) return;
    if (m_dwForeColor) {
        // DrawColor gets the part shifted by the control's origin, while the image's dest below
        // stays relative to the control.
        RECT abs{m_rcItem.left + part.left, m_rcItem.top + part.top, m_rcItem.left + part.right, m_rcItem.top + part.bottom};
        CRenderEngine::DrawColor(hDC, abs, GetAdjustColor(m_dwForeColor));
    }
    if (m_sForeImage.empty()) return;
    wchar_t modify[128];
    // Stretching squeezes the whole image into the filled part. Otherwise source equals dest, so a
    // growing value uncovers more of the image without scaling it.
    if (m_bStretchForeImage)
        std::swprintf(modify, 128, L"dest='%d,%d,%d,%d'", part.left, part.top, part.right, part.bottom);
    else
        std::swprintf(modify, 128, L"dest='%d,%d,%d,%d' source='%d,%d,%d,%d'", part.left, part.top, part.right, part.bottom,
                      part.left, part.top, part.right, part.bottom);
    // An image that fails to draw is forgotten, so later paints do not try it again.
    if (!DrawImage(hDC, m_sForeImage.c_str(), modify)) m_sForeImage.clear();
}

// ---------------------------------------------------------------- slider

CSliderUI::CSliderUI() {
    m_uTextStyle = DT_SINGLELINE | DT_CENTER;
    m_szThumb = SIZE{10, 10};
}
UINT CSliderUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_SETCURSOR : 0; }
void CSliderUI::SetEnabled(bool bEnable) {
    CControlUI::SetEnabled(bEnable);
    // Disabling in the middle of a drag drops the captured state, so later moves no longer change
    // the value.
    if (!IsEnabled()) m_uButtonState.Reset();
}

RECT CSliderUI::GetThumbRect() const {
    // At least 1, so that equal limits do not divide by zero.
    int range = std::max(1, m_nMax - m_nMin);
    if (m_bHorizontal) {
        // The thumb travels the width less its own size, which keeps it inside at both ends. With
        // a width of 210, a thumb of 10 and a value of 25 in 0 to 100, it starts 200 * 25 / 100 =
        // 50 pixels from the left.
        int left = m_rcItem.left + (GetWidth() - m_szThumb.cx) * (m_nValue - m_nMin) / range;
        int top = (m_rcItem.bottom + m_rcItem.top - m_szThumb.cy) / 2;
        return RECT{left, top, left + m_szThumb.cx, top + m_szThumb.cy};
    }
    // Vertical values grow upwards: the minimum puts the thumb at the bottom edge.
    int top = m_rcItem.bottom - m_szThumb.cy - (GetHeight() - m_szThumb.cy) * (m_nValue - m_nMin) / range;
    int left = (m_rcItem.right + m_rcItem.left - m_szThumb.cx) / 2;
    return RECT{left, top, left + m_szThumb.cx, top + m_szThumb.cy};
}

int CSliderUI::ValueAt(POINT pt) const {
    int range = m_nMax - m_nMin;
    if (m_bHorizontal) {
        int span = std::max(1, GetWidth() - m_szThumb.cx);
        // Half the thumb is taken off so that its centre follows the pointer. In a control 210
        // wide with a thumb of 10, the pointer at 55 gives 50, and 50 * 100 / 200 is the value 25,
        // the reverse of GetThumbRect.
        int off = pt.x - m_rcItem.left - m_szThumb.cx / 2;
        // The product is formed in 64 bits so that it cannot overflow an int. The clamp takes care
        // of a pointer dragged past either end.
        return std::clamp(m_nMin + static_cast<int>(static_cast<long long>(off) * range / span), m_nMin, m_nMax);
    }
    int span = std::max(1, GetHeight() - m_szThumb.cy);
    int off = m_rcItem.bottom - pt.y - m_szThumb.cy / 2;
    return std::clamp(m_nMin + static_cast<int>(static_cast<long long>(off) * range / span), m_nMin, m_nMax);
}

void CSliderUI::DoEvent(TEventUI& event) {
    if (kit::PassOnMouseEvent(*this, event, m_pParent, [&] { CProgressUI::DoEvent(event); })) return;
    if (m_uButtonState.TrackHover(event)) return;
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
        if (m_uButtonState.Press(UISTATE_CAPTURED)) SetValue(ValueAt(event.ptMouse));
        return;
    case UIEVENT_MOUSEMOVE:
        if (m_uButtonState.Has(UISTATE_CAPTURED)) SetValue(ValueAt(event.ptMouse));
        return;
    case UIEVENT_BUTTONUP:
        // Listeners are told once, on release; the moves of a drag change the value without a
        // notification.
        if (m_uButtonState.Release(UISTATE_CAPTURED)) {
            SetValue(ValueAt(event.ptMouse));
            if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_VALUECHANGED);
        }
        return;
    case UIEVENT_SCROLLWHEEL:
        if (!IsEnabled()) return;
        // SetValue stops a step at the ends of the range; the notification below is sent even if
        // the value stayed the same.
        SetValue(m_nValue + (LOWORD(event.wParam) == 0 ? m_nStep : -m_nStep));
        if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_VALUECHANGED);
        return;
    default:
        break;
    }
    CProgressUI::DoEvent(event);
}

void CSliderUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring_view n(pstrName);
    if (n == L"thumbimage") m_sThumbImage = pstrValue;
    else if (n == L"thumbhotimage") m_sThumbHotImage = pstrValue;
    else if (n == L"thumbpushedimage") m_sThumbPushedImage = pstrValue;
    else if (n == L"thumbsize") SetThumbSize(ParseSize(pstrValue));
    else if (n == L"step") SetChangeStep(static_cast<int>(ToLong(pstrValue)));
    else CProgressUI::SetAttribute(pstrName, pstrValue);
}

void CSliderUI::PaintStatusImage(HDC hDC) {
    CProgressUI::PaintStatusImage(hDC);
    RECT thumb = GetThumbRect();
    // Image destinations are relative to the control, but the plain fallback below uses the
    // thumb's absolute rectangle.
    RECT rel{thumb.left - m_rcItem.left, thumb.top - m_rcItem.top, thumb.right - m_rcItem.left, thumb.bottom - m_rcItem.top};
    wchar_t modify[64];
    std::swprintf(modify, 64, L"dest='%d,%d,%d,%d'", rel.left, rel.top, rel.right, rel.bottom);
    CDuiString& img = m_uButtonState.Image({{UISTATE_CAPTURED, &m_sThumbPushedImage}, {UISTATE_HOT, &m_sThumbHotImage}},
                                           m_sThumbImage);
    if (!img.empty() && DrawImage(hDC, img.c_str(), modify)) return;
    // Reached when no thumb image is set or it could not be drawn, so the thumb still shows.
    CRenderEngine::DrawColor(hDC, thumb, GetAdjustColor(0xFF7F8C99));
}

}  // namespace DuiLib
