// The virtual list in a headless window: only the rows in view have controls, and selection,
// check marks, sort and keys stay with their rows while controls are reused and rows arrive in
// batches during scrolling.

#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace DuiLib;
using kesto::test::Center;
using kesto::test::Click;
using kesto::test::Key;
using kesto::test::Pump;
using kesto::test::SkinWindow;

namespace {

constexpr int kRowHeight = 20;  // the skin's itemheight
constexpr int kRowsInView = 11;  // 240 high, less the 20 of the header

// A page's rows: a text per row, shown in the row skin's label.
class TextRows : public IListRowSourceUI {
public:
    explicit TextRows(CPaintManagerUI& pm) : pm_(pm) {}
    CControlUI* CreateRowControl() override {
        // Counted so that a test can tell reused controls from newly built ones.
        ++made;
        CDialogBuilder builder;
        return builder.Create(L"virtual_row.xml", L"xml", nullptr, &pm_);
    }
    void BindRow(CControlUI* control, int row) override {
        // The argument is the row, not its position on screen, so it indexes texts directly even
        // after a sort. Only the text is set here; selection and check marks on the control are
        // the list's work.
        pm_.FindSubControlByName(control, L"row_text")->SetText(texts[row].c_str());
    }
    void Append(CVirtualListUI* list, int n) {
        // The texts grow before the list hears of the rows, so a row bound during AppendRows
        // already has its text. Numbering runs on from the current size: after 200 rows the next
        // is "行 200".
        for (int i = 0; i < n; ++i) texts.push_back(L"行 " + std::to_wstring(texts.size()));
        list->AppendRows(n);
    }
    // Indexed by row. A test that removes rows from the list must erase the same entries here, or
    // later rows are compared with the wrong text.
    std::vector<std::wstring> texts;
    int made = 0;

private:
    CPaintManagerUI& pm_;
};

class UiVirtualList : public ::testing::Test {
protected:
    void SetUp() override {
        kesto::test::UseTestSkins();
        w = std::make_unique<SkinWindow>(L"virtual_list.xml");
        ASSERT_NE(w->Create(0, L"virtual list", WS_POPUP | WS_VISIBLE, 0), 0u);
        Pump();
        list = w->Find<CVirtualListUI>(L"vlist");
        // A fatal failure in SetUp keeps the test body from running, but TearDown still runs,
        // which is why it checks w for null.
        ASSERT_NE(list, nullptr);
        rows = std::make_unique<TextRows>(w->pm());
        // The list gets a bare pointer; the fixture keeps the ownership and must keep the source
        // alive as long as the list may bind rows.
        list->SetRowSource(rows.get());
    }
    void TearDown() override {
        // The window is destroyed here, while rows still exists: members are destroyed in reverse
        // order, so otherwise the row source would go before the window that uses it.
        if (w && IsWindow(w->GetHWND())) DestroyWindow(w->GetHWND());
        Pump();
    }
    HWND h() const { return w->GetHWND(); }
    void Layout() { w->pm().LayoutIfNeeded(); }
    // The text shown at a position (empty when the position has no control).
    std::wstring TextAt(int pos) {
        CControlUI* c = list->GetItemAt(pos);
        return c ? std::wstring(w->pm().FindSubControlByName(c, L"row_text")->GetText()) : L"";
    }
    // The position must have a control, so scroll it into view first. The state is read from the
    // check box itself, not from the list's record.
    bool CheckShownAt(int pos) {
        auto* box = static_cast<CCheckBoxUI*>(w->pm().FindSubControlByName(list->GetItemAt(pos), L"row_check"));
        return box->GetCheck();
    }
    // Asks the row's control, not the list, and so shows whether a reused control was brought up
    // to date.
    bool SelectedShownAt(int pos) {
        return static_cast<IListItemUI*>(list->GetItemAt(pos)->GetInterface(L"ListItem"))->IsSelected();
    }
    // Every position in view shows its row's text, and only those have controls.
    void ExpectViewShowsModel() {
        // Division rounds down to a row that may be partly cut off at the top: offset 246907 gives
        // 12345, with 7 pixels hidden.
        const int first = list->GetScrollPos().cy / kRowHeight;
        // A list shorter than the view ends the loop at its last row.
        for (int pos = first; pos < std::min(list->GetCount(), first + kRowsInView); ++pos)
            EXPECT_EQ(TextAt(pos), rows->texts[list->RowAt(pos)]) << "position " << pos;
        // Leaves two positions of slack, because a row may be partly visible at the bottom. With
        // first at 0, position 13 must have no control.
        EXPECT_EQ(list->GetItemAt(first + kRowsInView + 2), nullptr);
    }
    void ScrollTo(int y) {
        list->SetScrollPos(SIZE{0, y});
        // Controls are matched to the new offset during layout, so checks made after scrolling
        // need it.
        Layout();
    }
    std::unique_ptr<SkinWindow> w;
    // Points into the window w; not to be used once that window is destroyed.
    CVirtualListUI* list = nullptr;
    std::unique_ptr<TextRows> rows;
};

TEST_F(UiVirtualList, TwentyThousandRowsHaveControlsOnlyForTheRowsInView) {
    rows->Append(list, 20000);
    Layout();
    EXPECT_EQ(list->GetCount(), 20000);
    // The furthest offset puts the last row at the bottom edge: 400000 - 220 = 399780.
    EXPECT_EQ(list->GetScrollRange().cy, 20000 * kRowHeight - kRowsInView * kRowHeight);
    // Eleven whole rows fit, and an offset between rows shows parts of twelve; the bound leaves
    // one more to spare.
    EXPECT_LE(rows->made, kRowsInView + 2);
    EXPECT_EQ(TextAt(0), L"行 0");
    ExpectViewShowsModel();
    // The extra 7 pixels leave a row cut at both ends: offsets 246907 to 247127 touch rows 12345
    // to 12356, twelve in all.
    ScrollTo(12345 * kRowHeight + 7);
    ExpectViewShowsModel();
    EXPECT_EQ(TextAt(12345), L"行 12345");
    EXPECT_EQ(list->GetItemAt(0), nullptr);
    // The bound still holds after a jump to wholly different rows, so the controls were reused and
    // not built anew.
    EXPECT_LE(rows->made, kRowsInView + 2);
    // The skin's header and columns are the list's.
    EXPECT_EQ(list->GetHeader()->GetCount(), 2);
    EXPECT_EQ(RectWidth(list->GetListInfo()->rcColumn[0]), 200);
}

TEST_F(UiVirtualList, ClickSelectionAndCheckMarksFollowTheirRowsAcrossReuse) {
    rows->Append(list, 500);
    Layout();
    // Drops the notes from creation and layout, so the comparison below sees just the click's.
    w->notes.clear();
    Click(h(), Center(list->GetItemAt(3)));
    // The two notes differ in sender: the selection is reported under the list's name, the click
    // under an empty one.
    EXPECT_EQ(w->Notes({"itemclick", "itemselect"}), (std::vector<std::string>{"itemclick:", "itemselect:vlist"}));
    EXPECT_EQ(list->GetSelectedRow(), 3);
    std::vector<std::pair<WPARAM, LPARAM>> checks;
    w->onNotify = [&](TNotifyUI& msg) {
        if (msg.sType == L"itemcheck") checks.emplace_back(msg.wParam, msg.lParam);
    };
    auto* box = w->pm().FindSubControlByName(list->GetItemAt(5), L"row_check");
    Click(h(), Center(box));
    EXPECT_TRUE(list->IsRowChecked(5));
    // wParam is the row and lParam its new state, so this reads as row 5, now checked, reported
    // once.
    EXPECT_EQ(checks, (std::vector<std::pair<WPARAM, LPARAM>>{{5, 1}}));
    // A control nested inside a row leads back to that row, not just the row control itself.
    EXPECT_EQ(list->GetRowOf(box), 5);

    // Far down, the same controls show other rows: neither selected nor checked.
    ScrollTo(300 * kRowHeight);
    for (int pos = 300; pos < 300 + kRowsInView; ++pos) {
        EXPECT_FALSE(SelectedShownAt(pos)) << pos;
        EXPECT_FALSE(CheckShownAt(pos)) << pos;
    }
    w->notes.clear();
    ScrollTo(0);
    EXPECT_TRUE(SelectedShownAt(3));
    EXPECT_TRUE(CheckShownAt(5));
    // Row 4 was never checked; a mark left on a reused control could turn up on such a neighbour.
    EXPECT_FALSE(CheckShownAt(4));
    EXPECT_TRUE(w->Notes({"itemcheck", "itemselect"}).empty());  // showing rows again reports nothing
    EXPECT_EQ(list->GetCheckedRows(), (std::vector<int>{5}));
}

TEST_F(UiVirtualList, AReusedRowControlDoesNotKeepTheHoverOfItsFormerRow) {
    rows->Append(list, 100);
    Layout();
    const RECT r = list->GetItemAt(2)->GetPos();
    const POINT blank{r.right - 4, r.top + 4};  // right of the texts: only the row background
    InjectInput(h(), WM_MOUSEMOVE, 0, MAKELPARAM(blank.x, blank.y));
    auto hotAt = [&](int pos) {
        const RECT rc = list->GetItemAt(pos)->GetPos();
        cairo_surface_t* s = w->pm().RenderToSurface();
        // The stride is in bytes, so the line offset is added to the byte pointer before the cast
        // to 32-bit pixels.
        const auto* line = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + (rc.top + 4) * cairo_image_surface_get_stride(s));
        // The same spot, 4 pixels in from the right and top, is where the mouse was placed.
        // Comparing whole 32-bit values keeps byte order out of it. The result is taken before the
        // surface that owns the pixels is destroyed.
        const bool hot = line[rc.right - 4] == 0xFF00FF00u;
        cairo_surface_destroy(s);
        return hot;
    };
    // Proves that the probe can see a hover at all; without it the EXPECT_FALSE below could pass
    // for the wrong reason.
    ASSERT_TRUE(hotAt(2));
    // The address identifies the control after scrolling. Five rows are 100 pixels, enough to take
    // row 2 out of view, and the mouse does not move in between.
    const CControlUI* hovered = list->GetItemAt(2);
    ScrollTo(5 * kRowHeight);
    for (int pos = 5; pos < 5 + kRowsInView; ++pos) {
        // Only the control that carried the hover is of interest, whichever row it shows now.
        if (list->GetItemAt(pos) != hovered) continue;
        EXPECT_FALSE(hotAt(pos)) << "position " << pos;
    }
}

