#pragma once
// One day of a date-grouped media list: a multi-select row built from the skin
// "ListItemGroupByDate.xml" (a "MultiCheckBox" item_checker and the label item_date over the
// "GridLayoutUI" list_item). Checked and selected are one state of the row, as in every
// multi-select row; whenever the box changes, by the user or through the row, the grid's cells
// follow it (all selected, or none), and a tick on the box alone leaves the list's selection as
// it is.

#include "shell/controls/multi_select_list_item.h"

namespace kesto::shell {

class GridLayoutUI;

class GroupByDateListItemUI : public MultiSelectListItemUI {
public:
    static constexpr const wchar_t* kSkinFile = L"ListItemGroupByDate.xml";

    DUI_DECLARE_CONTROL(GroupByDateListItemUI, MultiSelectListItemUI, L"GroupByDateListItemUI",
                        L"GroupByDateListItemUI")

    DuiLib::LPCTSTR SkinFile() const override { return kSkinFile; }
    // Builds the skin (a skin that cannot be built leaves the row empty) and finds date and grid.
    void Init() override;
    // "GridLayoutUI", and the multi-select row's tags.
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;
    void OnSelectChanged(bool checked) override;

    DuiLib::CControlUI* GetDateLabel() const { return m_date; }
    GridLayoutUI* GetGrid() const { return m_grid; }

protected:
    DuiLib::CControlUI* m_date = nullptr;
    GridLayoutUI* m_grid = nullptr;
};

}  // namespace kesto::shell
