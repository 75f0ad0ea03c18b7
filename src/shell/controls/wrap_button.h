#pragma once
// A button as tall as one line of its font (plus a margin) unless the skin fixes its height.

#include "platform/ui/UIlib.h"

namespace kesto::shell {

class WrapButton : public DuiLib::CButtonUI {
    DUI_DECLARE_CONTROL(WrapButton, DuiLib::CButtonUI, L"WrapButton", L"WrapButton")

public:
    DuiLib::SIZE EstimateSize(DuiLib::SIZE szAvailable) override;
};

}  // namespace kesto::shell
