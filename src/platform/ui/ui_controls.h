#pragma once
// The standard controls: label, text, button, option, check box, progress, slider, edit,
// rich edit and the GIF animation.

#include "platform/ui/ui_container.h"
#include "platform/ui/ui_render.h"

#include <memory>
#include <vector>

namespace DuiLib {

class CLabelUI : public CControlUI {
public:
    CLabelUI();
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR pstrName) override;

    void SetTextStyle(UINT uStyle);
    UINT GetTextStyle() const { return m_uTextStyle; }
    void SetTextColor(DWORD dwTextColor);
    DWORD GetTextColor() const { return m_dwTextColor; }
    void SetDisabledTextColor(DWORD dwTextColor);
    DWORD GetDisabledTextColor() const { return m_dwDisabledTextColor; }
    void SetFont(int index);
    int GetFont() const { return m_iFont; }
    RECT GetTextPadding() const { return m_rcTextPadding; }
    void SetTextPadding(RECT rc);
    bool IsShowHtml() const { return m_bShowHtml; }
    void SetShowHtml(bool bShowHtml = true);

    SIZE EstimateSize(SIZE szAvailable) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintText(HDC hDC) override;

protected:
    DWORD m_dwTextColor = 0;
    DWORD m_dwDisabledTextColor = 0;
    int m_iFont = -1;
    UINT m_uTextStyle = DT_VCENTER | DT_SINGLELINE;
    RECT m_rcTextPadding;
    bool m_bShowHtml = false;
};

class CTextUI : public CLabelUI {
public:
    CTextUI();
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR pstrName) override;
    UINT GetControlFlags() const override;
    CDuiString* GetLinkContent(int iIndex);
    void DoEvent(TEventUI& event) override;
    SIZE EstimateSize(SIZE szAvailable) override;
    void PaintText(HDC hDC) override;

protected:
    enum { kMaxLinks = 8 };
    int m_nLinks = 0;
    RECT m_rcLinks[kMaxLinks];
    CDuiString m_sLinks[kMaxLinks];
    int m_nHoverLink = -1;
};

class CButtonUI : public CLabelUI {
public:
    CButtonUI();
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR pstrName) override;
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
    void SetHotBkColor(DWORD c) { m_dwHotBkColor = c; }
    DWORD GetHotBkColor() const { return m_dwHotBkColor; }
    void SetHotTextColor(DWORD c) { m_dwHotTextColor = c; }
    DWORD GetHotTextColor() const { return m_dwHotTextColor; }
    void SetPushedTextColor(DWORD c) { m_dwPushedTextColor = c; }
    DWORD GetPushedTextColor() const { return m_dwPushedTextColor; }
    void SetFocusedTextColor(DWORD c) { m_dwFocusedTextColor = c; }
    DWORD GetFocusedTextColor() const { return m_dwFocusedTextColor; }
    UINT GetButtonState() const { return m_uButtonState; }

    SIZE EstimateSize(SIZE szAvailable) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintText(HDC hDC) override;
    void PaintStatusImage(HDC hDC) override;

protected:
    UINT m_uButtonState = 0;
    DWORD m_dwHotBkColor = 0;
    DWORD m_dwHotTextColor = 0;
    DWORD m_dwPushedTextColor = 0;
    DWORD m_dwFocusedTextColor = 0;
    CDuiString m_sNormalImage;
    CDuiString m_sHotImage;
    CDuiString m_sHotForeImage;
    CDuiString m_sPushedImage;
    CDuiString m_sPushedForeImage;
    CDuiString m_sFocusedImage;
    CDuiString m_sDisabledImage;
};

class COptionUI : public CButtonUI {
public:
    COptionUI() = default;
    ~COptionUI() override;
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR pstrName) override;

    void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
    bool Activate() override;
    void SetEnabled(bool bEnable = true) override;

    LPCTSTR GetSelectedImage() const { return m_sSelectedImage.c_str(); }
    void SetSelectedImage(LPCTSTR p);
    void SetSelectedTextColor(DWORD c) { m_dwSelectedTextColor = c; }
    DWORD GetSelectedTextColor() const { return m_dwSelectedTextColor; }
    void SetSelectedBkColor(DWORD c) { m_dwSelectedBkColor = c; }
    DWORD GetSelectBkColor() const { return m_dwSelectedBkColor; }
    LPCTSTR GetGroup() const { return m_sGroupName.c_str(); }
    void SetGroup(LPCTSTR pStrGroupName = nullptr);
    bool IsSelected() const { return m_bSelected; }
    // Changes the state and sends "selectchanged" (synchronously); in a group the others unselect.
    virtual void Selected(bool bSelected);

    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintStatusImage(HDC hDC) override;
    void PaintText(HDC hDC) override;

