/*
 * Implements window regions as two lists of shapes: a point belongs to a region when an included
 * shape holds it and no excluded shape does. The Create functions allocate a region that the
 * caller owns, CombineRgn edits one in place, and SetWindowRgn hands one over to a window, whose
 * shape the last two functions then query.
 */
#include "platform/ui/ui_window.h"

#include "platform/ui/ui_native.h"

#include <algorithm>
#include <cmath>

namespace DuiLib {

// ----- regions -----

bool RegionShape::Contains(int x, int y) const {
    // Right and bottom edges lie outside, so adjacent boxes share no pixel. Past this test the box
    // is not empty.
    if (x < rc.left || x >= rc.right || y < rc.top || y >= rc.bottom) return false;
    if (kind == Rect) return true;
    double cx = (rc.left + rc.right) / 2.0, cy = (rc.top + rc.bottom) / 2.0;
    if (kind == Ellipse) {
        double ax = RectWidth(rc) / 2.0, ay = RectHeight(rc) / 2.0;
        double dx = (x + 0.5 - cx) / ax, dy = (y + 0.5 - cy) / ay;
        return dx * dx + dy * dy <= 1.0;
    }
    // The pixel's centre is clamped to the box shrunk by the corner radii. With box 0,0,100,100
    // and corners 20 x 20, pixel (0,0) gives (0.5 - 10) / 10 = -0.95 on both axes; the squares sum
    // to 1.8, so it is outside.
    double ax = rw / 2.0, ay = rh / 2.0;
    double px = x + 0.5, py = y + 0.5;
    double ex = px < rc.left + ax ? rc.left + ax : px > rc.right - ax ? rc.right - ax : px;
    double ey = py < rc.top + ay ? rc.top + ay : py > rc.bottom - ay ? rc.bottom - ay : py;
    if (ex == px || ey == py) return true;
    double dx = (px - ex) / ax, dy = (py - ey) / ay;
    return dx * dx + dy * dy <= 1.0;
}

bool RegionData::Contains(int x, int y) const {
    bool in = false;
    for (const auto& s : include)
        if (s.Contains(x, y)) {
            in = true;
            break;
        }
    if (!in) return false;
    for (const auto& s : exclude)
        if (s.Contains(x, y)) return false;
    return true;
}

RECT RegionData::Box() const {
    RECT box;
    // Exclusions are ignored, so the box may be larger than the visible shape.
    for (const auto& s : include) UnionRect(&box, &box, &s.rc);
    return box;
}

HRGN CreateRectRgn(int l, int t, int r, int b) {
    auto* rgn = new RegionData();
    if (r > l && b > t) rgn->include.push_back(RegionShape{RegionShape::Rect, RECT{l, t, r, b}});
    return rgn;
}

HRGN CreateEllipticRgn(int l, int t, int r, int b) {
    auto* rgn = new RegionData();
    if (r > l && b > t) rgn->include.push_back(RegionShape{RegionShape::Ellipse, RECT{l, t, r, b}});
    return rgn;
}

HRGN CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) {
    auto* rgn = new RegionData();
    if (r > l && b > t) rgn->include.push_back(RegionShape{RegionShape::RoundRect, RECT{l, t, r, b}, w, h});
    return rgn;
}

int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
    if (!dst || !a) return RGN_ERROR;
    // The result is built aside, so dst may also be a or b.
    RegionData result;
    switch (mode) {
    case RGN_OR:
        if (!b) return RGN_ERROR;
        result = *a;
        result.include.insert(result.include.end(), b->include.begin(), b->include.end());
        break;
    case RGN_DIFF:
        if (!b) return RGN_ERROR;
        result = *a;
        result.exclude.insert(result.exclude.end(), b->include.begin(), b->include.end());
        break;
    case RGN_COPY:
        result = *a;
        break;
    default:
        return RGN_ERROR;  // intersections are not needed by the program
    }
    *dst = result;
    if (dst->Empty()) return NULLREGION;
    return dst->include.size() == 1 && dst->exclude.empty() ? SIMPLEREGION : COMPLEXREGION;
}

void DeleteObject(HRGN rgn) { delete rgn; }

bool PtInRegion(HRGN rgn, int x, int y) { return rgn && rgn->Contains(x, y); }

int SetWindowRgn(HWND hWnd, HRGN rgn, bool redraw) {
    // Ownership passes here even when the window is unknown; the region is then freed on return,
    // so the caller must not delete it. Null clears the shape.
    std::unique_ptr<RegionData> owned(rgn);
    WindowData* d = FindWindowData(hWnd);
    if (!d) return 0;
    d->shape = std::move(owned);
    if (d->native) {
        d->native->SetShape(d->shape.get());
        if (redraw) d->native->Invalidate(nullptr);
    }
    return 1;
}

bool IsPointOutsideWindowShape(HWND hWnd, POINT pt) {
    WindowData* d = FindWindowData(hWnd);
    return d && d->shape && !d->shape->Contains(pt.x, pt.y);
}

bool HasWindowShape(HWND hWnd) {
    WindowData* d = FindWindowData(hWnd);
    return d && d->shape;
}

}  // namespace DuiLib
