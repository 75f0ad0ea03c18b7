#include "platform/ui/ui_window.h"

#include "platform/ui/ui_builder.h"
#include "platform/ui/ui_native.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace DuiLib {

namespace {

bool g_headless = true;
HWND g_focus = 0;
HWND g_capture = 0;
RECT g_workArea{0, 0, 1920, 1080};

std::map<HWND, std::unique_ptr<WindowData>>& Windows() {
    static auto* windows = new std::map<HWND, std::unique_ptr<WindowData>>();
    return *windows;
}

// ----- timers -----
struct TimerEntry {
    UINT interval = 0;
    std::uint64_t due = 0;
    guint source = 0;  // GLib source under the GTK backend
};
std::map<std::pair<HWND, UINT>, TimerEntry>& Timers() {
    static auto* timers = new std::map<std::pair<HWND, UINT>, TimerEntry>();
    return *timers;
}
std::uint64_t g_virtualNow = 0;

struct GTimerData {
    HWND hWnd;
    UINT id;
};

gboolean GlibTimerFired(gpointer data) {
    auto* t = static_cast<GTimerData*>(data);
    if (!IsWindow(t->hWnd) || !Timers().count({t->hWnd, t->id})) return G_SOURCE_REMOVE;
    PostMessage(t->hWnd, WM_TIMER, t->id, 0);
    return G_SOURCE_CONTINUE;
}

void DropTimer(std::map<std::pair<HWND, UINT>, TimerEntry>::iterator it) {
    if (it->second.source) g_source_remove(it->second.source);
    Timers().erase(it);
}

// ----- headless native window -----
class HeadlessNative : public INativeWindow {
public:
    explicit HeadlessNative(HWND h) : hWnd_(h) {}
    void SetGeometry(const RECT&) override {}
    void Show(int) override {}
    void Hide() override {}
    void Invalidate(const RECT*) override {
        WindowData* d = FindWindowData(hWnd_);
        if (!d || d->paintPending) return;
        d->paintPending = true;
        PostMessage(hWnd_, WM_PAINT, 0, 0);
    }
    void SetTitle(const std::wstring&) override {}
    void SetShape(const RegionData*) override {}
    void SetModal(HWND, bool) override {}
    void BeginMoveDrag(POINT) override {}
    void BeginResizeDrag(LRESULT, POINT) override {}
    void SetCursor(int) override {}
    void GrabFocus() override {}
    void Minimize(bool) override {}
    void Maximize(bool) override {}

private:
    HWND hWnd_;
};

void SendSize(HWND h, WPARAM kind) {
    WindowData* d = FindWindowData(h);
    if (!d) return;
    SendMessage(h, WM_SIZE, kind, MAKELPARAM(RectWidth(d->rect), RectHeight(d->rect)));
}

}  // namespace

WindowData* FindWindowData(HWND hWnd) {
    auto it = Windows().find(hWnd);
    return it == Windows().end() ? nullptr : it->second.get();
}

namespace {
// A state flag of the window; false for a window that does not exist.
bool WindowFlag(HWND hWnd, bool WindowData::*flag) {
    const WindowData* d = FindWindowData(hWnd);
    return d && d->*flag;
}
}  // namespace

void UseHeadlessBackend() { g_headless = true; }

bool UseGtkBackend() {
    if (!InitGtk()) return false;
    g_headless = false;
    g_workArea = GtkWorkArea();
    return true;
}

bool IsHeadless() { return g_headless; }

std::uint64_t VirtualClock::Now() { return g_virtualNow; }

void VirtualClock::Advance(std::uint64_t ms) {
    const std::uint64_t target = g_virtualNow + ms;
    for (;;) {
        auto best = Timers().end();
        for (auto it = Timers().begin(); it != Timers().end(); ++it) {
            if (it->second.source) continue;
            if (it->second.due <= target && (best == Timers().end() || it->second.due < best->second.due)) best = it;
        }
        if (best == Timers().end()) break;
        g_virtualNow = std::max(g_virtualNow, best->second.due);
        best->second.due += std::max<UINT>(1, best->second.interval);
        HWND h = best->first.first;
        UINT id = best->first.second;
        PostMessage(h, WM_TIMER, id, 0);
        bus::PumpPendingMessages();
    }
    g_virtualNow = target;
    bus::PumpPendingMessages();
}

