// The crop frame's geometry as tables: handles, hit codes, cursors and drag steps.
#include "pages/contacts/crop_geometry.h"

#include "platform/ui/ui_control.h"
#include "platform/ui/ui_window.h"

#include <gtest/gtest.h>

namespace kesto::pages {
namespace {

using DuiLib::POINT;
using DuiLib::RECT;

// Checks the crop frame's arithmetic without a window. CropFrame is built from a style, a
// rectangle and a handle size, and is asked for its handles, hit codes and cursors; CropDrag takes
// the state at the press and turns a later pointer position into a new rectangle. The cases stand
// in tables, apart from the inverted rectangles, and no state passes from one case to the next.
constexpr unsigned kDialogStyle = kSolidLine | kHatchedBorder | kResizeInside;  // 13

// Rectangles are compared as text so that a failure prints coordinates such as (0,0)-(140,140).
std::string Str(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

TEST(CropFrameTest, HandleSizeAndMaskFollowTheSide) {
    struct Case {
        RECT rect;
        int size;
        unsigned mask;
    } cases[] = {
        {{0, 0, 50, 50}, 4, 0xFF},     // 50 or more: all eight handles
        {{0, 0, 200, 120}, 4, 0xFF},
        {{0, 0, 16, 16}, 4, 0x0F},     // 16 - 12 = 4: corners only
        {{0, 0, 16, 50}, 4, 0xAF},     // side handles on the long sides only
        {{0, 0, 6, 6}, 3, 0x0F},       // under twice the handle size: half the side
        {{50, 50, 0, 0}, 4, 0xFF},     // inverted
    };
    // Bit n of the mask stands for handle n. 0x0F is the four corners, 0x20 and 0x80 are the right
    // and left handles 5 and 7, so the frame 16 wide and 50 high gives 0x0F + 0x20 + 0x80 = 0xAF:
    // its height has room for side handles, its width has not.
    for (const Case& c : cases) {
        const CropFrame f{kDialogStyle, c.rect, 4};
        EXPECT_EQ(f.HandleSize(), c.size) << Str(c.rect);
        EXPECT_EQ(f.HandleMask(), c.mask) << Str(c.rect);
    }
}

TEST(CropFrameTest, EveryHandleOfASquareOfFiftyIsHit) {
    // Style 13 draws a line: handles sit on the rectangle inflated by 1, (99,99)-(151,151), 52 wide.
    const CropFrame f{kDialogStyle, RECT{100, 100, 150, 150}, 4};
    // The points test the ends of the squares: 99 is the first pixel of the inflated rectangle and
    // 150 the last one before its exclusive edge at 151. A centred square of 4 starts at 99 + (52
    // - 4) / 2 = 123.
    struct Case {
        POINT pt;
        int hit;
    } cases[] = {
        {{99, 99}, 0},   {{150, 99}, 1},  {{150, 150}, 2}, {{99, 150}, 3},  {{123, 99}, 4},  {{150, 123}, 5},
        {{123, 150}, 6}, {{99, 123}, 7},  {{125, 125}, 8}, {{97, 125}, 8},  // the hatched border is inside
        {{95, 125}, -1}, {{125, 154}, -1}, {{300, 300}, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f.HitTest(c.pt), c.hit) << c.pt.x << "," << c.pt.y;
        // A miss has no handle, and 8 is the inside or the border, so only codes 0 to 7 are
        // compared with a handle's rectangle.
        if (c.hit >= 0) {
            EXPECT_TRUE(c.hit == 8 || DuiLib::PtInRect(f.HandleRect(c.hit), c.pt));
        }
    }
}

// Handle numbers follow the rectangle's own left and top, not the screen. With left 100 and right
// 0, handle 0 lies where the normal frame has handle 1; with both axes swapped it lies where the
// normal frame has handle 2.
TEST(CropFrameTest, InvertedRectanglesSwapTheirHandles) {
    const CropFrame normal{kDialogStyle, RECT{0, 0, 100, 100}, 4};
    const CropFrame flippedX{kDialogStyle, RECT{100, 0, 0, 100}, 4};
    const CropFrame flippedXY{kDialogStyle, RECT{100, 100, 0, 0}, 4};
    EXPECT_EQ(Str(flippedX.HandleRect(0)), Str(normal.HandleRect(1)));
    EXPECT_EQ(Str(flippedX.HandleRect(5)), Str(normal.HandleRect(7)));
    EXPECT_EQ(Str(flippedXY.HandleRect(0)), Str(normal.HandleRect(2)));
    EXPECT_EQ(Str(flippedXY.HandleRect(4)), Str(normal.HandleRect(6)));
    EXPECT_EQ(flippedX.CursorHit(POINT{0, 0}), 0);  // the top-left square: the normalised handle 0
}

TEST(CropFrameTest, CursorsByHitCode) {
    struct Case {
        int hit;
        int cursor;
        const char* name;
    } cases[] = {
        {0, DuiLib::UICURSOR_SIZENWSE, "nwse-resize"}, {2, DuiLib::UICURSOR_SIZENWSE, "nwse-resize"},
        {1, DuiLib::UICURSOR_SIZENESW, "nesw-resize"}, {3, DuiLib::UICURSOR_SIZENESW, "nesw-resize"},
        {4, DuiLib::UICURSOR_SIZENS, "ns-resize"},     {6, DuiLib::UICURSOR_SIZENS, "ns-resize"},
        {5, DuiLib::UICURSOR_SIZEWE, "ew-resize"},     {7, DuiLib::UICURSOR_SIZEWE, "ew-resize"},
        {8, DuiLib::UICURSOR_MOVE, "move"},            {9, DuiLib::UICURSOR_ALLSCROLL, "all-scroll"},
        {-1, DuiLib::UICURSOR_ARROW, "default"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CursorForHit(c.hit), c.cursor) << c.hit;
        EXPECT_STREQ(DuiLib::CursorCssName(CursorForHit(c.hit)), c.name) << c.hit;
    }
    const CropFrame f{kDialogStyle, RECT{100, 100, 200, 200}, 4};
    EXPECT_EQ(f.CursorHit(POINT{150, 150}), 8);
    // HitTest answers 8 for a pixel this far outside, as (97,125) shows on the frame of fifty.
    // CursorHit keeps the border apart as 9, so the cursor there differs from the one inside.
    EXPECT_EQ(f.CursorHit(POINT{97, 150}), 9);  // the hatched border outside the rectangle
}

TEST(CropDragTest, StepsAsTheFrameRules) {
    // Wide enough that the edit area limits no case that uses it; what shows there is the square
    // rule and the limits of the side.
    const RECT ample{-500, -500, 500, 500};
    // The height allows a side of 200 at most. A frame grown from (50,50) to that side would end
    // at 250, below the area, so it slides up by 50 to (50,0)-(250,200).
    const RECT area{0, 0, 300, 200};
    struct Case {
        const char* what;
        int handle;
        RECT start;
        RECT edit;
        int maxSide;
        POINT press;
        POINT to;
        RECT expected;
    } cases[] = {
        {"top handle +10,-30 moves left and top", 4, {0, 0, 100, 100}, ample, 1000, {50, 0}, {60, -30}, {10, 10, 100, 100}},
        {"corner drag keeps the square", 2, {0, 0, 100, 100}, ample, 1000, {100, 100}, {140, 170}, {0, 0, 140, 140}},
        {"shrinking stops at 50", 2, {0, 0, 100, 100}, ample, 1000, {100, 100}, {10, 20}, {0, 0, 50, 50}},
        {"shrinking from the top-left stops at 50", 0, {0, 0, 100, 100}, ample, 1000, {0, 0}, {95, 90}, {50, 50, 100, 100}},
        {"growing stops at the maximum side", 2, {0, 0, 100, 100}, ample, 160, {100, 100}, {400, 400}, {0, 0, 160, 160}},
        {"growing stops at the edit area's side, sliding inside", 2, {50, 50, 150, 150}, area, 200, {150, 150}, {400, 400}, {50, 0, 250, 200}},
        {"moving stops at the right edge", 8, {50, 50, 150, 150}, area, 200, {100, 100}, {400, 100}, {200, 50, 300, 150}},
        {"moving stops at the top-left corner", 8, {50, 50, 150, 150}, area, 200, {100, 100}, {-80, -90}, {0, 0, 100, 100}},
        {"moving stops at the bottom edge", 8, {50, 50, 150, 150}, area, 200, {100, 100}, {120, 400}, {70, 100, 170, 200}},
        {"left handle moves left and top", 7, {100, 100, 200, 200}, area, 200, {100, 150}, {80, 130}, {80, 80, 200, 200}},
        {"left handle alone keeps the smaller side", 7, {100, 100, 200, 200}, area, 200, {100, 150}, {80, 150}, {100, 100, 200, 200}},
    };
    for (const Case& c : cases) {
        // Step takes the pointer's position and measures it from the press. For the top handle,
        // (50,0) to (60,-30) gives left 10 and top -30, so sides of 90 and 130; the smaller one
        // wins and the bottom-right corner stays, which leaves (10,10)-(100,100).
        const CropDrag drag = CropDrag::Begin(c.handle, c.start, c.edit, c.maxSide, true, c.press);
        EXPECT_EQ(Str(drag.Step(c.to)), Str(c.expected)) << c.what;
    }
}

}  // namespace
}  // namespace kesto::pages
