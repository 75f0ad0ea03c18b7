#pragma once
// The geometry of the square crop frame: handle sizes and rectangles, hit codes, the cursor of a
// hit code, and one step of a drag (which edges a handle moves, squaring, keeping inside the edit
// area, the minimum side). Pure code; the tracker applies it.

#include "platform/ui/ui_types.h"

namespace kesto::pages {

// Style bits of the frame.
enum CropStyle : unsigned {
    kSolidLine = 1,
    kDottedLine = 2,
    kHatchedBorder = 4,
    kResizeInside = 8,
    kResizeOutside = 16,
    kHatchInside = 32,
};

// Hit codes: 0-3 corners (top-left, top-right, bottom-right, bottom-left), 4-7 sides (top, right,
// bottom, left), 8 inside, 9 the hatched border outside the rectangle, -1 nothing.
enum CropHit : int { kHitNothing = -1, kHitMiddle = 8, kHitBorder = 9 };

inline constexpr int kCropMinSide = 50;

struct CropFrame {
    unsigned style = 0;
    DuiLib::RECT rect{};  // may be inverted (negative width or height)
    int handleSize = 4;

    // The handle size for the frame's rectangle: smaller for a rectangle under twice the size.
    int HandleSize() const;
    // Bits 0-7: the handles shown.
    unsigned HandleMask() const;
    // The normalised rectangle with its border and handles.
    DuiLib::RECT TrueRect() const;
    // The square of a handle (0-7), swapped on the axes where the rectangle is inverted.
    DuiLib::RECT HandleRect(int handle) const;
    // The handle (0-7), 8 inside, or -1.
    int HitTestHandles(DuiLib::POINT pt) const;
    int HitTest(DuiLib::POINT pt) const;
    // The handle on the normalised rectangle that a handle of an inverted one stands for.
    int NormalizeHit(int hit) const;
    // The code whose cursor shows at `pt` (9 for the border zone outside the rectangle), or -1.
    int CursorHit(DuiLib::POINT pt) const;
};

// The kit cursor of a cursor hit code; UICURSOR_ARROW for -1.
int CursorForHit(int hit);

// A drag from a press on `handle` (0-8) of `start`.
struct CropDrag {
    int handle = kHitMiddle;
    DuiLib::RECT start{};
    DuiLib::RECT editArea{};
    int maxSide = 0;
    bool allowInvert = true;
    DuiLib::POINT grip{};  // the press point minus the two edges the handle moves

    static CropDrag Begin(int handle, const DuiLib::RECT& start, const DuiLib::RECT& editArea, int maxSide,
                          bool allowInvert, DuiLib::POINT press);
    // The rectangle with the pointer at `pt`.
    DuiLib::RECT Step(DuiLib::POINT pt) const;
};

}  // namespace kesto::pages
