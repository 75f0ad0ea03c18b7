#include "platform/ui/ui_bus.h"

#include "platform/os/log.h"
#include "platform/ui/ui_draw_scope.h"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <cstdint>
#include <cstddef>
#include <future>
#include <map>
#include <mutex>
#include <shared_mutex>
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
    std::unique_ptr<std::function<void()>> call;  // a send from another thread (kept out of line: the queue holds many items)
};

// Windows and the queue have a lock each: posting threads check the window and append under the
// queue's lock alone, while the UI thread takes the whole queue at once (see TakeBatch).
struct Registry {
    std::shared_mutex windowsMutex;  // guards windows, next, uiThread, uiThreadSet
    std::map<HWND, WindowEntry> windows;
    HWND next = 0x1000;
    std::thread::id uiThread;
    bool uiThreadSet = false;

    // What posting threads write, on cache lines of its own: their appends must not slow down the
    // UI thread's walk through the batch it took.
    struct alignas(64) Posted {
        std::mutex mutex;    // guards live, queue, wakeArmed, wake
        std::vector<HWND> live;  // the keys of `windows` in order (handles only grow), for posting threads
        std::vector<Queued> queue;
        // A dispatch has been asked for since the UI thread last found nothing to do: later posts
        // need not ask again.
        bool wakeArmed = false;
        std::function<void()> wake;
    } posted;

    // The batch the UI thread took from `posted.queue` and dispatches in order before taking more
    // (a nested loop inside a dispatch goes on with it). The UI thread alone touches it (windows
    // are forgotten on the UI thread too), so taking the next message takes no lock. The two
    // vectors trade places, so a steady flow allocates nothing.
    struct alignas(64) Ready {
        std::vector<Queued> batch;
        size_t next = 0;  // batch[next...] are still to be dispatched
    } ready;
};

Registry& Reg() {
    static Registry* registry = new Registry();  // lives for the whole process
    return *registry;
}

std::atomic<bool> g_hasWake{false};
// Changes (under windowsMutex) whenever a window is registered or forgotten.
std::atomic<std::uint64_t> g_windowsGeneration{1};
std::atomic<bool> g_quit{false};
std::atomic<int> g_exitCode{0};

// One dispatch of queued messages lasts at most this long; what is left waits until GLib has run
// every source of higher priority than kYieldPriority (input, timers, GTK's resize and redraw).
constexpr auto kSlice = std::chrono::milliseconds(5);
constexpr int kYieldPriority = G_PRIORITY_HIGH_IDLE + 30;
// UI thread only: a dispatch at kYieldPriority is pending, and the backlog waits for it.
bool g_yieldPending = false;
bool (*g_drained)() = nullptr;  // see SetDrainedHandler
// Room kept after a flood, so the next one does not grow the queue again under its lock (about
// 5 MiB at most for each of the two vectors).
constexpr size_t kKeptCapacity = size_t{1} << 17;

// Envelopes of the messages being dispatched on this thread (innermost last).
thread_local std::vector<bus::Payload*> t_current;
thread_local std::vector<std::unique_ptr<bus::Payload>>* t_owned = nullptr;

// Takes what the posting threads queued as the next batch, once the batch taken before has been
// dispatched; false when nothing is queued (then the next post asks for a dispatch). UI thread only.
bool TakeBatch() {
    Registry::Ready& ready = Reg().ready;
    ready.batch.clear();
    ready.next = 0;
    Registry::Posted& posted = Reg().posted;
    std::lock_guard<std::mutex> lock(posted.mutex);
    if (posted.queue.empty()) {
        posted.wakeArmed = false;
        return false;
    }
    ready.batch.swap(posted.queue);
    // Room beyond kKeptCapacity goes back once a flood is over.
    if (posted.queue.capacity() > kKeptCapacity) std::vector<Queued>().swap(posted.queue);
    return true;
}

// Whether messages are still queued; when none are, the next post asks for a dispatch again.
// UI thread only.
bool StillQueued() {
    const Registry::Ready& ready = Reg().ready;
    if (ready.next < ready.batch.size()) return true;
    Registry::Posted& posted = Reg().posted;
    std::lock_guard<std::mutex> lock(posted.mutex);
    if (!posted.queue.empty()) return true;
    posted.wakeArmed = false;
    return false;
}

// The receiver of a window; null when the window is gone. Runs of messages to one window (the
// usual case) look it up once: the answer stands until a window is registered or forgotten.
IWindowMessageSink* SinkOf(HWND hWnd) {
    static thread_local HWND cachedWindow = 0;
    static thread_local IWindowMessageSink* cachedSink = nullptr;
    static thread_local std::uint64_t cachedGeneration = 0;
    const std::uint64_t generation = g_windowsGeneration.load(std::memory_order_acquire);
    if (hWnd == cachedWindow && generation == cachedGeneration) return cachedSink;
    std::shared_lock<std::shared_mutex> lock(Reg().windowsMutex);
    auto it = Reg().windows.find(hWnd);
    cachedWindow = hWnd;
    cachedSink = it == Reg().windows.end() ? nullptr : it->second.sink;
    cachedGeneration = g_windowsGeneration.load(std::memory_order_relaxed);  // stable under the lock
    return cachedSink;
}

