// The selectable grid: selecting and unselecting cells, the current cell and the selection through
// insertions and removals, the state colours a cell paints, activation and the wheel.

#include "list_test_window.h"
#include "shell/controls/grid_container_element.h"
#include "shell/controls/grid_layout.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <memory>

using namespace DuiLib;
using kesto::shell::GridContainerElementUI;
using kesto::shell::GridLayoutUI;
using kesto::test::Note;

namespace {

// Twelve cells in three columns make four rows of 80 pixels, 320 in a window 200 high, so there is
// something to scroll. One colour is written without the leading #, and the painting test expects
// it to be read all the same.
constexpr wchar_t kGridSkin[] =
    L"<Window size=\"320,200\"><VerticalLayout bkcolor=\"#FFFFFFFF\">"
    L"<Grid name=\"grid\" itemsize=\"100,80\" columns=\"3\" vscrollbar=\"true\" itemhotbkcolor=\"#FFE9F5FF\" "
    L"itemselectedbkcolor=\"FFC1E3FF\" itemdisabledbkcolor=\"#FFDDDDDD\" />"
    L"</VerticalLayout></Window>";

class Grid : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = kesto::test::OpenListTestWindow(kGridSkin);
        ASSERT_NE(window_, nullptr);
        grid_ = window_->Find<GridLayoutUI>(L"grid");
        ASSERT_NE(grid_, nullptr);
        for (int i = 0; i < 12; ++i) grid_->Add(new GridContainerElementUI());
        window_->pm().LayoutIfNeeded();
    }
    void TearDown() override { kesto::test::CloseListTestWindow(window_); }
    GridContainerElementUI* Cell(int i) { return static_cast<GridContainerElementUI*>(grid_->GetItemAt(i)); }
    // Also checks that each key in the selection equals its cell's own index, which insertions and
    // removals must keep in step. Tests compare against ascending lists, so they rely on the
    // selection being iterated in index order.
    std::vector<int> SelectedIndexes() const {
        std::vector<int> out;
        for (const auto& [index, cell] : grid_->GetSelection()) {
            EXPECT_EQ(cell->GetIndex(), index);
            out.push_back(index);
        }
        return out;
    }
    std::vector<Note> Selects() const { return window_->Notes({"itemselect"}); }
    HWND h() { return window_->GetHWND(); }

    std::unique_ptr<kesto::test::ListTestWindow> window_;
    GridLayoutUI* grid_ = nullptr;
};

// Unselecting is reported as itemselect too, with the cell's index in the first parameter, so
// index 2 appears twice. Unselecting also makes the cell current, which is why the current cell
// ends as 2 and not 5.
TEST_F(Grid, SelectingAndUnselectingEachSendOneItemSelect) {
    ASSERT_TRUE(grid_->SelectItem(2, true, false));
    ASSERT_TRUE(grid_->SelectItem(5, true, false));
    ASSERT_TRUE(grid_->SelectItem(2, false, false));
    EXPECT_EQ(Selects(), (std::vector<Note>{{"itemselect", 2, 0}, {"itemselect", 5, 0}, {"itemselect", 2, 0}}));
    EXPECT_EQ(SelectedIndexes(), (std::vector<int>{5}));
    EXPECT_FALSE(Cell(2)->IsSelected());
    EXPECT_EQ(grid_->GetCurSel(), 2);

    // Three refusals: a disabled cell, a negative index and one beyond the last index, 11.
    Cell(7)->SetEnabled(false);
    EXPECT_FALSE(grid_->SelectItem(7, true, false));
    EXPECT_FALSE(grid_->SelectItem(-1, true, false));
    EXPECT_FALSE(grid_->SelectItem(40, true, false));
    EXPECT_EQ(grid_->GetCurSel(), 2);  // refused before anything changed

    window_->notes.clear();
    grid_->ClearSelection();
    // Only cell 5 was still selected, so clearing sends one note; the current cell becomes -1,
    // meaning none.
    EXPECT_EQ(Selects(), (std::vector<Note>{{"itemselect", 5, 0}}));
    EXPECT_TRUE(grid_->GetSelection().empty());
    EXPECT_EQ(grid_->GetCurSel(), -1);
}

// The presence of the attribute is what counts: even the text "false" selects the cell.
TEST_F(Grid, ASelectedAttributeSelectsWhateverItsValue) {
    Cell(4)->SetAttribute(L"selected", L"false");
    EXPECT_TRUE(Cell(4)->IsSelected());
    EXPECT_EQ(SelectedIndexes(), (std::vector<int>{4}));
}

