/*
 * Keeps a permutation from shown position to data row, with check marks and selection stored by
 * data row so that sorting never touches them. The reverse map is rebuilt lazily: changes mark it
 * stale and PosOf rebuilds it on demand. Removing rows is the one operation that renumbers data
 * rows, so it rewrites order, marks and selection together.
 */
#include "platform/ui/ui_row_model.h"

#include <algorithm>
#include <numeric>

namespace DuiLib {

// With a sort set, the comparison runs here on the new row numbers, so the page's data for them
// must already be in place.
void CListRowModel::AppendRows(int n) {
    if (n <= 0) return;
    const int first = GetCount();
    const auto mid = static_cast<std::ptrdiff_t>(m_order.size());
    m_order.resize(m_order.size() + n);
    std::iota(m_order.begin() + mid, m_order.end(), first);
    m_checked.resize(m_order.size(), 0);
    if (m_less) {
        // Sorting the new batch and merging it costs n log n + count, not a full sort again.
        std::stable_sort(m_order.begin() + mid, m_order.end(), m_less);
        // Merging needs both halves sorted. On a tie the older row stays ahead of the new one.
        std::inplace_merge(m_order.begin(), m_order.begin() + mid, m_order.end(), m_less);
        m_bPosStale = true;
    } else if (!m_bPosStale) {
        m_pos.resize(m_order.size());
        std::iota(m_pos.begin() + mid, m_pos.end(), first);
    }
}

// Removing row 1 of four gives newRow 0, -1, 1, 2. The shown order of the remaining rows is kept,
// so no new sort is needed.
void CListRowModel::RemoveRows(std::vector<int> rows) {
    std::vector<int> newRow(m_order.size(), 0);  // old row -> new row, -1 when removed
    for (int r : rows)
        if (Contains(r)) newRow[r] = -1;
    int next = 0;
    for (int& r : newRow) r = r < 0 ? -1 : next++;
    if (next == GetCount()) return;
    std::vector<int> order;
    order.reserve(next);
    for (int r : m_order)
        if (newRow[r] >= 0) order.push_back(newRow[r]);
    m_order.swap(order);
    // Marks move down in place: newRow[r] is never above r, so going upwards overwrites no mark
    // still to be read.
    for (size_t r = 0; r < newRow.size(); ++r)
        if (newRow[r] >= 0) m_checked[newRow[r]] = m_checked[r];
    m_checked.resize(next);
    m_nChecked = static_cast<int>(std::count(m_checked.begin(), m_checked.end(), 1));
    m_selected = m_selected >= 0 ? newRow[m_selected] : -1;
    m_bPosStale = true;
}

// The sort order survives, so rows appended afterwards are still sorted by it.
void CListRowModel::Clear() {
    m_order.clear();
    m_pos.clear();
    m_bPosStale = false;
    m_checked.clear();
    m_nChecked = 0;
    m_selected = -1;
}

// The stable sort starts from the current order, so rows that compare equal keep the places an
// earlier sort gave them.
void CListRowModel::Sort(RowLess less) {
    m_less = std::move(less);
    if (m_less) std::stable_sort(m_order.begin(), m_order.end(), m_less);
    else std::iota(m_order.begin(), m_order.end(), 0);
    m_bPosStale = true;
}

int CListRowModel::RowAt(int pos) const { return pos >= 0 && pos < GetCount() ? m_order[pos] : -1; }

int CListRowModel::PosOf(int row) const {
    if (!Contains(row)) return -1;
    if (m_bPosStale) IndexPositions();
    return m_pos[row];
}

void CListRowModel::IndexPositions() const {
    m_pos.resize(m_order.size());
    for (size_t p = 0; p < m_order.size(); ++p) m_pos[m_order[p]] = static_cast<int>(p);
    m_bPosStale = false;
}

// A call that changes nothing returns early, which keeps m_nChecked equal to the number of marks
// set.
void CListRowModel::SetChecked(int row, bool checked) {
    if (!Contains(row) || (m_checked[row] != 0) == checked) return;
    m_checked[row] = checked ? 1 : 0;
    m_nChecked += checked ? 1 : -1;
}

void CListRowModel::CheckAll(bool checked) {
    std::fill(m_checked.begin(), m_checked.end(), checked ? 1 : 0);
    m_nChecked = checked ? GetCount() : 0;
}

std::vector<int> CListRowModel::GetCheckedRows() const {
    std::vector<int> rows;
    rows.reserve(m_nChecked);
    for (size_t r = 0; r < m_checked.size(); ++r)
        if (m_checked[r]) rows.push_back(static_cast<int>(r));
    return rows;
}

// Targets past an end are clamped: from position 3 of 5 rows, a page of 10 gives 13, then 4. From
// -1, Up and Down both land on 0.
int CListRowModel::NavigateFrom(int from, UINT key, int pageRows) const {
    const int last = GetCount() - 1;
    if (last < 0) return -1;
    const int page = std::max(1, pageRows);
    int to;
    switch (key) {
    case VK_UP: to = from < 0 ? 0 : from - 1; break;
    case VK_DOWN: to = from + 1; break;
    case VK_PRIOR: to = from - page; break;
    case VK_NEXT: to = from + page; break;
    case VK_HOME: to = 0; break;
    case VK_END: to = last; break;
    default: return -1;
    }
    return std::clamp(to, 0, last);
}

}  // namespace DuiLib