// False when the message's window is gone (the payload is then freed with the item).
bool Dispatch(Queued& item) {
    if (item.call) {
        (*item.call)();
        return true;
    }
    // The quit message belongs to no window.
    if (item.msg == WM_QUIT && item.hWnd == 0) {
        g_exitCode = static_cast<int>(item.wParam);
        g_quit = true;
        return true;
    }
    IWindowMessageSink* sink = SinkOf(item.hWnd);
    if (!sink) return false;
    auto* savedOwned = t_owned;
    if (!item.payload) {
        // Nothing to take: TakePayload inside answers null, as it does for an envelope taken already.
        t_owned = nullptr;
        sink->DispatchWindowMessage(item.msg, item.wParam, item.lParam, true);
        t_owned = savedOwned;
        return true;
    }
    std::vector<std::unique_ptr<bus::Payload>> owned;
    bus::Payload* mine = item.payload.get();
    t_current.push_back(mine);
    owned.push_back(std::move(item.payload));
    t_owned = &owned;
    sink->DispatchWindowMessage(item.msg, item.wParam, item.lParam, true);
    t_owned = savedOwned;
    for (auto it = t_current.begin(); it != t_current.end(); ++it)
        if (*it == mine) {
            t_current.erase(it);
            break;
        }
    // Whatever is left in `owned` was never taken: the envelope frees it here.
    return true;
}

struct SliceResult {
    bool any = false;   // a message was dispatched
    bool more = false;  // the slice ended with messages still queued
};

// Dispatches queued messages in order for at most kSlice.
SliceResult DispatchSlice() {
    SliceResult result;
    const auto deadline = std::chrono::steady_clock::now() + kSlice;
    Registry::Ready& ready = Reg().ready;
    for (unsigned n = 1;; ++n) {
        if (ready.next == ready.batch.size() && !TakeBatch()) return result;
        Queued item = std::move(ready.batch[ready.next++]);
        result.any = Dispatch(item) || result.any;
        if (n % 8 == 0 && std::chrono::steady_clock::now() >= deadline) break;
    }
    result.more = StillQueued();
    return result;
}

gboolean IdleDispatch(gpointer yielded);

// After a full slice: the rest is dispatched once GLib has had its turn.
void YieldThenDispatch() {
    if (g_yieldPending) return;
    g_yieldPending = true;
    g_idle_add_full(kYieldPriority, IdleDispatch, GINT_TO_POINTER(1), nullptr);
}

// Posts ask for this dispatch at the default priority; a backlog left by a full slice is taken up
// at kYieldPriority.
gboolean IdleDispatch(gpointer yielded) {
    if (!yielded && g_yieldPending) return G_SOURCE_REMOVE;  // the backlog waits for its turn
    if (yielded) g_yieldPending = false;
    if (!DispatchSlice().more) return G_SOURCE_REMOVE;
    if (yielded && !g_yieldPending) {
        g_yieldPending = true;
        return G_SOURCE_CONTINUE;
    }
    YieldThenDispatch();
    return G_SOURCE_REMOVE;
}

bool Enqueue(Queued item) {
    Registry::Posted& posted = Reg().posted;
    bool askDispatch = false;
    {
        std::lock_guard<std::mutex> lock(posted.mutex);
        if (item.hWnd != 0 && !std::binary_search(posted.live.begin(), posted.live.end(), item.hWnd)) return false;
        posted.queue.push_back(std::move(item));
        askDispatch = !posted.wakeArmed;
        posted.wakeArmed = true;
    }
    if (askDispatch) g_idle_add_full(G_PRIORITY_DEFAULT, IdleDispatch, nullptr, nullptr);
    if (g_hasWake) {
        std::function<void()> wake;
        {
            std::lock_guard<std::mutex> lock(posted.mutex);
            wake = posted.wake;
        }
        if (wake) wake();
    }
    return true;
}

}  // namespace

