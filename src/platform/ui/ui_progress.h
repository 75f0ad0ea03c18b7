/*
 * Declares a control that keeps an integer value with its minimum and maximum, and a second
 * control derived from it that adds a thumb. The slider inherits the range, value and orientation,
 * and adds a step, a thumb size and three thumb pictures. Both override event handling, attribute
 * parsing and image painting.
 */
#pragma once
// The progress bar and the slider built on it.

#include "platform/ui/ui_control_state.h"
#include "platform/ui/ui_label.h"

namespace DuiLib {

class CProgressUI : public CLabelUI {
public:
    CProgressUI();
    DUI_DECLARE_CONTROL(CProgressUI, CLabelUI, L"ProgressUI", L"Progress")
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
    DUI_DECLARE_CONTROL(CSliderUI, CProgressUI, L"SliderUI", L"Slider")
    UINT GetControlFlags() const override;
    void SetEnabled(bool bEnable = true) override;
    int GetChangeStep() const { return m_nStep; }
    // The step is stored as given, with no range check.
    void SetChangeStep(int step) { m_nStep = step; }
    void SetThumbSize(SIZE szXY) { m_szThumb = szXY; }
    RECT GetThumbRect() const;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintStatusImage(HDC hDC) override;

protected:
    // Answers the value for a point and, being const, leaves storing it to the caller.
    int ValueAt(POINT pt) const;
    SIZE m_szThumb{10, 10};
    // Receives the slider while it is still being constructed, so members declared below, such as
    // m_nStep, are not initialised yet.
    CControlStateUI m_uButtonState{*this};
    int m_nStep = 1;
    CDuiString m_sThumbImage;
    CDuiString m_sThumbHotImage;
    CDuiString m_sThumbPushedImage;
};

}  // namespace DuiLib
