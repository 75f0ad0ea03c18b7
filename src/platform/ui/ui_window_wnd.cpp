/*
 * Carries a window object from creation through dispatch to its end. Create ties a bus
 * registration, a WindowData record and a native window to one handle, then sends WM_CREATE.
 * DispatchWindowMessage passes posted messages through the pointer grab and the filters before
 * HandleMessage, and keeps the close code and pending flags. Close posts WM_CLOSE, and ShowModal
 * loops until the window is gone. Handlers may destroy the window, so code that runs after them
 * looks the record up again by handle.
 */
#include "platform/ui/ui_window.h"

#include "platform/ui/ui_native.h"
#include "platform/ui/ui_pointer_grab.h"

#include <algorithm>

namespace DuiLib {

// ----- CWindowWnd -----

CWindowWnd::CWindowWnd() = default;

CWindowWnd::~CWindowWnd() {
    if (m_hWnd && FindWindowData(m_hWnd)) {
        // The object dies before its window: drop the window without calling back into it.
        HWND h = m_hWnd;
        WindowData* d = FindWindowData(h);
        // The record must lose its object and the bus its sink before DestroyWindow runs. Derived
        // parts are already destroyed here, so a message arriving now would miss their overrides.
        d->wnd = nullptr;
        bus::UnregisterWindow(h);
        DestroyWindow(h);
    }
}

// Also answers null while the destructor tears the window down, when the record exists but its
// object pointer is cleared.
CWindowWnd* CWindowWnd::FromHandle(HWND hWnd) {
    WindowData* d = FindWindowData(hWnd);
    return d ? d->wnd : nullptr;
}

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, const RECT rc, HMENU hMenu) {
    return Create(hwndParent, pstrName, dwStyle, dwExStyle, rc.left, rc.top, RectWidth(rc), RectHeight(rc), hMenu);
}

// Answers 0 when this object already has a window, when WM_CREATE is refused, or when a handler
// destroys the window before Create ends.
HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, int x, int y, int cx, int cy,
                        HMENU) {
    if (m_hWnd) return 0;
    CheckUIThread();
    HWND h = bus::RegisterWindow(GetWindowClassName() ? GetWindowClassName() : L"", pstrName ? pstrName : L"", this);
    // Set before WM_CREATE goes out, because handlers such as WindowImplBase::OnCreate work
    // through m_hWnd.
    m_hWnd = h;
    auto data = std::make_unique<WindowData>();
    data->wnd = this;
    data->style = dwStyle;
    data->exStyle = dwExStyle;
    data->parent = hwndParent;
    // Default values become 0, and negative sizes are raised to 0 below. A window created without
    // a size therefore starts empty, and its WM_CREATE handler may give it one.
    if (x == CW_USEDEFAULT) x = 0;
    if (y == CW_USEDEFAULT) y = 0;
    if (cx == CW_USEDEFAULT) cx = 0;
    if (cy == CW_USEDEFAULT) cy = 0;
    data->rect = RECT{x, y, x + std::max(0, cx), y + std::max(0, cy)};
    WindowData& d = AddWindowData(h, std::move(data));
    bus::SetWindowParent(h, hwndParent);
    d.native = IsHeadless() ? CreateHeadlessNativeWindow(h) : CreateGtkNativeWindow(h, d);
    if (d.native) {
        d.native->SetTitle(pstrName ? pstrName : L"");
        d.native->SetGeometry(d.rect);
        if (hwndParent) d.native->SetModal(hwndParent, false);
    }
    if (SendMessage(WM_CREATE, 0, 0) == -1) {
        DestroyWindow(h);
        return 0;
    }
    // A WM_CREATE handler may have destroyed the window, and the reference d with it, so from here
    // on only the handle is used, checked again after each step that runs handlers.
    if (!IsWindow(h)) return 0;
    SendSize(h, SIZE_RESTORED);
    if ((dwStyle & WS_VISIBLE) && IsWindow(h)) DuiLib::ShowWindow(h, SW_SHOWNORMAL);
    return IsWindow(h) ? h : 0;
}

HWND CWindowWnd::CreateDuiWindow(HWND hwndParent, LPCTSTR pstrWindowName, DWORD dwStyle, DWORD dwExStyle) {
    return Create(hwndParent, pstrWindowName, dwStyle, dwExStyle, 0, 0, 0, 0, 0);
}

