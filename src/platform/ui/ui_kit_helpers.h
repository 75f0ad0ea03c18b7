#pragma once
// Small helpers shared by the sources of the UI kit; not part of its interface.

#include <cwchar>

#include "platform/ui/ui_control.h"

namespace DuiLib::kit {

// Whether an interface or class name is the given one (a null name is none).
inline bool Is(LPCTSTR name, LPCTSTR expected) { return name && std::wcscmp(name, expected) == 0; }

inline bool IsMouseEvent(int type) { return type > UIEVENT__MOUSEBEGIN && type < UIEVENT__MOUSEEND; }

// A control that takes no mouse input hands mouse events on to `target` (its parent or owner), or to
// `fallback` when there is none. True when the event was handed on.
template <typename Target, typename Fallback>
bool PassOnMouseEvent(const CControlUI& control, TEventUI& event, Target* target, Fallback fallback) {
    if (control.IsMouseEnabled() || !IsMouseEvent(event.Type)) return false;
    if (target) {
        target->DoEvent(event);
    } else {
        fallback();
    }
    return true;
}

}  // namespace DuiLib::kit
