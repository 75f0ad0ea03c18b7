// The multi-select list: what clicks, Ctrl+clicks, the rows' boxes and select-all do to the
// selection and which notifications they send; the selection following inserted and removed rows;
// the eased wheel on the virtual clock.

#include "list_test_window.h"
#include "shell/controls/multi_check_box.h"
#include "shell/controls/multi_select_list.h"
#include "shell/controls/multi_select_list_item.h"

#include <gtest/gtest.h>

#include <memory>

using namespace DuiLib;
using kesto::shell::MultiSelectListItemUI;
using kesto::shell::MultiSelectListUI;
using kesto::test::Note;

namespace {

// The hidden header leaves the height to the rows. A 300 px window holds the five rows of the
// click tests, 200 px, without scrolling, so each of them can be clicked.
constexpr wchar_t kSkin[] =
    L"<Window size=\"400,300\"><VerticalLayout bkcolor=\"#FFFFFFFF\">"
    L"<MultiSelectListUI name=\"list\" header=\"hidden\" vscrollbar=\"true\" />"
    L"</VerticalLayout></Window>";
constexpr int kRowHeight = 40;

class MultiSelectList : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = kesto::test::OpenListTestWindow(kSkin);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may use
        // `window_` and `list_` unchecked. TearDown still runs and copes with a null window.
        ASSERT_NE(window_, nullptr);
        list_ = window_->Find<MultiSelectListUI>(L"list");
        ASSERT_NE(list_, nullptr);
    }
    void TearDown() override { kesto::test::CloseListTestWindow(window_); }
    void AddRows(int n) {
        // InsertItemAt answers the index of the new row, which is compared with `i`. The helper
        // therefore needs an empty list; with rows already present the first comparison fails.
        for (int i = 0; i < n; ++i) ASSERT_EQ(list_->InsertItemAt(new MultiSelectListItemUI(), kRowHeight, list_->GetCount()), i);
        // Clicks are aimed at the rows' positions, which exist only after a layout. The notes are
        // cleared next so that filling the list does not show up in what a test records.
        window_->pm().LayoutIfNeeded();
        window_->notes.clear();
    }
    MultiSelectListItemUI* Row(int i) { return static_cast<MultiSelectListItemUI*>(list_->GetItemAt(i)); }
    HWND h() { return window_->GetHWND(); }
    // Leaves out other notifications such as itemclick, which also accompany a click but are not
    // what the selection tests compare.
    std::vector<Note> SelectionNotes() const {
        return window_->Notes({"itemselect", "itemunselect", "ismultilistselectall"});
    }
    // A row counts only when both the row and its box are selected. If the two ever disagree the
    // row is missing here, and the comparison with the list's selection fails.
    std::vector<int> CheckedRows() {
        std::vector<int> out;
        for (int i = 0; i < list_->GetCount(); ++i)
            if (Row(i)->IsSelected() && Row(i)->GetChecker()->IsSelected()) out.push_back(i);
        return out;
    }

    std::unique_ptr<kesto::test::ListTestWindow> window_;
    // Points into the control tree of `window_`, so it is not usable after TearDown.
    MultiSelectListUI* list_ = nullptr;
};

// The first three go through injected mouse input, the other three call the list directly.
enum class Act { Click, CtrlClick, Box, SelectAll, UnselectAll, Select };
struct Step {
    Act act;
    // Not read by SelectAll and UnselectAll.
    int row = 0;
};

