/*
 * Provides Win32-style window calls over a table of WindowData keyed by HWND. A call looks up the
 * window, changes its data, passes the change to the native window if there is one, and then sends
 * the matching messages. Handlers run inside those sends and may destroy the window, which is why
 * IsWindow is asked again before later steps. Focus, capture and work area are shared by all
 * windows. Timers run on GLib or, when headless, on a virtual clock moved by hand.
 */
#include "platform/ui/ui_window.h"

#include "platform/ui/ui_disabled_input.h"
#include "platform/ui/ui_native.h"
#include "platform/ui/ui_window_limits.h"

#include <glib.h>

#include <algorithm>
#include <map>
#include <vector>

namespace DuiLib {

namespace {
// The map is never freed, so it can still be used while other static objects are destroyed at
// exit. The window and timer tables are made the same way.
std::map<HWND, DisabledInputFilter>& DisabledInputFilters() {
    static auto* filters = new std::map<HWND, DisabledInputFilter>();
    return *filters;
}

bool TakesDisabledInput(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const auto it = DisabledInputFilters().find(hWnd);
    // The stored filter can be called without a test because SetDisabledInputFilter keeps no empty
    // ones.
    return it != DisabledInputFilters().end() && it->second(msg, wParam, lParam);
}
}  // namespace

namespace {

HWND g_focus = 0;
// Only a record of who holds the capture: setting it sends no message, and destroying the window
// clears it.
HWND g_capture = 0;
// Also the rectangle a window gets when it is maximized.
RECT g_workArea{0, 0, 1920, 1080};

std::map<HWND, std::unique_ptr<WindowData>>& Windows() {
    static auto* windows = new std::map<HWND, std::unique_ptr<WindowData>>();
    return *windows;
}

// The window looked up last: every message a window is dispatched looks it up two or three times,
// and a run of messages goes to one window. Entering or removing a window forgets it.
struct LastFound {
    HWND hWnd = 0;
    WindowData* data = nullptr;
} g_lastFound;

// ----- timers -----
struct TimerEntry {
    UINT interval = 0;
    // Time on the virtual clock; GLib timers get a value too, but Advance skips them.
    std::uint64_t due = 0;
    // Zero means that VirtualClock::Advance fires the timer.
    guint source = 0;  // GLib source under the GTK backend
};
std::map<std::pair<HWND, UINT>, TimerEntry>& Timers() {
    static auto* timers = new std::map<std::pair<HWND, UINT>, TimerEntry>();
    return *timers;
}
// Milliseconds; moves only in VirtualClock::Advance.
std::uint64_t g_virtualNow = 0;

// A heap copy of the timer's key for the GLib callback, freed by the destroy function given in
// SetTimer.
struct GTimerData {
    HWND hWnd;
    UINT id;
};

gboolean GlibTimerFired(gpointer data) {
    auto* t = static_cast<GTimerData*>(data);
    if (!IsWindow(t->hWnd) || !Timers().count({t->hWnd, t->id})) return G_SOURCE_REMOVE;
    // Posted, not sent, so the handler runs from the message queue and not inside the GLib
    // callback.
    PostMessage(t->hWnd, WM_TIMER, t->id, 0);
    return G_SOURCE_CONTINUE;
}

void DropTimer(std::map<std::pair<HWND, UINT>, TimerEntry>::iterator it) {
    // Removing the source also frees its GTimerData. The erase below invalidates the iterator, so
    // a caller that walks the map must step on first.
    if (it->second.source) g_source_remove(it->second.source);
    Timers().erase(it);
}

}  // namespace

// Takes the size from the stored rectangle, so callers update that before they call.
void SendSize(HWND h, WPARAM kind) {
    WindowData* d = FindWindowData(h);
    if (!d) return;
    SendMessage(h, WM_SIZE, kind, MAKELPARAM(RectWidth(d->rect), RectHeight(d->rect)));
}

WindowData& AddWindowData(HWND hWnd, std::unique_ptr<WindowData> data) {
    // Taken before the move; the reference stays good because the object lives on the heap and
    // only its owner changes.
    WindowData& d = *data;
    Windows()[hWnd] = std::move(data);
    g_lastFound = LastFound{};
    return d;
}

WindowData* FindWindowData(HWND hWnd) {
    // 0 is left out because it marks the empty cache. Failed lookups are not remembered.
    if (hWnd == g_lastFound.hWnd && hWnd != 0) return g_lastFound.data;
    auto it = Windows().find(hWnd);
    if (it == Windows().end()) return nullptr;
    g_lastFound = LastFound{hWnd, it->second.get()};
    return g_lastFound.data;
}

namespace {
// A state flag of the window; false for a window that does not exist.
bool WindowFlag(HWND hWnd, bool WindowData::*flag) {
    const WindowData* d = FindWindowData(hWnd);
    return d && d->*flag;
}
}  // namespace

std::uint64_t VirtualClock::Now() { return g_virtualNow; }

// Fires due timers one at a time in time order, with the clock set to each due time. From 0,
// Advance(100) with a 40 ms timer fires at 40 and 80, leaves the next due time at 120 and ends at
// 100.
void VirtualClock::Advance(std::uint64_t ms) {
    const std::uint64_t target = g_virtualNow + ms;
    for (;;) {
        auto best = Timers().end();
        for (auto it = Timers().begin(); it != Timers().end(); ++it) {
            if (it->second.source) continue;
            // The strict comparison lets the lower window and id go first when two timers are due
            // together.
            if (it->second.due <= target && (best == Timers().end() || it->second.due < best->second.due)) best = it;
        }
        if (best == Timers().end()) break;
        g_virtualNow = std::max(g_virtualNow, best->second.due);
        // Counted from the old due time, not from now, so the period does not drift. It is also
        // done before the pump, after which the entry may be gone.
        best->second.due += std::max<UINT>(1, best->second.interval);
        HWND h = best->first.first;
        UINT id = best->first.second;
        PostMessage(h, WM_TIMER, id, 0);
        // Pumped after each timer, so a handler can set or kill timers and the next search sees
        // the change.
        bus::PumpPendingMessages();
    }
    g_virtualNow = target;
    bus::PumpPendingMessages();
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

// The window to insert after is ignored. The new rectangle is stored and given to the native
// window before any message goes out, so handlers read the new geometry.
bool SetWindowPos(HWND hWnd, HWND, int x, int y, int cx, int cy, UINT flags) {
    WindowData* d = FindWindowData(hWnd);
    if (!d) return false;
    RECT old = d->rect;
    RECT rc = old;
    // Moving keeps the size: a window from (10, 10) to (110, 60) moved to (50, 20) ends at (150,
    // 70). The size is applied afterwards, from the new corner.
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
    // The WM_SIZE handler may have destroyed the window, so its existence is checked before each
    // further step.
    if ((moved || sized) && IsWindow(hWnd)) WindowPlaced(hWnd, old);
    if ((flags & SWP_SHOWWINDOW) && IsWindow(hWnd))
        ShowWindow(hWnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNOACTIVATE : SW_SHOW);
    if ((flags & SWP_HIDEWINDOW) && IsWindow(hWnd)) ShowWindow(hWnd, SW_HIDE);
    return true;
}

// Sends WM_MOVE if the corner changed, then centers the windows that still follow this one. A pure
// change of size centers them too.
void WindowPlaced(HWND hWnd, const RECT& old) {
    WindowData* d = FindWindowData(hWnd);
    if (!d) return;
    const RECT rc = d->rect;
    if (rc.left != old.left || rc.top != old.top) SendMessage(hWnd, WM_MOVE, 0, MAKELPARAM(rc.left, rc.top));
    // Gathered first, so that nothing done in CenterWindow can disturb the walk over the window
    // table.
    std::vector<CWindowWnd*> followers;
    for (const auto& [h, w] : Windows())
        if (w && w->parent == hWnd && w->followsParent && w->wnd && !w->destroying) followers.push_back(w->wnd);
    for (CWindowWnd* w : followers) w->CenterWindow();
}

bool MoveWindow(HWND hWnd, int x, int y, int cx, int cy, bool) {
    return SetWindowPos(hWnd, 0, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Returns whether the window was visible before, not whether the call worked. WM_SHOWWINDOW is
// sent only when the visibility changes.
bool ShowWindow(HWND hWnd, int nCmdShow) {
    WindowData* d = FindWindowData(hWnd);
    if (!d) return false;
    bool was = d->visible;
    if (nCmdShow == SW_HIDE) {
        d->visible = false;
        if (d->native) d->native->Hide();
        if (was) SendMessage(hWnd, WM_SHOWWINDOW, 0, 0);
        // Keyboard input should not stay with a hidden window, so the focus goes to its parent, or
        // to nobody if there is none.
        if (g_focus == hWnd) SetFocus(d->parent);
        return was;
    }
    d->visible = true;
    if (d->native) d->native->Show(nCmdShow);
    if (!was) SendMessage(hWnd, WM_SHOWWINDOW, 1, 0);
    // Goes through WM_SYSCOMMAND, so the window can handle the command itself before DefWindowProc
    // does.
    if (nCmdShow == SW_SHOWMAXIMIZED) SendMessage(hWnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    else if (nCmdShow == SW_MINIMIZE || nCmdShow == SW_SHOWMINIMIZED) SendMessage(hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    if (IsWindow(hWnd) && nCmdShow != SW_SHOWNOACTIVATE && nCmdShow != SW_SHOWMINIMIZED && nCmdShow != SW_MINIMIZE)
        SetFocus(hWnd);
    // IsWindow is asked before the data is touched, since the messages above may have freed it.
    if (IsWindow(hWnd) && d->native) d->native->Invalidate(nullptr);
    return was;
}

bool IsWindowVisible(HWND hWnd) { return WindowFlag(hWnd, &WindowData::visible); }
bool IsIconic(HWND hWnd) { return WindowFlag(hWnd, &WindowData::minimized); }
bool IsZoomed(HWND hWnd) { return WindowFlag(hWnd, &WindowData::maximized); }
bool IsWindowEnabled(HWND hWnd) { return WindowFlag(hWnd, &WindowData::enabled); }
// Only records the state; InjectInput and SetFocus act on it.
void EnableWindow(HWND hWnd, bool enable) {
    if (WindowData* d = FindWindowData(hWnd)) d->enabled = enable;
}

// Tears a window down in a fixed order: owned windows, WM_DESTROY, timers, table entry, native
// window, focus, and the final message to the window object.
bool DestroyWindow(HWND hWnd) {
    WindowData* d = FindWindowData(hWnd);
    if (!d || d->destroying) return false;
    // A second call from a handler during the teardown returns false at the check above.
    d->destroying = true;
    // Owned windows go first.
    std::vector<HWND> owned;
    // Handles are copied out because each nested call erases an entry from this table.
    for (auto& [h, data] : Windows())
        if (data->parent == hWnd) owned.push_back(h);
    for (HWND h : owned) DestroyWindow(h);
    // Sent while the window is still in the table, so the handler can use the window functions on
    // it.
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
    DisabledInputFilters().erase(hWnd);
    HWND parent = d->parent;
    CWindowWnd* wnd = d->wnd;
    bus::UnregisterWindow(hWnd);
    // Extracting keeps the data alive until the function ends while lookups no longer find it, so
    // anything that runs as the native window goes sees no such window.
    auto node = Windows().extract(hWnd);
    g_lastFound = LastFound{};
    node.mapped()->native.reset();
    if (g_focus == hWnd) {
        // Cleared first, so that SetFocus does not send WM_KILLFOCUS to the window that is gone.
        g_focus = 0;
        if (parent && IsWindow(parent)) SetFocus(parent);
    }
    if (wnd) {
        wnd->m_hWnd = 0;
        wnd->OnFinalMessage(hWnd);  // the window object may delete itself here
    }
    return true;
}

// Returns the window that had the focus. An unknown window changes nothing and a disabled one gets
// 0; passing 0 takes the focus from everyone.
HWND SetFocus(HWND hWnd) {
    HWND old = g_focus;
    if (old == hWnd) return old;
    if (hWnd && !IsWindow(hWnd)) return old;
    // A disabled window (the owner of a running modal dialog) takes no focus: taking it would
    // raise the owner over the dialog that holds its input.
    if (hWnd && !IsWindowEnabled(hWnd)) return 0;
    // Set before the messages, so handlers that ask GetFocus see the new owner.
    g_focus = hWnd;
    if (old && IsWindow(old)) SendMessage(old, WM_KILLFOCUS, hWnd, 0);
    // The WM_KILLFOCUS handler may have moved the focus elsewhere or destroyed this window; then
    // it must not be told that it has the focus.
    if (hWnd && g_focus == hWnd && IsWindow(hWnd)) {
        if (WindowData* d = FindWindowData(hWnd); d && d->native) d->native->GrabFocus();
        SendMessage(hWnd, WM_SETFOCUS, old, 0);
    }
    return old;
}

HWND GetFocus() { return g_focus; }

bool SetForegroundWindow(HWND hWnd) {
    SetFocus(hWnd);
    // Tells only that the window exists: a disabled one gives true although SetFocus refused it.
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

// Setting a timer that already exists for this window and id replaces it and starts its interval
// again. An interval of 0 becomes 1.
UINT SetTimer(HWND hWnd, UINT id, UINT elapse) {
    if (!IsWindow(hWnd)) return 0;
    auto key = std::make_pair(hWnd, id);
    auto it = Timers().find(key);
    if (it != Timers().end()) DropTimer(it);
    TimerEntry e;
    e.interval = std::max<UINT>(1, elapse);
    e.due = g_virtualNow + e.interval;
    if (!IsHeadless()) {
        // GLib owns this from here on and frees it when the source is removed, by the callback or
        // by DropTimer.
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
    // Without a native window there is nothing to repaint. A null rectangle is passed on as it is.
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
// Windows already maximized keep their rectangle; the new area counts from the next maximize.
void SetWorkArea(const RECT& rc) { g_workArea = rc; }

// Sets only the high bit, so a pressed key gives a negative number; the low bit is never set.
short GetAsyncKeyState(int vk) {
    return CPaintManagerUI::IsKeyDown(static_cast<WPARAM>(vk)) ? static_cast<short>(0x8000) : 0;
}

void SetWindowCursor(HWND hWnd, int cursor) {
    WindowData* d = FindWindowData(hWnd);
    if (!d) return;
    // Kept in the data as well, so GetWindowCursor answers without a native window.
    d->cursor = cursor;
    if (d->native) d->native->SetCursor(cursor);
}

int GetWindowCursor(HWND hWnd) {
    WindowData* d = FindWindowData(hWnd);
    return d ? d->cursor : UICURSOR_ARROW;
}

const char* CursorCssName(int cursor) {
    switch (cursor) {
    case UICURSOR_HAND: return "pointer";
    case UICURSOR_IBEAM: return "text";
    case UICURSOR_SIZENWSE: return "nwse-resize";
    case UICURSOR_SIZENESW: return "nesw-resize";
    case UICURSOR_SIZENS: return "ns-resize";
    case UICURSOR_SIZEWE: return "ew-resize";
    case UICURSOR_MOVE: return "move";
    case UICURSOR_ALLSCROLL: return "all-scroll";
    default: return "default";
    }
}

// The caller owns the surface and must destroy it, as SaveWindowPng does. Null when the window,
// its object or its paint manager is missing.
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

// Counts the drags begun in DefWindowProc; they count without a native window too.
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
bool SetWindowIconFile(HWND hWnd, const std::string& utf8Path) {
    WindowData* d = FindWindowData(hWnd);
    return d && d->native && d->native->SetIconFile(utf8Path);
}
void* GetNativeOverlay(HWND hWnd) {
    WindowData* d = FindWindowData(hWnd);
    return d && d->native ? d->native->GtkOverlayHandle() : nullptr;
}

void SetWindowManagerTitle(HWND hWnd, const std::wstring& title) {
    WindowData* d = FindWindowData(hWnd);
    if (!d) return;
    d->windowManagerTitle = title;
    if (d->native) d->native->SetTitle(title);
}

std::wstring GetWindowManagerTitle(HWND hWnd) {
    const WindowData* d = FindWindowData(hWnd);
    return d ? d->windowManagerTitle : std::wstring();
}

// The limits go only to the native window and are not stored, so SetWindowPos does not clamp to
// them.
void SetWindowSizeLimits(HWND hWnd, bool resizable, SIZE min, SIZE max) {
    WindowData* d = FindWindowData(hWnd);
    if (!d) return;
    d->resizable = resizable;
    if (d->native) d->native->SetSizeLimits(resizable, min, max);
}

bool IsWindowResizable(HWND hWnd) {
    const WindowData* d = FindWindowData(hWnd);
    // Until SetWindowSizeLimits has been called, the maximize box in the style decides.
    return d && d->resizable.value_or((d->style & WS_MAXIMIZEBOX) != 0);
}

void DragAcceptFiles(HWND hWnd, bool accept) {
    if (WindowData* d = FindWindowData(hWnd)) d->acceptFiles = accept;
}

bool DeliverFileDrop(HWND hWnd, std::vector<std::wstring> paths, POINT client) {
    WindowData* d = FindWindowData(hWnd);
    // Either the flag or the extended style is enough, so DragAcceptFiles(hWnd, false) does not
    // shut out a window that has WS_EX_ACCEPTFILES.
    if (!d || !(d->acceptFiles || (d->exStyle & WS_EX_ACCEPTFILES)) || paths.empty()) return false;
    auto drop = std::make_unique<DropFiles>();
    drop->paths = std::move(paths);
    drop->pt = client;
    // The message takes over the DropFiles object; the drop is handled later, from the queue.
    return PostMessageOwned(hWnd, WM_DROPFILES, 0, std::move(drop));
}

// An empty filter removes the one in place, and DestroyWindow drops it with the window.
void SetDisabledInputFilter(HWND hWnd, DisabledInputFilter filter) {
    if (filter && IsWindow(hWnd)) DisabledInputFilters()[hWnd] = std::move(filter);
    else DisabledInputFilters().erase(hWnd);
}

// Dispatches straight to the window object, without the queue. The filter is asked only when the
// window is disabled and the message is not WM_MOUSELEAVE.
void InjectInput(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    WindowData* d = FindWindowData(hWnd);
    // The pointer's leave reaches a disabled window too (the owner of a modal window the pointer
    // went to), so that nothing under the pointer stays lit once the pointer is gone.
    if (!d || !d->wnd || (!d->enabled && msg != WM_MOUSELEAVE && !TakesDisabledInput(hWnd, msg, wParam, lParam)))
        return;
    d->wnd->DispatchWindowMessage(msg, wParam, lParam, true);
}

// Asks the window what lies under the pointer. Client hits become ordinary button messages in
// client coordinates; others become non-client messages with the hit code in wParam and screen
// coordinates.
void InjectButtonPress(HWND hWnd, POINT client, bool doubleClick, WPARAM keys) {
    POINT screen = client;
    ClientToScreen(hWnd, &screen);
    LRESULT ht = SendMessage(hWnd, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
    // The hit test runs window code, which may have destroyed the window.
    if (!IsWindow(hWnd)) return;
    if (ht == HTCLIENT || ht == HTNOWHERE) {
        InjectInput(hWnd, doubleClick ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, keys, MAKELPARAM(client.x, client.y));
    } else if (doubleClick) {
        InjectInput(hWnd, WM_NCLBUTTONDBLCLK, static_cast<WPARAM>(ht), MAKELPARAM(screen.x, screen.y));
    } else {
        InjectInput(hWnd, WM_NCLBUTTONDOWN, static_cast<WPARAM>(ht), MAKELPARAM(screen.x, screen.y));
    }
}

// Turns one message into the next: a press on the caption or an edge becomes WM_SYSCOMMAND, and
// that starts the native drag. A window can step in at each stage.
LRESULT DefWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_CLOSE:
    case WM_NCHITTEST:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_SYSCOMMAND:
        break;
    default:
        return 0;  // no default action: most messages end here, the window is not looked up
    }
    WindowData* d = FindWindowData(hWnd);
    if (!d) return 0;
    switch (uMsg) {
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_NCHITTEST:
        return HTCLIENT;
    case WM_NCLBUTTONDOWN:
        // An edge is packed into the low bits of SC_SIZE as its hit code less 9: HTLEFT, 10,
        // becomes 1 and HTBOTTOMRIGHT, 17, becomes 8.
        if (wParam == HTCAPTION) SendMessage(hWnd, WM_SYSCOMMAND, SC_DRAGMOVE, lParam);
        else if (wParam >= HTLEFT && wParam <= HTBOTTOMRIGHT) SendMessage(hWnd, WM_SYSCOMMAND, SC_SIZE | (wParam - 9), lParam);
        return 0;
    case WM_NCLBUTTONDBLCLK:
        // A window that cannot be resized ignores a double click on its caption.
        if (wParam == HTCAPTION && IsWindowResizable(hWnd))
            SendMessage(hWnd, WM_SYSCOMMAND, d->maximized ? SC_RESTORE : SC_MAXIMIZE, lParam);
        return 0;
    case WM_SYSCOMMAND: {
        // Drops the low four bits, which carry the edge, so SC_SIZE with any edge matches SC_SIZE
        // below.
        WPARAM cmd = wParam & 0xFFF0;
        POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (cmd == SC_CLOSE) {
            SendMessage(hWnd, WM_CLOSE, 0, 0);
        } else if (cmd == SC_MINIMIZE) {
            d->minimized = true;
            if (d->native) d->native->Minimize(true);
            SendMessage(hWnd, WM_SIZE, SIZE_MINIMIZED, 0);
        } else if (cmd == SC_MAXIMIZE) {
            // Without this check a second maximize would save the work area as the rectangle to
            // restore.
            if (!d->maximized) {
                d->restoreRect = d->rect;
                d->maximized = true;
                d->minimized = false;
                if (d->native) d->native->Maximize(true);
                d->rect = g_workArea;
                SendSize(hWnd, SIZE_MAXIMIZED);
            }
        } else if (cmd == SC_RESTORE) {
            // A minimized window first returns to the state it had, maximized or normal; a
            // maximized one then needs a second restore to get its old rectangle back.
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
            d->followsParent = false;  // the user places it from now on
            if (d->native) d->native->BeginMoveDrag(screen);
        } else if (cmd == SC_SIZE) {
            ++d->resizeDrags;
            // Adds the 9 back, so 1 becomes HTLEFT again.
            if (d->native) d->native->BeginResizeDrag(static_cast<LRESULT>((wParam & 0xF) + 9), screen);
        }
        return 0;
    }
    default:
        return 0;
    }
}

}  // namespace DuiLib