TEST_F(UiVirtualList, KeysMoveTheSelectionAndScrollItIntoView) {
    rows->Append(list, 1000);
    Layout();
    list->SelectItem(0);
    // Injected keys go to the window, which hands them to the focused control.
    list->SetFocus();
    Key(h(), VK_DOWN);
    EXPECT_EQ(list->GetCurSel(), 1);
    Key(h(), VK_NEXT);
    // Page Down moves by one full view: 1 + 11 = 12.
    EXPECT_EQ(list->GetCurSel(), 1 + kRowsInView);
    Key(h(), VK_END);
    EXPECT_EQ(list->GetCurSel(), 999);
    Layout();
    // The last of 1000 rows in view means the furthest offset: 20000 - 220 = 19780.
    EXPECT_EQ(list->GetScrollPos().cy, list->GetScrollRange().cy);
    EXPECT_TRUE(SelectedShownAt(999));
    Key(h(), VK_HOME);
    EXPECT_EQ(list->GetCurSel(), 0);
    EXPECT_EQ(list->GetScrollPos().cy, 0);
    const POINT onRow = Center(list->GetItemAt(2));
    // The wheel delta sits in the high word. Casting -120 to unsigned short gives 0xFF88, so no
    // sign bits spill past the word when it is widened and shifted.
    InjectInput(h(), WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<unsigned short>(-120)) << 16, MAKELPARAM(onRow.x, onRow.y));
    EXPECT_GT(list->GetScrollPos().cy, 0);  // the wheel over a row scrolls the list
    ScrollTo(500 * kRowHeight);  // the selected row out of view: Return still activates it
    w->notes.clear();
    Key(h(), VK_RETURN);
    EXPECT_EQ(w->Notes({"itemactivate"}), (std::vector<std::string>{"itemactivate:"}));
    // Row 0 is still selected from the Home key, and Return also scrolls it back into view.
    EXPECT_EQ(list->GetScrollPos().cy, 0);
}

