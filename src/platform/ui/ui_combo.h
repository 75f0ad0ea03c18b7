/*
 * Declares a combo box that keeps its rows as container children and its selection as an index
 * into them. The functions that add or remove rows are overridden together because each must keep
 * that index and the rows' own numbers in step.
 */
#pragma once
// The combo box: a closed box showing the selected row, opening a drop-down list window.

#include "platform/ui/ui_control_state.h"
#include "platform/ui/ui_list.h"

namespace DuiLib {

class CComboWnd;

class CComboUI : public CContainerUI, public IListOwnerUI {
public:
    CComboUI();
    ~CComboUI() override;
    DUI_DECLARE_CONTROL(CComboUI, CContainerUI, L"ComboUI", L"Combo", IListOwnerUI)
    UINT GetControlFlags() const override;

    CDuiString GetText() const override;
    void SetEnabled(bool bEnable = true) override;
    TListInfoUI* GetListInfo() override { return &m_ListInfo; }
    int GetCurSel() const override { return m_iCurSel; }
    bool SelectItem(int iIndex, bool bTakeFocus = false) override;

    bool Add(CControlUI* pControl) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    bool Remove(CControlUI* pControl) override;
    bool RemoveAt(int iIndex) override;
    void RemoveAll() override;
    bool Activate() override;
    bool IsDropped() const { return m_pWindow != nullptr; }
    void CloseDrop();
    SIZE GetDropBoxSize() const { return m_szDropBox; }
    void SetDropBoxSize(SIZE sz) { m_szDropBox = sz; }
    RECT GetTextPadding() const { return m_rcTextPadding; }

    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;
    SIZE EstimateSize(SIZE szAvailable) override;

protected:
    // The popup reads the rows and drop box attributes, and clears m_pWindow when it goes.
    friend class CComboWnd;
    void Renumber(int from);
    // Set while the list is open, null otherwise; the window deletes itself.
    CComboWnd* m_pWindow = nullptr;
    // -1 when no row is selected.
    int m_iCurSel = -1;
    RECT m_rcTextPadding{4, 1, 4, 1};
    // A width of 0 means the combo's own width; the height is an upper limit, not a fixed size.
    SIZE m_szDropBox{0, 150};
    CControlStateUI m_uButtonState{*this};
    CDuiString m_sNormalImage;
    CDuiString m_sHotImage;
    CDuiString m_sPushedImage;
    CDuiString m_sDisabledImage;
    // Read when the popup is created, so a change shows the next time it opens.
    CDuiString m_sDropBoxAttributes;
    TListInfoUI m_ListInfo;
};

}  // namespace DuiLib
