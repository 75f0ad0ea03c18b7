/*
 * Paints a window that holds nothing but a picture, and spaces out its repaints. A size change
 * only sets m_dirty; the repeating timer started in WM_CREATE turns the flag into one
 * InvalidateRect, so several size changes between two ticks cost a single repaint.
 */
#include "shell/controls/shadow_bg.h"

#include <cairo.h>

namespace kesto::shell {

using namespace DuiLib;

CShadowBG::CShadowBG() : m_image(L"file='common_dialog_bg.png' corner='293,50,50,50'") {}

CShadowBG::~CShadowBG() = default;

LRESULT CShadowBG::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_CREATE: SetTimer(m_hWnd, kRepaintTimer, kRepaintPeriodMs); break;
    case WM_SIZE: m_dirty = true; break;
    case WM_CLOSE: KillTimer(m_hWnd, kRepaintTimer); break;
    case WM_TIMER:
        if ((wParam & 0xFFFF) == kRepaintTimer) OnRepaintTick();
        break;
    case WM_PAINT:
        if (lParam != 0) Paint(reinterpret_cast<HDC>(lParam));
        return 0;
    default: break;
    }
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

void CShadowBG::OnRepaintTick() {
    // While the window is minimised the flag stays set, so the first tick after it is restored
    // repaints.
    if (!m_dirty || IsIconic(m_hWnd)) return;
    InvalidateRect(m_hWnd, nullptr);
    m_dirty = false;
    ++m_repaints;
}

// Fully transparent, then the shadow image over the whole window.
void CShadowBG::Paint(HDC cr) {
    RECT client;
    if (!GetClientRect(m_hWnd, &client)) return;
    cairo_save(cr);
    // SOURCE overwrites the pixels; the default OVER operator with alpha 0 would leave the old
    // picture in place.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    CRenderEngine::DrawImageString(cr, &m_paintManager, client, client, m_image.c_str());
}

void CShadowBG::OnFinalMessage(HWND) { delete this; }

}  // namespace kesto::shell