protected:
    bool m_bSelected = false;
    CDuiString m_sGroupName;
    DWORD m_dwSelectedBkColor = 0;
    DWORD m_dwSelectedTextColor = 0;
    CDuiString m_sSelectedImage;
    CDuiString m_sSelectedHotImage;
    CDuiString m_sSelectedForeImage;
};

class CCheckBoxUI : public COptionUI {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR pstrName) override;
    void SetCheck(bool bCheck) { Selected(bCheck); }
    bool GetCheck() const { return IsSelected(); }
};

class CProgressUI : public CLabelUI {
public:
    CProgressUI();
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR pstrName) override;
    bool IsHorizontal() const { return m_bHorizontal; }
    void SetHorizontal(bool bHorizontal = true);
    bool IsStretchForeImage() const { return m_bStretchForeImage; }
    void SetStretchForeImage(bool b = true);
    int GetMinValue() const { return m_nMin; }
    void SetMinValue(int nMin);
    int GetMaxValue() const { return m_nMax; }
    void SetMaxValue(int nMax);
    int GetValue() const { return m_nValue; }
    void SetValue(int nValue);
    UINT GetControlFlags() const override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintStatusImage(HDC hDC) override;

protected:
    bool m_bHorizontal = true;
    bool m_bStretchForeImage = true;
    bool m_bClickable = false;
    bool m_bPressed = false;
    int m_nMax = 100;
    int m_nMin = 0;
    int m_nValue = 0;
    DWORD m_dwForeColor = 0;
};

class CSliderUI : public CProgressUI {
public:
    CSliderUI();
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR pstrName) override;
    UINT GetControlFlags() const override;
    void SetEnabled(bool bEnable = true) override;
    int GetChangeStep() const { return m_nStep; }
    void SetChangeStep(int step) { m_nStep = step; }
    void SetThumbSize(SIZE szXY) { m_szThumb = szXY; }
    RECT GetThumbRect() const;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintStatusImage(HDC hDC) override;

protected:
    int ValueAt(POINT pt) const;
    SIZE m_szThumb{10, 10};
    UINT m_uButtonState = 0;
    int m_nStep = 1;
    CDuiString m_sThumbImage;
    CDuiString m_sThumbHotImage;
    CDuiString m_sThumbPushedImage;
};

// Shared editing model of the edit and rich edit controls.
struct TextEditState {
    std::wstring text;
    int caret = 0;
    int selStart = 0;
    int selEnd = 0;
    int limit = 0;  // in UTF-16 units; 0 = none
    bool readOnly = false;
    // Replaces the selection with s (cut to the limit); answers whether anything changed.
    bool Replace(std::wstring_view s);
    bool Backspace();
    bool Delete();
};

// Counts text the way the user sees limits: UTF-16 units.
int Utf16Length(std::wstring_view s);

class CEditUI : public CLabelUI {
public:
    CEditUI();
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR pstrName) override;
    UINT GetControlFlags() const override;

    void SetEnabled(bool bEnable = true) override;
    void SetText(LPCTSTR pstrText) override;
    void SetMaxChar(UINT uMax);
    UINT GetMaxChar() const { return static_cast<UINT>(m_edit.limit); }
    void SetReadOnly(bool bReadOnly);
    bool IsReadOnly() const { return m_edit.readOnly; }
    void SetPasswordMode(bool bPasswordMode);
    bool IsPasswordMode() const { return m_bPasswordMode; }
    void SetPasswordChar(TCHAR cPasswordChar);
    TCHAR GetPasswordChar() const { return m_cPasswordChar; }
    void SetNativeEditBkColor(DWORD c) { m_dwEditbkColor = c; }
    void SetSel(long nStartChar, long nEndChar);
    void SetSelAll();
    void SetReplaceSel(LPCTSTR lpszReplace);

    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintStatusImage(HDC hDC) override;
    void PaintText(HDC hDC) override;

