// The crop frame's geometry: handle layout and hit codes as the classic tracker rectangle has them,
// with the frame's own drag rules (corner-style side handles, square, clamped, at least 50).
#include "pages/contacts/crop_geometry.h"

#include "platform/ui/ui_control.h"

#include <algorithm>
#include <cstdlib>

namespace kesto::pages {

using DuiLib::POINT;
using DuiLib::RECT;

namespace {

// A frame dragged past its opposite edge is stored inverted, so drawing and hit tests first put
// its edges in order.
RECT Normalized(RECT r) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

RECT Inflated(RECT r, int by) { return RECT{r.left - by, r.top - by, r.right + by, r.bottom + by}; }

// Left and top belong to the rectangle, right and bottom do not, so adjoining rectangles never
// both claim a point.
bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Handle swaps for a rectangle inverted on x, and on y.
constexpr int kInvertX[8] = {1, 0, 3, 2, 4, 7, 6, 5};
// Handles 0 to 3 are the corners clockwise from top left, 4 to 7 the sides clockwise from the top.
// Inverting y swaps 0 with 3, 1 with 2 and 4 with 6.
constexpr int kInvertY[8] = {3, 2, 1, 0, 6, 5, 4, 7};

// The edges each handle moves: x (true = left) and y (true = top).
struct MovedEdges {
    bool left;
    bool top;
};
// Side handles move two edges as corners do: the top handle (4) moves left and top, the right one
// (5) right and top. The last entry serves kHitMiddle, which places the frame by its top left
// corner.
constexpr MovedEdges kMoved[9] = {{true, true},  {false, true}, {false, false}, {true, false}, {true, true},
                                  {false, true}, {true, false}, {true, true},   {true, true}};

// Returns a reference, so Step can write the edge through it. The handle indexes kMoved directly,
// so kHitNothing must not get here.
int& XEdge(RECT& r, int handle) { return kMoved[handle].left ? r.left : r.right; }
int& YEdge(RECT& r, int handle) { return kMoved[handle].top ? r.top : r.bottom; }

// Both edges set from the opposite ones so the rectangle is a square of the smaller side.
void MakeSquare(RECT& r, int handle, int maxSide) {
    // The edges opposite the handle stay put. Dragging handle 2 to a frame of 120 by 90 at the
    // origin gives side 90, so right and bottom both become 90.
    const int side = std::min({r.right - r.left, r.bottom - r.top, maxSide});
    if (kMoved[handle].left) r.left = r.right - side;
    else r.right = r.left + side;
    if (kMoved[handle].top) r.top = r.bottom - side;
    else r.bottom = r.top + side;
}

void KeepInside(RECT& r, const RECT& area, int maxSide) {
    // Measured before any edge moves, so that a frame pushed back keeps its size. In an area
    // ending at 300, a frame from 250 to 350 becomes 200 to 300.
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int s = std::min({w, h, maxSide});
    if (r.top <= area.top) { r.top = area.top; r.bottom = r.top + s; }
    if (r.left <= area.left) { r.left = area.left; r.right = r.left + w; }
    if (r.bottom >= area.bottom) { r.bottom = area.bottom; r.top = r.bottom - h; }
    if (r.right >= area.right) { r.right = area.right; r.left = r.right - w; }
}

// A moved edge that leaves the side under the minimum goes the minimum away from the opposite
// edge, on the side the rectangle's sign gives.
void KeepMinimum(int& moved, int opposite, int size, bool movedIsLow, bool allowInvert) {
    // With a minimum of 50, a left edge at 170 against a right edge at 200 (size 30) moves to 150.
    // At 230 (size -30) it moves to 250 if inversion is allowed. If not, the negative size is its
    // own magnitude, the sign comes out as 1, and the edge returns to 150.
    const int magnitude = allowInvert ? std::abs(size) : size;
    if (magnitude >= kCropMinSide) return;
    // A size of zero has no sign and would divide by zero, so it counts as positive.
    const int sign = magnitude != 0 ? size / magnitude : 1;
    moved = movedIsLow ? opposite - sign * kCropMinSide : opposite + sign * kCropMinSide;
}

}  // namespace

// Handles inside a small frame shrink to half its shorter side so that opposite ones do not
// overlap: with handleSize 8 and a side of 10 they become 5. Handles outside the frame have room
// and keep their size.
int CropFrame::HandleSize() const {
    if (style & kResizeOutside) return handleSize;
    const int side = std::min(std::abs(rect.right - rect.left), std::abs(rect.bottom - rect.top));
    return side < handleSize * 2 ? side / 2 : handleSize;
}

// Bit i stands for handle i. The corners are always on; 0x50 adds top and bottom, 0xA0 right and
// left, when that side has room for them. With handleSize 8 the side must be longer than 28.
unsigned CropFrame::HandleMask() const {
    unsigned mask = 0x0F;
    const int size = handleSize * 3;
    if (std::abs(rect.right - rect.left) - size > 4) mask |= 0x50;
    if (std::abs(rect.bottom - rect.top) - size > 4) mask |= 0xA0;
    return mask;
}

// The outer bounds including border and handles. With outside handles of size 8 and a solid line,
// it grows by 7 + 1 = 8 on each side.
RECT CropFrame::TrueRect() const {
    int by = 0;
    if (style & (kResizeOutside | kHatchedBorder)) by += HandleSize() - 1;
    if (style & (kSolidLine | kDottedLine)) ++by;
    return Inflated(Normalized(rect), by);
}

// Turns a handle of the stored edges into the one seen at that place on screen, or back. A frame
// inverted both ways takes 0 through 1 to 2. Negative codes and kHitMiddle and above pass
// unchanged.
int CropFrame::NormalizeHit(int hit) const {
    if (hit < 0 || hit >= kHitMiddle) return hit;
    if (rect.right < rect.left) hit = kInvertX[hit];
    if (rect.bottom < rect.top) hit = kInvertY[hit];
    return hit;
}

RECT CropFrame::HandleRect(int handle) const {
    RECT r = Normalized(rect);
    if (style & (kSolidLine | kDottedLine)) r = Inflated(r, 1);
    const int s = HandleSize();
    if (style & kResizeOutside) r = Inflated(r, s - 1);
    const int w = r.right - r.left, h = r.bottom - r.top;
    const POINT corner[8] = {{r.left, r.top},
                             {r.right - s, r.top},
                             {r.right - s, r.bottom - s},
                             {r.left, r.bottom - s},
                             {r.left + (w - s) / 2, r.top},
                             {r.right - s, r.top + (h - s) / 2},
                             {r.left + (w - s) / 2, r.bottom - s},
                             {r.left, r.top + (h - s) / 2}};
    // The positions are those of the ordered rectangle, so a handle of an inverted frame has to be
    // mapped: with left and right swapped, handle 0 lies at the top right.
    const POINT at = corner[NormalizeHit(handle)];
    return RECT{at.x, at.y, at.x + s, at.y + s};
}

int CropFrame::HitTestHandles(POINT pt) const {
    if (!Contains(TrueRect(), pt)) return kHitNothing;
    const unsigned mask = HandleMask();
    // The lowest number wins where handles overlap, so corners come before sides.
    for (int i = 0; i < 8; ++i)
        if ((mask & (1u << i)) && Contains(HandleRect(i), pt)) return i;
    // Without a hatched border, the strip around the frame counts only where a handle lies on it.
    if (!(style & kHatchedBorder)) {
        RECT inner = Normalized(rect);
        if (style & (kSolidLine | kDottedLine)) inner = Inflated(inner, 1);
        if (!Contains(inner, pt)) return kHitNothing;
    }
    return kHitMiddle;
}

int CropFrame::HitTest(POINT pt) const {
    if (!Contains(TrueRect(), pt)) return kHitNothing;
    // A frame without resize handles can only be moved, so all of it counts as the middle.
    return (style & (kResizeInside | kResizeOutside)) ? HitTestHandles(pt) : kHitMiddle;
}

int CropFrame::CursorHit(POINT pt) const {
    int hit = HitTestHandles(pt);
    if (hit < 0) return kHitNothing;
    // HitTestHandles names the handle by the stored edges, while the cursor has to fit the place
    // on screen.
    hit = NormalizeHit(hit);
    // A middle hit outside the rectangle itself lies on the hatched border, which gets its own
    // cursor.
    if (hit == kHitMiddle && !Contains(Normalized(rect), pt) && (style & kHatchedBorder)) hit = kHitBorder;
    return hit;
}

int CursorForHit(int hit) {
    switch (hit) {
    // Opposite corners share a diagonal, and so a cursor.
    case 0: case 2: return DuiLib::UICURSOR_SIZENWSE;
    case 1: case 3: return DuiLib::UICURSOR_SIZENESW;
    case 4: case 6: return DuiLib::UICURSOR_SIZENS;
    case 5: case 7: return DuiLib::UICURSOR_SIZEWE;
    case kHitMiddle: return DuiLib::UICURSOR_MOVE;
    case kHitBorder: return DuiLib::UICURSOR_ALLSCROLL;
    default: return DuiLib::UICURSOR_ARROW;
    }
}

CropDrag CropDrag::Begin(int handle, const RECT& start, const RECT& editArea, int maxSide, bool allowInvert,
                         POINT press) {
    CropDrag d{handle, start, editArea, maxSide, allowInvert, {}};
    RECT r = start;
    // The distance from the pressed point to the moved edges, which keeps the frame from jumping
    // on the first move: pressed at 103 with the edge at 100, the grip is 3, and a pointer at 120
    // puts the edge at 117.
    d.grip = POINT{press.x - XEdge(r, handle), press.y - YEdge(r, handle)};
    return d;
}

// Works each time from the start rectangle and not from the last result, so clamping does not add
// up and the frame follows again once the pointer comes back.
RECT CropDrag::Step(POINT pt) const {
    RECT r = start;
    XEdge(r, handle) = pt.x - grip.x;
    YEdge(r, handle) = pt.y - grip.y;
    // A move carries the left and top edges, and the other two follow at the starting size.
    if (handle == kHitMiddle) {
        r.right = r.left + (start.right - start.left);
        r.bottom = r.top + (start.bottom - start.top);
    } else {
        MakeSquare(r, handle, maxSide);
    }
    KeepInside(r, editArea, maxSide);
    // A move keeps its size and needs no minimum. For a resize each axis is held against the edge
    // opposite the handle.
    if (handle != kHitMiddle) {
        const bool left = kMoved[handle].left, top = kMoved[handle].top;
        KeepMinimum(XEdge(r, handle), left ? r.right : r.left, r.right - r.left, left, allowInvert);
        KeepMinimum(YEdge(r, handle), top ? r.bottom : r.top, r.bottom - r.top, top, allowInvert);
    }
    return r;
}

}  // namespace kesto::pages
