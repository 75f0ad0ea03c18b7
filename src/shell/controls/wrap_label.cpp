#include "shell/controls/wrap_label.h"

#include "shell/controls/font_height.h"

#include <algorithm>

namespace kesto::shell {

using namespace DuiLib;

int WrapLabel::MeasureTextWidth() const {
    if (!m_pManager) return 0;
    return CRenderEngine::GetTextSize(m_pManager->GetPaintDC(), m_pManager, m_sText.c_str(), -1, DT_SINGLELINE).cx;
}

SIZE WrapLabel::EstimateSize(SIZE szAvailable) {
    if (!IsVisible()) return SIZE{0, 0};
    if (m_cxyFixed.cx == 0 && !m_sText.empty()) {
        int width = static_cast<int>(MeasureTextWidth() * 1.24);
        // Never wider than the room given: a longer text is cut with its ellipsis, not by the parent.
        if (szAvailable.cx > 0) width = std::min(width, static_cast<int>(szAvailable.cx));
        return SIZE{width, m_cxyFixed.cy};
    }
    if (m_cxyFixed.cy != 0) return CControlUI::EstimateSize(szAvailable);
    return SIZE{m_cxyFixed.cx, FontHeight(m_pManager, m_iFont) + 4};
}

}  // namespace kesto::shell
