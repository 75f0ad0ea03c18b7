#pragma once
// Small helpers shared by the sources of the UI kit; not part of its interface.

#include <algorithm>
#include <cwchar>
#include <string_view>
#include <vector>

#include "platform/ui/ui_control.h"

namespace DuiLib::kit {

// Whether an interface or class name is the given one (a null name is none).
inline bool Is(LPCTSTR name, LPCTSTR expected) { return name && std::wcscmp(name, expected) == 0; }

// A decimal attribute value (0 for none).
inline long ToLong(LPCTSTR v) { return v ? std::wcstol(v, nullptr, 10) : 0; }

// v limited to [lo, hi]; lo wins when the range is empty.
inline int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

// The text-style attributes of labels and friends (align, valign, endellipsis, wordbreak,
// multiline) applied to `style`; false when `name` is none of them.
bool TextStyleAttribute(UINT& style, std::wstring_view name, LPCTSTR value);

// Whether the vector holds the item.
template <typename T>
bool Contains(const std::vector<T*>& list, const T* item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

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
