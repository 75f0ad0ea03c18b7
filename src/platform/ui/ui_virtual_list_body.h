#pragma once
// The body of a virtual list: its rows laid out as a strip of equal heights, of which only those
// in view have a control. Row controls are made as the view needs them and reused: position p is
// shown by control p modulo the number of controls, so scrolling by one row shows one new row.

#include "platform/ui/ui_list_parts.h"

#include <vector>

namespace DuiLib {

class CVirtualListUI;

class CVirtualListBodyUI : public CListBodyUI {
public:
    DUI_DECLARE_CONTROL(CVirtualListBodyUI, CListBodyUI, L"VirtualListBodyUI", L"VirtualListBody")
    explicit CVirtualListBodyUI(CVirtualListUI* pList);
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    // Rows appended since the last layout count: a wheel turn before the next paint scrolls them.
    void SetScrollPos(SIZE szPos) override;

    // The height of a row control when the list fixes none (0 before the first control exists).
    int GetMeasuredRowHeight() const { return m_cyMeasured; }
    // The control showing a position while it is in view, else null.
    CControlUI* ControlAt(int pos) const;
    // The position shown by the row control that holds `pControl`, else -1.
    int PosOfControl(CControlUI* pControl) const;
    // The controls now showing rows.
    std::vector<CControlUI*> ShownControls() const;
    // Whole rows the view holds.
    int RowsInView() const;
    // Scrolls the least that brings position `pos` fully into view.
    void ScrollToShow(int pos);
    // Forgets what every control shows: the next layout shows each row afresh.
    void Unbind();
    // Drops every row control (for a new row source).
    void DropControls();

private:
    // Places and binds the controls of the rows in view; returns the height of all rows.
    int LayoutRows(RECT inner);
    // Grows the number of row controls to `n` (never shrinks; spare ones are hidden).
    void GrowControls(int n);
    CControlUI* MakeRowControl();
    void Show(int slot, int pos, RECT rc);
    void Hide(int slot);

    CVirtualListUI* m_pVList;
    std::vector<int> m_slotPos;  // the position each control shows, -1 for none
    int m_first = 0;
    int m_shown = 0;
    int m_cyMeasured = 0;
};

}  // namespace DuiLib
