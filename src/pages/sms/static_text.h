#pragma once
// The text of an SMS bubble: a word-wrapping text whose size is measured once, with the width
// it needs (up to the room it was offered), and kept: a bubble is rebuilt rather than re-measured.

#include "platform/ui/UIlib.h"

namespace kesto::pages {

class StaticTextUI : public DuiLib::CTextUI {
public:
    DUI_DECLARE_CONTROL(StaticTextUI, DuiLib::CTextUI, L"TextUI", L"StaticText")

    // The first call measures (text width and height plus the text padding; a fixed height wins);
    // every later call answers that size.
    DuiLib::SIZE EstimateSize(DuiLib::SIZE szAvailable) override;
    void PaintText(DuiLib::HDC hDC) override;
    // The cached size; 0 x 0 until measured.
    DuiLib::SIZE GetEstimatedSize() const { return m_estimated; }

private:
    static constexpr DuiLib::UINT kWrapStyle = DuiLib::DT_WORDBREAK | DuiLib::DT_EDITCONTROL;
    DuiLib::SIZE m_estimated{0, 0};
};

}  // namespace kesto::pages
