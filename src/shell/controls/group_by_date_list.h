#pragma once
// The list of the picture and video pages: one row per day (GroupByDateListItemUI), several rows
// selected at once, and the eased wheel of the program's lists. The selection is the ascending set
// of selected row indexes; removing rows keeps it on the same rows.
//
// Notifications (sender the list): "itemselect" (new current index, previous one) when SelectItem
// selected a row alone; "itemselect" (index, -2) and "itemunselect" (index, -2) when a row joined
// or left the selection.

#include "shell/controls/ms_list_interfaces.h"
#include "shell/controls/selecting_list.h"

#include <vector>

namespace kesto::shell {

class GroupByDateListUI : public SelectingListUI, public IMSListOwnerUI {
public:
    static constexpr DuiLib::UINT kWheelTimer = 30;
    static constexpr DuiLib::UINT kWheelPeriodMs = 20;

    GroupByDateListUI() : SelectingListUI(kWheelTimer, kWheelPeriodMs) {}

    DUI_DECLARE_CONTROL(GroupByDateListUI, SelectingListUI, L"GroupByDateListUI", L"GroupByDateListUI", IMSListOwnerUI)


    // Unselects every selected row, then selects the row at `iIndex` alone.
    bool SelectItem(int iIndex, bool bTakeFocus = false) override;
    bool AddToSelection(int index, bool takeFocus) override;
    // When `index` was current, the smallest selected index left (or -1) becomes current.
    bool RemoveFromSelection(int index) override;
    int GetSelectedCount() const override { return static_cast<int>(m_selection.size()); }
    bool IsMultiSelected() const override { return GetSelectedCount() > 1; }
    const std::vector<int>& GetSelection() const override { return m_selection; }
    // Unchecks the selected rows and leaves no current row, telling nobody: the selection an
    // emptied list has, for a page that refills its rows in place.
    void ForgetSelection();

private:
    bool IsInSelection(int index) const;
    void AddIndex(int index);
    void EraseIndex(int index);
    // The smallest selected index, or -1.
    int FirstSelected() const { return m_selection.empty() ? -1 : m_selection.front(); }
    int CurrentAfterRemoval() const override { return FirstSelected(); }

    int m_selecting = -1;  // the index SelectItem is selecting while its row answers
};

}  // namespace kesto::shell
