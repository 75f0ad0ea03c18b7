/*
 * Ties a day's check box to the grid of cells inside the row.
 */
#include "shell/controls/group_by_date_list_item.h"

#include "shell/controls/grid_layout.h"

#include <string_view>

namespace kesto::shell {

using namespace DuiLib;

void GroupByDateListItemUI::Init() {
    // The base builds the skin, so the lookups below would find nothing before it. Without the
    // grid, m_grid stays null and OnSelectChanged does nothing.
    MultiSelectListItemUI::Init();
    m_date = FindSubControl(L"item_date");
    m_grid = ControlAs<GridLayoutUI>(FindSubControl(L"list_item"), L"list_item");
}

CControlUI* GroupByDateListItemUI::CreateControl(LPCTSTR pstrClass) {
    if (pstrClass && std::wstring_view(pstrClass) == L"GridLayoutUI") return new GridLayoutUI();
    return MultiSelectListItemUI::CreateControl(pstrClass);
}

void GroupByDateListItemUI::OnSelectChanged(bool checked) {
    if (!m_grid) return;
    if (checked) m_grid->SelectAllItems();
    else m_grid->ClearSelection();
}

}  // namespace kesto::shell