TEST_F(Grid, RemovingTheCurrentCellSelectsTheNearestOneBeforeIt) {
    struct Case {
        int current;
        int removed;
        int next;  // the new current cell
    };
    // Removing current cell 3 selects 2; removing 0 has nothing before it, so the new cell 0 is
    // selected. Removing 1 only shifts current cell 5 down to 4, and removing 8 leaves it at 5.
    // Only the first two cases send a note.
    const Case cases[] = {{3, 3, 2}, {0, 0, 0}, {5, 1, 4}, {5, 8, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "current " << c.current << " removed " << c.removed);
        // Rebuilds the twelve cells so that no case inherits the removal before it.
        grid_->RemoveAll();
        for (int i = 0; i < 12; ++i) grid_->Add(new GridContainerElementUI());
        ASSERT_TRUE(grid_->SelectItem(c.current, true, false));
        window_->notes.clear();
        ASSERT_TRUE(grid_->RemoveAt(c.removed));
        EXPECT_EQ(grid_->GetCurSel(), c.next);
        if (c.current == c.removed) EXPECT_EQ(Selects(), (std::vector<Note>{{"itemselect", c.next, 0}}));
        else EXPECT_TRUE(Selects().empty());
        // The remaining cells must be renumbered without gaps after a removal.
        for (int i = 0; i < grid_->GetCount(); ++i) EXPECT_EQ(Cell(i)->GetIndex(), i);
    }
}

TEST_F(Grid, TheSelectionFollowsItsCellsAndForgetsRemovedOnes) {
    ASSERT_TRUE(grid_->SelectItem(1, true, false));
    ASSERT_TRUE(grid_->SelectItem(3, true, false));
    ASSERT_TRUE(grid_->SelectItem(6, true, false));
    // Unselecting a cell that was not selected still makes it current, which separates the current
    // cell from the selection for the steps below.
    ASSERT_TRUE(grid_->SelectItem(0, false, false));  // the current cell is an unselected one
    auto* inserted = new GridContainerElementUI();
    ASSERT_TRUE(grid_->AddAt(inserted, 2));
    EXPECT_EQ(inserted->GetIndex(), 2);
    // Inserting at 2 leaves 1 alone and moves 3 to 4 and 6 to 7.
    EXPECT_EQ(SelectedIndexes(), (std::vector<int>{1, 4, 7}));
    ASSERT_TRUE(grid_->SetItemIndex(grid_->GetItemAt(7), 0));
    // The cell at 7 goes to 0 and those before it move down one place, so 1 becomes 2 and 4
    // becomes 5.
    EXPECT_EQ(SelectedIndexes(), (std::vector<int>{0, 2, 5}));
    EXPECT_EQ(grid_->GetCurSel(), 1);  // cell 0 moved down with the move
    // Removing from the highest index down keeps the lower ones valid. The current cell stays at 1
    // until cell 0 goes, then becomes 0.
    ASSERT_TRUE(grid_->Remove(grid_->GetItemAt(5)));
    ASSERT_TRUE(grid_->RemoveAt(2));
    ASSERT_TRUE(grid_->RemoveAt(0));
    EXPECT_TRUE(grid_->GetSelection().empty());
    EXPECT_EQ(grid_->GetSelectedCount(), 0);
    EXPECT_EQ(grid_->GetCurSel(), 0);
}

TEST_F(Grid, ACellPaintsItsStateWithSelectedOverHotAndDisabledOverAll) {
    struct Case {
        const char* name;
        bool hot;
        bool selected;
        bool enabled;
        std::uint32_t colour;
    };
    const Case cases[] = {
        {"plain", false, false, true, 0xFFFFFFFF},
        {"hot", true, false, true, 0xFFE9F5FF},
        {"selected", false, true, true, 0xFFC1E3FF},
        {"hot and selected", true, true, true, 0xFFC1E3FF},
        {"disabled and selected", false, true, false, 0xFFDDDDDD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridContainerElementUI* cell = Cell(4);
        // Cases share one cell, so each sets its state afresh. The cell is enabled first because a
        // disabled one refuses selection, and disabled again only after selection and hover have
        // been applied.
        cell->SetEnabled(true);
        grid_->SelectItem(4, c.selected, false);
        TEventUI hover;
        // The leave event clears the hot state left by the case before, as when "selected" follows
        // "hot".
        hover.Type = c.hot ? UIEVENT_MOUSEENTER : UIEVENT_MOUSELEAVE;
        cell->DoEvent(hover);
        EXPECT_EQ(cell->IsHot(), c.hot);
        cell->SetEnabled(c.enabled);
        cairo_surface_t* shot = window_->pm().RenderToSurface();
        ASSERT_NE(shot, nullptr);
        const POINT pt = kesto::test::Center(cell);
        // The stride counts bytes, so the row offset is added before the cast and x, counted in
        // pixels, after it.
        const auto* px = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(shot) + pt.y * cairo_image_surface_get_stride(shot)) + pt.x;
        EXPECT_EQ(*px, c.colour) << std::hex << *px;
        cairo_surface_destroy(shot);
    }
}

