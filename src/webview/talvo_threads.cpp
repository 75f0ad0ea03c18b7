/*
 * Runs each ShowTalvoUserPage call on its own thread and keeps the threads in a locked list until
 * they are joined. A shared flag, set as a thread's last step, tells Start which ones can be
 * joined without a long wait.
 */
#include "webview/talvo_threads.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "webview/talvo_user_page.h"

namespace kesto::webview {
namespace {

struct TrackedThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
};

// Finished threads are joined as new ones start; the rest at shutdown (or at the process's end).
class TalvoThreads {
public:
    ~TalvoThreads() { JoinAll(); }

    void Start(const CefRefPtr<CefBrowser>& browser) {
        std::lock_guard lock(mutex_);
        JoinFinishedLocked();
        TrackedThread& tracked = threads_.emplace_back();
        // The lambda holds its own references to the browser and the flag, so neither depends on
        // the caller or on the list entry.
        tracked.thread = std::thread([browser, done = tracked.done] {
            ShowTalvoUserPage(browser);
            *done = true;
        });
    }

    void JoinAll() {
        std::list<TrackedThread> threads;
        {
            std::lock_guard lock(mutex_);
            // The list is emptied under the lock but joined outside it, so Start is not held up by
            // a thread still waiting for the portal.
            threads.swap(threads_);
        }
        for (TrackedThread& tracked : threads) tracked.thread.join();
    }

private:
    void JoinFinishedLocked() {
        threads_.remove_if([](TrackedThread& tracked) {
            if (!*tracked.done) return false;
            tracked.thread.join();
            return true;
        });
    }

    std::mutex mutex_;
    std::list<TrackedThread> threads_;
};

TalvoThreads& Threads() {
    static TalvoThreads threads;
    return threads;
}

}  // namespace

void StartTalvoUserPageThread(const CefRefPtr<CefBrowser>& browser) {
    if (browser) Threads().Start(browser);
}

void JoinTalvoThreads() { Threads().JoinAll(); }

}  // namespace kesto::webview
