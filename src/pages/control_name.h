#pragma once
// A control's name compared with the name its skin gives it.

#include <cwchar>

#include "platform/ui/UIlib.h"

namespace kesto::pages {

// True when `name` is exactly `expected`; a control without a name is none.
inline bool Is(DuiLib::LPCTSTR name, DuiLib::LPCTSTR expected) { return name && std::wcscmp(name, expected) == 0; }

}  // namespace kesto::pages