TEST_F(MultiSelectList, ClicksBoxesAndSelectAllSendTheirNotifications) {
    struct Case {
        const char* name;
        std::vector<Step> before;  // not recorded
        std::vector<Step> steps;
        // For itemselect the first number is the row. The second is -1 when nothing was current,
        // the former current row when the selection is replaced, and -2 when one row is added to
        // it; itemunselect also carries -2. For ismultilistselectall the first number is 1 for all
        // and 0 for none.
        std::vector<Note> notes;
        std::vector<int> selection;
        // Not implied by the selection: unselecting all leaves the last row, 4, as current with
        // nothing selected, while unticking the only ticked box leaves -1.
        int current;
    };
    const Case cases[] = {
        {"click from nothing", {}, {{Act::Click, 1}}, {{"itemselect", 1, -1}}, {1}, 1},
        {"click on the only selected row", {{Act::Click, 1}}, {{Act::Click, 1}}, {}, {1}, 1},
        {"the page selects from nothing", {}, {{Act::Select, 1}}, {{"itemselect", 1, -1}}, {1}, 1},
        {"the page selects another row", {{Act::Click, 1}}, {{Act::Select, 3}}, {{"itemselect", 3, 1}}, {3}, 3},
        {"ctrl+click adds", {{Act::Click, 1}}, {{Act::CtrlClick, 3}}, {{"itemselect", 3, -2}}, {1, 3}, 3},
        {"ctrl+click on a selected row removes it", {{Act::Click, 1}, {Act::CtrlClick, 3}}, {{Act::CtrlClick, 1}},
         {{"itemunselect", 1, -2}}, {3}, 3},
        {"boxes check, a click keeps one", {}, {{Act::Box, 2}, {Act::Box, 4}, {Act::Click, 0}},
         {{"itemselect", 2, -2}, {"itemselect", 4, -2}, {"itemselect", 0, 4}}, {0}, 0},
        {"a box ticked twice", {}, {{Act::Box, 3}, {Act::Box, 3}}, {{"itemselect", 3, -2}, {"itemunselect", 3, -2}}, {}, -1},
        {"select all, then none", {{Act::Box, 2}}, {{Act::SelectAll}}, {{"ismultilistselectall", 1, 0}}, {0, 1, 2, 3, 4}, 4},
        {"unselect all", {{Act::Box, 2}, {Act::Box, 0}}, {{Act::UnselectAll}}, {{"ismultilistselectall", 0, 0}}, {}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets new rows, so no selection carries over from the case before.
        list_->RemoveAll();
        AddRows(5);
        auto run = [&](const Step& s) {
            switch (s.act) {
            case Act::Click: kesto::test::Click(h(), kesto::test::Center(Row(s.row))); break;
            case Act::CtrlClick: kesto::test::Click(h(), kesto::test::Center(Row(s.row)), MK_LBUTTON | MK_CONTROL); break;
            case Act::Box: kesto::test::Click(h(), kesto::test::Center(Row(s.row)->GetChecker())); break;
            case Act::SelectAll: EXPECT_TRUE(list_->SelectAllItems()); break;
            case Act::UnselectAll: EXPECT_TRUE(list_->UnselectAllItems()); break;
            case Act::Select: EXPECT_TRUE(list_->SelectItem(s.row)); break;
            }
        };
        for (const Step& s : c.before) run(s);
        // Drops what the preparing steps sent, so that `notes` holds the recorded steps alone.
        window_->notes.clear();
        for (const Step& s : c.steps) run(s);
        EXPECT_EQ(SelectionNotes(), c.notes);
        std::vector<int> selection = list_->GetSelection();
        // The table lists rows in ascending order whatever order they were selected in, so the
        // copy is sorted before comparing.
        std::ranges::sort(selection);
        EXPECT_EQ(selection, c.selection);
        EXPECT_EQ(CheckedRows(), c.selection);
        EXPECT_EQ(list_->GetCurSel(), c.current);
    }
}

TEST(ShellListTags, TheShellRegistersTheListTagsWithTheKit) {
    kesto::shell::RegisterShellControls();
    struct Tag {
        const wchar_t* tag;
        const wchar_t* interfaceName;
    };
    // Some tags are second names for one control: CommonCIList must answer to the
    // MultiSelectListUI interface and GridLayoutUI to Grid.
    const Tag tags[] = {{L"MultiSelectListUI", L"MultiSelectListUI"}, {L"CommonCIList", L"MultiSelectListUI"},
                        {L"MultiCheckBox", L"MultiCheckBox"}, {L"Grid", L"Grid"}, {L"GridLayoutUI", L"Grid"}};
    for (const Tag& t : tags) {
        // Create hands over a new control, which is deleted at the end of each round.
        std::unique_ptr<CControlUI> control(CControlFactory::Instance().Create(t.tag));
        ASSERT_NE(control, nullptr) << DuiLib::WideToUtf8(t.tag);
        EXPECT_NE(control->GetInterface(t.interfaceName), nullptr) << DuiLib::WideToUtf8(t.tag);
    }
}

TEST_F(MultiSelectList, SelectAllOnAnEmptyListAnswersAndNotifies) {
    // Having no rows is not a failure: the call answers true and sends the same notification as
    // for a filled list.
    EXPECT_TRUE(list_->SelectAllItems());
    EXPECT_EQ(SelectionNotes(), (std::vector<Note>{{"ismultilistselectall", 1, 0}}));
}

TEST_F(MultiSelectList, ClicksSendItemClickAndDisabledRowsRefuse) {
    AddRows(3);
    // Disabled before any selection, so the refusals below come from the state of the row and not
    // from its index.
    Row(2)->SetEnabled(false);
    kesto::test::Click(h(), kesto::test::Center(Row(0)));
    EXPECT_EQ(window_->Notes({"itemclick"}).size(), 1u);
    EXPECT_FALSE(list_->AddToSelection(2, false));
    EXPECT_FALSE(list_->SelectItem(2));
    EXPECT_FALSE(list_->AddToSelection(-1, false));
    EXPECT_TRUE(list_->GetSelection().empty());  // the failed SelectItem dropped row 0 first
}

TEST_F(MultiSelectList, InsertsAndRemovalsAboveCheckedRowsShiftTheSelection) {
    AddRows(5);
    ASSERT_TRUE(list_->AddToSelection(1, false));
    ASSERT_TRUE(list_->AddToSelection(3, false));
    struct Change {
        const char* name;
        std::function<void()> apply;
        std::vector<int> selection;
        int current;
    };
    // The changes build on each other and must stay in this order. From {1, 3}, an insert at 0
    // gives {2, 4}; an insert at 3 leaves 2 and moves 4 to 5; removing row 0 gives {1, 4};
    // removing the checked row 4 leaves {1}, which becomes current; removing the unchecked row 2,
    // below it, changes nothing.
    const Change changes[] = {
        {"insert above both", [&] { list_->InsertItemAt(new MultiSelectListItemUI(), kRowHeight, 0); }, {2, 4}, 4},
        {"insert between", [&] { list_->InsertItemAt(new MultiSelectListItemUI(), kRowHeight, 3); }, {2, 5}, 5},
        {"remove above both", [&] { list_->RemoveAt(0); }, {1, 4}, 4},
        {"remove a checked row", [&] { list_->RemoveAt(4); }, {1}, 1},
        {"remove the row below", [&] { list_->Remove(list_->GetItemAt(2)); }, {1}, 1},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        c.apply();
        EXPECT_EQ(list_->GetSelection(), c.selection);
        EXPECT_EQ(CheckedRows(), c.selection);
        EXPECT_EQ(list_->GetCurSel(), c.current);
        // Each row stores its own index, so every insert and removal has to renumber the rows
        // behind it.
        for (int i = 0; i < list_->GetCount(); ++i) EXPECT_EQ(Row(i)->GetIndex(), i);
    }
}

TEST_F(MultiSelectList, RowsBuildTheirSkinWithCheckBoxAndCategoryHeader) {
    auto* row = new MultiSelectListItemUI();
    // Holds characters that mean something in markup, to show that the text comes through
    // unchanged instead of being parsed. It is set before the row joins the list and must still
    // reach the header.
    row->SetCategoryHeaderText(L"<常用> {联系人}");
    list_->InsertItemAt(row, 64, 0);
    ASSERT_NE(row->GetChecker(), nullptr);
    CControlUI* header = row->FindSubControl(L"catagory_header");
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->IsVisible());
    EXPECT_EQ(header->GetText(), L"<常用> {联系人}");
    row->ShowCategoryHeader(false);
    EXPECT_FALSE(header->IsVisible());
    // Rebuilding must replace the row's content, leaving one child and not two, and must keep the
    // header hidden. The header is looked up again because the old pointer need not outlive the
    // reload.
    row->Reload();
    EXPECT_EQ(row->GetCount(), 1);
    EXPECT_FALSE(row->FindSubControl(L"catagory_header")->IsVisible());
    EXPECT_EQ(list_->GetHeader(), row->GetListHeader());
    // Read after the first row was built, so its parse is already counted and the twenty rows that
    // follow must add none.
    const size_t parsed = CMarkupCache::ParseCount();
    for (int i = 1; i <= 20; ++i) EXPECT_EQ(list_->InsertItemAt(new MultiSelectListItemUI(), kRowHeight, i), i);
    EXPECT_EQ(CMarkupCache::ParseCount(), parsed);  // the row skin is read once
}

