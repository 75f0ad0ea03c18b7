#pragma once
// Layouts that behave like a button: a whole row or card that highlights on hover, shows pushed,
// focused and disabled images, and sends "click" when pressed and released inside it (or on Space
// and Return).

#include "platform/ui/UIlib.h"

namespace kesto::shell {

template <class Layout>
class CHotLayoutUI : public Layout {
public:
    DuiLib::UINT GetControlFlags() const override;
    bool Activate() override;
    void SetEnabled(bool bEnable = true) override;
    void DoEvent(DuiLib::TEventUI& event) override;
    void SetAttribute(DuiLib::LPCTSTR pstrName, DuiLib::LPCTSTR pstrValue) override;
    void PaintStatusImage(DuiLib::HDC hDC) override;

    DuiLib::UINT GetButtonState() const { return m_state; }
    DuiLib::DWORD GetHotBkColor() const { return m_dwHotBkColor; }
    DuiLib::LPCTSTR GetHotImage() const { return m_sHotImage.c_str(); }

protected:
    // Draws an image description; one that cannot be drawn is forgotten (cleared) so that it is
    // not tried again. False when nothing was drawn.
    bool DrawOrForget(DuiLib::HDC hDC, DuiLib::CDuiString& image);
    // The state-dependent background; answers whether the fore image is still to be drawn.
    bool PaintStateImage(DuiLib::HDC hDC);
    bool PaintHot(DuiLib::HDC hDC, bool& stop);
    // The pointer events of a button (press, move, release); false for other events.
    bool DoPointerEvent(DuiLib::TEventUI& event);

    DuiLib::CControlStateUI m_state{*this};
    DuiLib::DWORD m_dwHotBkColor = 0;
    DuiLib::CDuiString m_sNormalImage;
    DuiLib::CDuiString m_sHotImage;
    DuiLib::CDuiString m_sHotForeImage;
    DuiLib::CDuiString m_sPushedImage;
    DuiLib::CDuiString m_sFocusedImage;
    DuiLib::CDuiString m_sDisabledImage;
};

class CHotHorizontalLayoutUI : public CHotLayoutUI<DuiLib::CHorizontalLayoutUI> {
    DUI_DECLARE_CONTROL(CHotHorizontalLayoutUI, CHotLayoutUI<DuiLib::CHorizontalLayoutUI>, L"HotHorizontalLayout",
                        L"HotHorizontalLayout")
};

class CHotVerticalLayoutUI : public CHotLayoutUI<DuiLib::CVerticalLayoutUI> {
    DUI_DECLARE_CONTROL(CHotVerticalLayoutUI, CHotLayoutUI<DuiLib::CVerticalLayoutUI>, L"HotVerticalLayout",
                        L"HotVerticalLayout")
};

}  // namespace kesto::shell
