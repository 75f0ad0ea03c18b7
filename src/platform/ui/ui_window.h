#pragma once
// Windows of the UI kit: the window-level functions (geometry, showing, focus, timers, regions),
// the native backends (headless or GTK 3), CWindowWnd and WindowImplBase.

#include "platform/ui/ui_bus.h"
#include "platform/ui/ui_manager.h"
#include "platform/ui/ui_notify_pump.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace DuiLib {

// ----- backends -----
// Headless is the default: windows live in memory, paint into offscreen surfaces, and timers run
// on the virtual clock. UseGtkBackend switches to real windows when a display is available.
void UseHeadlessBackend();
bool UseGtkBackend();
bool IsHeadless();

// The clock of headless timers. Advance fires every due timer in time order.
class VirtualClock {
public:
    static std::uint64_t Now();
    static void Advance(std::uint64_t ms);
};

// ----- regions (window shapes) -----
enum { RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5 };
enum { NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3, RGN_ERROR = 0 };
struct RegionData;
using HRGN = RegionData*;
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int w, int h);
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode);
void DeleteObject(HRGN rgn);
bool PtInRegion(HRGN rgn, int x, int y);
// Takes ownership of rgn (null removes the shape).
int SetWindowRgn(HWND hWnd, HRGN rgn, bool redraw);
// True when the window has a shape that leaves the client point out.
bool IsPointOutsideWindowShape(HWND hWnd, POINT clientPt);
bool HasWindowShape(HWND hWnd);

// ----- window-level functions -----
bool GetClientRect(HWND hWnd, RECT* rc);
bool GetWindowRect(HWND hWnd, RECT* rc);
bool SetWindowPos(HWND hWnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
bool MoveWindow(HWND hWnd, int x, int y, int cx, int cy, bool repaint);
bool ShowWindow(HWND hWnd, int nCmdShow);
bool IsWindowVisible(HWND hWnd);
bool IsIconic(HWND hWnd);
bool IsZoomed(HWND hWnd);
bool IsWindowEnabled(HWND hWnd);
void EnableWindow(HWND hWnd, bool enable);
bool DestroyWindow(HWND hWnd);
HWND SetFocus(HWND hWnd);
HWND GetFocus();
bool SetForegroundWindow(HWND hWnd);
bool ClientToScreen(HWND hWnd, POINT* pt);
bool ScreenToClient(HWND hWnd, POINT* pt);
UINT SetTimer(HWND hWnd, UINT id, UINT elapse);
bool KillTimer(HWND hWnd, UINT id);
void InvalidateRect(HWND hWnd, const RECT* rc);
void SetCapture(HWND hWnd);
void ReleaseCapture();
HWND GetCapture();
DWORD GetWindowStyle(HWND hWnd);
void SetWindowStyle(HWND hWnd, DWORD style);
DWORD GetWindowExStyle(HWND hWnd);
RECT GetWorkArea();
void SetWorkArea(const RECT& rc);  // headless screens (tests)
short GetAsyncKeyState(int vk);
LRESULT DefWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
void SetWindowCursor(HWND hWnd, int cursor);
// The UICURSOR_* last set on the window (tests read it).
int GetWindowCursor(HWND hWnd);
// The cursor's name in the desktop's cursor theme ("nwse-resize", "move", ...).
const char* CursorCssName(int cursor);
// The window's current picture (client area) as a new surface; null when it has none.
cairo_surface_t* SnapshotWindow(HWND hWnd);
bool SaveWindowPng(HWND hWnd, const std::string& utf8Path);
// Counts of drags the hit test started (tests read them; the GTK backend also starts real drags).
int GetMoveDragCount(HWND hWnd);
int GetResizeDragCount(HWND hWnd);
// The GtkWindow of a window under the GTK backend (null otherwise), as an opaque pointer.
void* GetNativeWindow(HWND hWnd);
// The window's icon (the window manager's and the task bar's) from a picture file; false without a
// native window or when the file cannot be read.
bool SetWindowIconFile(HWND hWnd, const std::string& utf8Path);
// The overlay (GtkOverlay) over the drawing area, where the web layer places browsers.
void* GetNativeOverlay(HWND hWnd);

// Input from a backend (or a test): a primary-button press at a client point runs the hit test
// first; caption and edge presses become move and resize drags, client presses become
// WM_LBUTTONDOWN. Input travels the posted path (pre-message filters see it).
void InjectButtonPress(HWND hWnd, POINT client, bool doubleClick, WPARAM keys = MK_LBUTTON);
void InjectInput(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Files dropped on a window: posted as WM_DROPFILES whose lParam is an owned DropFiles
// (take it with TakePayload<DropFiles>). Only windows that accept files receive drops.
struct DropFiles {
    std::vector<std::wstring> paths;
    POINT pt;  // client coordinates of the drop
};
void DragAcceptFiles(HWND hWnd, bool accept);
bool DeliverFileDrop(HWND hWnd, std::vector<std::wstring> paths, POINT client);

enum { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

class CWindowWnd : public IWindowMessageSink {
public:
    CWindowWnd();
    ~CWindowWnd() override;
    CWindowWnd(const CWindowWnd&) = delete;
    CWindowWnd& operator=(const CWindowWnd&) = delete;

    HWND GetHWND() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }
    // The object of a window (null when the window is gone).
    static CWindowWnd* FromHandle(HWND hWnd);

    bool RegisterWindowClass() { return true; }
    bool RegisterSuperclass() { return true; }

    HWND Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, const RECT rc, HMENU hMenu = 0);
    HWND Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, int x = CW_USEDEFAULT,
                int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT, int cy = CW_USEDEFAULT, HMENU hMenu = 0);
    HWND CreateDuiWindow(HWND hwndParent, LPCTSTR pstrWindowName, DWORD dwStyle = 0, DWORD dwExStyle = 0);

    void ShowWindow(bool bShow = true, bool bTakeFocus = true);
    // Runs a nested loop (the bus keeps flowing) until the window is destroyed; answers the
    // code given to Close.
    UINT ShowModal();
    // Asks the window to close with the code; repeated calls while a close is pending do nothing.
    void Close(UINT nRet = IDOK);
    void CenterWindow();
    void SetIcon(UINT nRes);
    void ResizeClient(int cx = -1, int cy = -1);

    LRESULT SendMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT PostMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);

    LRESULT DispatchWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool posted) override;

    virtual LPCTSTR GetWindowClassName() const = 0;
    virtual LPCTSTR GetSuperClassName() const { return nullptr; }
    virtual UINT GetClassStyle() const { return 0; }
    virtual LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
    virtual void OnFinalMessage(HWND hWnd);
    // The paint manager that paints this window (null for windows that paint nothing).
    virtual CPaintManagerUI* GetPaintManager() { return nullptr; }

