// The main window's message bus: 100,000 messages posted by four worker threads to the main window
// (headless), through its two handlers and seven page filters, while a progress window takes 1,000
// updates a second; messages per second and the p99 latency from post to the last page filter.
// The floor, in the same run: a bare mutex-guarded queue that the same four threads fill, drained
// by one GLib idle handler on the same loop.
#include <glib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "harness/compare.h"
#include "recording_services.h"
#include "shell/app/ui_poster.h"
#include "shell/controls/shell_controls.h"
#include "shell/dialogs/progress_wnd.h"
#include "shell/mainwnd/kesto_phone_helper_wnd.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace DuiLib;

constexpr int kThreads = 4;
constexpr int kPerThread = 25000;
constexpr int kMessages = kThreads * kPerThread;
constexpr int kPageFilters = 7;
constexpr UINT kBenchMessage = WM_USER + 0x6B00;  // unknown to the window: it reaches the pages
constexpr double kFrameMs = 1000.0 / 60;

intptr_t NowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

struct Latencies {
    std::vector<double> ms;
    void Add(intptr_t postedNs) { ms.push_back((NowNs() - postedNs) / 1e6); }
    double P99() {
        std::sort(ms.begin(), ms.end());
        return ms.empty() ? 0 : ms[ms.size() * 99 / 100];
    }
};

// A page's message filter; the last one of the window measures the latency.
class PageFilter : public IMessageFilterUI {
public:
    explicit PageFilter(Latencies* latencies) : latencies_(latencies) {}
    LRESULT MessageHandler(UINT uMsg, WPARAM, LPARAM lParam, bool&) override {
        if (uMsg != kBenchMessage) return 0;
        ++seen;
        if (latencies_) latencies_->Add(lParam);
        return 0;
    }
    int seen = 0;

private:
    Latencies* latencies_;
};

void Produce(const std::function<void(intptr_t)>& post) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kPerThread; ++i) post(NowNs());
        });
    for (auto& thread : threads) thread.join();
}

// Ours: the main window with its page filters, a progress window updated 1,000 times a second.
class WindowBus {
public:
    WindowBus() {
        window_ = new kesto::shell::KestoPhoneHelperWnd(std::make_shared<kesto::test::RecordingServices>());
        hwnd_ = window_->CreateMainWindow();
        kesto::bench::Require(hwnd_ != 0, "main window created");
        for (int i = 0; i < kPageFilters; ++i)
            filters_.push_back(std::make_unique<PageFilter>(i == kPageFilters - 1 ? &latencies : nullptr));
        for (auto& filter : filters_) window_->GetPaintManager()->AddMessageFilter(filter.get());
        progress_ = new kesto::shell::ProgressWnd(L"正在导出", kBenchMessage + 1);
        kesto::shell::PopupDialogImplBase::ShowPopup(0, progress_, false);
        while (RunLoopIteration(false)) {
        }
    }
    ~WindowBus() {
        DestroyWindow(progress_->GetHWND());
        DestroyWindow(hwnd_);
        while (RunLoopIteration(false)) {
        }
    }