// ----- regions -----

bool RegionShape::Contains(int x, int y) const {
    if (x < rc.left || x >= rc.right || y < rc.top || y >= rc.bottom) return false;
    if (kind == Rect) return true;
    double cx = (rc.left + rc.right) / 2.0, cy = (rc.top + rc.bottom) / 2.0;
    if (kind == Ellipse) {
        double ax = RectWidth(rc) / 2.0, ay = RectHeight(rc) / 2.0;
        double dx = (x + 0.5 - cx) / ax, dy = (y + 0.5 - cy) / ay;
        return dx * dx + dy * dy <= 1.0;
    }
    double ax = rw / 2.0, ay = rh / 2.0;
    double px = x + 0.5, py = y + 0.5;
    double ex = px < rc.left + ax ? rc.left + ax : px > rc.right - ax ? rc.right - ax : px;
    double ey = py < rc.top + ay ? rc.top + ay : py > rc.bottom - ay ? rc.bottom - ay : py;
    if (ex == px || ey == py) return true;
    double dx = (px - ex) / ax, dy = (py - ey) / ay;
    return dx * dx + dy * dy <= 1.0;
}

bool RegionData::Contains(int x, int y) const {
    bool in = false;
    for (const auto& s : include)
        if (s.Contains(x, y)) {
            in = true;
            break;
        }
    if (!in) return false;
    for (const auto& s : exclude)
        if (s.Contains(x, y)) return false;
    return true;
}

RECT RegionData::Box() const {
    RECT box;
    for (const auto& s : include) UnionRect(&box, &box, &s.rc);
    return box;
}

HRGN CreateRectRgn(int l, int t, int r, int b) {
    auto* rgn = new RegionData();
    if (r > l && b > t) rgn->include.push_back(RegionShape{RegionShape::Rect, RECT{l, t, r, b}});
    return rgn;
}

HRGN CreateEllipticRgn(int l, int t, int r, int b) {
    auto* rgn = new RegionData();
    if (r > l && b > t) rgn->include.push_back(RegionShape{RegionShape::Ellipse, RECT{l, t, r, b}});
    return rgn;
}

HRGN CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) {
    auto* rgn = new RegionData();
    if (r > l && b > t) rgn->include.push_back(RegionShape{RegionShape::RoundRect, RECT{l, t, r, b}, w, h});
    return rgn;
}

int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
    if (!dst || !a) return RGN_ERROR;
    RegionData result;
    switch (mode) {
    case RGN_OR:
        if (!b) return RGN_ERROR;
        result = *a;
        result.include.insert(result.include.end(), b->include.begin(), b->include.end());
        break;
    case RGN_DIFF:
        if (!b) return RGN_ERROR;
        result = *a;
        result.exclude.insert(result.exclude.end(), b->include.begin(), b->include.end());
        break;
    case RGN_COPY:
        result = *a;
        break;
    default:
        return RGN_ERROR;  // intersections are not needed by the program
    }
    *dst = result;
    if (dst->Empty()) return NULLREGION;
    return dst->include.size() == 1 && dst->exclude.empty() ? SIMPLEREGION : COMPLEXREGION;
}

void DeleteObject(HRGN rgn) { delete rgn; }

bool PtInRegion(HRGN rgn, int x, int y) { return rgn && rgn->Contains(x, y); }

int SetWindowRgn(HWND hWnd, HRGN rgn, bool redraw) {
    std::unique_ptr<RegionData> owned(rgn);
    WindowData* d = FindWindowData(hWnd);
    if (!d) return 0;
    d->shape = std::move(owned);
    if (d->native) {
        d->native->SetShape(d->shape.get());
        if (redraw) d->native->Invalidate(nullptr);
    }
    return 1;
}

bool IsPointOutsideWindowShape(HWND hWnd, POINT pt) {
    WindowData* d = FindWindowData(hWnd);
    return d && d->shape && !d->shape->Contains(pt.x, pt.y);
}

bool HasWindowShape(HWND hWnd) {
    WindowData* d = FindWindowData(hWnd);
    return d && d->shape;
}

// ----- window functions -----

