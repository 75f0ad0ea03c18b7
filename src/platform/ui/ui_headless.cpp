#include "platform/ui/ui_window.h"

#include "platform/ui/ui_native.h"

namespace DuiLib {

namespace {

bool g_headless = true;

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
}  // namespace

// ----- backend choice -----

void UseHeadlessBackend() { g_headless = true; }

bool UseGtkBackend() {
    if (!InitGtk()) return false;
    g_headless = false;
    SetWorkArea(GtkWorkArea());
    return true;
}

bool IsHeadless() { return g_headless; }

std::unique_ptr<INativeWindow> CreateHeadlessNativeWindow(HWND hWnd) { return std::make_unique<HeadlessNative>(hWnd); }

}  // namespace DuiLib
