/*
 * Selects rows in two ways that share one sorted index vector. SelectItem replaces the whole
 * selection through the rows' Select, while AddToSelection and RemoveFromSelection change one row
 * through SetChecked. The vector must stay ascending and free of duplicates, because lookups are
 * binary searches and its front is taken as the smallest index.
 */
#include "shell/controls/group_by_date_list.h"


#include <algorithm>
#include <utility>

namespace kesto::shell {

using namespace DuiLib;

bool GroupByDateListUI::IsInSelection(int index) const { return std::ranges::binary_search(m_selection, index); }

// Inserts at the sorted place: 3 added to {1, 4} gives {1, 3, 4}, and adding 3 again changes
// nothing.
void GroupByDateListUI::AddIndex(int index) {
    auto at = std::ranges::lower_bound(m_selection, index);
    if (at == m_selection.end() || *at != index) m_selection.insert(at, index);
}

void GroupByDateListUI::EraseIndex(int index) {
    auto at = std::ranges::lower_bound(m_selection, index);
    if (at != m_selection.end() && *at == index) m_selection.erase(at);
}

bool GroupByDateListUI::SelectItem(int iIndex, bool bTakeFocus) {
    if (iIndex >= 0 && iIndex == m_selecting) return true;  // the row answering our Select asks back
    if (m_selection.size() == 1 && m_selection.front() == iIndex) return true;
    const int previous = m_iCurSel;
    // The member is emptied before the rows are told, so a row that asks during Select(false)
    // already finds nothing selected.
    for (int selected : std::exchange(m_selection, {}))
        if (auto* row = RowAs<IListItemUI>(selected, L"ListItem")) row->Select(false);
    m_iCurSel = -1;
    // The old selection is gone by now: an index that cannot be selected leaves the list with
    // none.
    auto* row = SelectableRow<IListItemUI>(iIndex, L"ListItem");
    if (!row) return false;
    m_iCurSel = m_selecting = iIndex;
    const bool selected = row->Select(true);
    m_selecting = -1;
    if (!selected) {
        m_iCurSel = -1;
        return false;
    }
    EnsureVisible(iIndex);
    if (bTakeFocus) GetItemAt(iIndex)->SetFocus();
    // Recorded before the notification, so a listener reading the selection finds the new row in
    // it.
    AddIndex(iIndex);
    Notify(DUI_MSGTYPE_ITEMSELECT, iIndex, previous);
    return true;
}

void GroupByDateListUI::ForgetSelection() {
    for (int selected : std::exchange(m_selection, {}))
        if (auto* row = RowAs<IMSListItemUI>(selected, IMSListItemUI::kInterfaceName)) row->SetChecked(false, true);
    m_iCurSel = -1;
}

bool GroupByDateListUI::AddToSelection(int index, bool takeFocus) {
    if (index < 0) return false;
    if (IsInSelection(index)) return true;
    auto* row = SelectableRow<IMSListItemUI>(index, IMSListItemUI::kInterfaceName);
    if (!row) return false;
    // Current before the row is checked, so the row can already see itself as current; a refusal
    // leaves no current row.
    m_iCurSel = index;
    if (!row->SetChecked(true, true)) {
        m_iCurSel = -1;
        return false;
    }
    if (takeFocus) {
        EnsureVisible(index);
        GetItemAt(index)->SetFocus();
    }
    AddIndex(index);
    Notify(DUI_MSGTYPE_ITEMSELECT, index, -2);
    return true;
}

bool GroupByDateListUI::RemoveFromSelection(int index) {
    auto* row = RowAs<IMSListItemUI>(index, IMSListItemUI::kInterfaceName);
    if (!row || !row->SetChecked(false, true)) return false;
    EraseIndex(index);
    // With {2, 5, 7} selected and 5 current, removing 5 makes 2 current.
    if (index == m_iCurSel) m_iCurSel = FirstSelected();
    Notify(DUI_MSGTYPE_ITEMUNSELECT, index, -2);
    return true;
}

}  // namespace kesto::shell