bool GetClientRect(HWND hWnd, RECT* rc) {
    WindowData* d = FindWindowData(hWnd);
    if (!d) return false;
    *rc = RECT{0, 0, RectWidth(d->rect), RectHeight(d->rect)};
    return true;
}

bool GetWindowRect(HWND hWnd, RECT* rc) {
    WindowData* d = FindWindowData(hWnd);
    if (!d) return false;
    *rc = d->rect;
    return true;
}

bool SetWindowPos(HWND hWnd, HWND, int x, int y, int cx, int cy, UINT flags) {
    WindowData* d = FindWindowData(hWnd);
    if (!d) return false;
    RECT old = d->rect;
    RECT rc = old;
    if (!(flags & SWP_NOMOVE)) {
        rc.right = x + RectWidth(old);
        rc.bottom = y + RectHeight(old);
        rc.left = x;
        rc.top = y;
    }
    if (!(flags & SWP_NOSIZE)) {
        rc.right = rc.left + std::max(0, cx);
        rc.bottom = rc.top + std::max(0, cy);
    }
    d->rect = rc;
    if (d->native) d->native->SetGeometry(rc);
    bool sized = RectWidth(rc) != RectWidth(old) || RectHeight(rc) != RectHeight(old);
    bool moved = rc.left != old.left || rc.top != old.top;
    if (sized) SendSize(hWnd, SIZE_RESTORED);
    if (moved && IsWindow(hWnd)) SendMessage(hWnd, WM_MOVE, 0, MAKELPARAM(rc.left, rc.top));
    if ((flags & SWP_SHOWWINDOW) && IsWindow(hWnd))
        ShowWindow(hWnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNOACTIVATE : SW_SHOW);
    if ((flags & SWP_HIDEWINDOW) && IsWindow(hWnd)) ShowWindow(hWnd, SW_HIDE);
    return true;
}

