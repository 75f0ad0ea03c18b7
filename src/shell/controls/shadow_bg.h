#pragma once
// The soft shadow around a popup dialog: a layered window of the dialog's size, painted with a
// nine-slice image whose middle the dialog covers. It follows the dialog (moved at once, repainted
// on the next tick of its 10 ms timer after a resize). Under a window system without a compositor
// the kit keeps layered windows off the screen, so the shadow is then simply absent.

#include "platform/ui/UIlib.h"

namespace kesto::shell {

class CShadowBG : public DuiLib::CWindowWnd {
public:
    static constexpr DuiLib::UINT kRepaintTimer = 9000;
    static constexpr DuiLib::UINT kRepaintPeriodMs = 10;

    CShadowBG();
    ~CShadowBG() override;

    DuiLib::LPCTSTR GetWindowClassName() const override { return L"UIShadow"; }
    DuiLib::UINT GetClassStyle() const override { return DuiLib::CS_HREDRAW | DuiLib::CS_VREDRAW; }
    DuiLib::LRESULT HandleMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam) override;
    // The shadow deletes itself with its window.
    void OnFinalMessage(DuiLib::HWND hWnd) override;

    // How many times the shadow was repainted after a size change.
    int RepaintCount() const { return m_repaints; }

private:
    void OnRepaintTick();
    void Paint(DuiLib::HDC cr);

    DuiLib::CPaintManagerUI m_paintManager;  // loads the image; never attached to the window
    DuiLib::CDuiString m_image;
    bool m_dirty = false;
    int m_repaints = 0;
};

}  // namespace kesto::shell
