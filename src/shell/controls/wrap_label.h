#pragma once
// A label whose width, unless the skin fixes it, is estimated from its text on one line with room
// to spare (a quarter more), so that short texts in other languages still fit, and never wider
// than the room its parent gives.

#include "platform/ui/UIlib.h"

namespace kesto::shell {

class WrapLabel : public DuiLib::CLabelUI {
    DUI_DECLARE_CONTROL(WrapLabel, DuiLib::CLabelUI, L"WrapLabel", L"WrapLabel")

public:
    DuiLib::SIZE EstimateSize(DuiLib::SIZE szAvailable) override;

protected:
    // The width of the text on one line in the default font.
    virtual int MeasureTextWidth() const;
};

}  // namespace kesto::shell
