#pragma once
// The rows of a virtual list as numbers, with no control in sight.
//
// A row is a page's data row, numbered 0..count-1 in the order the page added it; a position is
// where a row is shown (0 at the top). Sorting changes positions only, so the selected row, the
// check marks and everything a page keeps by row stay on their data while rows are sorted, added
// in batches or scrolled past.

#include "platform/ui/ui_types.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace DuiLib {

class CListRowModel {
public:
    // Strict weak order of two data rows; any order of equal rows is kept as it is (stable).
    using RowLess = std::function<bool(int rowA, int rowB)>;

    int GetCount() const { return static_cast<int>(m_order.size()); }
    // Adds rows count..count+n-1; under a sort they take their sorted places, else they go last.
    void AppendRows(int n);
    // Removes the given rows (any order, repeats allowed); the rows after each one move down,
    // keeping their selection and check marks.
    void RemoveRows(std::vector<int> rows);
    void Clear();

    // Sorts the positions by `less` and keeps it for rows added later; null: the order of adding.
    void Sort(RowLess less);
    bool IsSorted() const { return static_cast<bool>(m_less); }
    // The data row shown at a position, or -1 outside.
    int RowAt(int pos) const;
    // The position of a data row, or -1 when there is no such row.
    int PosOf(int row) const;

    // The selected data row, -1 for none; selecting a row that does not exist selects none.
    int GetSelectedRow() const { return m_selected; }
    int GetSelectedPos() const { return PosOf(m_selected); }
    void SelectRow(int row) { m_selected = Contains(row) ? row : -1; }

    bool IsChecked(int row) const { return Contains(row) && m_checked[row] != 0; }
    void SetChecked(int row, bool checked);
    void CheckAll(bool checked);
    int GetCheckedCount() const { return m_nChecked; }
    // Checked rows in data order.
    std::vector<int> GetCheckedRows() const;

    // Where a navigation key moves from position `from` (-1: nothing selected) in a list that
    // shows `pageRows` rows at a time: arrows by one row, Page Up/Down by a page, Home and End to
    // the ends; -1 for other keys or an empty list.
    int NavigateFrom(int from, UINT key, int pageRows) const;

private:
    bool Contains(int row) const { return row >= 0 && row < GetCount(); }
    void IndexPositions() const;

    std::vector<int> m_order;  // position -> data row
    mutable std::vector<int> m_pos;  // data row -> position, rebuilt when stale
    mutable bool m_bPosStale = false;
    std::vector<std::uint8_t> m_checked;  // by data row
    int m_nChecked = 0;
    int m_selected = -1;
    RowLess m_less;
};

}  // namespace DuiLib