TEST_F(UiVirtualList, SortingKeepsSelectionAndChecksOnTheirRows) {
    rows->Append(list, 300);
    Layout();
    list->SelectItem(7);
    list->CheckRow(8, true);
    list->SortRows([](int a, int b) { return a > b; });  // newest first
    Layout();
    EXPECT_EQ(list->GetSelectedRow(), 7);
    // In reversed order the position is 299 - row, so row 7 lands at 292, while the selected row
    // itself stays 7.
    EXPECT_EQ(list->GetCurSel(), 292);
    EXPECT_EQ(TextAt(0), L"行 299");
    ExpectViewShowsModel();
    list->EnsureVisible(list->PosOf(8));
    Layout();
    EXPECT_TRUE(CheckShownAt(list->PosOf(8)));
    EXPECT_TRUE(SelectedShownAt(list->PosOf(7)));
    // Row 7 is selected but was never checked, so the two states must not mix.
    EXPECT_FALSE(CheckShownAt(list->PosOf(7)));
}

TEST_F(UiVirtualList, RowsArrivingInBatchesWhileScrollingShowInTheirPlaces) {
    // Newest first while batches arrive, as a message list fills; the user scrolls and clicks.
    list->SortRows([](int a, int b) { return a > b; });
    // The order was set on an empty list and must hold for rows that come later.
    rows->Append(list, 200);
    Layout();
    Click(h(), Center(list->GetItemAt(4)));
    const int picked = list->GetSelectedRow();
    // With 200 rows, newest first, position 4 holds row 199 - 4 = 195.
    EXPECT_EQ(picked, 195);
    for (int batch = 0; batch < 20; ++batch) {
        // Moves 65 pixels a time, so the view keeps stopping in the middle of a row.
        ScrollTo(list->GetScrollPos().cy + 3 * kRowHeight + 5);
        // New rows go in above the older ones, pushing the picked row down by 250 positions a
        // batch: after the first it is at 449 - 195 = 254.
        rows->Append(list, 250);
        Layout();
        ExpectViewShowsModel();
        EXPECT_EQ(list->GetSelectedRow(), picked);
        EXPECT_EQ(list->GetCurSel(), list->PosOf(picked));
    }
    // 200 + 20 * 250 = 5200.
    EXPECT_EQ(list->GetCount(), 5200);
    EXPECT_EQ(TextAt(list->GetScrollPos().cy / kRowHeight), rows->texts[list->RowAt(list->GetScrollPos().cy / kRowHeight)]);
    Key(h(), VK_DOWN);
    // Down goes to the next position, and newest first means that this holds the row with the next
    // lower number, 194.
    EXPECT_EQ(list->GetSelectedRow(), picked - 1);
}

