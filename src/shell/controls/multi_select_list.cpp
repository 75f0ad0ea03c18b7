#include "shell/controls/multi_select_list.h"

#include "shell/controls/mouse_forwarding.h"
#include "shell/controls/selection_indexes.h"
#include "shell/controls/multi_select_list_item.h"

#include <algorithm>

namespace kesto::shell {

using namespace DuiLib;

namespace {
IListItemUI* ListItemOf(CControlUI* control) {
    return control ? static_cast<IListItemUI*>(control->GetInterface(L"ListItem")) : nullptr;
}
}  // namespace

void* MultiSelectListUI::SelectableRow(int index, LPCTSTR name) const {
    CControlUI* row = index >= 0 ? GetItemAt(index) : nullptr;
    if (!row || !row->IsVisible() || !row->IsEnabled()) return nullptr;
    return row->GetInterface(name);
}

void MultiSelectListUI::Notify(LPCTSTR type, int wParam, int lParam) {
    if (m_pManager) m_pManager->SendNotify(this, type, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
}

bool MultiSelectListUI::AddAt(CControlUI* pControl, int iIndex) {
    if (!CListUI::AddAt(pControl, iIndex)) return false;
    if (IsHeaderPart(pControl)) return true;
    ShiftForInsertedRow(m_selection, iIndex);
    return true;
}

bool MultiSelectListUI::RemoveAt(int iIndex) {
    const bool wasCurrent = iIndex == m_iCurSel;
    if (!CListUI::RemoveAt(iIndex)) return false;  // renumbers the rows below, moves the current index with its row
    ShiftForRemovedRow(m_selection, iIndex);
    if (wasCurrent) m_iCurSel = m_selection.empty() ? -1 : m_selection.back();
    return true;
}

void MultiSelectListUI::RemoveAll() {
    m_selection.clear();
    CListUI::RemoveAll();
}

bool MultiSelectListUI::SelectItem(int iIndex, bool bTakeFocus) {
    if (m_selectingItem) return true;
    if (m_selection.size() == 1 && iIndex == m_iCurSel) return true;
    const int previous = m_iCurSel;
    if (!m_selection.empty()) {
        const std::vector<int> selection = std::move(m_selection);
        m_selection.clear();
        for (int selected : selection)
            if (IListItemUI* other = selected != iIndex ? ListItemOf(GetItemAt(selected)) : nullptr) other->Select(false);
        m_iCurSel = -1;
    }
    auto* row = static_cast<IListItemUI*>(SelectableRow(iIndex, L"ListItem"));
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
    auto* row = static_cast<IMSListItemUI*>(SelectableRow(index, IMSListItemUI::kInterfaceName));
    if (!row) return false;
    m_iCurSel = index;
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
    if (index == m_iCurSel) m_iCurSel = m_selection.empty() ? -1 : m_selection.back();
    if (!m_selectingAll) Notify(DUI_MSGTYPE_ITEMUNSELECT, index, -2);
    return true;
}

bool MultiSelectListUI::CheckAll(bool checked) {
    m_selectingAll = true;
    for (int i = 0; i < GetCount(); ++i) {
        auto* row = static_cast<IMSListItemUI*>(SelectableRow(i, IMSListItemUI::kInterfaceName));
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

void MultiSelectListUI::RelayoutList() { m_pList->NeedUpdate(); }

void MultiSelectListUI::DoEvent(TEventUI& event) {
    if (PassOnMouseEvent(*this, event, m_pParent, [&] { CListUI::DoEvent(event); })) return;
    if (m_wheel.DoEvent(*this, *this, event)) return;
    CListUI::DoEvent(event);
}

}  // namespace kesto::shell
