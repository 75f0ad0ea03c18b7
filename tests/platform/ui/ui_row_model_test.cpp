// The row model of virtual lists: positions, sorting, batches, removal, selection, check marks and
// key navigation, all by row number.

#include "platform/ui/ui_row_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace DuiLib;

namespace {

// The index is the position in the list and the value the row number shown there.
std::vector<int> Order(const CListRowModel& m) {
    std::vector<int> rows;
    for (int p = 0; p < m.GetCount(); ++p) rows.push_back(m.RowAt(p));
    return rows;
}

// Rows sorted by a key table, as a page sorts by a column.
CListRowModel::RowLess ByKey(const std::vector<int>& keys) {
    // The comparison refers to the caller's vector and doesn't copy it, so the vector must outlive
    // every sort, and rows appended later are compared by its current content.
    return [&keys](int a, int b) { return keys[a] < keys[b]; };
}

TEST(ListRowModel, SortMovesPositionsAndKeepsSelectionAndChecksOnTheirRows) {
    const std::vector<int> keys{30, 10, 20, 10, 0};
    CListRowModel m;
    m.AppendRows(5);
    m.SelectRow(2);
    m.SetChecked(0, true);
    m.SetChecked(3, true);
    // Row 4 has key 0, rows 1 and 3 have 10, row 2 has 20 and row 0 has 30. Row 2 therefore moves
    // to position 3 and stays selected.
    m.Sort(ByKey(keys));
    EXPECT_EQ(Order(m), (std::vector<int>{4, 1, 3, 2, 0}));  // equal keys keep their order
    EXPECT_EQ(m.GetSelectedRow(), 2);
    EXPECT_EQ(m.GetSelectedPos(), 3);
    EXPECT_EQ(m.PosOf(0), 4);
    EXPECT_EQ(m.GetCheckedRows(), (std::vector<int>{0, 3}));
    // Without a comparison the positions go back to row order.
    m.Sort(nullptr);
    EXPECT_EQ(Order(m), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(m.GetSelectedPos(), 2);
}

TEST(ListRowModel, BatchesAddedUnderASortTakeTheirSortedPlaces) {
    std::vector<int> keys{5, 1, 9};
    CListRowModel m;
    m.AppendRows(3);
    m.Sort(ByKey(keys));
    m.SelectRow(0);
    // The keys must be there before AppendRows, which places the new rows by the sort in force and
    // so reads keys[3] to keys[6].
    keys.insert(keys.end(), {7, 0, 5, 9});  // rows 3..6; 5 and 9 repeat earlier keys
    m.AppendRows(4);
    EXPECT_EQ(Order(m), (std::vector<int>{4, 1, 0, 5, 3, 2, 6}));
    EXPECT_EQ(m.GetSelectedPos(), 2);
    EXPECT_EQ(m.GetCount(), 7);
    EXPECT_FALSE(m.IsChecked(6));
}

TEST(ListRowModel, RemovedRowsTakeTheirMarksWithThemAndLaterRowsMoveDown) {
    const std::vector<int> keys{4, 3, 2, 1, 0};
    CListRowModel m;
    m.AppendRows(5);
    m.Sort(ByKey(keys));
    m.SetChecked(1, true);
    m.SetChecked(4, true);
    m.SelectRow(3);
    // The repeated 1 counts once and 99 is ignored.
    m.RemoveRows({1, 2, 1, 99});
    EXPECT_EQ(m.GetCount(), 3);
    // Old rows 0, 3, 4 are now 0, 1, 2; the sort order stays.
    EXPECT_EQ(Order(m), (std::vector<int>{2, 1, 0}));
    // Row 1 took its mark along, and the mark of old row 4 is now on row 2.
    EXPECT_EQ(m.GetCheckedRows(), (std::vector<int>{2}));
    EXPECT_EQ(m.GetCheckedCount(), 1);
    EXPECT_EQ(m.GetSelectedRow(), 1);
    // This is the selected row, so the selection goes with it and doesn't pass to a neighbour.
    m.RemoveRows({1});
    EXPECT_EQ(m.GetSelectedRow(), -1);
}

TEST(ListRowModel, CheckMarksCountAndIgnoreRowsThatDoNotExist) {
    CListRowModel m;
    m.AppendRows(4);
    m.SetChecked(1, true);
    // Checking a row twice must not count it twice.
    m.SetChecked(1, true);
    m.SetChecked(7, true);
    EXPECT_EQ(m.GetCheckedCount(), 1);
    m.CheckAll(true);
    EXPECT_EQ(m.GetCheckedCount(), 4);
    m.SetChecked(2, false);
    EXPECT_EQ(m.GetCheckedRows(), (std::vector<int>{0, 1, 3}));
    m.SelectRow(9);
    EXPECT_EQ(m.GetSelectedRow(), -1);
    m.Clear();
    EXPECT_EQ(m.GetCount(), 0);
    EXPECT_EQ(m.GetCheckedCount(), 0);
}

TEST(ListRowModel, NavigationKeysMoveByPositionWithinTheList) {
    struct Case {
        int from;
        UINT key;
        int expected;
    };
    // 100 rows, 10 in view.
    const Case cases[] = {
        {-1, VK_DOWN, 0}, {-1, VK_UP, 0},   {0, VK_UP, 0},      {5, VK_DOWN, 6},  {99, VK_DOWN, 99},
        {5, VK_NEXT, 15}, {95, VK_NEXT, 99}, {5, VK_PRIOR, 0},  {50, VK_HOME, 0}, {50, VK_END, 99},
        {3, VK_RETURN, -1},
    };
    // The third argument of NavigateFrom is the page size: Page Down from 5 gives 15, and from 95
    // it stops at 99.
    CListRowModel m;
    m.AppendRows(100);
    for (const Case& c : cases)
        EXPECT_EQ(m.NavigateFrom(c.from, c.key, 10), c.expected) << "from " << c.from << " key " << c.key;
    // -1 means there is nowhere to go, for an empty list as for a key that doesn't navigate.
    EXPECT_EQ(CListRowModel().NavigateFrom(-1, VK_DOWN, 10), -1);
}

}  // namespace
