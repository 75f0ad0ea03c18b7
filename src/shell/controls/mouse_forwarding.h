#pragma once
// A control whose mouse input is switched off ("mouse" false in a skin) hands mouse events on to
// its parent or owner, as the kit's controls do.

#include "platform/ui/UIlib.h"

namespace kesto::shell {

inline bool IsMouseEvent(const DuiLib::TEventUI& event) {
    return event.Type > DuiLib::UIEVENT__MOUSEBEGIN && event.Type < DuiLib::UIEVENT__MOUSEEND;
}

// Hands a mouse event of a control without mouse input to `target`, or to `fallback` when there is
// none; true when it did.
template <typename Target, typename Fallback>
bool PassOnMouseEvent(const DuiLib::CControlUI& control, DuiLib::TEventUI& event, Target* target, Fallback fallback) {
    if (control.IsMouseEnabled() || !IsMouseEvent(event)) return false;
    if (target) target->DoEvent(event);
    else fallback();
    return true;
}

}  // namespace kesto::shell
