/*
 * Merges a rectangle and a figure into one region for the window, deleting the figure on success
 * and failure alike.
 */
#include "shell/controls/window_shape.h"

namespace kesto::shell {

using namespace DuiLib;

bool SetWindowShapeUnion(HWND hWnd, const RECT& rect, HRGN figure) {
    HRGN shape = CreateRectRgn(rect.left, rect.top, rect.right, rect.bottom);
    HRGN rectangle = CreateRectRgn(rect.left, rect.top, rect.right, rect.bottom);
    // CombineRgn needs an existing destination region; its first contents are replaced.
    const int kind = CombineRgn(shape, rectangle, figure, RGN_OR);
    DeleteObject(rectangle);
    DeleteObject(figure);
    if (kind == RGN_ERROR || kind == NULLREGION) {
        DeleteObject(shape);
        return false;
    }
    SetWindowRgn(hWnd, shape, true);  // the window owns the shape from here
    return true;
}

}  // namespace kesto::shell
