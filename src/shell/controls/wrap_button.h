#pragma once
// A button as tall as one line of its font (plus a margin) unless the skin fixes its height.

#include "platform/ui/UIlib.h"

namespace kesto::shell {

class WrapButton : public DuiLib::CButtonUI {
public:
    DuiLib::LPCTSTR GetClass() const override;
    void* GetInterface(DuiLib::LPCTSTR pstrName) override;
    DuiLib::SIZE EstimateSize(DuiLib::SIZE szAvailable) override;
};

}  // namespace kesto::shell
