// The date-grouped media list: selection through the list and through the rows, the selection
// following removed rows, rows' boxes selecting their cells, picture rows leaving presses to the
// list, and the eased wheel on the virtual clock.

#include "date_list_fixture.h"

#include <gtest/gtest.h>

#include <memory>

using namespace DuiLib;
using kesto::shell::GroupByDateListUI;
using kesto::test::CenterOf;
using kesto::test::ListNote;

namespace {

using Indexes = std::vector<int>;

class GroupByDateList : public kesto::test::DateListTest {};

TEST(GroupByDateListTag, TheShellRegistersTheListsTag) {
    kesto::shell::RegisterShellControls();
    std::unique_ptr<CControlUI> made(CControlFactory::Instance().Create(L"GroupByDateListUI"));
    ASSERT_NE(made, nullptr);
    EXPECT_NE(ControlAs<GroupByDateListUI>(made.get(), L"list"), nullptr);
    EXPECT_NE(made->GetInterface(kesto::shell::IMSListOwnerUI::kInterfaceName), nullptr);
}

TEST_F(GroupByDateList, SelectionThroughTheListKeepsAnAscendingSetAndOneCurrentRow) {
    AddRows(5);
    ASSERT_TRUE(list_->SelectItem(2));
    EXPECT_TRUE(list_->SelectItem(2));  // already the only selected row: nothing happens
    ASSERT_TRUE(list_->AddToSelection(4, false));
    ASSERT_TRUE(list_->AddToSelection(0, false));
    EXPECT_TRUE(list_->AddToSelection(4, false));
    EXPECT_EQ(list_->GetSelection(), (Indexes{0, 2, 4}));
    EXPECT_EQ(list_->GetCurSel(), 0);
    EXPECT_TRUE(list_->IsMultiSelected());
    EXPECT_EQ(CheckedRows(), (Indexes{0, 2, 4}));

    ASSERT_TRUE(list_->RemoveFromSelection(0));  // the current row: the smallest one left becomes current
    EXPECT_EQ(list_->GetCurSel(), 2);
    ASSERT_TRUE(list_->SelectItem(3));
    EXPECT_EQ(list_->GetSelection(), (Indexes{3}));
    EXPECT_EQ(CheckedRows(), (Indexes{3}));
    EXPECT_EQ(window_->notes, (std::vector<ListNote>{{"itemselect", 2, -1},
                                                     {"itemselect", 4, -2},
                                                     {"itemselect", 0, -2},
                                                     {"itemunselect", 0, -2},
                                                     {"itemselect", 3, 2}}));

    EXPECT_FALSE(list_->SelectItem(-1));
    EXPECT_FALSE(list_->AddToSelection(9, false));
    EXPECT_FALSE(list_->RemoveFromSelection(-3));
    EXPECT_EQ(list_->GetSelectedCount(), 0);
    EXPECT_EQ(list_->GetCurSel(), -1);
}

TEST_F(GroupByDateList, RemovingRowsKeepsTheSelectionOnTheSameRows) {
    struct Case {
        int removed;
        Indexes selected;  // in the order added: the last one is current
        Indexes selectedAfter;
        int currentAfter;
    };
    const Case cases[] = {
        {2, {1, 4}, {1, 3}, 3},  // above a selected row: it moves up
        {1, {4, 1}, {3}, 3},     // the current row: the smallest selected one left
        {4, {4, 0}, {0}, 0},     // the last row
        {0, {0}, {}, -1},        // the only selected row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed);
        list_->RemoveAll();
        AddRows(5);
        for (int i : c.selected) ASSERT_TRUE(list_->AddToSelection(i, false));
        ASSERT_EQ(list_->GetCurSel(), c.selected.back());
        CControlUI* removed = list_->GetItemAt(c.removed);
        ASSERT_TRUE(c.removed % 2 == 0 ? list_->RemoveAt(c.removed) : list_->Remove(removed));
        EXPECT_EQ(list_->GetSelection(), c.selectedAfter);
        EXPECT_EQ(list_->GetCurSel(), c.currentAfter);
        EXPECT_EQ(CheckedRows(), c.selectedAfter);
        for (int i = 0; i < list_->GetCount(); ++i) EXPECT_EQ(Row(i)->GetIndex(), i);
    }
}

TEST_F(GroupByDateList, TheRowsBoxSelectsAndClearsItsCellsWithoutTouchingTheList) {
    AddRows(3, true);
    auto* row = Row(1);
    const POINT box = CenterOf(row->GetChecker());
    InjectButtonPress(h(), box, false);
    InjectInput(h(), WM_LBUTTONUP, 0, MAKELPARAM(box.x, box.y));
    EXPECT_TRUE(row->GetChecker()->IsSelected());
    EXPECT_EQ(row->GetGrid()->GetSelectedCount(), kCellsPerRow);
    EXPECT_EQ(list_->GetSelectedCount(), 0);

    InjectButtonPress(h(), box, false);
    InjectInput(h(), WM_LBUTTONUP, 0, MAKELPARAM(box.x, box.y));
    EXPECT_EQ(row->GetGrid()->GetSelectedCount(), 0);
    EXPECT_EQ(list_->GetSelectedCount(), 0);
    EXPECT_TRUE(window_->notes.empty());

    // Checked through the list, the row's cells are all selected too; unchecked, none.
    ASSERT_TRUE(list_->AddToSelection(2, false));
    EXPECT_EQ(Row(2)->GetGrid()->GetSelectedCount(), kCellsPerRow);
    ASSERT_TRUE(list_->SelectItem(0));
    EXPECT_EQ(Row(2)->GetGrid()->GetSelectedCount(), 0);
    EXPECT_EQ(Row(0)->GetGrid()->GetSelectedCount(), kCellsPerRow);
}

TEST_F(GroupByDateList, PressesSelectPlainRowsButNotPictureRows) {
    struct Case {
        bool pictures;
        WPARAM keys;
        Indexes selectedAfter;
        std::vector<ListNote> notes;
    };
    const Case cases[] = {
        {false, MK_LBUTTON, {3}, {{"itemclick", 0, 0}, {"itemselect", 3, 1}}},
        {false, MK_LBUTTON | MK_CONTROL, {1, 3}, {{"itemclick", 0, 0}, {"itemselect", 3, -2}}},
        {true, MK_LBUTTON, {1}, {}},
        {true, MK_LBUTTON | MK_CONTROL, {1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pictures << " " << c.keys);
        list_->RemoveAll();
        AddRows(5, c.pictures);
        ASSERT_TRUE(list_->SelectItem(1));
        list_->EnsureVisible(3);
        window_->pm().LayoutIfNeeded();
        window_->notes.clear();
        const POINT date = CenterOf(Row(3)->GetDateLabel());
        InjectButtonPress(h(), date, false, c.keys);
        InjectInput(h(), WM_LBUTTONUP, 0, MAKELPARAM(date.x, date.y));
        EXPECT_EQ(list_->GetSelection(), c.selectedAfter);
        EXPECT_EQ(CheckedRows(), c.selectedAfter);
        EXPECT_EQ(window_->notes, c.notes);
    }
}

TEST_F(GroupByDateList, TheWheelEasesOutAndFoldsLeftoverSpeedIntoTheNextNotch) {
    AddRows(30);
    const POINT mid = CenterOf(list_);
    auto notch = [&](bool up) {
        const short delta = up ? 120 : -120;
        InjectInput(h(), WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<unsigned short>(delta)) << 16, MAKELPARAM(mid.x, mid.y));
    };
    list_->SetScrollPos(SIZE{0, 2000});
    window_->pm().LayoutIfNeeded();

    notch(true);  // from rest: 24 px per step, 2 x floor(sqrt 24) = 8 steps, one every 20 ms
    EXPECT_EQ(list_->Wheel().Speed(), 24);
    EXPECT_EQ(list_->Wheel().TotalSteps(), 8u);
    std::vector<int> moved;
    for (int tick = 0; tick < 7; ++tick) {
        const int before = list_->GetScrollPos().cy;
        VirtualClock::Advance(GroupByDateListUI::kWheelPeriodMs);
        moved.push_back(before - list_->GetScrollPos().cy);
    }
    EXPECT_EQ(moved, (std::vector<int>{18, 13, 9, 6, 3, 1, 0}));
    EXPECT_EQ(list_->Wheel().Speed(), 0);  // the seventh step rounds to 0 px and ends the run

    struct Case {
        std::vector<bool> notches;  // up or down, one step apart
        int speed;
        unsigned steps;
    };
    const Case cases[] = {
        {{true, true}, 18 + 24, 12},   // the step speed left (7/8)^2 x 24 plus 24
        {{true, false}, 18 - 32, 6},   // a reversal subtracts 32
        {{false, false}, -18 - 24, 12},
        {{true, true, true}, 50, 14},  // clamped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        for (bool up : c.notches) {
            notch(up);
            VirtualClock::Advance(GroupByDateListUI::kWheelPeriodMs);
        }
        EXPECT_EQ(list_->Wheel().Speed(), c.speed);
        EXPECT_EQ(list_->Wheel().TotalSteps(), c.steps);
        VirtualClock::Advance(1000);  // let the run end
        EXPECT_EQ(list_->Wheel().Speed(), 0);
    }
}

}  // namespace