TEST_F(UiVirtualList, RemovingRowsAndClearingKeepTheViewInStep) {
    rows->Append(list, 50);
    Layout();
    list->SelectItem(10);
    list->CheckRow(20, true);
    list->RemoveRows({0, 1, 2});
    // The source has to shrink by the same rows before the view is laid out and compared with it.
    rows->texts.erase(rows->texts.begin(), rows->texts.begin() + 3);
    Layout();
    // Rows after the removed ones move up by three: the selection from 10 to 7, the check mark
    // from 20 to 17.
    EXPECT_EQ(list->GetSelectedRow(), 7);
    EXPECT_EQ(list->GetCheckedRows(), (std::vector<int>{17}));
    ExpectViewShowsModel();
    // The list is unsorted here, so position 2 is also row 2, the entry erased from texts below.
    ASSERT_TRUE(list->Remove(list->GetItemAt(2)));  // a row control stands for its row
    rows->texts.erase(rows->texts.begin() + 2);
    Layout();
    EXPECT_EQ(list->GetCount(), 46);
    // Row 2 lay before the selection, which moves from 7 to 6. The count is 50 - 3 - 1 = 46.
    EXPECT_EQ(list->GetSelectedRow(), 6);
    ExpectViewShowsModel();
    list->RemoveAll();
    Layout();
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(list->GetItemAt(0), nullptr);
    EXPECT_EQ(list->GetCurSel(), -1);
    CListLabelElementUI stray;
    // A refused control stays with the caller, which is why one on the stack can be used.
    EXPECT_FALSE(list->Add(&stray));  // rows come from the source only
}

}  // namespace