// The wheel on a list scrolled to the middle of 40 rows.
class MultiSelectListWheel : public MultiSelectList {
protected:
    void SetUp() override {
        MultiSelectList::SetUp();
        AddRows(40);
        // Forty rows of 40 px make 1600 px, so 600 leaves room in both directions and a run of the
        // wheel is not cut short by an end of the list.
        list_->SetScrollPos(SIZE{0, 600});
    }
    void Notch(bool up) { kesto::test::WheelAt(h(), kesto::test::Center(list_), up); }
    // Advances the clock one wheel period; answers how far the list scrolled up.
    int Tick() {
        const int before = list_->GetScrollPos().cy;
        // Exactly one period passes, so one step of a running wheel is carried out.
        VirtualClock::Advance(MultiSelectListUI::kWheelPeriodMs);
        return before - list_->GetScrollPos().cy;
    }
};

TEST_F(MultiSelectListWheel, OneNotchEasesOutOverSixTicksAndStopsOnTheSeventh) {
    Notch(true);
    EXPECT_EQ(list_->Wheel().Speed(), 24);
    EXPECT_EQ(list_->Wheel().TotalSteps(), 8u);
    std::vector<int> moved;
    for (int i = 0; i < 6; ++i) moved.push_back(Tick());
    // A step moves the truncated (steps left / 8)^2 * 24 px, counting the steps left after it:
    // 49/64 * 24 = 18.4 gives 18, 36/64 * 24 = 13.5 gives 13, and so on down to 4/64 * 24 = 1.5,
    // which gives 1.
    EXPECT_EQ(moved, (std::vector<int>{18, 13, 9, 6, 3, 1}));
    // Speed is the starting speed of the run and does not shrink from step to step; it drops to 0
    // when the run ends.
    EXPECT_EQ(list_->Wheel().Speed(), 24);
    EXPECT_EQ(Tick(), 0);
    EXPECT_EQ(list_->Wheel().Speed(), 0);
    // The seventh step would move 1/64 * 24 = 0.4 px, truncated to 0. That ends the run early and
    // clears the one step still left of the eight.
    EXPECT_EQ(list_->Wheel().RemainingSteps(), 0u);
    EXPECT_EQ(Tick(), 0);  // the timer is gone
}

