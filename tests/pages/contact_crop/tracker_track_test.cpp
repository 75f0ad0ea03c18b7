// The crop frame's drag on the kit: injected pointer and key input, the grab, the repaint and the
// cursor, headless.
#include "pages/contacts/rect_tracker_ext.h"

#include "crop_test_support.h"
#include "platform/ui/ui_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace kesto::pages {
namespace {

using namespace DuiLib;

// Rectangles are compared as text such as "(100,100)-(200,200)", so a failed check shows both of
// them readably.
std::string RectText(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

class TrackerTrackTest : public ::testing::Test {
protected:
    void SetUp() override {
        kesto::test::UseTestSkins();
        window_ = kesto::test::OpenSkinWindow(L"layout.xml");
        tracker_.m_nStyle = kSolidLine | kHatchedBorder | kResizeInside;
        // The frame starts in the middle of the editable area with 100 to spare on each side, so a
        // corner can go to 250 without meeting the edge.
        tracker_.m_rectEdit = RECT{0, 0, 300, 300};
        tracker_.m_nMaxSide = 300;
        tracker_.m_rect = RECT{100, 100, 200, 200};
    }
    void TearDown() override {
        // The window is destroyed only if it still exists; the pump then handles the messages this
        // leaves.
        if (window_ && IsWindow(window_->GetHWND())) DestroyWindow(window_->GetHWND());
        kesto::test::Pump();
    }
    HWND hwnd() const { return window_->GetHWND(); }
    // Presses at `press` and hands the drag loop the steps.
    bool Drag(POINT press, std::vector<kesto::test::ScriptedInput::Step> steps) {
        // The script must exist before Track is called, because Track returns only when the drag
        // has ended.
        kesto::test::ScriptedInput script(hwnd(), std::move(steps));
        const bool changed = tracker_.Track(hwnd(), press, true);
        // Steps left over would mean the loop ended too early.
        EXPECT_TRUE(script.Done());
        return changed;
    }

    std::unique_ptr<kesto::test::SkinWindow> window_;
    CRectTrackerExt tracker_;
};

TEST_F(TrackerTrackTest, DragsFollowThePointerAndEndOnRelease) {
    // The press is on the bottom-right corner, so only that corner moves. The release point counts
    // too: the last move was to (240,260), yet the frame ends at (250,250).
    EXPECT_TRUE(Drag(POINT{200, 200}, {{WM_MOUSEMOVE, MK_LBUTTON, {220, 230}},
                                       {WM_KEYDOWN, 'A', {0, 0}},  // other keys are dropped
                                       {WM_MOUSEMOVE, MK_LBUTTON, {240, 260}},
                                       {WM_LBUTTONUP, 0, {250, 250}}}));
    EXPECT_EQ(RectText(tracker_.m_rect), "(100,100)-(250,250)");
    EXPECT_EQ(RectText(tracker_.m_rectLast), "(100,100)-(250,250)");
    EXPECT_EQ(GetCapture(), 0u);
}

TEST_F(TrackerTrackTest, EscapeAndRightPressRestoreTheStart) {
    struct Case {
        const char* what;
        UINT msg;
        WPARAM wParam;
    } cases[] = {{"escape", WM_KEYDOWN, VK_ESCAPE}, {"right press", WM_RBUTTONDOWN, MK_RBUTTON}};
    for (const Case& c : cases) {
        // Each case starts from the same frame, so the second does not depend on the first
        // restoring it.
        tracker_.m_rect = RECT{100, 100, 200, 200};
        // The press is inside the frame, so the move shifts it before the cancelling input
        // arrives; Track then reports no change.
        EXPECT_FALSE(Drag(POINT{150, 150}, {{WM_MOUSEMOVE, MK_LBUTTON, {260, 260}}, {c.msg, c.wParam, {260, 260}}}))
            << c.what;
        EXPECT_EQ(RectText(tracker_.m_rect), "(100,100)-(200,200)") << c.what;
        EXPECT_EQ(GetCapture(), 0u);
    }
}

TEST_F(TrackerTrackTest, AHeldCaptureRefusesTheDrag) {
    // Another holder has the grab. Track must leave both the frame and that grab as they were.
    SetCapture(12345);
    EXPECT_FALSE(tracker_.Track(hwnd(), POINT{150, 150}, true));
    EXPECT_EQ(RectText(tracker_.m_rect), "(100,100)-(200,200)");
    EXPECT_EQ(GetCapture(), 12345u);
    ReleaseCapture();
}

TEST_F(TrackerTrackTest, APressOutsideTheFrameTracksNothing) {
    // No script is needed, since Track returns without waiting for input.
    EXPECT_FALSE(tracker_.Track(hwnd(), POINT{20, 20}, true));
    EXPECT_EQ(GetCapture(), 0u);
}

TEST_F(TrackerTrackTest, TheCursorFollowsTheHitCode) {
    struct Case {
        POINT pt;
        bool handled;
        int cursor;
    } cases[] = {{{99, 99}, true, UICURSOR_SIZENWSE},  {{200, 99}, true, UICURSOR_SIZENESW},
                 {{150, 99}, true, UICURSOR_SIZENS},   {{99, 150}, true, UICURSOR_SIZEWE},
                 {{150, 150}, true, UICURSOR_MOVE},    {{97, 150}, true, UICURSOR_ALLSCROLL},
                 {{20, 20}, false, UICURSOR_ALLSCROLL}};  // nothing hit: the cursor stays
    // The order of the cases matters: the last one hits nothing and expects the cursor left by the
    // (97,150) case before it.
    for (const Case& c : cases) {
        EXPECT_EQ(tracker_.SetCursor(hwnd(), HTCLIENT, c.pt), c.handled) << c.pt.x << "," << c.pt.y;
        EXPECT_EQ(GetWindowCursor(hwnd()), c.cursor) << c.pt.x << "," << c.pt.y;
    }
    // The same point gave the move cursor with HTCLIENT, so the refusal comes from the hit code.
    EXPECT_FALSE(tracker_.SetCursor(hwnd(), HTCAPTION, POINT{150, 150}));
}

}  // namespace
}  // namespace kesto::pages