TEST_F(Grid, AStateImageThatCannotBeDrawnIsForgotten) {
    grid_->SetAttribute(L"itemselectedimage", L"no_such_picture.png");
    grid_->SelectItem(1, true, false);
    // Only the painting matters here, so the returned surface is destroyed at once; the failed
    // draw must empty the stored image name.
    cairo_surface_destroy(window_->pm().RenderToSurface());
    EXPECT_TRUE(grid_->GetGridInfo()->sSelectedImage.empty());
}

TEST_F(Grid, ClicksSelectNothingAndDoubleClicksActivate) {
    const POINT pt = kesto::test::Center(Cell(4));
    kesto::test::Click(h(), pt);
    EXPECT_TRUE(Selects().empty());
    EXPECT_TRUE(grid_->GetSelection().empty());
    InjectButtonPress(h(), pt, true);
    InjectInput(h(), WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    // Notes are not cleared after the single click, so a count of one also shows that the click
    // activated nothing.
    EXPECT_EQ(window_->Notes({"itemactivate"}).size(), 1u);
}

TEST_F(Grid, SelectingACellOutOfViewScrollsItIn) {
    // Cell 10 is in the fourth row, which starts 240 pixels down and so lies below the 200-pixel
    // window until the grid scrolls.
    ASSERT_TRUE(grid_->SelectItem(10, true, false));
    window_->pm().LayoutIfNeeded();
    const RECT cell = Cell(10)->GetPos();
    const RECT view = grid_->GetPos();
    EXPECT_GE(cell.top, view.top);
    EXPECT_LE(cell.bottom, view.bottom);
}

TEST_F(Grid, TheWheelEasesOnA20MillisecondTimer) {
    // Starts at the bottom so that the wheel has room to move the position back towards 0.
    grid_->SetScrollPos(SIZE{0, grid_->GetScrollRange().cy});
    const int start = grid_->GetScrollPos().cy;
    ASSERT_GT(start, 0);
    kesto::test::WheelAt(h(), kesto::test::Center(Cell(4)), true);
    EXPECT_EQ(grid_->Wheel().Speed(), 24);
    VirtualClock::Advance(GridLayoutUI::kWheelPeriodMs);
    // The first timer period moves 18 pixels, or less if the top is nearer: a start of 10 could
    // move only 10.
    EXPECT_EQ(start - grid_->GetScrollPos().cy, std::min(18, start));
}

}  // namespace

// A day's box over its grid: checked only while every cell is selected, and unchecking it clears
// them. Selecting all tells it once, when all are selected, so it does not undo the first cell.
TEST_F(Grid, SelectingAllReportsOnceWhenEveryCellIsSelected) {
    struct DayBox : INotifyUI {
        GridLayoutUI* grid;
        explicit DayBox(GridLayoutUI* g) : grid(g) {}
        void Notify(TNotifyUI& msg) override {
            // A report after the first of the twelve cells would find 1 < 12 and clear the
            // selection again.
            if (msg.sType == DUI_MSGTYPE_ITEMSELECT && grid->GetSelectedCount() < grid->GetCount())
                grid->ClearSelection();
        }
    } box(grid_);
    window_->pm().AddNotifier(&box);
    grid_->SelectAllItems();
    // The box is a local object, so it must be unregistered before the test returns.
    window_->pm().RemoveNotifier(&box);
    EXPECT_EQ(grid_->GetSelectedCount(), 12);
    // The single note carries 11, the index of the last cell.
    EXPECT_EQ(Selects(), (std::vector<Note>{{"itemselect", 11, 0}}));
}
