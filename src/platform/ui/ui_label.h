#pragma once
// Labels: a line of text (CLabelUI) and wrapped text with links (CTextUI).

#include "platform/ui/ui_control.h"

namespace DuiLib {

class CLabelUI : public CControlUI {
public:
    CLabelUI();
    DUI_DECLARE_CONTROL(CLabelUI, CControlUI, L"LabelUI", L"Label")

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
    // The item less the text padding.
    RECT TextRect() const;
    // The text colour for the current state, the window's defaults standing in for unset colours.
    DWORD PaintedTextColor() const;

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
    DUI_DECLARE_CONTROL(CTextUI, CLabelUI, L"TextUI", L"Text")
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

}  // namespace DuiLib
