// The nested loop of a pointer grab and the routing of input to its handler.
#include "platform/ui/ui_pointer_grab.h"

#include "platform/ui/ui_native.h"

namespace DuiLib {

namespace {

struct ActiveGrab {
    HWND window = 0;
    const GrabInputHandler* handler = nullptr;
    bool done = false;
};

ActiveGrab* g_grab = nullptr;

bool IsGrabInput(UINT msg) {
    return (msg >= WM_MOUSEMOVE && msg <= WM_RBUTTONDBLCLK) || msg == WM_KEYDOWN || msg == WM_KEYUP ||
           msg == WM_CHAR || msg == WM_MOUSEWHEEL;
}

bool GrabNative(HWND hWnd) {
    WindowData* d = FindWindowData(hWnd);
    // A window without a native counterpart counts as grabbed, since there is no system grab to
    // take.
    return d && (!d->native || d->native->GrabPointer());
}

void UngrabNative(HWND hWnd) {
    WindowData* d = FindWindowData(hWnd);
    if (d && d->native) d->native->UngrabPointer();
}

}  // namespace

bool RunPointerGrab(HWND hWnd, const GrabInputHandler& handler) {
    // The native grab comes last because it has to be undone; the other checks can fail without
    // leaving anything held.
    if (g_grab || GetCapture() != 0 || !IsWindow(hWnd) || !GrabNative(hWnd)) return false;
    // Lives on this stack frame and points at the caller's handler, so g_grab must be cleared
    // before returning.
    ActiveGrab grab{hWnd, &handler, false};
    g_grab = &grab;
    SetCapture(hWnd);
    while (!grab.done && GetCapture() == hWnd && IsWindow(hWnd)) RunLoopIteration(true);
    g_grab = nullptr;
    // Capture that has passed to another window also ends the loop, and is left with its new
    // holder.
    if (GetCapture() == hWnd) ReleaseCapture();
    UngrabNative(hWnd);
    return true;
}

void EndPointerGrab(HWND hWnd) {
    if (g_grab && g_grab->window == hWnd) g_grab->done = true;
}

bool DeliverToPointerGrab(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Once the grab is done, further input is declined here.
    if (!g_grab || g_grab->window != hWnd || g_grab->done || !IsGrabInput(msg)) return false;
    if ((*g_grab->handler)(msg, wParam, lParam) == GrabStep::Done) g_grab->done = true;
    return true;
}

}  // namespace DuiLib
