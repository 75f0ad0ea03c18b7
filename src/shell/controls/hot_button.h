#pragma once
// A button that tells its window when the mouse enters and leaves it ("mouseenter",
// "mouseleave"), so that a page can show a hint or a preview beside it.

#include "platform/ui/UIlib.h"

namespace kesto::shell {

class HotButton : public DuiLib::CButtonUI {
public:
    void DoEvent(DuiLib::TEventUI& event) override;
};

}  // namespace kesto::shell
