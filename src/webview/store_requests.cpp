/*
 * Runs queued requests one at a time on a single worker thread, and keeps a slow phone status from
 * being sent after a newer change. The queue, its closed flag and the stop object sit under one
 * mutex, which is released while a request runs. TellPhoneAppChange and AnswerWithCurrentStatus
 * share a second lock and a count of changes.
 */
#include "webview/store_requests.h"

#include <cstdint>

namespace kesto::webview {

bool StoreRequestQueue::Run(Request request) {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    queue_.push_back(std::move(request));
    if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
    wake_.notify_one();
    return true;
}

void StoreRequestQueue::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return closed_ || !queue_.empty(); });
        if (closed_) return;
        Request request = std::move(queue_.front());
        queue_.pop_front();
        // Stays valid without the lock: only Reopen replaces stop_, after Close has joined this
        // worker.
        kesto::services::StatusRequestStop& stop = *stop_;
        lock.unlock();
        request(stop);
        // Destroys what the request captured before the mutex is taken again.
        request = nullptr;
        lock.lock();
    }
}

void StoreRequestQueue::Close() {
    std::thread worker;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        queue_.clear();
        stop_->Stop();
        // Moved out so the join happens unlocked: Work needs the mutex to see closed_ and return.
        worker = std::move(worker_);
    }
    wake_.notify_all();
    if (worker.joinable()) worker.join();
}

void StoreRequestQueue::Reopen() {
    Close();
    std::lock_guard lock(mutex_);
    closed_ = false;
    stop_ = std::make_unique<kesto::services::StatusRequestStop>();
}

StoreRequestQueue& StoreRequests() {
    static StoreRequestQueue queue;
    return queue;
}

void CloseStoreRequests() { StoreRequests().Close(); }

namespace {

// The changes told so far, and the lock under which a change is told or an answer sent, so that
// the pages get them in the order the count says.
std::mutex g_phoneAppChangesMutex;
std::uint64_t g_phoneAppChangesTold = 0;

}  // namespace

// `tell` runs under the lock, which is not recursive, so it must not call this function again.
void TellPhoneAppChange(const std::function<void()>& tell) {
    std::lock_guard lock(g_phoneAppChangesMutex);
    ++g_phoneAppChangesTold;
    tell();
}

void AnswerWithCurrentStatus(const kesto::services::StatusRequestStop& stop, const std::function<void()>& fetch,
                             const std::function<void()>& answer) {
    // With the count at 4 before the fetch and 5 after it, the answer is dropped and fetched
    // again; the third round answers regardless.
    for (int tries = 1;; ++tries) {
        std::uint64_t since = 0;
        {
            std::lock_guard lock(g_phoneAppChangesMutex);
            since = g_phoneAppChangesTold;
        }
        fetch();
        if (stop.Stopped()) return;
        std::lock_guard lock(g_phoneAppChangesMutex);
        if (g_phoneAppChangesTold == since || tries == kStatusTries) {
            answer();
            return;
        }
    }
}

}  // namespace kesto::webview
