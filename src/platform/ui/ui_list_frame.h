#pragma once
// What every list shares, whatever holds its rows: a header over a body, the row drawing settings
// (the "item…" attributes), the columns taken from the header, keys and the wheel. The container
// and scrolling interface of a list is its body's: header parts go to the header, everything else
// to the body.

#include "platform/ui/ui_list_parts.h"

namespace DuiLib {

class CListFrameUI : public CVerticalLayoutUI, public IListUI {
public:
    // The frame owns `body` (the list's rows) and makes a header of its own until a skin gives one.
    DUI_DECLARE_CONTROL(CListFrameUI, CVerticalLayoutUI, L"ListFrameUI", L"ListFrame", IListUI, IListOwnerUI)
    explicit CListFrameUI(CListBodyUI* body);
    UINT GetControlFlags() const override { return UIFLAG_TABSTOP; }

    CListHeaderUI* GetHeader() const override { return m_pHeader; }
    CContainerUI* GetList() const override { return m_pList; }
    TListInfoUI* GetListInfo() override { return &m_ListInfo; }
    IListCallbackUI* GetTextCallback() const override { return m_pCallback; }
    void SetTextCallback(IListCallbackUI* p) override { m_pCallback = p; }
    bool GetScrollSelect() const { return m_bScrollSelect; }
    void SetScrollSelect(bool b) { m_bScrollSelect = b; }

    CControlUI* GetItemAt(int iIndex) const override { return m_pList->GetItemAt(iIndex); }
    int GetItemIndex(CControlUI* pControl) const override;
    bool SetItemIndex(CControlUI* pControl, int iIndex) override { return m_pList->SetItemIndex(pControl, iIndex); }
    int GetCount() const override { return m_pList->GetCount(); }
    bool Add(CControlUI* pControl) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    bool Remove(CControlUI* pControl) override;
    bool RemoveAt(int iIndex) override { return m_pList->RemoveAt(iIndex); }
    void RemoveAll() override { m_pList->RemoveAll(); }
    int FindSelectable(int iIndex, bool bForward = true) const override { return m_pList->FindSelectable(iIndex, bForward); }

    SIZE GetScrollPos() const override { return m_pList->GetScrollPos(); }
    SIZE GetScrollRange() const override { return m_pList->GetScrollRange(); }
    void SetScrollPos(SIZE szPos) override { m_pList->SetScrollPos(szPos); }
    void LineUp() override { m_pList->LineUp(); }
    void LineDown() override { m_pList->LineDown(); }
    void PageUp() override { m_pList->PageUp(); }
    void PageDown() override { m_pList->PageDown(); }
    void HomeUp() override { m_pList->HomeUp(); }
    void EndDown() override { m_pList->EndDown(); }
    void EnableScrollBar(bool bEnableVertical = true, bool bEnableHorizontal = false) override {
        m_pList->EnableScrollBar(bEnableVertical, bEnableHorizontal);
    }
    CScrollBarUI* GetVerticalScrollBar() const override { return m_pList->GetVerticalScrollBar(); }
    CScrollBarUI* GetHorizontalScrollBar() const override { return m_pList->GetHorizontalScrollBar(); }
    // Scrolls the body by the given amounts.
    void Scroll(int dx, int dy);
    // Scrolls the least that shows the row at position iIndex whole.
    virtual void EnsureVisible(int iIndex) = 0;

    void SetItemShowHtml(bool bShowHtml = true);
    bool IsItemShowHtml() const { return m_ListInfo.bShowHtml; }
    void SetItemFont(int index) { m_ListInfo.nFont = index; NeedUpdate(); }
    void SetItemTextStyle(UINT uStyle) { m_ListInfo.uTextStyle = uStyle; NeedUpdate(); }
    void SetItemTextPadding(RECT rc) { m_ListInfo.rcTextPadding = rc; NeedUpdate(); }
    void SetItemTextColor(DWORD c) { m_ListInfo.dwTextColor = c; Invalidate(); }
    void SetItemBkColor(DWORD c) { m_ListInfo.dwBkColor = c; Invalidate(); }
    void SetSelectedItemTextColor(DWORD c) { m_ListInfo.dwSelectedTextColor = c; Invalidate(); }
    void SetSelectedItemBkColor(DWORD c) { m_ListInfo.dwSelectedBkColor = c; Invalidate(); }
    void SetHotItemTextColor(DWORD c) { m_ListInfo.dwHotTextColor = c; Invalidate(); }
    void SetHotItemBkColor(DWORD c) { m_ListInfo.dwHotBkColor = c; Invalidate(); }
    void SetDisabledItemTextColor(DWORD c) { m_ListInfo.dwDisabledTextColor = c; Invalidate(); }
    void SetDisabledItemBkColor(DWORD c) { m_ListInfo.dwDisabledBkColor = c; Invalidate(); }
    void SetItemLineColor(DWORD c) { m_ListInfo.dwLineColor = c; Invalidate(); }

    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

protected:
    // A list header or header item, which the frame keeps out of the body.
    static bool IsHeaderPart(CControlUI* pControl);
    // Answers a navigation key: arrows, Page Up/Down, Home or End.
    virtual void MoveSelection(UINT key) = 0;
    // Navigation keys go to MoveSelection, Return activates the selected row; false for other keys.
    bool DoNavigationKey(UINT key);
    // The columns' left and right edges, from the header (its fixed widths when it is hidden).
    void PlaceColumns();

    bool m_bScrollSelect = false;
    CListBodyUI* m_pList;
    CListHeaderUI* m_pHeader;
    TListInfoUI m_ListInfo;
    IListCallbackUI* m_pCallback = nullptr;
};

}  // namespace DuiLib
