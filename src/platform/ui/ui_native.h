#pragma once
// Internal: the native side of a window (headless or GTK) and the window registry record.

#include "platform/ui/ui_text_input.h"
#include "platform/ui/ui_window.h"

#include <memory>
#include <optional>
#include <vector>

namespace DuiLib {

struct RegionShape {
    enum Kind { Rect, Ellipse, RoundRect } kind = Rect;
    RECT rc;
    int rw = 0, rh = 0;
    bool Contains(int x, int y) const;
};

struct RegionData {
    // Included shapes (union) minus excluded shapes.
    std::vector<RegionShape> include;
    std::vector<RegionShape> exclude;
    bool Contains(int x, int y) const;
    bool Empty() const { return include.empty(); }
    RECT Box() const;
};

class INativeWindow {
public:
    virtual ~INativeWindow() = default;
    virtual void SetGeometry(const RECT& windowRect) = 0;
    virtual void Show(int cmd) = 0;
    virtual void Hide() = 0;
    virtual void Invalidate(const RECT* rc) = 0;
    virtual void SetTitle(const std::wstring& title) = 0;
    virtual void SetShape(const RegionData* rgn) = 0;
    virtual void SetModal(HWND parent, bool modal) = 0;
    virtual void BeginMoveDrag(POINT screen) = 0;
    virtual void BeginResizeDrag(LRESULT edge, POINT screen) = 0;
    virtual void SetCursor(int cursor) = 0;
    // Takes every pointer event of the display for this window; false when the system refused.
    virtual bool GrabPointer() { return true; }
    virtual void UngrabPointer() {}
    virtual void GrabFocus() = 0;
    virtual void Minimize(bool on) = 0;
    virtual void Maximize(bool on) = 0;
    // What the window manager may do with the window's size: a resizable window keeps at least
    // `min` (and at most `max` where given, 0 for none); a fixed one keeps the size it is given.
    virtual void SetSizeLimits(bool /*resizable*/, SIZE /*min*/, SIZE /*max*/) {}
    // Where the focused edit's caret is and what it takes (the input method follows it).
    virtual void SetTextInput(const TextInputState&) {}
    virtual void ResetTextInput() {}
    // A tooltip near a screen point; hidden again by HideTooltip.
    virtual void ShowTooltip(const std::wstring&, POINT) {}
    virtual void HideTooltip() {}
    // The window's icon from a picture file; false when it cannot be read (or shown).
    virtual bool SetIconFile(const std::string&) { return false; }
    virtual void* GtkWindowHandle() { return nullptr; }
    virtual void* GtkOverlayHandle() { return nullptr; }
};

struct WindowData {
    CWindowWnd* wnd = nullptr;
    RECT rect;  // window rectangle in screen coordinates
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    RECT restoreRect;
    bool enabled = true;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = 0;
    bool destroying = false;
    bool closePending = false;
    std::shared_ptr<UINT> closeCode = std::make_shared<UINT>(0);
    std::unique_ptr<RegionData> shape;
    std::unique_ptr<INativeWindow> native;
    bool paintPending = false;
    bool acceptFiles = false;
    int moveDrags = 0;
    // Centred over its parent by CenterWindow and not moved by the user since: it is centred again
    // whenever the parent moves or changes size (the window manager places a new parent late).
    bool followsParent = false;
    int resizeDrags = 0;
    // Whether the window's skin lets it be resized (and maximised by a caption double-click); unset
    // for windows without a skin, where the maximise box decides.
    std::optional<bool> resizable;
    std::wstring windowManagerTitle;  // the title given for the window manager, if any
    int cursor = 0;  // the last UICURSOR_* asked for
    TextInputState textInput;
    std::wstring tooltip;  // the tooltip shown now; empty when none
};

// The window table: AddWindowData enters a new window (and answers its entry), FindWindowData gives
// null for a window that does not exist.
WindowData& AddWindowData(HWND hWnd, std::unique_ptr<WindowData> data);
WindowData* FindWindowData(HWND hWnd);
// Sends WM_SIZE of `kind` with the window's current size.
void SendSize(HWND hWnd, WPARAM kind);
// After a window's rectangle changed: WM_MOVE when it moved, and the windows centred over it
// (followsParent) centred again.
void WindowPlaced(HWND hWnd, const RECT& old);
std::unique_ptr<INativeWindow> CreateHeadlessNativeWindow(HWND hWnd);
std::unique_ptr<INativeWindow> CreateGtkNativeWindow(HWND hWnd, WindowData& data);
bool InitGtk();
RECT GtkWorkArea();

}  // namespace DuiLib
