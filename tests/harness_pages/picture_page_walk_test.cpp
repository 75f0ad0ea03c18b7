// The 图片 page of the demo as a user meets it (scripts/start.sh --demo through the program harness,
// under a window manager, real pointer input): a double click on a thumbnail opens the picture's
// copy, and once the page has stopped waiting nothing is ticked and 导出 and 删除 are greyed, as
// nothing is ticked; maximised by the caption button, a day's thumbnails take the window's width
// (the newest day's six in one row), and restored the rows hold five again. The screens are kept
// in build/test-artifacts as picture_walk_*.png.
#include <gtest/gtest.h>

#include <filesystem>

#include "program_walk.h"

namespace kesto::test {
namespace {

using namespace std::chrono_literals;

// Places in the main window (962 × 632 while restored), in window coordinates.
constexpr int kPicturesOption = 2;
constexpr int kMaxFromRight = 45, kCaptionY = 36;
// The first day's first row of thumbnails: where the list's rows start, the first cell's centre,
// and the cells' pitch (140 wide, 10 apart).
constexpr int kRowLeft = 126, kFirstCellX = 196, kFirstCellY = 222, kCellPitch = 150;
constexpr int kCellWidth = 140, kCellHeight = 106;
// 删除's text (dark while enabled), as 导出's is read by MediaExportEnabled.
constexpr int kDeleteTextX = 396, kDeleteTextY = 110, kDeleteTextWidth = 22, kDeleteTextHeight = 14;
// A selected cell's background.
constexpr uint32_t kSelectedCell = 0x9CCA3A;
constexpr uint32_t kWhite = 0xFFFFFF;

class PictureWalk : public DemoPhoneWalkTest {
protected:
    PictureWalk() : DemoPhoneWalkTest("picture_walk") {}

    X11Window Main() { return walk_.harness().display().Current(walk_.main().id).value_or(walk_.main()); }
    // Whether the program has copied a picture of the phone to the PC (the copy a double click opens).
    bool CopiedAPicture() {
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator it(walk_.harness().home().root(), error), end;
             !error && it != end; it.increment(error))
            if (it->path().filename().string().rfind("IMG_", 0) == 0 && it->is_regular_file(error)) return true;
        return false;
    }
    bool DeleteEnabled() {
        return walk_.Grab(kDeleteTextX, kDeleteTextY, kDeleteTextWidth, kDeleteTextHeight).Count(kEnabledText, 40) > 10;
    }
    // The cells the first row shows: runs of a cell's width that are not the page's white, along
    // the row's middle.
    int CellsInFirstRow() {
        const int width = Main().width - kRowLeft;
        const ScreenPart line = walk_.Grab(kRowLeft, kFirstCellY, width, 1);
        int cells = 0, run = 0;
        for (int x = 0; x <= line.width; ++x) {
            const bool drawn = x < line.width && line.At(x, 0) != kWhite;
            if (drawn) {
                ++run;
                continue;
            }
            if (run >= kCellWidth / 2) ++cells;
            run = 0;
        }
        return cells;
    }
    // Maximises or restores by the caption button, then waits for the size and for the page.
    void ToggleMaximised(int width, int height) {
        walk_.Click(Main().width - kMaxFromRight, kCaptionY);
        EXPECT_TRUE(WaitUntil([&] { return Main().width == width && Main().height == height; }, 30s))
            << Main().width << "x" << Main().height;
        walk_.SettleWindow(walk_.main().id);
        EXPECT_TRUE(walk_.HoldStill()) << "the page still moves";
    }
};

TEST_F(PictureWalk, ADoubleClickLeavesNothingTickedAndMaximisedTheThumbnailsTakeTheWidth) {
    StartDemo();
    OpenOption(kPicturesOption);
    ASSERT_TRUE(walk_.HoldStill()) << "the picture page still moves";
    walk_.Keep("picture_walk_page.png");
    const int restoredWidth = Main().width, restoredHeight = Main().height;
    EXPECT_EQ(CellsInFirstRow(), 5);

    // A double click on the first thumbnail: its copy opens, the page waits meanwhile, and then
    // nothing is ticked and the buttons that act on what is ticked are off.
    walk_.DoubleClick(kFirstCellX, kFirstCellY);
    EXPECT_TRUE(WaitUntil([&] { return CopiedAPicture(); }, 30s)) << "the double click copied no picture";
    EXPECT_TRUE(walk_.HoldStill()) << "the page never stopped waiting";
    walk_.Keep("picture_walk_double_click.png");
    const ScreenPart cell = walk_.Grab(kFirstCellX - kCellWidth / 2, kFirstCellY - kCellHeight / 2, kCellWidth, kCellHeight);
    EXPECT_EQ(cell.Count(kSelectedCell, 8), 0) << "the first cell shows selected";
    EXPECT_FALSE(walk_.MediaExportEnabled()) << "导出 enabled with nothing ticked";
    EXPECT_FALSE(DeleteEnabled()) << "删除 enabled with nothing ticked";

    // Maximised, the newest day's six thumbnails stand in one row, the row reaching past the five
    // cells a restored window holds; restored, five a row again.
    const int screenWidth = walk_.harness().display().screenWidth();
    const int screenHeight = walk_.harness().display().screenHeight();
    ToggleMaximised(screenWidth, screenHeight);
    walk_.Keep("picture_walk_maximised.png");
    EXPECT_GE(CellsInFirstRow(), 6) << "maximised, the first row holds no more than a restored one";
    const ScreenPart sixth = walk_.Grab(kFirstCellX + 5 * kCellPitch - kCellWidth / 2, kFirstCellY, kCellWidth, 1);
    EXPECT_LT(sixth.Count(kWhite, 8), kCellWidth / 2) << "no sixth thumbnail beside the fifth";
    ToggleMaximised(restoredWidth, restoredHeight);
    walk_.Keep("picture_walk_restored.png");
    EXPECT_EQ(CellsInFirstRow(), 5);
}

}  // namespace
}  // namespace kesto::test
