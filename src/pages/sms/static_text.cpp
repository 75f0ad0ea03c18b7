/*
 * Measures and paints word-wrapped text, plain or in DuiLib's HTML-like markup. EstimateSize and
 * PaintText both drop DT_SINGLELINE and add the same wrap flags, and have to stay alike for the
 * painted lines to fit the measured height.
 */
#include "pages/sms/static_text.h"

#include <algorithm>

namespace kesto::pages {

using namespace DuiLib;

SIZE StaticTextUI::EstimateSize(SIZE szAvailable) {
    if (m_estimated.cx != 0 && m_estimated.cy != 0) return m_estimated;
    // Without a manager there is no paint DC to measure with. This answer is not cached, so a
    // later call can still measure.
    if (!m_pManager) return CControlUI::EstimateSize(szAvailable);
    // With no fixed width, 253 offered and paddings of 18 and 10, the text wraps at 225; 9999
    // leaves the height open.
    RECT rc{0, 0, std::max(m_cxyFixed.cx, szAvailable.cx) - m_rcTextPadding.left - m_rcTextPadding.right, 9999};
    const UINT style = (m_uTextStyle & ~DT_SINGLELINE) | DT_CALCRECT | kWrapStyle;
    if (m_bShowHtml) {
        int links = 0;
        CRenderEngine::DrawHtmlText(m_pManager->GetPaintDC(), m_pManager, rc, m_sText.c_str(), 0, nullptr, nullptr, links, style);
    } else {
        CRenderEngine::DrawText(m_pManager->GetPaintDC(), m_pManager, rc, m_sText.c_str(), 0, m_iFont, style);
    }
    m_estimated = SIZE{RectWidth(rc) + m_rcTextPadding.left + m_rcTextPadding.right,
                       m_cxyFixed.cy != 0 ? m_cxyFixed.cy : RectHeight(rc) + m_rcTextPadding.top + m_rcTextPadding.bottom};
    return m_estimated;
}

void StaticTextUI::PaintText(HDC hDC) {
    if (m_sText.empty()) {
        m_nLinks = 0;
        return;
    }
    RECT rc = TextRect();
    const UINT style = (m_uTextStyle & ~DT_SINGLELINE) | kWrapStyle;
    // Goes in as the capacity of the link arrays and comes back as the number of links found.
    m_nLinks = kMaxLinks;
    if (m_bShowHtml) {
        CRenderEngine::DrawHtmlText(hDC, m_pManager, rc, m_sText.c_str(), PaintedTextColor(), m_rcLinks, m_sLinks, m_nLinks, style);
    } else {
        m_nLinks = 0;
        CRenderEngine::DrawText(hDC, m_pManager, rc, m_sText.c_str(), PaintedTextColor(), m_iFont, style);
    }
}

}  // namespace kesto::pages
