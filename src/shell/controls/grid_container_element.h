#pragma once
// The base of a selectable grid's cells: it paints its state (hot, selected, disabled) from the
// grid's cell styles, reports selection changes to the grid, turns hover into its hot state and
// double click or Return into "itemactivate". A click selects nothing here; cells of the pages
// decide that.

#include "platform/ui/ui_control_state.h"
#include "shell/controls/grid_interfaces.h"

#include <string>

namespace kesto::shell {

class GridContainerElementUI : public DuiLib::CChildLayoutUI, public IGridItemUI {
public:
    DUI_DECLARE_CONTROL(GridContainerElementUI, DuiLib::CChildLayoutUI, L"GridContainerElementUI", L"GridContainerElement",
                        IGridItemUI)
    DuiLib::UINT GetControlFlags() const override { return DuiLib::UIFLAG_WANTRETURN; }

    bool Activate() override;
    void SetVisible(bool bVisible = true) override;
    void SetEnabled(bool bEnable = true) override;
    void DoEvent(DuiLib::TEventUI& event) override;
    // "selected" (whatever its value) selects the cell.
    void SetAttribute(DuiLib::LPCTSTR pstrName, DuiLib::LPCTSTR pstrValue) override;
    void DoPaint(DuiLib::HDC hDC, const DuiLib::RECT& rcPaint) override;

    int GetIndex() const override { return m_iIndex; }
    void SetIndex(int index) override { m_iIndex = index; }
    IGridOwnerUI* GetOwner() override { return m_pOwner; }
    void SetOwner(DuiLib::CControlUI* grid) override;
    bool IsSelected() const override { return m_bSelected; }
    bool Select(bool select = true) override;

    bool IsHot() const { return m_state.Has(DuiLib::UISTATE_HOT); }
    // Repaints the part of the cell its ancestors show; nothing when none of it shows.
    void InvalidateVisiblePart();

    // A string the deriving page keeps with the cell.
    void SetPageData(const std::string& data) { m_pageData = data; }
    const std::string& GetPageData() const { return m_pageData; }

protected:
    // The state background from the grid's styles: colour, then the state's image or the
    // background image.
    void PaintStateBk(DuiLib::HDC hDC);
    // Hover and the presses a plain cell drops; true when the event was taken.
    bool DoMouseEvent(const DuiLib::TEventUI& event);

    std::string m_pageData;
    int m_iIndex = -1;
    bool m_bSelected = false;
    DuiLib::CControlStateUI m_state{*this};
    IGridOwnerUI* m_pOwner = nullptr;
};

}  // namespace kesto::shell
