/*
 * Layers three clickable controls: a button that keeps its interaction bits in one state object,
 * an option that adds a selected flag and a group name, and a check box that puts check calls over
 * the option's selection. The option's activation and painting build on the button's, so a change
 * to the button's click handling or image order reaches the other two as well.
 */
#pragma once
// Buttons and what is built on them: the option (one of a group) and the check box.

#include "platform/ui/ui_control_state.h"
#include "platform/ui/ui_label.h"

namespace DuiLib {

class CButtonUI : public CLabelUI {
public:
    CButtonUI();
    DUI_DECLARE_CONTROL(CButtonUI, CLabelUI, L"ButtonUI", L"Button")
    UINT GetControlFlags() const override;

    bool Activate() override;
    void SetEnabled(bool bEnable = true) override;
    void DoEvent(TEventUI& event) override;

    LPCTSTR GetNormalImage() const { return m_sNormalImage.c_str(); }
    void SetNormalImage(LPCTSTR p);
    LPCTSTR GetHotImage() const { return m_sHotImage.c_str(); }
    void SetHotImage(LPCTSTR p);
    LPCTSTR GetPushedImage() const { return m_sPushedImage.c_str(); }
    void SetPushedImage(LPCTSTR p);
    LPCTSTR GetFocusedImage() const { return m_sFocusedImage.c_str(); }
    void SetFocusedImage(LPCTSTR p);
    LPCTSTR GetDisabledImage() const { return m_sDisabledImage.c_str(); }
    void SetDisabledImage(LPCTSTR p);
    LPCTSTR GetHotForeImage() const { return m_sHotForeImage.c_str(); }
    void SetHotForeImage(LPCTSTR p);
    void SetHotBkColor(DWORD c) { SetPainted(m_dwHotBkColor, c); }
    DWORD GetHotBkColor() const { return m_dwHotBkColor; }
    // Painted over the background colour while the button is disabled and has no disabled image.
    void SetDisabledBkColor(DWORD c) { SetPainted(m_dwDisabledBkColor, c); }
    DWORD GetDisabledBkColor() const { return m_dwDisabledBkColor; }
    void SetHotTextColor(DWORD c) { SetPainted(m_dwHotTextColor, c); }
    DWORD GetHotTextColor() const { return m_dwHotTextColor; }
    void SetPushedTextColor(DWORD c) { SetPainted(m_dwPushedTextColor, c); }
    DWORD GetPushedTextColor() const { return m_dwPushedTextColor; }
    void SetFocusedTextColor(DWORD c) { SetPainted(m_dwFocusedTextColor, c); }
    DWORD GetFocusedTextColor() const { return m_dwFocusedTextColor; }
    UINT GetButtonState() const { return m_uButtonState; }

    SIZE EstimateSize(SIZE szAvailable) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintText(HDC hDC) override;
    void PaintStatusImage(HDC hDC) override;

protected:
    // Built with a reference to this control. Painting calls its Sync before reading the bits.
    CControlStateUI m_uButtonState{*this};
    // In this and the other colours here 0 means not set, and painting moves on to its next
    // choice.
    DWORD m_dwHotBkColor = 0;
    DWORD m_dwDisabledBkColor = 0;
    DWORD m_dwHotTextColor = 0;
    DWORD m_dwPushedTextColor = 0;
    DWORD m_dwFocusedTextColor = 0;
    // The fallback when the current state has painted nothing of its own.
    CDuiString m_sNormalImage;
    CDuiString m_sHotImage;
    CDuiString m_sHotForeImage;
    CDuiString m_sPushedImage;
    // Filled from the "pushedforeimage" attribute.
    CDuiString m_sPushedForeImage;
    CDuiString m_sFocusedImage;
    CDuiString m_sDisabledImage;
};

// The manager's group list holds plain pointers to options, so an option must leave its group
// before it is destroyed or moves to another manager.
class COptionUI : public CButtonUI {
public:
    COptionUI() = default;
    ~COptionUI() override;
    DUI_DECLARE_CONTROL(COptionUI, CButtonUI, L"OptionUI", L"Option")

    void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
    bool Activate() override;
    void SetEnabled(bool bEnable = true) override;

    LPCTSTR GetSelectedImage() const { return m_sSelectedImage.c_str(); }
    void SetSelectedImage(LPCTSTR p);
    void SetSelectedTextColor(DWORD c) { SetPainted(m_dwSelectedTextColor, c); }
    DWORD GetSelectedTextColor() const { return m_dwSelectedTextColor; }
    void SetSelectedBkColor(DWORD c) { SetPainted(m_dwSelectedBkColor, c); }
    DWORD GetSelectBkColor() const { return m_dwSelectedBkColor; }
    LPCTSTR GetGroup() const { return m_sGroupName.c_str(); }
    // Null or an empty name takes the option out of its group.
    void SetGroup(LPCTSTR pStrGroupName = nullptr);
    bool IsSelected() const { return m_bSelected; }
    // Changes the state and sends "selectchanged" (synchronously); in a group the others unselect.
    virtual void Selected(bool bSelected);

    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintStatusImage(HDC hDC) override;
    void PaintText(HDC hDC) override;

protected:
    // Selected changes this together with UISTATE_SELECTED; keep the two in step, since the
    // option's painting reads this flag.
    bool m_bSelected = false;
    CDuiString m_sGroupName;
    DWORD m_dwSelectedBkColor = 0;
    DWORD m_dwSelectedTextColor = 0;
    CDuiString m_sSelectedImage;
    // Preferred over m_sSelectedImage while the option is hot; when empty, that one is used.
    CDuiString m_sSelectedHotImage;
    CDuiString m_sSelectedForeImage;
};

// Holds no state of its own: SetCheck goes through Selected and so notifies on a change. Without a
// group a click toggles the box; with a group name it becomes one choice among several.
class CCheckBoxUI : public COptionUI {
public:
    DUI_DECLARE_CONTROL(CCheckBoxUI, COptionUI, L"CheckBoxUI", L"CheckBox")
    void SetCheck(bool bCheck) { Selected(bCheck); }
    bool GetCheck() const { return IsSelected(); }
};

}  // namespace DuiLib
