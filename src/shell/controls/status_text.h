#pragma once
// A text control (skin tag "StatusText") that also reports a press released inside it as "click",
// as the main window's phone name does. Its class stays "TextUI", so a caption hit test lets it
// take the mouse like any text.

#include "platform/ui/UIlib.h"

namespace kesto::shell {

class CStatusTextUI : public DuiLib::CTextUI {
public:
    void DoEvent(DuiLib::TEventUI& event) override;

private:
    bool pressed_ = false;
};

}  // namespace kesto::shell
