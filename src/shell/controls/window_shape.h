#pragma once
// Shaped windows: the window keeps the union of a rectangle and a second figure (an ellipse or a
// rounded rectangle), in window coordinates; everything else is cut away.

#include "platform/ui/UIlib.h"

namespace kesto::shell {

// Gives `hWnd` the union of `rect` and `figure` (taken over) as its shape, with redraw, unless the
// union is an error or empty; then the window keeps its shape. Answers whether it was set.
bool SetWindowShapeUnion(DuiLib::HWND hWnd, const DuiLib::RECT& rect, DuiLib::HRGN figure);

}  // namespace kesto::shell
