/*
 * Declares a scroll bar control that holds a range, a position and the thumb rectangle derived
 * from them, and that sends user scrolling to its owner container. The owner may be null; the
 * mouse code then skips the scrolling.
 */
#pragma once
// The scroll bar of containers: arrows, thumb and rail, horizontal or vertical.

#include "platform/ui/ui_control.h"

namespace DuiLib {

class CContainerUI;

class CScrollBarUI : public CControlUI {
public:
    CScrollBarUI();
    DUI_DECLARE_CONTROL(CScrollBarUI, CControlUI, L"ScrollBarUI", L"ScrollBar")

    CContainerUI* GetOwner() const { return m_pOwner; }
    void SetOwner(CContainerUI* pOwner) { m_pOwner = pOwner; }
    bool IsHorizontal() const { return m_bHorizontal; }
    void SetHorizontal(bool bHorizontal = true);
    int GetScrollRange() const { return m_nRange; }
    void SetScrollRange(int nRange);
    int GetScrollPos() const { return m_nScrollPos; }
    void SetScrollPos(int nPos);
    int GetLineSize() const { return m_nLineSize; }
    void SetLineSize(int nSize) { m_nLineSize = nSize; }
    RECT GetThumbRect() const { return m_rcThumb; }

    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;

protected:
    enum { kDefaultSize = 8 };
    bool m_bHorizontal = false;
    // Largest scroll position, not the content's length; positions run from 0 to this value
    // inclusive.
    int m_nRange = 100;
    int m_nScrollPos = 0;
    int m_nLineSize = 8;
    CContainerUI* m_pOwner = nullptr;
    // Pointer position when the thumb was pressed; it is not updated during the drag.
    POINT ptLastMouse;
    int m_nLastScrollPos = 0;
    // Same coordinates as m_rcItem; recomputed by SetPos and used for both hit testing and
    // painting.
    RECT m_rcThumb;
    // UISTATE bits of the thumb: hot, pushed and captured, the last marking a drag in progress.
    UINT m_uThumbState = 0;
    DWORD m_dwThumbColor = 0xFFC0C4CA;
    CDuiString m_sThumbNormalImage;
    CDuiString m_sThumbHotImage;
    CDuiString m_sThumbPushedImage;
    CDuiString m_sRailImage;
    CDuiString m_sBkNormalImage;
};

}  // namespace DuiLib