protected:
    void Changed();
    TextEditState m_edit;
    bool m_bPasswordMode = false;
    TCHAR m_cPasswordChar = L'*';
    UINT m_uButtonState = 0;
    DWORD m_dwEditbkColor = 0xFFFFFFFF;
    CDuiString m_sNormalImage;
    CDuiString m_sHotImage;
    CDuiString m_sFocusedImage;
    CDuiString m_sDisabledImage;
};

class CRichEditUI : public CContainerUI {
public:
    CRichEditUI();
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR pstrName) override;
    UINT GetControlFlags() const override;

    bool IsWantTab() const { return m_bWantTab; }
    void SetWantTab(bool b = true) { m_bWantTab = b; }
    bool IsWantReturn() const { return m_bWantReturn; }
    void SetWantReturn(bool b = true) { m_bWantReturn = b; }
    bool IsWantCtrlReturn() const { return m_bWantCtrlReturn; }
    void SetWantCtrlReturn(bool b = true) { m_bWantCtrlReturn = b; }
    bool IsReadOnly() const { return m_edit.readOnly; }
    void SetReadOnly(bool b = true) { m_edit.readOnly = b; }
    bool GetWordWrap() const { return m_bWordWrap; }
    void SetWordWrap(bool b = true);
    int GetFont() const { return m_iFont; }
    void SetFont(int index);
    DWORD GetTextColor() const { return m_dwTextColor; }
    void SetTextColor(DWORD c);
    int GetLimitText() const { return m_edit.limit; }
    void SetLimitText(int iChars);
    long GetTextLength() const;
    CDuiString GetText() const override;
    void SetText(LPCTSTR pstrText) override;
    void GetSel(long& nStartChar, long& nEndChar) const;
    int SetSel(long nStartChar, long nEndChar);
    void ReplaceSel(LPCTSTR lpszNewText, bool bCanUndo = false);
    CDuiString GetSelText() const;
    int SetSelAll() { return SetSel(0, -1); }
    int SetSelNone() { return SetSel(-1, 0); }
    int GetLineCount() const;
    RECT GetTextPadding() const { return m_rcTextPadding; }
    void SetTextPadding(RECT rc) { m_rcTextPadding = rc; Invalidate(); }

    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;

protected:
    void Changed();
    TextEditState m_edit;
    bool m_bWantTab = false;
    bool m_bWantReturn = true;
    bool m_bWantCtrlReturn = true;
    bool m_bWordWrap = true;
    bool m_bInited = false;
    int m_iFont = -1;
    DWORD m_dwTextColor = 0;
    RECT m_rcTextPadding;
};

// A GIF played frame by frame on a control timer; sends "gifbtn_event" with wParam 1 when a
// non-looping animation reaches its end.
class CGifAnimUI : public CControlUI {
public:
    CGifAnimUI();
    ~CGifAnimUI() override;
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR pstrName) override;
    void DoInit() override;
    void SetVisible(bool bVisible = true) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void SetBkImage(LPCTSTR pStrImage);
    void SetAutoPlay(bool bIsAuto = true) { m_bIsAutoPlay = bIsAuto; }
    bool IsAutoPlay() const { return m_bIsAutoPlay; }
    void SetLoop(bool bLoop) { m_bLoop = bLoop; }
    void PlayGif();
    void PauseGif();
    void StopGif();
    bool IsPlaying() const { return m_bIsPlaying; }
    int GetFrameCount() const { return static_cast<int>(m_frames.size()); }
    int GetCurrentFrame() const { return m_nFramePosition; }
    void DoEvent(TEventUI& event) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;

protected:
    enum { kTimerId = 0x4747 };
    void LoadFrames();
    struct Frame {
        cairo_surface_t* surface;
        int delayMs;
    };
    std::vector<Frame> m_frames;
    CDuiString m_sGifImage;
    int m_nFramePosition = 0;
    bool m_bIsAutoPlay = true;
    bool m_bIsAutoSize = false;
    bool m_bIsPlaying = false;
    bool m_bLoop = true;
    SIZE m_szImage;
};

}  // namespace DuiLib
