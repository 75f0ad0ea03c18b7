/*
 * Decides whether a point drags the window or clicks, overriding the kit only where it answered
 * client area or caption.
 */
#include "shell/controls/caption_hit_test.h"

#include <string_view>

namespace kesto::shell {

using namespace DuiLib;

LRESULT CaptionHitTest(CPaintManagerUI& manager, HWND hWnd, LPARAM screenPoint, LRESULT kitAnswer) {
    if (kitAnswer != HTCLIENT && kitAnswer != HTCAPTION) return kitAnswer;  // an edge or a corner
    POINT pt{GET_X_LPARAM(screenPoint), GET_Y_LPARAM(screenPoint)};
    ScreenToClient(hWnd, &pt);
    RECT client;
    GetClientRect(hWnd, &client);
    const RECT& band = manager.GetCaptionRect();
    // The band's left and right are margins, its top and bottom are positions: {10, 0, 100, 32} in
    // a client 800 wide covers x 10 to 699 and y 0 to 31.
    if (pt.x < client.left + band.left || pt.x >= client.right - band.right || pt.y < band.top || pt.y >= band.bottom)
        return HTCLIENT;
    CControlUI* control = manager.FindControl(pt);
    if (!control) return HTCLIENT;
    const std::wstring_view cls = control->GetClass();
    return cls == L"ButtonUI" || cls == L"OptionUI" || cls == L"TextUI" ? HTCLIENT : HTCAPTION;
}

}  // namespace kesto::shell
