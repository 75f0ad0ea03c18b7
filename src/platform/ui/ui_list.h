#pragma once
// The list with a control per row (for lists of a few hundred rows at most; long lists use
// CVirtualListUI).

#include "platform/ui/ui_list_frame.h"

namespace DuiLib {

class CListUI : public CListFrameUI {
public:
    DUI_DECLARE_CONTROL(CListUI, CListFrameUI, L"ListUI", L"List")
    CListUI();

    int GetCurSel() const override { return m_iCurSel; }
    bool SelectItem(int iIndex, bool bTakeFocus = false) override;

    bool SetItemIndex(CControlUI* pControl, int iIndex) override;
    bool Add(CControlUI* pControl) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    bool RemoveAt(int iIndex) override;
    void RemoveAll() override;

    void EnsureVisible(int iIndex) override;

protected:
    // Arrows and Home/End select the next selectable row, Page Up/Down scroll a page.
    void MoveSelection(UINT key) override;
    void Renumber(int from);
    int m_iCurSel = -1;
};

}  // namespace DuiLib