    bool Run() {
        latencies.ms.clear();
        latencies.ms.reserve(kMessages);
        for (auto& filter : filters_) filter->seen = 0;
        std::atomic<bool> done{false};
        std::thread progress([&] {
            for (int i = 0; !done; ++i) {
                progress_->SetProgress({i % 101, L"图片.jpg", L"请稍候...", L"1.2MB/s"});
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        std::thread producers([&] { Produce([&](intptr_t ns) { kesto::shell::PostToUiWindow(hwnd_, kBenchMessage, 0, ns); }); });
        while (filters_.back()->seen < kMessages) RunLoopIteration(true);
        producers.join();
        done = true;
        progress.join();
        return std::all_of(filters_.begin(), filters_.end(), [](const auto& f) { return f->seen == kMessages; });
    }

    // The UI thread's time per message for a queue that is full already (no thread posts meanwhile).
    double DrainMicroseconds() {
        latencies.ms.clear();
        latencies.ms.reserve(kMessages);
        for (auto& filter : filters_) filter->seen = 0;
        for (int i = 0; i < kMessages; ++i) kesto::shell::PostToUiWindow(hwnd_, kBenchMessage, 0, NowNs());
        const double seconds = kesto::bench::Seconds([&] {
            while (filters_.back()->seen < kMessages) RunLoopIteration(false);
        });
        kesto::bench::Require(std::all_of(filters_.begin(), filters_.end(), [](const auto& f) { return f->seen == kMessages; }),
                              "every page filter saw every queued message");
        return seconds * 1e6 / kMessages;
    }

    Latencies latencies;

private:
    kesto::shell::KestoPhoneHelperWnd* window_ = nullptr;
    HWND hwnd_ = 0;
    std::vector<std::unique_ptr<PageFilter>> filters_;
    kesto::shell::ProgressWnd* progress_ = nullptr;
};

// The floor: a mutex-guarded queue drained by one idle handler of the same GLib loop, written as
// a competent programmer would: the idle is asked for outside the lock (it wakes the loop, a
// system call the other posting threads need not wait for) and the drained vector trades places
// with the queue, so a steady flow allocates nothing.
class BareQueue {
public:
    bool Run() {
        latencies.ms.clear();
        latencies.ms.reserve(kMessages);
        received_ = 0;
        std::thread producers([&] { Produce([&](intptr_t ns) { Push(ns); }); });
        while (received_ < kMessages) g_main_context_iteration(nullptr, TRUE);
        producers.join();
        return received_ == kMessages;
    }

    double DrainMicroseconds() {
        latencies.ms.clear();
        latencies.ms.reserve(kMessages);
        received_ = 0;
        for (int i = 0; i < kMessages; ++i) Push(NowNs());
        const double seconds = kesto::bench::Seconds([&] {
            while (received_ < kMessages) g_main_context_iteration(nullptr, TRUE);
        });
        kesto::bench::Require(received_ == kMessages, "the idle handler took every queued message");
        return seconds * 1e6 / kMessages;
    }

    Latencies latencies;

private:
    void Push(intptr_t ns) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(ns);
            if (scheduled_) return;
            scheduled_ = true;
        }
        g_idle_add(&BareQueue::Drain, this);
    }
    static gboolean Drain(gpointer self) {
        auto* queue = static_cast<BareQueue*>(self);
        {
            std::lock_guard<std::mutex> lock(queue->mutex_);
            queue->taken_.swap(queue->queue_);
            queue->scheduled_ = false;
        }
        for (intptr_t ns : queue->taken_) queue->latencies.Add(ns);
        queue->received_ += static_cast<int>(queue->taken_.size());
        queue->taken_.clear();
        return G_SOURCE_REMOVE;
    }

    std::mutex mutex_;
    std::vector<intptr_t> queue_;
    std::vector<intptr_t> taken_;  // the UI thread's
    bool scheduled_ = false;
    int received_ = 0;
};

}  // namespace

int main() {
    UseHeadlessBackend();
    kesto::shell::RegisterShellControls();
    CPaintManagerUI::SetInstancePath(Utf8ToWide(std::string(KESTO_BENCH_PROGRAM_DIR) + "/").c_str());
    WindowBus ours;
    BareQueue floor;
    std::vector<double> oursP99, floorP99;
    const kesto::bench::Comparison comparison = kesto::bench::Alternate(
        [&] {
            const double seconds = kesto::bench::Seconds([&] { kesto::bench::Require(ours.Run(), "every page filter saw every message"); });
            oursP99.push_back(ours.latencies.P99());
            return seconds;
        },
        [&] {
            const double seconds = kesto::bench::Seconds([&] { kesto::bench::Require(floor.Run(), "the idle handler took every message"); });
            floorP99.push_back(floor.latencies.P99());
            return seconds;
        });
    // What a message costs the UI thread, apart from how the posting threads and the loaded machine
    // share the cores: the same messages queued beforehand and drained, alternated.
    std::vector<double> oursDrain, floorDrain;
    for (int pair = 0; pair < kesto::bench::kDefaultPairs; ++pair) {
        oursDrain.push_back(ours.DrainMicroseconds());
        floorDrain.push_back(floor.DrainMicroseconds());
    }
    std::printf("bus: %d messages from %d threads, %d page filters, progress window at 1000 updates/s\n", kMessages, kThreads,
                kPageFilters);
    std::printf("messages per second: ours %.0f, floor %.0f\n", kMessages / kesto::bench::Median(comparison.ours),
                kMessages / kesto::bench::Median(comparison.reference));
    std::printf("p99 latency: ours %.3f ms, floor %.3f ms (one frame: %.1f ms)\n", kesto::bench::Median(oursP99),
                kesto::bench::Median(floorP99), kFrameMs);
    std::printf("UI thread per message, queue drained: ours %.3f us, floor %.3f us\n", kesto::bench::Median(oursDrain),
                kesto::bench::Median(floorDrain));
    kesto::bench::ReportFigure("shell/bus_drain_us", std::to_string(kesto::bench::Median(oursDrain)),
                               std::to_string(kesto::bench::Median(floorDrain)));
    kesto::bench::ReportFigure("shell/bus_p99_ms", std::to_string(kesto::bench::Median(oursP99)),
                               std::to_string(kesto::bench::Median(floorP99)));
    return kesto::bench::Report("shell/bus", comparison, kesto::bench::Reference::Floor) ? 0 : 1;
}
