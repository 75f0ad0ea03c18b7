#include "platform/ui/ui_window.h"

#include "platform/ui/ui_native.h"

#include <glib.h>

#include <chrono>
#include <set>
#include <vector>

namespace DuiLib {

namespace {

bool g_headless = true;

// A headless window paints at most once a frame, as GTK's frame clock has a window drawn: the
// first invalidation after a quiet frame posts WM_PAINT at once, one within the frame of the last
// paint is held until that frame has passed (a progress window told a thousand times a second
// paints sixty times). PumpPendingMessages posts the held paints whenever it has run the queue
// dry, so a test that pumps sees every change painted.
constexpr auto kFrame = std::chrono::microseconds(16667);
constexpr int kRedrawPriority = G_PRIORITY_HIGH_IDLE + 20;  // GTK's

class HeadlessNative;
std::set<HeadlessNative*>& Held() {
    static auto* held = new std::set<HeadlessNative*>();  // UI thread only
    return *held;
}

// ----- headless native window -----
class HeadlessNative : public INativeWindow {
public:
    explicit HeadlessNative(HWND h) : hWnd_(h) {}
    ~HeadlessNative() override { Release(); }
    void SetGeometry(const RECT&) override {}
    void Show(int) override {}
    void Hide() override {}
    void Invalidate(const RECT*) override {
        WindowData* d = FindWindowData(hWnd_);
        if (!d || d->paintPending) return;
        d->paintPending = true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= nextFrame_) {
            PostPaint(now);
            return;
        }
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(nextFrame_ - now);
        timer_ = g_timeout_add_full(kRedrawPriority, static_cast<guint>(wait.count()), &HeadlessNative::FrameDue, this, nullptr);
        Held().insert(this);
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

    // Posts the paint held for the frame's end now.
    void PostHeldPaint() {
        Release();
        PostPaint(std::chrono::steady_clock::now());
    }

private:
    void PostPaint(std::chrono::steady_clock::time_point now) {
        nextFrame_ = now + kFrame;
        PostMessage(hWnd_, WM_PAINT, 0, 0);
    }
    void Release() {
        if (timer_) g_source_remove(timer_);
        timer_ = 0;
        Held().erase(this);
    }
    static gboolean FrameDue(gpointer self) {
        auto* native = static_cast<HeadlessNative*>(self);
        native->timer_ = 0;  // this source ends here
        native->PostHeldPaint();
        return G_SOURCE_REMOVE;
    }

    HWND hWnd_;
    std::chrono::steady_clock::time_point nextFrame_;  // a paint before it waits for it
    guint timer_ = 0;                                  // the source that posts the held paint
};

// Posts every held paint; true when there was one.
bool PostHeldPaints() {
    if (Held().empty()) return false;
    const std::vector<HeadlessNative*> held(Held().begin(), Held().end());
    for (HeadlessNative* native : held) native->PostHeldPaint();
    return true;
}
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

std::unique_ptr<INativeWindow> CreateHeadlessNativeWindow(HWND hWnd) {
    bus::SetDrainedHandler(&PostHeldPaints);
    return std::make_unique<HeadlessNative>(hWnd);
}

}  // namespace DuiLib
