/*
 * Declares containers that differ mainly in how SetPos arranges the children they inherit from
 * CContainerUI. The vertical and horizontal ones add nothing else; the others keep a little state
 * that their SetPos or Init reads.
 */
#pragma once
// The layouts: vertical, horizontal, tile, tab (one page at a time) and child (loaded from a file).

#include "platform/ui/ui_container.h"

namespace DuiLib {

class CVerticalLayoutUI : public CContainerUI {
public:
    DUI_DECLARE_CONTROL(CVerticalLayoutUI, CContainerUI, L"VerticalLayoutUI", L"VerticalLayout")
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
};

class CHorizontalLayoutUI : public CContainerUI {
public:
    DUI_DECLARE_CONTROL(CHorizontalLayoutUI, CContainerUI, L"HorizontalLayoutUI", L"HorizontalLayout")
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
};

class CTileLayoutUI : public CContainerUI {
public:
    DUI_DECLARE_CONTROL(CTileLayoutUI, CContainerUI, L"TileLayoutUI", L"TileLayout")
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    SIZE GetItemSize() const { return m_szItem; }
    void SetItemSize(SIZE szItem);
    int GetColumns() const { return m_nColumns; }
    void SetColumns(int nCols);
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

protected:
    // A side of 0 is left to SetPos to work out.
    SIZE m_szItem;
    // The count in use, recomputed on layout when a tile width is set and no count is fixed.
    int m_nColumns = 1;
    // 0 means no fixed count; SetColumns stores only positive values here.
    int m_nColumnsFixed = 0;
};

class CTabLayoutUI : public CContainerUI {
public:
    DUI_DECLARE_CONTROL(CTabLayoutUI, CContainerUI, L"TabLayoutUI", L"TabLayout")
    bool Add(CControlUI* pControl) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    bool Remove(CControlUI* pControl) override;
    void RemoveAll() override;
    int GetCurSel() const { return m_iCurSel; }
    // False for an index out of range. Choosing the current page again returns true without a
    // notification.
    virtual bool SelectItem(int iIndex);
    virtual bool SelectItem(CControlUI* pControl);
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

protected:
    // Index of the page shown, -1 while none is selected. Adding and removing pages adjust it.
    int m_iCurSel = -1;
};

class CChildLayoutUI : public CContainerUI {
public:
    DUI_DECLARE_CONTROL(CChildLayoutUI, CContainerUI, L"ChildLayoutUI", L"ChildLayout")
    void Init() override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    // Has no effect on children already loaded; the name is read in Init.
    void SetChildLayoutXML(CDuiString pXML) { m_pstrXMLFile = pXML; }
    CDuiString GetChildLayoutXML() const { return m_pstrXMLFile; }

protected:
    CDuiString m_pstrXMLFile;
};

}  // namespace DuiLib
