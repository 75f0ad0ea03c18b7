#include "platform/ui/ui_bus.h"

#include "platform/os/log.h"
#include "platform/ui/ui_draw_scope.h"

#include <glib.h>

#include <atomic>
#include <cassert>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace DuiLib {
namespace {

struct WindowEntry {
    std::wstring className;
    std::wstring title;
    IWindowMessageSink* sink = nullptr;
    HWND parent = 0;
};

struct Queued {
    HWND hWnd = 0;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::unique_ptr<bus::Payload> payload;
    std::function<void()> call;  // a send from another thread
};

struct Registry {
    std::mutex mutex;  // guards everything below
    std::map<HWND, WindowEntry> windows;
    HWND next = 0x1000;
    std::deque<Queued> queue;
    std::function<void()> wake;
    std::thread::id uiThread;
    bool uiThreadSet = false;
};

Registry& Reg() {
    static Registry* registry = new Registry();  // lives for the whole process
    return *registry;
}

std::atomic<bool> g_idleScheduled{false};
std::atomic<bool> g_quit{false};
std::atomic<int> g_exitCode{0};

// Envelopes of the messages being dispatched on this thread (innermost last).
thread_local std::vector<bus::Payload*> t_current;
thread_local std::vector<std::unique_ptr<bus::Payload>>* t_owned = nullptr;

gboolean IdleDispatch(gpointer) {
    g_idleScheduled = false;
    bus::PumpPendingMessages();
    return G_SOURCE_REMOVE;
}

void Wake() {
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> lock(Reg().mutex);
        wake = Reg().wake;
    }
    if (!g_idleScheduled.exchange(true)) g_idle_add_full(G_PRIORITY_DEFAULT, IdleDispatch, nullptr, nullptr);
    if (wake) wake();
}

bool Enqueue(Queued item) {
    {
        std::lock_guard<std::mutex> lock(Reg().mutex);
        if (item.hWnd != 0 && Reg().windows.count(item.hWnd) == 0) return false;
        Reg().queue.push_back(std::move(item));
    }
    Wake();
    return true;
}

}  // namespace

namespace bus {

HWND RegisterWindow(const std::wstring& className, const std::wstring& title, IWindowMessageSink* sink) {
    SetUIThread();
    std::lock_guard<std::mutex> lock(Reg().mutex);
    HWND h = Reg().next++;
    Reg().windows[h] = WindowEntry{className, title, sink, 0};
    return h;
}

void UnregisterWindow(HWND hWnd) {
    std::vector<Queued> dropped;  // payloads are freed outside the lock
    {
        std::lock_guard<std::mutex> lock(Reg().mutex);
        Reg().windows.erase(hWnd);
        auto& q = Reg().queue;
        for (auto it = q.begin(); it != q.end();) {
            if (it->hWnd == hWnd) {
                dropped.push_back(std::move(*it));
                it = q.erase(it);
            } else {
                ++it;
            }
        }
    }
}

void SetWindowTitle(HWND hWnd, const std::wstring& title) {
    std::lock_guard<std::mutex> lock(Reg().mutex);
    auto it = Reg().windows.find(hWnd);
    if (it != Reg().windows.end()) it->second.title = title;
}

std::wstring GetWindowTitle(HWND hWnd) {
    std::lock_guard<std::mutex> lock(Reg().mutex);
    auto it = Reg().windows.find(hWnd);
    return it == Reg().windows.end() ? std::wstring() : it->second.title;
}

std::wstring GetWindowClass(HWND hWnd) {
    std::lock_guard<std::mutex> lock(Reg().mutex);
    auto it = Reg().windows.find(hWnd);
    return it == Reg().windows.end() ? std::wstring() : it->second.className;
}

void SetWindowParent(HWND hWnd, HWND parent) {
    std::lock_guard<std::mutex> lock(Reg().mutex);
    auto it = Reg().windows.find(hWnd);
    if (it != Reg().windows.end()) it->second.parent = parent;
}

void SetUIThread() {
    std::lock_guard<std::mutex> lock(Reg().mutex);
    if (!Reg().uiThreadSet) {
        Reg().uiThread = std::this_thread::get_id();
        Reg().uiThreadSet = true;
    }
}

bool IsUIThread() {
    std::lock_guard<std::mutex> lock(Reg().mutex);
    return !Reg().uiThreadSet || Reg().uiThread == std::this_thread::get_id();
}

size_t PendingCount() {
    std::lock_guard<std::mutex> lock(Reg().mutex);
    return Reg().queue.size();
}

void SetWakeHandler(std::function<void()> wake) {
    std::lock_guard<std::mutex> lock(Reg().mutex);
    Reg().wake = std::move(wake);
}

bool PumpPendingMessages() {
    bool any = false;
    for (;;) {
        Queued item;
        IWindowMessageSink* sink = nullptr;
        {
            std::lock_guard<std::mutex> lock(Reg().mutex);
            if (Reg().queue.empty()) break;
            item = std::move(Reg().queue.front());
            Reg().queue.pop_front();
            // The quit message belongs to no window.
            if (!item.call && !(item.msg == WM_QUIT && item.hWnd == 0)) {
                auto it = Reg().windows.find(item.hWnd);
                if (it == Reg().windows.end()) continue;  // window gone: payload freed here
                sink = it->second.sink;
            }
        }
        any = true;
        if (item.call) {
            item.call();
            continue;
        }
        if (item.msg == WM_QUIT) {
            g_exitCode = static_cast<int>(item.wParam);
            g_quit = true;
            continue;
        }
        if (!sink) continue;
        std::vector<std::unique_ptr<Payload>> owned;
        Payload* mine = item.payload.get();
        auto* savedOwned = t_owned;
        if (mine) {
            t_current.push_back(mine);
            owned.push_back(std::move(item.payload));
        }
        t_owned = &owned;
        sink->DispatchWindowMessage(item.msg, item.wParam, item.lParam, true);
        t_owned = savedOwned;
        if (mine) {
            for (auto it = t_current.begin(); it != t_current.end(); ++it)
                if (*it == mine) {
                    t_current.erase(it);
                    break;
                }
        }
        // Whatever is left in `owned` was never taken: the envelope frees it here.
    }
    return any;
}

bool PostEnvelope(HWND hWnd, UINT msg, WPARAM wParam, std::unique_ptr<Payload> payload) {
    Queued item;
    item.hWnd = hWnd;
    item.msg = msg;
    item.wParam = wParam;
    item.lParam = payload ? reinterpret_cast<LPARAM>(payload->Get()) : 0;
    item.payload = std::move(payload);
    return Enqueue(std::move(item));  // on failure the item (and the payload) is destroyed
}

Payload* FindCurrentPayload(LPARAM lParam) {
    if (lParam == 0) return nullptr;
    for (auto it = t_current.rbegin(); it != t_current.rend(); ++it)
        if (reinterpret_cast<LPARAM>((*it)->Get()) == lParam) return *it;
    return nullptr;
}

std::unique_ptr<Payload> ReleaseCurrentPayload(LPARAM lParam) {
    Payload* p = FindCurrentPayload(lParam);
    if (!p || !t_owned) return nullptr;
    for (auto& slot : *t_owned) {
        if (slot.get() == p) {
            std::unique_ptr<Payload> out = std::move(slot);
            for (auto it = t_current.begin(); it != t_current.end(); ++it)
                if (*it == p) {
                    t_current.erase(it);
                    break;
                }
            return out;
        }
    }
    return nullptr;
}

}  // namespace bus

