#pragma once
// A vertical layout that takes no room while hidden (the bubble's button columns).

#include "platform/ui/UIlib.h"

namespace kesto::pages {

class WrapVerticalLayout : public DuiLib::CVerticalLayoutUI {
public:
    DUI_DECLARE_CONTROL(WrapVerticalLayout, DuiLib::CVerticalLayoutUI, L"VerticalLayoutUI", L"WrapVerticalLayout")

    // Visible: its fixed size; hidden: 0 x 0.
    DuiLib::SIZE EstimateSize(DuiLib::SIZE szAvailable) override;
};

}  // namespace kesto::pages
