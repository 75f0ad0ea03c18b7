/*
 * Sizes a visible button without a fixed height to its font height plus 8: a 16-pixel font gives
 * 24.
 */
#include "shell/controls/wrap_button.h"

#include "shell/controls/font_height.h"

namespace kesto::shell {

using namespace DuiLib;

SIZE WrapButton::EstimateSize(SIZE szAvailable) {
    if (!IsVisible()) return SIZE{0, 0};
    if (m_cxyFixed.cy != 0) return CControlUI::EstimateSize(szAvailable);
    return SIZE{m_cxyFixed.cx, FontHeight(m_pManager, m_iFont) + 8};
}

}  // namespace kesto::shell
