/*
 * Answers with the layout's own fixed size, without measuring its children, or with zero while
 * hidden.
 */
#include "pages/sms/wrap_vertical_layout.h"

namespace kesto::pages {

DuiLib::SIZE WrapVerticalLayout::EstimateSize(DuiLib::SIZE szAvailable) {
    if (!IsVisible()) return DuiLib::SIZE{0, 0};
    return DuiLib::CControlUI::EstimateSize(szAvailable);
}

}  // namespace kesto::pages