bool IsWindow(HWND hWnd) {
    if (hWnd == 0) return false;
    std::lock_guard<std::mutex> lock(Reg().mutex);
    return Reg().windows.count(hWnd) != 0;
}

HWND FindWindow(LPCTSTR className, LPCTSTR title) {
    std::lock_guard<std::mutex> lock(Reg().mutex);
    for (const auto& [h, e] : Reg().windows) {
        if (className && e.className != className) continue;
        if (title && e.title != title) continue;
        return h;
    }
    return 0;
}

HWND GetParent(HWND hWnd) {
    std::lock_guard<std::mutex> lock(Reg().mutex);
    auto it = Reg().windows.find(hWnd);
    return it == Reg().windows.end() ? 0 : it->second.parent;
}

bool PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hWnd == 0 || !IsWindow(hWnd)) return false;
    // Forwarding the owned payload of the message in dispatch moves its envelope along.
    if (lParam != 0 && bus::FindCurrentPayload(lParam)) {
        std::unique_ptr<bus::Payload> env = bus::ReleaseCurrentPayload(lParam);
        if (env) return bus::PostEnvelope(hWnd, msg, wParam, std::move(env));
    }
    Queued item;
    item.hWnd = hWnd;
    item.msg = msg;
    item.wParam = wParam;
    item.lParam = lParam;
    return Enqueue(std::move(item));
}

LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!bus::IsUIThread()) {
        auto done = std::make_shared<std::promise<LRESULT>>();
        std::future<LRESULT> result = done->get_future();
        Queued item;
        item.call = [=] { done->set_value(SendMessage(hWnd, msg, wParam, lParam)); };
        {
            std::lock_guard<std::mutex> lock(Reg().mutex);
            Reg().queue.push_back(std::move(item));
        }
        Wake();
        return result.get();
    }
    IWindowMessageSink* sink = nullptr;
    {
        std::lock_guard<std::mutex> lock(Reg().mutex);
        auto it = Reg().windows.find(hWnd);
        if (it == Reg().windows.end()) return 0;
        sink = it->second.sink;
    }
    return sink ? sink->DispatchWindowMessage(msg, wParam, lParam, false) : 0;
}

void PostQuitMessage(int exitCode) {
    Queued item;
    item.hWnd = 0;
    item.msg = WM_QUIT;
    item.wParam = static_cast<WPARAM>(exitCode);
    Enqueue(std::move(item));
}

namespace {
int g_drawDepth = 0;  // UI thread only
int g_loopsInDraw = 0;
bool g_loopNoted = false;  // this draw's loop has been counted
}  // namespace

DrawScope::DrawScope() {
    if (g_drawDepth++ == 0) g_loopNoted = false;
}
DrawScope::~DrawScope() { --g_drawDepth; }
bool IsDrawing() { return g_drawDepth > 0; }
int NestedLoopsInDraw() { return g_loopsInDraw; }

bool RunLoopIteration(bool mayBlock) {
    if (IsDrawing() && !g_loopNoted) {
        g_loopNoted = true;
        ++g_loopsInDraw;
        KLOG_ERROR("UI: a nested loop was started inside a draw; it gets no input until the draw has returned");
        assert(!"a nested loop started inside a draw");
    }
    // Messages dispatched here may have ended what the caller waits for (a nested modal loop can
    // close the window of an outer one): then the caller looks again before anything blocks.
    bool any = bus::PumpPendingMessages();
    any = g_main_context_iteration(nullptr, (mayBlock && !any) ? TRUE : FALSE) || any;
    return any;
}

int RunMessageLoop() {
    g_quit = false;
    while (!g_quit) RunLoopIteration(true);
    g_quit = false;
    return g_exitCode;
}

}  // namespace DuiLib
