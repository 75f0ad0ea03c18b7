#pragma once
// One day of a date-grouped media list: a check box and the date over a grid of cells, built from
// the skin "ListItemGroupByDate.xml" ("MultiCheckBox" item_checker, label item_date, "GridLayoutUI"
// list_item). Checked and selected are one state of the row. Whenever the box changes, by the user
// or through the row, the grid's cells follow it: all selected, or none.

#include "shell/controls/ms_list_interfaces.h"

namespace kesto::shell {

class CMultiCheckBoxUI;
class GridLayoutUI;

class GroupByDateListItemUI : public DuiLib::CListContainerElementUI,
                              public DuiLib::IDialogBuilderCallback,
                              public IMSListItemUI,
                              public ISelectListener {
public:
    static constexpr const wchar_t* kSkinFile = L"ListItemGroupByDate.xml";

    DUI_DECLARE_CONTROL(GroupByDateListItemUI, DuiLib::CListContainerElementUI, L"GroupByDateListItemUI",
                        L"GroupByDateListItemUI", IMSListItemUI)

    // Builds the row's skin into the row (once); a skin that cannot be built leaves the row empty.
    void Init() override;
    void DoEvent(DuiLib::TEventUI& event) override;
    void DoPaint(DuiLib::HDC hDC, const DuiLib::RECT& rcPaint) override;

    void SetOwner(DuiLib::CControlUI* pOwner) override;
    // Selecting asks the list to select the row alone; false when the row is disabled.
    bool Select(bool bSelect = true) override;
    void DrawItemText(DuiLib::HDC hDC, const DuiLib::RECT& rcItem) override;
    // "MultiCheckBox" and "GridLayoutUI" of the row skin.
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;

    // Unless `quiet`, the list adds the row to its selection or removes it.
    bool SetChecked(bool checked, bool quiet) override;
    void OnSelectChanged(bool checked) override;

    CMultiCheckBoxUI* GetChecker() const { return m_checker; }
    DuiLib::CControlUI* GetDateLabel() const { return m_date; }
    GridLayoutUI* GetGrid() const { return m_grid; }

protected:
    // A left or right press on an enabled row: "itemclick", then Ctrl flips the row's check,
    // otherwise the row is selected alone.
    void OnPress(const DuiLib::TEventUI& event);
    // Stores the state, shows it in the box (the grid follows) and repaints.
    void ShowState(bool selected);

    DuiLib::IListUI* m_ownerList = nullptr;
    IMSListOwnerUI* m_ownerMulti = nullptr;
    CMultiCheckBoxUI* m_checker = nullptr;
    DuiLib::CControlUI* m_date = nullptr;
    GridLayoutUI* m_grid = nullptr;
};

}  // namespace kesto::shell
