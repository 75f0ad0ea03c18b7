#pragma once
// A list for many rows (contacts, messages, applications, files): only the rows in view have a
// control, and those controls are reused for whichever rows scroll into view. The page keeps its
// data and gives the list a row source; the list keeps the selection, the check marks and the sort
// by row (CListRowModel), so adding 20,000 rows costs a few vectors, never 20,000 controls.
//
// Rows have one height (the "itemheight" attribute, else the first row control's own height).
// Positions are what IListOwnerUI's indexes mean here (GetCurSel, SelectItem, "itemselect"); the
// data row of a position is RowAt, and GetRowOf finds the row a control in a row belongs to.

#include "platform/ui/ui_list_frame.h"
#include "platform/ui/ui_row_model.h"

#include <vector>

namespace DuiLib {

// What a page gives a virtual list.
class IListRowSourceUI {
public:
    virtual ~IListRowSourceUI() = default;
    // A new row control: a list item (a ListContainerElement from a row skin, a ListLabelElement);
    // the list owns it and shows any row in it.
    virtual CControlUI* CreateRowControl() = 0;
    // Shows data row `row` in `control` (texts, images). The list sets selection and check marks.
    virtual void BindRow(CControlUI* control, int row) = 0;
};

class CVirtualListBodyUI;

class CVirtualListUI : public CListFrameUI, public INotifyUI {
public:
    CVirtualListUI();
    ~CVirtualListUI() override;
    DUI_DECLARE_CONTROL(CVirtualListUI, CListFrameUI, L"VirtualListUI", L"VirtualList")

    // The source stays the page's; set it before the first rows.
    void SetRowSource(IListRowSourceUI* pSource);
    IListRowSourceUI* GetRowSource() const { return m_pSource; }
    // The row height ("itemheight"); 0 takes the first row control's own height.
    void SetRowHeight(int cy);
    int GetRowHeight() const;

    // ----- rows, by data row -----
    void AppendRows(int n);
    void RemoveRows(std::vector<int> rows);
    // Shows the rows' data again (after the page changed it).
    void RefreshRows();
    // Sorts the rows by `less` (kept for rows appended later); null goes back to the order of adding.
    void SortRows(CListRowModel::RowLess less);
    int RowAt(int pos) const { return m_model.RowAt(pos); }
    int PosOf(int row) const { return m_model.PosOf(row); }
    int GetSelectedRow() const { return m_model.GetSelectedRow(); }
    // The data row whose control holds `pControl` (the row control or anything inside it), else -1.
    int GetRowOf(CControlUI* pControl) const;

    // ----- check marks: the row check box is the control named by "rowcheck" inside a row -----
    void SetRowCheckName(LPCTSTR pstrName) { m_sRowCheck = pstrName ? pstrName : L""; }
    bool IsRowChecked(int row) const { return m_model.IsChecked(row); }
    void CheckRow(int row, bool bCheck);
    void CheckAllRows(bool bCheck);
    int GetCheckedCount() const { return m_model.GetCheckedCount(); }
    std::vector<int> GetCheckedRows() const { return m_model.GetCheckedRows(); }
    const CListRowModel& GetModel() const { return m_model; }

    // ----- IListOwnerUI and the container interface, by position -----
    int GetCurSel() const override { return m_model.GetSelectedPos(); }
    bool SelectItem(int iIndex, bool bTakeFocus = false) override;
    void EnsureVisible(int iIndex) override;
    // The number of rows; the control showing a position while it is in view, else null; the
    // position a row control shows. Removing a row control removes its row.
    int GetCount() const override { return m_model.GetCount(); }
    CControlUI* GetItemAt(int iIndex) const override;
    int GetItemIndex(CControlUI* pControl) const override;
    // Rows come from the source: controls other than header parts are refused.
    bool Add(CControlUI* pControl) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    bool SetItemIndex(CControlUI*, int) override { return false; }
    bool RemoveAt(int iIndex) override;
    void RemoveAll() override;
    int FindSelectable(int iIndex, bool bForward = true) const override;

    void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    // Check boxes of rows report to the list: it keeps the mark and sends "itemcheck" (wParam the
    // data row, lParam 1 checked / 0 not).
    void Notify(TNotifyUI& msg) override;

protected:
    friend class CVirtualListBodyUI;
    // Arrows by a row, Page Up/Down by the rows in view, Home and End to the ends.
    void MoveSelection(UINT key) override;
    // Shows data row `row` at position `pos` in a row control, with its selection and check mark.
    void BindRow(CControlUI* control, int pos);
    void ShowRowState(CControlUI* control);
    COptionUI* RowCheckBox(CControlUI* control) const;
    CVirtualListBodyUI* Body() const;

    IListRowSourceUI* m_pSource = nullptr;
    CListRowModel m_model;
    CDuiString m_sRowCheck;
    int m_cyRow = 0;
    bool m_bBinding = false;
};

}  // namespace DuiLib
