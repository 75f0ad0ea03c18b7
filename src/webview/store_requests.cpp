#include "webview/store_requests.h"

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
        kesto::services::StatusRequestStop& stop = *stop_;
        lock.unlock();
        request(stop);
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

}  // namespace kesto::webview
