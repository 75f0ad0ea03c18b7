/*
 * Keeps the selected rows as indexes in m_selection and changes the rows through their interfaces.
 * SelectItem replaces the selection by one row, AddToSelection and RemoveFromSelection change it
 * row by row, and CheckAll serves the select-all calls. Rows report back to the list that changes
 * them, so m_selectingItem and the fromOwner argument stop the calls from going round.
 */
#include "shell/controls/multi_select_list.h"

#include "shell/controls/multi_select_list_item.h"

#include <algorithm>

namespace kesto::shell {

using namespace DuiLib;

namespace {
IListItemUI* ListItemOf(CControlUI* control) {
    return control ? static_cast<IListItemUI*>(control->GetInterface(L"ListItem")) : nullptr;
}
}  // namespace

bool MultiSelectListUI::SelectItem(int iIndex, bool bTakeFocus) {
    if (m_selectingItem) return true;
    // The row is already the only one selected: success, without another notification.
    if (m_selection.size() == 1 && iIndex == m_iCurSel) return true;
    const int previous = m_iCurSel;
    if (!m_selection.empty()) {
        const std::vector<int> selection = std::move(m_selection);
        // Emptied before the rows are touched, because each row asks IsMultiSelected while it is
        // being unselected; the clear is needed as a moved-from vector has no guaranteed content.
        m_selection.clear();
        for (int selected : selection)
            if (IListItemUI* other = selected != iIndex ? ListItemOf(GetItemAt(selected)) : nullptr) other->Select(false);
        m_iCurSel = -1;
    }
    auto* row = SelectableRow<IListItemUI>(iIndex, L"ListItem");
    if (!row) return false;
    m_iCurSel = iIndex;
    m_selectingItem = true;  // the row reports its selection back through SelectItem: answered at once
    const bool selected = row->Select(true);
    m_selectingItem = false;
    if (!selected) {
        m_iCurSel = -1;
        return false;
    }
    EnsureVisible(iIndex);
    if (bTakeFocus) GetItemAt(iIndex)->SetFocus();
    m_selection.push_back(iIndex);
    Notify(DUI_MSGTYPE_ITEMSELECT, iIndex, previous);
    return true;
}

bool MultiSelectListUI::AddToSelection(int index, bool takeFocus) {
    if (index < 0) return false;
    if (!m_selectingAll && std::ranges::find(m_selection, index) != m_selection.end()) return true;
    auto* row = SelectableRow<IMSListItemUI>(index, IMSListItemUI::kInterfaceName);
    if (!row) return false;
    m_iCurSel = index;
    // A row that started this call has already set its state, so it answers true at once and only
    // the index remains to be recorded.
    if (!row->SetChecked(true, true)) {
        m_iCurSel = -1;
        return false;
    }
    if (takeFocus) {
        EnsureVisible(index);
        GetItemAt(index)->SetFocus();
    }
    m_selection.push_back(index);
    if (!m_selectingAll) Notify(DUI_MSGTYPE_ITEMSELECT, index, -2);
    return true;
}

bool MultiSelectListUI::RemoveFromSelection(int index) {
    CControlUI* control = index >= 0 ? GetItemAt(index) : nullptr;
    auto* row = control ? static_cast<IMSListItemUI*>(control->GetInterface(IMSListItemUI::kInterfaceName)) : nullptr;
    if (!row || !row->SetChecked(false, true)) return false;
    if (!m_selectingAll) std::erase(m_selection, index);
    // The index is erased first, so the current row falls back to the one selected before it: with
    // 4, 2, 7 selected and 7 current, removing 7 makes 2 current.
    if (index == m_iCurSel) m_iCurSel = m_selection.empty() ? -1 : m_selection.back();
    if (!m_selectingAll) Notify(DUI_MSGTYPE_ITEMUNSELECT, index, -2);
    return true;
}

bool MultiSelectListUI::CheckAll(bool checked) {
    m_selectingAll = true;
    for (int i = 0; i < GetCount(); ++i) {
        auto* row = SelectableRow<IMSListItemUI>(i, IMSListItemUI::kInterfaceName);
        // Rows that cannot be selected are skipped, whereas a refusal ends the loop and leaves the
        // earlier rows changed.
        if (!row) continue;
        m_iCurSel = i;
        if (!row->SetChecked(checked, true)) {
            m_iCurSel = -1;
            m_selectingAll = false;
            return false;
        }
        if (checked) m_selection.push_back(i);
    }
    m_selectingAll = false;
    return true;
}

bool MultiSelectListUI::SelectAllItems() {
    if (!CheckAll(true)) return false;
    // CheckAll also appends rows selected before: with row 3 of five selected, the list is 3, 0,
    // 1, 2, 3, 4 and becomes 0 to 4. Sorting comes first because unique drops only neighbouring
    // duplicates; the order of selection is lost.
    std::ranges::sort(m_selection);
    m_selection.erase(std::unique(m_selection.begin(), m_selection.end()), m_selection.end());
    Notify(DUI_MSGTYPE_MULTILIST_SELECTALL, 1, 0);
    return true;
}

bool MultiSelectListUI::UnselectAllItems() {
    if (!CheckAll(false)) return false;
    m_selection.clear();
    Notify(DUI_MSGTYPE_MULTILIST_SELECTALL, 0, 0);
    return true;
}

int MultiSelectListUI::InsertItemAt(MultiSelectListItemUI* item, int height, int index) {
    if (!item) return -1;
    item->SetFixedHeight(height);
    item->SetListHeader(GetHeader());
    if (!AddAt(item, index)) {
        delete item;
        return -1;
    }
    return index;
}

}  // namespace kesto::shell
