#pragma once
// List rows: what every row shares (CListItemUIBase), the label row and the container row.

#include "platform/ui/ui_list.h"

namespace DuiLib {

// Draws the state background of a list row (hot, selected, disabled colours and images).
void DrawListItemBk(HDC hDC, CControlUI* item, IListOwnerUI* owner, const RECT& rc, bool hot, bool selected, int index);
// The owner's row text colour for a row's state: disabled, else selected, else hot, else normal.
DWORD RowTextColor(const TListInfoUI& info, bool hot, bool selected, bool enabled);
// Draws the text of a list row on one line in the owner's row style (colour by state, markup when
// the owner shows it).
void DrawRowText(HDC hDC, CControlUI* item, IListOwnerUI* owner, const RECT& rcItem, bool hot, bool selected);

// What every list row shares, whatever control it is built on: its index and owner, selection, the
// hot state and activation.
template <typename Base>
class CListItemUIBase : public Base, public IListItemUI {
public:
    UINT GetControlFlags() const override { return UIFLAG_WANTRETURN; }
    int GetIndex() const override { return m_iIndex; }
    void SetIndex(int iIndex) override { m_iIndex = iIndex; }
    IListOwnerUI* GetOwner() override { return m_pOwner; }
    void SetOwner(CControlUI* pOwner) override;
    void SetVisible(bool bVisible = true) override;
    void SetEnabled(bool bEnable = true) override;
    bool IsSelected() const override { return m_bSelected; }
    bool Select(bool bSelect = true) override;
    bool IsExpanded() const override { return false; }
    bool Expand(bool = true) override { return false; }
    bool Activate() override;
    void DrawItemBk(HDC hDC, const RECT& rcItem);

protected:
    // A row that takes no mouse input hands mouse events to its owner; true when it did.
    bool PassOnMouseEvent(TEventUI& event);
    // Double click and Return activate the row; true when the event was taken.
    bool DoActivateEvent(TEventUI& event);
    // A press selects the row (after an "itemclick" notification), entering and leaving set the hot
    // state, other moves and releases are dropped; true when the event was taken.
    bool DoSelectEvent(TEventUI& event);
    // Hands the event to the owner, or to the base control when there is none.
    void PassToOwner(TEventUI& event);

    int m_iIndex = -1;
    bool m_bSelected = false;
    CControlStateUI m_uButtonState{*this};
    IListOwnerUI* m_pOwner = nullptr;
};

extern template class CListItemUIBase<CControlUI>;
extern template class CListItemUIBase<CContainerUI>;

class CListElementUI : public CListItemUIBase<CControlUI> {
public:
    DUI_DECLARE_CONTROL(CListElementUI, CListItemUIBase<CControlUI>, L"ListElementUI", L"ListElement", IListItemUI)
    void DoEvent(TEventUI& event) override;
};

class CListLabelElementUI : public CListElementUI {
public:
    DUI_DECLARE_CONTROL(CListLabelElementUI, CListElementUI, L"ListLabelElementUI", L"ListLabelElement")
    void DoEvent(TEventUI& event) override;
    SIZE EstimateSize(SIZE szAvailable) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;
    void DrawItemText(HDC hDC, const RECT& rcItem) override;
};

class CListContainerElementUI : public CListItemUIBase<CContainerUI> {
public:
    DUI_DECLARE_CONTROL(CListContainerElementUI, CListItemUIBase<CContainerUI>, L"ListContainerElementUI", L"ListContainerElement", IListItemUI)
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;
    void DrawItemText(HDC hDC, const RECT& rcItem) override;
};

}  // namespace DuiLib