TEST_F(MultiSelectListWheel, QuickNotchesAddUpToTheLimit) {
    struct Expect {
        int speed;
        unsigned steps;
    };
    // No time passes between the notches, so the whole speed is left over each time: 24, then 24 +
    // 24 = 48, then 72 cut to the limit of 50. The steps are twice the whole part of the square
    // root: 2 * 4, 2 * 6 and 2 * 7.
    const Expect after[] = {{24, 8}, {48, 12}, {50, 14}};
    for (const Expect& e : after) {
        Notch(true);
        EXPECT_EQ(list_->Wheel().Speed(), e.speed);
        EXPECT_EQ(list_->Wheel().TotalSteps(), e.steps);
    }
}

TEST_F(MultiSelectListWheel, AReversalStartsFromTheLeftoverLess32) {
    Notch(true);
    Tick();  // 7 of 8 steps left: leftover trunc(49/64 * 24) = 18
    Notch(false);
    EXPECT_EQ(list_->Wheel().Speed(), 18 - 32);
    // The speed is now -14, and twice the whole part of the square root of 14 is 2 * 3 = 6.
    EXPECT_EQ(list_->Wheel().TotalSteps(), 6u);
}

TEST_F(MultiSelectListWheel, WheelDownAtTheBottomEndsOnTheFirstTick) {
    // The end of the scroll range is the lowest position, so a step down has nowhere to go.
    list_->SetScrollPos(SIZE{0, list_->GetScrollRange().cy});
    Notch(false);
    // The notch itself starts a normal run even at the end of the list. It is the first tick that
    // finds no movement and stops it.
    EXPECT_EQ(list_->Wheel().Speed(), -24);
    EXPECT_EQ(Tick(), 0);
    EXPECT_EQ(list_->Wheel().Speed(), 0);
}

}  // namespace
