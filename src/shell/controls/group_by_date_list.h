#pragma once
// The list of the picture and video pages: one row per day (GroupByDateListItemUI), several rows
// selected at once, and the eased wheel of the program's lists. The selection is the ascending set
// of selected row indexes; removing rows keeps it on the same rows.
//
// Notifications (sender the list): "itemselect" (new current index, previous one) when SelectItem
// selected a row alone; "itemselect" (index, -2) and "itemunselect" (index, -2) when a row joined
// or left the selection.

#include "shell/controls/ms_list_interfaces.h"
#include "shell/controls/smooth_wheel.h"

#include <vector>

namespace kesto::shell {

class GroupByDateListUI : public DuiLib::CListUI, public IMSListOwnerUI {
public:
    static constexpr DuiLib::UINT kWheelTimer = 30;
    static constexpr DuiLib::UINT kWheelPeriodMs = 20;

    DUI_DECLARE_CONTROL(GroupByDateListUI, DuiLib::CListUI, L"GroupByDateListUI", L"GroupByDateListUI", IMSListOwnerUI)

    void DoEvent(DuiLib::TEventUI& event) override;

    // Rows inserted or removed above selected rows move their indexes in the selection along.
    // (Remove of a row comes here through the frame; header parts are the frame's.)
    bool AddAt(DuiLib::CControlUI* pControl, int iIndex) override;
    bool RemoveAt(int iIndex) override;
    void RemoveAll() override;

    // Unselects every selected row, then selects the row at `iIndex` alone.
    bool SelectItem(int iIndex, bool bTakeFocus = false) override;
    bool AddToSelection(int index, bool takeFocus) override;
    // When `index` was current, the smallest selected index left (or -1) becomes current.
    bool RemoveFromSelection(int index) override;
    int GetSelectedCount() const override { return static_cast<int>(m_selection.size()); }
    bool IsMultiSelected() const override { return GetSelectedCount() > 1; }
    const std::vector<int>& GetSelection() const override { return m_selection; }

    // Lays the rows out again; the pages call it after filling the list.
    void RelayoutList();
    const SmoothWheel& Wheel() const { return m_wheel; }

private:
    // The row at `index` as its interface `name`; null when there is none.
    template <typename Interface>
    Interface* RowAs(int index, DuiLib::LPCTSTR name) const;
    // The same, only for a visible and enabled row.
    template <typename Interface>
    Interface* SelectableRow(int index, DuiLib::LPCTSTR name) const;
    bool IsInSelection(int index) const;
    void AddIndex(int index);
    void EraseIndex(int index);
    // The smallest selected index, or -1.
    int FirstSelected() const { return m_selection.empty() ? -1 : m_selection.front(); }
    void Notify(DuiLib::LPCTSTR type, int wParam, int lParam);

    std::vector<int> m_selection;  // ascending
    int m_selecting = -1;          // the index SelectItem is selecting while its row answers
    SmoothWheel m_wheel{kWheelTimer, kWheelPeriodMs};
};

}  // namespace kesto::shell
