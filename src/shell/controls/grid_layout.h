#pragma once
// A tile layout whose cells (GridContainerElementUI) are selected like list rows: the grid keeps
// the cell styles of the skin's "item…" attributes, the current cell and the selected cells, and
// scrolls with the eased wheel of the lists. Cells keep their index and owner through insertions,
// removals and moves; removed cells leave the selection.
//
// Notification: "itemselect" (current index, 0), sender the grid, after every successful
// SelectItem, selecting or unselecting.

#include "shell/controls/grid_interfaces.h"
#include "shell/controls/smooth_wheel.h"

#include <map>

namespace kesto::shell {

class GridLayoutUI : public DuiLib::CTileLayoutUI, public IGridOwnerUI {
public:
    static constexpr DuiLib::UINT kWheelTimer = 20;
    static constexpr DuiLib::UINT kWheelPeriodMs = 20;
    using Selection = std::map<int, IGridItemUI*>;

    DUI_DECLARE_CONTROL(GridLayoutUI, DuiLib::CTileLayoutUI, L"GridUI", L"Grid", IGridOwnerUI)
    DuiLib::UINT GetControlFlags() const override { return DuiLib::UIFLAG_TABSTOP; }
    void SetAttribute(DuiLib::LPCTSTR pstrName, DuiLib::LPCTSTR pstrValue) override;

    bool Add(DuiLib::CControlUI* pControl) override;
    bool AddAt(DuiLib::CControlUI* pControl, int iIndex) override;
    bool Remove(DuiLib::CControlUI* pControl) override;
    bool RemoveAt(int iIndex) override;
    void RemoveAll() override;
    bool SetItemIndex(DuiLib::CControlUI* pControl, int iIndex) override;

    TGridInfoUI* GetGridInfo() override { return &m_info; }
    int GetCurSel() const override { return m_iCurSel; }
    bool SelectItem(int index, bool select, bool takeFocus) override;
    // Unselects every selected cell (each one reports "itemselect") and leaves no current cell.
    void ClearSelection();
    // Selects every cell, then reports one "itemselect" for the last.
    void SelectAllItems();
    int GetSelectedCount() const { return static_cast<int>(m_selection.size()); }
    const Selection& GetSelection() const { return m_selection; }

    // Scrolls the least that shows the cell at `index` (nothing without a current cell).
    void EnsureVisible(int index);
    void Scroll(int dy);

    void DoEvent(DuiLib::TEventUI& event) override;
    const SmoothWheel& Wheel() const { return m_wheel; }

private:
    static IGridItemUI* GridItemOf(DuiLib::CControlUI* control);
    // Gives the cells from `from` to `to` (both included) their index.
    void Renumber(int from, int to);
    // Keys the selection by the cells' indexes again, without `removed`.
    void RekeySelection(const IGridItemUI* removed = nullptr);
    // The rectangle cells are shown in: the grid less its inset and a visible horizontal bar.
    DuiLib::RECT VisibleRect() const;

    int m_iCurSel = -1;
    int m_selecting = -1;  // the cell SelectItem is selecting, while the cell reports back
    bool m_selectingAll = false;  // SelectAllItems tells once, at its end
    TGridInfoUI m_info;
    Selection m_selection;
    SmoothWheel m_wheel{kWheelTimer, kWheelPeriodMs};
};

}  // namespace kesto::shell