namespace bus {

HWND RegisterWindow(const std::wstring& className, const std::wstring& title, IWindowMessageSink* sink) {
    SetUIThread();
    std::unique_lock<std::shared_mutex> lock(Reg().windowsMutex);
    HWND h = Reg().next++;
    Reg().windows[h] = WindowEntry{className, title, sink, 0};
    g_windowsGeneration.fetch_add(1, std::memory_order_release);
    std::lock_guard<std::mutex> queueLock(Reg().posted.mutex);
    Reg().posted.live.push_back(h);  // the newest handle is the largest
    return h;
}

void UnregisterWindow(HWND hWnd) {
    std::vector<Queued> dropped;  // payloads are freed outside the locks
    const auto drop = [&](std::vector<Queued>& q, size_t from) {
        auto kept = q.begin() + static_cast<std::ptrdiff_t>(from);
        for (auto it = kept; it != q.end(); ++it) {
            if (it->hWnd == hWnd) {
                dropped.push_back(std::move(*it));
            } else {
                if (kept != it) *kept = std::move(*it);
                ++kept;
            }
        }
        q.erase(kept, q.end());
    };
    std::unique_lock<std::shared_mutex> windows(Reg().windowsMutex);
    Reg().windows.erase(hWnd);
    g_windowsGeneration.fetch_add(1, std::memory_order_release);
    drop(Reg().ready.batch, Reg().ready.next);  // the UI thread's batch (windows go on the UI thread)
    std::lock_guard<std::mutex> lock(Reg().posted.mutex);
    std::vector<HWND>& live = Reg().posted.live;
    const auto at = std::lower_bound(live.begin(), live.end(), hWnd);
    if (at != live.end() && *at == hWnd) live.erase(at);
    drop(Reg().posted.queue, 0);
}

void SetWindowTitle(HWND hWnd, const std::wstring& title) {
    std::unique_lock<std::shared_mutex> lock(Reg().windowsMutex);
    auto it = Reg().windows.find(hWnd);
    if (it != Reg().windows.end()) it->second.title = title;
}

std::wstring GetWindowTitle(HWND hWnd) {
    std::shared_lock<std::shared_mutex> lock(Reg().windowsMutex);
    auto it = Reg().windows.find(hWnd);
    return it == Reg().windows.end() ? std::wstring() : it->second.title;
}

std::wstring GetWindowClass(HWND hWnd) {
    std::shared_lock<std::shared_mutex> lock(Reg().windowsMutex);
    auto it = Reg().windows.find(hWnd);
    return it == Reg().windows.end() ? std::wstring() : it->second.className;
}

void SetWindowParent(HWND hWnd, HWND parent) {
    std::unique_lock<std::shared_mutex> lock(Reg().windowsMutex);
    auto it = Reg().windows.find(hWnd);
    if (it != Reg().windows.end()) it->second.parent = parent;
}

void SetUIThread() {
    std::unique_lock<std::shared_mutex> lock(Reg().windowsMutex);
    if (!Reg().uiThreadSet) {
        Reg().uiThread = std::this_thread::get_id();
        Reg().uiThreadSet = true;
    }
}

bool IsUIThread() {
    std::shared_lock<std::shared_mutex> lock(Reg().windowsMutex);
    return !Reg().uiThreadSet || Reg().uiThread == std::this_thread::get_id();
}

size_t PendingCount() {
    std::lock_guard<std::mutex> lock(Reg().posted.mutex);
    return Reg().ready.batch.size() - Reg().ready.next + Reg().posted.queue.size();
}

void SetWakeHandler(std::function<void()> wake) {
    std::lock_guard<std::mutex> lock(Reg().posted.mutex);
    g_hasWake = static_cast<bool>(wake);
    Reg().posted.wake = std::move(wake);
}

void SetDrainedHandler(bool (*drained)()) { g_drained = drained; }

bool PumpPendingMessages() {
    bool any = false;
    for (;;) {
        const SliceResult slice = DispatchSlice();
        any = any || slice.any;
        if (slice.more) continue;
        if (!g_drained || !g_drained()) return any;
    }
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
    std::shared_lock<std::shared_mutex> lock(Reg().windowsMutex);
    return Reg().windows.count(hWnd) != 0;
}

HWND FindWindow(LPCTSTR className, LPCTSTR title) {
    std::shared_lock<std::shared_mutex> lock(Reg().windowsMutex);
    for (const auto& [h, e] : Reg().windows) {
        if (className && e.className != className) continue;
        if (title && e.title != title) continue;
        return h;
    }
    return 0;
}

HWND GetParent(HWND hWnd) {
    std::shared_lock<std::shared_mutex> lock(Reg().windowsMutex);
    auto it = Reg().windows.find(hWnd);
    return it == Reg().windows.end() ? 0 : it->second.parent;
}

bool PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hWnd == 0) return false;
    // Forwarding the owned payload of the message in dispatch moves its envelope along (the
    // envelope stays with the message when the window does not exist). Enqueue checks the window.
    if (lParam != 0 && !t_current.empty() && bus::FindCurrentPayload(lParam)) {
        if (!IsWindow(hWnd)) return false;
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
        item.call = std::make_unique<std::function<void()>>([=] { done->set_value(SendMessage(hWnd, msg, wParam, lParam)); });
        Enqueue(std::move(item));  // belongs to no window: always queued
        return result.get();
    }
    IWindowMessageSink* sink = nullptr;
    {
        std::shared_lock<std::shared_mutex> lock(Reg().windowsMutex);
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
    // While a backlog waits for GLib's other sources to have their turn, it is not dispatched here.
    bool any = false;
    if (!g_yieldPending) {
        const SliceResult slice = DispatchSlice();
        any = slice.any;
        if (slice.more) YieldThenDispatch();
    }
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