protected:
    friend bool DestroyWindow(HWND hWnd);
    HWND m_hWnd = 0;
    bool m_bSubclassed = false;
};

// The windows whose ShowModal loop runs now, the outermost first (UI thread only). A caller that
// must not outlive its own bound (a test's wait) ends the loops it finds above its own.
std::vector<HWND> RunningModalWindows();

class WindowImplBase : public CWindowWnd,
                       public CNotifyPump,
                       public INotifyUI,
                       public IMessageFilterUI,
                       public IDialogBuilderCallback {
public:
    WindowImplBase() = default;
    ~WindowImplBase() override = default;

    virtual void InitWindow() {}
    void OnFinalMessage(HWND hWnd) override;
    void Notify(TNotifyUI& msg) override;
    CPaintManagerUI* GetPaintManager() override { return &m_PaintManager; }

    // The standard caption buttons ("closebtn", "minbtn", "maxbtn", "restorebtn") act on click
    // unless switched off.
    void SetStandardCaptionButtons(bool enable) { m_bStandardCaptionButtons = enable; }
    virtual void OnClick(TNotifyUI& msg);

    CControlUI* CreateControl(LPCTSTR pstrClass) override;
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

    virtual LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnNcActivate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnGetMinMaxInfo(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnMouseWheel(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }
    virtual LRESULT OnMouseHover(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }
    virtual LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnChar(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }
    virtual LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnKeyDown(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }
    virtual LRESULT OnKillFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }
    virtual LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }
    virtual LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }
    virtual LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }
    virtual LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }
    virtual LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LONG GetStyle();
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

protected:
    virtual CDuiString GetSkinFolder() = 0;
    virtual CDuiString GetSkinFile() = 0;
    virtual LRESULT ResponseDefaultKeyEvent(WPARAM wParam);

    CPaintManagerUI m_PaintManager;
    bool m_bStandardCaptionButtons = true;
};

}  // namespace DuiLib
