#pragma once
// The list of the pages' rows with check boxes: a click selects one row, Ctrl+click or a row's
// box checks rows one by one, SelectAllItems checks them all. The selection is a list of row
// indexes kept in step when rows come and go. The wheel scrolls with an eased animation.
//
// Notifications (sender the list): "itemselect" (new index, previous current index) when a click
// selected one row; "itemselect" (index, -2) and "itemunselect" (index, -2) when a row was checked
// or unchecked; "ismultilistselectall" (1 or 0, 0) after SelectAllItems / UnselectAllItems.

#include "shell/controls/ms_list_interfaces.h"
#include "shell/controls/selecting_list.h"

namespace kesto::shell {

class MultiSelectListItemUI;

class MultiSelectListUI : public SelectingListUI, public IMSListOwnerUI {
public:
    static constexpr DuiLib::UINT kWheelTimer = 30;
    static constexpr DuiLib::UINT kWheelPeriodMs = 30;

    MultiSelectListUI() : SelectingListUI(kWheelTimer, kWheelPeriodMs) {}

    DUI_DECLARE_CONTROL(MultiSelectListUI, SelectingListUI, L"MultiSelectList", L"MultiSelectListUI", IMSListOwnerUI)

    // Selects the one row at `index` (the others are unchecked).
    bool SelectItem(int iIndex, bool bTakeFocus = false) override;
    bool AddToSelection(int index, bool takeFocus) override;
    bool RemoveFromSelection(int index) override;
    int GetSelectedCount() const override { return static_cast<int>(m_selection.size()); }
    bool IsMultiSelected() const override { return GetSelectedCount() > 1; }
    const std::vector<int>& GetSelection() const override { return m_selection; }
    // Check or uncheck every visible, enabled row; both stop at the first row that refuses.
    bool SelectAllItems();
    bool UnselectAllItems();

    // Gives the row the height, inserts it at `index` and answers index; -1 (the row deleted) when
    // it cannot be inserted.
    int InsertItemAt(MultiSelectListItemUI* item, int height, int index);

private:
    // The last selected row becomes current when the current row goes.
    int CurrentAfterRemoval() const override { return m_selection.empty() ? -1 : m_selection.back(); }
    // Checks or unchecks every selectable row (select-all in progress); false at a refusal.
    bool CheckAll(bool checked);

    bool m_selectingAll = false;
    bool m_selectingItem = false;
};

}  // namespace kesto::shell
