#pragma once
// Input that a disabled window (the owner of a running modal window) still takes.

#include <functional>

#include "platform/ui/ui_types.h"

namespace DuiLib {

// Answers, for a mouse or key message of the disabled window, whether the window takes it.
using DisabledInputFilter = std::function<bool(UINT msg, WPARAM wParam, LPARAM lParam)>;

// Sets (an empty filter removes) the window's filter; none by default: a disabled window takes no
// input. The filter goes with the window.
void SetDisabledInputFilter(HWND hWnd, DisabledInputFilter filter);

}  // namespace DuiLib