void CWindowWnd::ShowWindow(bool bShow, bool bTakeFocus) {
    if (!m_hWnd) return;
    DuiLib::ShowWindow(m_hWnd, bShow ? (bTakeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

namespace {
std::vector<HWND> g_modalWindows;  // UI thread only
}  // namespace

std::vector<HWND> RunningModalWindows() { return g_modalWindows; }

// Returns 0 at once when there is no window. Otherwise the owner is disabled while the nested loop
// runs and gets its earlier state back afterwards.
UINT CWindowWnd::ShowModal() {
    HWND h = m_hWnd;
    WindowData* d = FindWindowData(h);
    if (!d) return 0;
    // Shares the value DispatchWindowMessage writes on WM_CLOSE. The record dies with the window,
    // so this copy of the pointer keeps the code readable after the loop; the parent handle is
    // copied for the same reason.
    std::shared_ptr<UINT> code = d->closeCode;
    HWND parent = d->parent;
    // A modal dialog opened while another one holds the same owner (a dialog over a dialog's
    // owner) leaves the owner as it found it: disabled, with the input back at the focus it had.
    const bool parentEnabled = parent && IsWindow(parent) && IsWindowEnabled(parent);
    const HWND focusBefore = GetFocus();
    if (d->native) d->native->SetModal(parent, true);
    if (parent && IsWindow(parent)) EnableWindow(parent, false);
    DuiLib::ShowWindow(h, SW_SHOWNORMAL);
    g_modalWindows.push_back(h);
    while (IsWindow(h)) {
        if (!RunLoopIteration(true)) continue;
    }
    g_modalWindows.erase(std::find(g_modalWindows.begin(), g_modalWindows.end(), h));
    if (parent && IsWindow(parent)) {
        EnableWindow(parent, parentEnabled);
        if (parentEnabled) SetFocus(parent);
        else if (focusBefore && focusBefore != h && IsWindow(focusBefore)) SetFocus(focusBefore);
    }
    return *code;  // `this` may be gone here
}

// The code travels as wParam: Close(IDCANCEL) posts 2, DispatchWindowMessage stores it, and
// ShowModal returns it. Posting lets the calling handler finish before the window goes away.
void CWindowWnd::Close(UINT nRet) {
    WindowData* d = FindWindowData(m_hWnd);
    if (!d || d->closePending || d->destroying) return;
    d->closePending = true;
    DuiLib::PostMessage(m_hWnd, WM_CLOSE, nRet, 0);
}

// Centres over the parent, or over the work area without one. A 400 by 300 window over an 800 by
// 600 parent at (100, 100) lands at (300, 250).
void CWindowWnd::CenterWindow() {
    WindowData* d = FindWindowData(m_hWnd);
    if (!d) return;
    const RECT work = GetWorkArea();
    RECT area = work;
    if (d->parent) GetWindowRect(d->parent, &area);
    int w = RectWidth(d->rect), h = RectHeight(d->rect);
    int x = area.left + (RectWidth(area) - w) / 2, y = area.top + (RectHeight(area) - h) / 2;
    // Keeps the window inside the work area. In a work area from 0 to 1920, a 400 wide window
    // wanted at 1700 moves to 1520; one wider than the area starts at its left edge, because the
    // outer max wins.
    x = std::max(work.left, std::min(x, work.right - w));
    y = std::max(work.top, std::min(y, work.bottom - h));
    SetWindowPos(m_hWnd, 0, x, y, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (WindowData* now = FindWindowData(m_hWnd)) now->followsParent = now->parent != 0;
}

void CWindowWnd::SetIcon(UINT) {}

// A value of -1 keeps that side: ResizeClient(500) on an 800 by 600 client asks for 500 by 600.
void CWindowWnd::ResizeClient(int cx, int cy) {
    RECT rc;
    if (!GetClientRect(m_hWnd, &rc)) return;
    if (cx != -1) rc.right = cx;
    if (cy != -1) rc.bottom = cy;
    SetWindowPos(m_hWnd, 0, 0, 0, RectWidth(rc), RectHeight(rc), SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

LRESULT CWindowWnd::SendMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return DuiLib::SendMessage(m_hWnd, uMsg, wParam, lParam);
}

LRESULT CWindowWnd::PostMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return DuiLib::PostMessage(m_hWnd, uMsg, wParam, lParam) ? 1 : 0;
}

LRESULT CWindowWnd::DispatchWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool posted) {
    // A handler may delete this object, so the code after it uses this local handle and no
    // members.
    HWND h = m_hWnd;
    WindowData* d = FindWindowData(h);
    if (!d) return 0;
    // Cleared before the paint is handled; clearing it afterwards would wipe a flag raised during
    // the painting.
    if (msg == WM_PAINT && lParam == 0) d->paintPending = false;
    // Stored before the handler runs, since the handler may destroy the window and its record.
    if (msg == WM_CLOSE) *d->closeCode = static_cast<UINT>(wParam);
    // Only posted messages pass the grab and the filters; sent ones go straight to HandleMessage.
    if (posted && DeliverToPointerGrab(h, msg, wParam, lParam)) return 0;
    if (posted) {
        LRESULT lRes = 0;
        if (CPaintManagerUI::TranslateMessage(h, msg, wParam, lParam, lRes)) {
            // A filter that swallows WM_CLOSE leaves the window open, so the pending flag must
            // drop or later Close calls would do nothing.
            if (msg == WM_CLOSE)
                if (WindowData* dd = FindWindowData(h)) dd->closePending = false;
            return lRes;
        }
    }
    LRESULT r = HandleMessage(msg, wParam, lParam);
    if (msg == WM_CLOSE)
        if (WindowData* dd = FindWindowData(h)) dd->closePending = false;  // the close was refused
    return r;
}

LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(m_hWnd, uMsg, wParam, lParam);
}

void CWindowWnd::OnFinalMessage(HWND) {}

}  // namespace DuiLib