bool MoveWindow(HWND hWnd, int x, int y, int cx, int cy, bool) {
    return SetWindowPos(hWnd, 0, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

bool ShowWindow(HWND hWnd, int nCmdShow) {
    WindowData* d = FindWindowData(hWnd);
    if (!d) return false;
    bool was = d->visible;
    if (nCmdShow == SW_HIDE) {
        d->visible = false;
        if (d->native) d->native->Hide();
        if (was) SendMessage(hWnd, WM_SHOWWINDOW, 0, 0);
        if (g_focus == hWnd) SetFocus(d->parent);
        return was;
    }
    d->visible = true;
    if (d->native) d->native->Show(nCmdShow);
    if (!was) SendMessage(hWnd, WM_SHOWWINDOW, 1, 0);
    if (nCmdShow == SW_SHOWMAXIMIZED) SendMessage(hWnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    else if (nCmdShow == SW_MINIMIZE || nCmdShow == SW_SHOWMINIMIZED) SendMessage(hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    if (IsWindow(hWnd) && nCmdShow != SW_SHOWNOACTIVATE && nCmdShow != SW_SHOWMINIMIZED && nCmdShow != SW_MINIMIZE)
        SetFocus(hWnd);
    if (IsWindow(hWnd) && d->native) d->native->Invalidate(nullptr);
    return was;
}

bool IsWindowVisible(HWND hWnd) { return WindowFlag(hWnd, &WindowData::visible); }
bool IsIconic(HWND hWnd) { return WindowFlag(hWnd, &WindowData::minimized); }
bool IsZoomed(HWND hWnd) { return WindowFlag(hWnd, &WindowData::maximized); }
bool IsWindowEnabled(HWND hWnd) { return WindowFlag(hWnd, &WindowData::enabled); }
void EnableWindow(HWND hWnd, bool enable) {
    if (WindowData* d = FindWindowData(hWnd)) d->enabled = enable;
}

bool DestroyWindow(HWND hWnd) {
    WindowData* d = FindWindowData(hWnd);
    if (!d || d->destroying) return false;
    d->destroying = true;
    // Owned windows go first.
    std::vector<HWND> owned;
    for (auto& [h, data] : Windows())
        if (data->parent == hWnd) owned.push_back(h);
    for (HWND h : owned) DestroyWindow(h);
    if (d->wnd) SendMessage(hWnd, WM_DESTROY, 0, 0);
    for (auto it = Timers().begin(); it != Timers().end();) {
        if (it->first.first == hWnd) {
            auto next = std::next(it);
            DropTimer(it);
            it = next;
        } else {
            ++it;
        }
    }
    if (g_capture == hWnd) g_capture = 0;
    HWND parent = d->parent;
    CWindowWnd* wnd = d->wnd;
    bus::UnregisterWindow(hWnd);
    auto node = Windows().extract(hWnd);
    node.mapped()->native.reset();
    if (g_focus == hWnd) {
        g_focus = 0;
        if (parent && IsWindow(parent)) SetFocus(parent);
    }
    if (wnd) {
        wnd->m_hWnd = 0;
        wnd->OnFinalMessage(hWnd);  // the window object may delete itself here
    }
    return true;
}

HWND SetFocus(HWND hWnd) {
    HWND old = g_focus;
    if (old == hWnd) return old;
    if (hWnd && !IsWindow(hWnd)) return old;
    g_focus = hWnd;
    if (old && IsWindow(old)) SendMessage(old, WM_KILLFOCUS, hWnd, 0);
    if (hWnd && g_focus == hWnd && IsWindow(hWnd)) {
        if (WindowData* d = FindWindowData(hWnd); d && d->native) d->native->GrabFocus();
        SendMessage(hWnd, WM_SETFOCUS, old, 0);
    }
    return old;
}

HWND GetFocus() { return g_focus; }

bool SetForegroundWindow(HWND hWnd) {
    SetFocus(hWnd);
    return IsWindow(hWnd);
}

bool ClientToScreen(HWND hWnd, POINT* pt) {
    WindowData* d = FindWindowData(hWnd);
    if (!d) return false;
    pt->x += d->rect.left;
    pt->y += d->rect.top;
    return true;
}

bool ScreenToClient(HWND hWnd, POINT* pt) {
    WindowData* d = FindWindowData(hWnd);
    if (!d) return false;
    pt->x -= d->rect.left;
    pt->y -= d->rect.top;
    return true;
}

UINT SetTimer(HWND hWnd, UINT id, UINT elapse) {
    if (!IsWindow(hWnd)) return 0;
    auto key = std::make_pair(hWnd, id);
    auto it = Timers().find(key);
    if (it != Timers().end()) DropTimer(it);
    TimerEntry e;
    e.interval = std::max<UINT>(1, elapse);
    e.due = g_virtualNow + e.interval;
    if (!g_headless) {
        auto* data = new GTimerData{hWnd, id};
        e.source = g_timeout_add_full(G_PRIORITY_DEFAULT, e.interval, GlibTimerFired, data,
                                      [](gpointer p) { delete static_cast<GTimerData*>(p); });
    }
    Timers()[key] = e;
    return id ? id : 1;
}

bool KillTimer(HWND hWnd, UINT id) {
    auto it = Timers().find({hWnd, id});
    if (it == Timers().end()) return false;
    DropTimer(it);
    return true;
}

void InvalidateRect(HWND hWnd, const RECT* rc) {
    WindowData* d = FindWindowData(hWnd);
    if (d && d->native) d->native->Invalidate(rc);
}

void SetCapture(HWND hWnd) { g_capture = hWnd; }
void ReleaseCapture() { g_capture = 0; }
HWND GetCapture() { return g_capture; }

DWORD GetWindowStyle(HWND hWnd) {
    WindowData* d = FindWindowData(hWnd);
    return d ? d->style : 0;
}
void SetWindowStyle(HWND hWnd, DWORD style) {
    if (WindowData* d = FindWindowData(hWnd)) d->style = style;
}
DWORD GetWindowExStyle(HWND hWnd) {
    WindowData* d = FindWindowData(hWnd);
    return d ? d->exStyle : 0;
}

RECT GetWorkArea() { return g_workArea; }
void SetWorkArea(const RECT& rc) { g_workArea = rc; }

short GetAsyncKeyState(int vk) {
    return CPaintManagerUI::IsKeyDown(static_cast<WPARAM>(vk)) ? static_cast<short>(0x8000) : 0;
}

void SetWindowCursor(HWND hWnd, int cursor) {
    WindowData* d = FindWindowData(hWnd);
    if (d && d->native) d->native->SetCursor(cursor);
}

cairo_surface_t* SnapshotWindow(HWND hWnd) {
    WindowData* d = FindWindowData(hWnd);
    if (!d || !d->wnd) return nullptr;
    CPaintManagerUI* pm = d->wnd->GetPaintManager();
    return pm ? pm->RenderToSurface() : nullptr;
}

bool SaveWindowPng(HWND hWnd, const std::string& utf8Path) {
    cairo_surface_t* s = SnapshotWindow(hWnd);
    bool ok = CRenderEngine::SaveSurfaceToPng(s, utf8Path);
    if (s) cairo_surface_destroy(s);
    return ok;
}

int GetMoveDragCount(HWND hWnd) {
    WindowData* d = FindWindowData(hWnd);
    return d ? d->moveDrags : 0;
}
int GetResizeDragCount(HWND hWnd) {
    WindowData* d = FindWindowData(hWnd);
    return d ? d->resizeDrags : 0;
}
void* GetNativeWindow(HWND hWnd) {
    WindowData* d = FindWindowData(hWnd);
    return d && d->native ? d->native->GtkWindowHandle() : nullptr;
}
void* GetNativeOverlay(HWND hWnd) {
    WindowData* d = FindWindowData(hWnd);
    return d && d->native ? d->native->GtkOverlayHandle() : nullptr;
}

void DragAcceptFiles(HWND hWnd, bool accept) {
    if (WindowData* d = FindWindowData(hWnd)) d->acceptFiles = accept;
}

bool DeliverFileDrop(HWND hWnd, std::vector<std::wstring> paths, POINT client) {
    WindowData* d = FindWindowData(hWnd);
    if (!d || !(d->acceptFiles || (d->exStyle & WS_EX_ACCEPTFILES)) || paths.empty()) return false;
    auto drop = std::make_unique<DropFiles>();
    drop->paths = std::move(paths);
    drop->pt = client;
    return PostMessageOwned(hWnd, WM_DROPFILES, 0, std::move(drop));
}

void InjectInput(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    WindowData* d = FindWindowData(hWnd);
    if (!d || !d->wnd || !d->enabled) return;
    d->wnd->DispatchWindowMessage(msg, wParam, lParam, true);
}

void InjectButtonPress(HWND hWnd, POINT client, bool doubleClick, WPARAM keys) {
    POINT screen = client;
    ClientToScreen(hWnd, &screen);
    LRESULT ht = SendMessage(hWnd, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
    if (!IsWindow(hWnd)) return;
    if (ht == HTCLIENT || ht == HTNOWHERE) {
        InjectInput(hWnd, doubleClick ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, keys, MAKELPARAM(client.x, client.y));
    } else if (doubleClick) {
        InjectInput(hWnd, WM_NCLBUTTONDBLCLK, static_cast<WPARAM>(ht), MAKELPARAM(screen.x, screen.y));
    } else {
        InjectInput(hWnd, WM_NCLBUTTONDOWN, static_cast<WPARAM>(ht), MAKELPARAM(screen.x, screen.y));
    }
}

LRESULT DefWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    WindowData* d = FindWindowData(hWnd);
    if (!d) return 0;
    switch (uMsg) {
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_NCHITTEST:
        return HTCLIENT;
    case WM_NCLBUTTONDOWN:
        if (wParam == HTCAPTION) SendMessage(hWnd, WM_SYSCOMMAND, SC_DRAGMOVE, lParam);
        else if (wParam >= HTLEFT && wParam <= HTBOTTOMRIGHT) SendMessage(hWnd, WM_SYSCOMMAND, SC_SIZE | (wParam - 9), lParam);
        return 0;
    case WM_NCLBUTTONDBLCLK:
        if (wParam == HTCAPTION && (d->style & WS_MAXIMIZEBOX))
            SendMessage(hWnd, WM_SYSCOMMAND, d->maximized ? SC_RESTORE : SC_MAXIMIZE, lParam);
        return 0;
    case WM_SYSCOMMAND: {
        WPARAM cmd = wParam & 0xFFF0;
        POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (cmd == SC_CLOSE) {
            SendMessage(hWnd, WM_CLOSE, 0, 0);
        } else if (cmd == SC_MINIMIZE) {
            d->minimized = true;
            if (d->native) d->native->Minimize(true);
            SendMessage(hWnd, WM_SIZE, SIZE_MINIMIZED, 0);
        } else if (cmd == SC_MAXIMIZE) {
            if (!d->maximized) {
                d->restoreRect = d->rect;
                d->maximized = true;
                d->minimized = false;
                if (d->native) d->native->Maximize(true);
                d->rect = g_workArea;
                SendSize(hWnd, SIZE_MAXIMIZED);
            }
        } else if (cmd == SC_RESTORE) {
            if (d->minimized) {
                d->minimized = false;
                if (d->native) d->native->Minimize(false);
                SendSize(hWnd, d->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED);
            } else if (d->maximized) {
                d->maximized = false;
                if (d->native) d->native->Maximize(false);
                d->rect = d->restoreRect;
                SendSize(hWnd, SIZE_RESTORED);
            }
        } else if (cmd == SC_MOVE) {
            ++d->moveDrags;
            if (d->native) d->native->BeginMoveDrag(screen);
        } else if (cmd == SC_SIZE) {
            ++d->resizeDrags;
            if (d->native) d->native->BeginResizeDrag(static_cast<LRESULT>((wParam & 0xF) + 9), screen);
        }
        return 0;
    }
    default:
        return 0;
    }
}

// ----- CWindowWnd -----

CWindowWnd::CWindowWnd() = default;

CWindowWnd::~CWindowWnd() {
    if (m_hWnd && FindWindowData(m_hWnd)) {
        // The object dies before its window: drop the window without calling back into it.
        HWND h = m_hWnd;
        WindowData* d = FindWindowData(h);
        d->wnd = nullptr;
        bus::UnregisterWindow(h);
        DestroyWindow(h);
    }
}

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, const RECT rc, HMENU hMenu) {
    return Create(hwndParent, pstrName, dwStyle, dwExStyle, rc.left, rc.top, RectWidth(rc), RectHeight(rc), hMenu);
}

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, int x, int y, int cx, int cy,
                        HMENU) {
    if (m_hWnd) return 0;
    CheckUIThread();
    HWND h = bus::RegisterWindow(GetWindowClassName() ? GetWindowClassName() : L"", pstrName ? pstrName : L"", this);
    m_hWnd = h;
    auto data = std::make_unique<WindowData>();
    data->wnd = this;
    data->style = dwStyle;
    data->exStyle = dwExStyle;
    data->parent = hwndParent;
    if (x == CW_USEDEFAULT) x = 0;
    if (y == CW_USEDEFAULT) y = 0;
    if (cx == CW_USEDEFAULT) cx = 0;
    if (cy == CW_USEDEFAULT) cy = 0;
    data->rect = RECT{x, y, x + std::max(0, cx), y + std::max(0, cy)};
    WindowData& d = *data;
    Windows()[h] = std::move(data);
    bus::SetWindowParent(h, hwndParent);
    d.native = g_headless ? std::unique_ptr<INativeWindow>(new HeadlessNative(h)) : CreateGtkNativeWindow(h, d);
    if (d.native) {
        d.native->SetTitle(pstrName ? pstrName : L"");
        d.native->SetGeometry(d.rect);
        if (hwndParent) d.native->SetModal(hwndParent, false);
    }
    if (SendMessage(WM_CREATE, 0, 0) == -1) {
        DestroyWindow(h);
        return 0;
    }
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

UINT CWindowWnd::ShowModal() {
    HWND h = m_hWnd;
    WindowData* d = FindWindowData(h);
    if (!d) return 0;
    std::shared_ptr<UINT> code = d->closeCode;
    HWND parent = d->parent;
    if (d->native) d->native->SetModal(parent, true);
    if (parent && IsWindow(parent)) EnableWindow(parent, false);
    DuiLib::ShowWindow(h, SW_SHOWNORMAL);
    while (IsWindow(h)) {
        if (!RunLoopIteration(true)) continue;
    }
    if (parent && IsWindow(parent)) {
        EnableWindow(parent, true);
        SetFocus(parent);
    }
    return *code;  // `this` may be gone here
}

void CWindowWnd::Close(UINT nRet) {
    WindowData* d = FindWindowData(m_hWnd);
    if (!d || d->closePending || d->destroying) return;
    d->closePending = true;
    DuiLib::PostMessage(m_hWnd, WM_CLOSE, nRet, 0);
}

void CWindowWnd::CenterWindow() {
    WindowData* d = FindWindowData(m_hWnd);
    if (!d) return;
    RECT area = g_workArea;
    if (d->parent) GetWindowRect(d->parent, &area);
    int w = RectWidth(d->rect), h = RectHeight(d->rect);
    int x = area.left + (RectWidth(area) - w) / 2, y = area.top + (RectHeight(area) - h) / 2;
    x = std::max(g_workArea.left, std::min(x, g_workArea.right - w));
    y = std::max(g_workArea.top, std::min(y, g_workArea.bottom - h));
    SetWindowPos(m_hWnd, 0, x, y, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowWnd::SetIcon(UINT) {}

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
    HWND h = m_hWnd;
    WindowData* d = FindWindowData(h);
    if (!d) return 0;
    if (msg == WM_PAINT && lParam == 0) d->paintPending = false;
    if (msg == WM_CLOSE) *d->closeCode = static_cast<UINT>(wParam);
    if (posted) {
        LRESULT lRes = 0;
        if (CPaintManagerUI::TranslateMessage(h, msg, wParam, lParam, lRes)) {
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

// ----- WindowImplBase -----

void WindowImplBase::OnFinalMessage(HWND) {
    m_PaintManager.RemovePreMessageFilter(this);
    m_PaintManager.RemoveNotifier(this);
    m_PaintManager.ReapObjects(m_PaintManager.GetRoot());
}

void WindowImplBase::Notify(TNotifyUI& msg) {
    if (msg.sType == L"click") OnClick(msg);
    NotifyPump(msg);
}

void WindowImplBase::OnClick(TNotifyUI& msg) {
    if (!m_bStandardCaptionButtons || !msg.pSender) return;
    CDuiString name = msg.pSender->GetName();
    if (name == L"closebtn") Close(IDCANCEL);
    else if (name == L"minbtn") SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    else if (name == L"maxbtn") SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    else if (name == L"restorebtn") SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
}

CControlUI* WindowImplBase::CreateControl(LPCTSTR) { return nullptr; }

LRESULT WindowImplBase::ResponseDefaultKeyEvent(WPARAM wParam) {
    if (wParam == VK_ESCAPE) {
        Close(IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

LRESULT WindowImplBase::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
    if (uMsg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        LRESULT r = ResponseDefaultKeyEvent(wParam);
        bHandled = r != FALSE;
        return r;
    }
    return FALSE;
}

LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnNcActivate(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = TRUE;
    return 1;
}

LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    bHandled = TRUE;
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ScreenToClient(m_hWnd, &pt);
    RECT client;
    GetClientRect(m_hWnd, &client);
    if (!IsZoomed(m_hWnd)) {
        RECT box = m_PaintManager.GetSizeBox();
        if (pt.y < client.top + box.top) {
            if (pt.x < client.left + box.left) return HTTOPLEFT;
            if (pt.x > client.right - box.right) return HTTOPRIGHT;
            return HTTOP;
        }
        if (pt.y > client.bottom - box.bottom) {
            if (pt.x < client.left + box.left) return HTBOTTOMLEFT;
            if (pt.x > client.right - box.right) return HTBOTTOMRIGHT;
            return HTBOTTOM;
        }
        if (pt.x < client.left + box.left) return HTLEFT;
        if (pt.x > client.right - box.right) return HTRIGHT;
    }
    RECT cap = m_PaintManager.GetCaptionRect();
    if (pt.x >= client.left + cap.left && pt.x < client.right - cap.right && pt.y >= cap.top && pt.y < cap.bottom) {
        CControlUI* c = m_PaintManager.FindControl(pt);
        if (c && std::wcscmp(c->GetClass(), L"ButtonUI") != 0 && std::wcscmp(c->GetClass(), L"OptionUI") != 0 &&
            std::wcscmp(c->GetClass(), L"TextUI") != 0)
            return HTCAPTION;
    }
    return HTCLIENT;
}

LRESULT WindowImplBase::OnGetMinMaxInfo(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnSize(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
    SIZE round = m_PaintManager.GetRoundCorner();
    if (wParam != SIZE_MINIMIZED && (round.cx != 0 || round.cy != 0)) {
        RECT rc;
        GetWindowRect(m_hWnd, &rc);
        SetWindowRgn(m_hWnd, CreateRoundRectRgn(0, 0, RectWidth(rc) + 1, RectHeight(rc) + 1, round.cx, round.cy), true);
    }
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnSysCommand(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
    if ((wParam & 0xFFF0) == SC_CLOSE) {
        bHandled = TRUE;
        SendMessage(WM_CLOSE);
        return 0;
    }
    bHandled = FALSE;
    return 0;
}

LONG WindowImplBase::GetStyle() { return static_cast<LONG>(GetWindowStyle(m_hWnd)); }

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = TRUE;
    m_PaintManager.Init(m_hWnd);
    m_PaintManager.AddPreMessageFilter(this);
    CDuiString folder = GetSkinFolder();
    if (!folder.empty()) CPaintManagerUI::SetResourcePath((CPaintManagerUI::GetInstancePath() + folder).c_str());
    CDialogBuilder builder;
    CControlUI* root = builder.Create(GetSkinFile().c_str(), L"xml", this, &m_PaintManager);
    if (!root) return -1;
    m_PaintManager.AttachDialog(root);
    m_PaintManager.AddNotifier(this);
    SIZE init = m_PaintManager.GetInitSize();
    RECT rc;
    GetWindowRect(m_hWnd, &rc);
    if (init.cx > 0 && init.cy > 0 && (RectWidth(rc) == 0 || RectHeight(rc) == 0))
        SetWindowPos(m_hWnd, 0, 0, 0, init.cx, init.cy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    InitWindow();
    return 0;
}

LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    LRESULT lRes = 0;
    BOOL bHandled = TRUE;
    switch (uMsg) {
    case WM_CREATE: lRes = OnCreate(uMsg, wParam, lParam, bHandled); break;
    case WM_CLOSE: lRes = OnClose(uMsg, wParam, lParam, bHandled); break;
    case WM_DESTROY: lRes = OnDestroy(uMsg, wParam, lParam, bHandled); break;
    case WM_NCACTIVATE: lRes = OnNcActivate(uMsg, wParam, lParam, bHandled); break;
    case WM_NCHITTEST: lRes = OnNcHitTest(uMsg, wParam, lParam, bHandled); break;
    case WM_GETMINMAXINFO: lRes = OnGetMinMaxInfo(uMsg, wParam, lParam, bHandled); break;
    case WM_MOUSEWHEEL: lRes = OnMouseWheel(uMsg, wParam, lParam, bHandled); break;
    case WM_SIZE: lRes = OnSize(uMsg, wParam, lParam, bHandled); break;
    case WM_CHAR: lRes = OnChar(uMsg, wParam, lParam, bHandled); break;
    case WM_SYSCOMMAND: lRes = OnSysCommand(uMsg, wParam, lParam, bHandled); break;
    case WM_KEYDOWN: lRes = OnKeyDown(uMsg, wParam, lParam, bHandled); break;
    case WM_KILLFOCUS: lRes = OnKillFocus(uMsg, wParam, lParam, bHandled); break;
    case WM_SETFOCUS: lRes = OnSetFocus(uMsg, wParam, lParam, bHandled); break;
    case WM_LBUTTONUP: lRes = OnLButtonUp(uMsg, wParam, lParam, bHandled); break;
    case WM_LBUTTONDOWN: lRes = OnLButtonDown(uMsg, wParam, lParam, bHandled); break;
    case WM_MOUSEMOVE: lRes = OnMouseMove(uMsg, wParam, lParam, bHandled); break;
    case WM_MOUSEHOVER: lRes = OnMouseHover(uMsg, wParam, lParam, bHandled); break;
    default: bHandled = FALSE; break;
    }
    if (bHandled) return lRes;
    lRes = HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    if (bHandled) return lRes;
    if (m_PaintManager.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

}  // namespace DuiLib
