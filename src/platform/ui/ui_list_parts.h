/*
 * Declares the contracts between a list, its rows and its header. Rows know their list through
 * IListOwnerUI, from which they read the shared TListInfoUI and to which they report selection and
 * pass on events. The owner in turn reaches a row through IListItemUI, whatever control the row is
 * built on. Both sides are looked up by interface name.
 */
#pragma once
// What lists are made of: the row drawing settings (TListInfoUI), the list and row interfaces, the
// body that holds the rows, and the header with its items.

#include "platform/ui/ui_control_state.h"
#include "platform/ui/ui_controls.h"

namespace DuiLib {

// Size of TListInfoUI::rcColumn, so nColumns must stay within 0 to 32.
constexpr int UILIST_MAX_COLUMNS = 32;

// One set of values serves all rows of an owner. The drawing code also writes to it: an image that
// fails to draw has its name emptied here.
struct TListInfoUI {
    int nColumns = 0;
    RECT rcColumn[UILIST_MAX_COLUMNS];
    // No custom font has index -1, so CPaintManagerUI::GetFontInfo ends at a default font.
    int nFont = -1;
    UINT uTextStyle = DT_VCENTER | DT_SINGLELINE;
    RECT rcTextPadding;
    DWORD dwTextColor = 0xFF000000;
    // In the background colours and dwLineColor, 0 means "do not draw"; a state background of 0
    // falls back to this one.
    DWORD dwBkColor = 0;
    CDuiString sBkImage;
    bool bAlternateBk = false;
    DWORD dwSelectedTextColor = 0xFF000000;
    DWORD dwSelectedBkColor = 0xFFC1E3FF;
    CDuiString sSelectedImage;
    DWORD dwHotTextColor = 0xFF000000;
    DWORD dwHotBkColor = 0xFFE9F5FF;
    CDuiString sHotImage;
    DWORD dwDisabledTextColor = 0xFFCCCCCC;
    DWORD dwDisabledBkColor = 0xFFFFFFFF;
    CDuiString sDisabledImage;
    DWORD dwLineColor = 0;
    bool bShowHtml = false;
    bool bMultiExpandable = false;
};

class IListCallbackUI {
public:
    virtual ~IListCallbackUI() = default;
    virtual LPCTSTR GetItemText(CControlUI* pList, int iItem, int iSubItem) = 0;
};

class IListOwnerUI {
public:
    // Has to stay equal to the name CListItemUIBase::SetOwner asks for; otherwise rows find no
    // owner.
    static constexpr LPCTSTR kInterfaceName = L"IListOwner";
    virtual ~IListOwnerUI() = default;
    virtual TListInfoUI* GetListInfo() = 0;
    virtual int GetCurSel() const = 0;
    // Index -1 stands for no selection; a selected row that gets hidden passes it.
    virtual bool SelectItem(int iIndex, bool bTakeFocus = false) = 0;
    virtual void DoEvent(TEventUI& event) = 0;
};

class CListHeaderUI;
class CListBodyUI;

class IListUI : public IListOwnerUI {
public:
    // Hides the constant of the base, so IListUI::kInterfaceName and IListOwnerUI::kInterfaceName
    // name two different interfaces.
    static constexpr LPCTSTR kInterfaceName = L"IList";
    virtual CListHeaderUI* GetHeader() const = 0;
    virtual CContainerUI* GetList() const = 0;
    virtual IListCallbackUI* GetTextCallback() const = 0;
    virtual void SetTextCallback(IListCallbackUI* pCallback) = 0;
};

class IListItemUI {
public:
    // kit::AsItem looks rows up under this same name.
    static constexpr LPCTSTR kInterfaceName = L"ListItem";
    virtual ~IListItemUI() = default;
    virtual int GetIndex() const = 0;
    // The index is a stored copy of the row's position, so it has to be renewed
    // (kit::RenumberRows) after rows are inserted, removed or moved.
    virtual void SetIndex(int iIndex) = 0;
    virtual IListOwnerUI* GetOwner() = 0;
    virtual void SetOwner(CControlUI* pOwner) = 0;
    virtual bool IsSelected() const = 0;
    // CListItemUIBase returns false when the row is disabled, and true when it has the asked
    // state, changed or not.
    virtual bool Select(bool bSelect = true) = 0;
    virtual bool IsExpanded() const = 0;
    virtual bool Expand(bool bExpand = true) = 0;
    virtual void DrawItemText(HDC hDC, const RECT& rcItem) = 0;
};

class CListBodyUI : public CVerticalLayoutUI {
public:
    DUI_DECLARE_CONTROL(CListBodyUI, CVerticalLayoutUI, L"ListBodyUI", L"ListBody")
    explicit CListBodyUI(CControlUI* pOwner);
    void SetScrollPos(SIZE szPos) override;
    void DoEvent(TEventUI& event) override;

protected:
    // A row out of sight that keeps its size is only moved: what it holds is laid out when it comes
    // into sight, so scrolling a long list lays out the rows in view, not all of them.
    void PlaceInLine(CControlUI* row, RECT rc) override;

    // Not owned. It may be null, in which case the body handles its own events; otherwise it has
    // to outlive the body's use of it.
    CControlUI* m_pOwner;
};

class CListHeaderUI : public CHorizontalLayoutUI {
public:
    DUI_DECLARE_CONTROL(CListHeaderUI, CHorizontalLayoutUI, L"ListHeaderUI", L"ListHeader")
    CListHeaderUI();
    // A fixed height wins; without one the header is as high as its tallest item.
    SIZE EstimateSize(SIZE szAvailable) override;
};

class CListHeaderItemUI : public CControlUI {
public:
    DUI_DECLARE_CONTROL(CListHeaderItemUI, CControlUI, L"ListHeaderItemUI", L"ListHeaderItem")
    CListHeaderItemUI();
    UINT GetControlFlags() const override;
    void SetTextColor(DWORD c) { SetPainted(m_dwTextColor, c); }
    void SetFont(int index) { SetPainted(m_iFont, index); }
    void SetTextStyle(UINT s) { SetPainted(m_uTextStyle, s); }
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void DoEvent(TEventUI& event) override;
    SIZE EstimateSize(SIZE szAvailable) override;
    void PaintStatusImage(HDC hDC) override;
    void PaintText(HDC hDC) override;

protected:
    DWORD m_dwTextColor = 0;
    // -1 selects the default font, as in TListInfoUI.
    int m_iFont = -1;
    UINT m_uTextStyle = DT_VCENTER | DT_CENTER | DT_SINGLELINE;
    RECT m_rcTextPadding;
    bool m_bShowHtml = false;
    CControlStateUI m_uButtonState{*this};
    // Painting empties an image name whose draw failed, so these may differ from what the
    // attributes set.
    CDuiString m_sNormalImage;
    CDuiString m_sHotImage;
    CDuiString m_sPushedImage;
    CDuiString m_sSepImage;
};

}  // namespace DuiLib
