/*
 * Sends completion notices one by one from a worker thread. The front request stays in `queue_`
 * while in flight, with `inFlight_` pointing at it, until Advance removes it and wakes the worker.
 * The mutex guards the queue, that pointer and `stop_`; removed requests are destroyed outside it.
 */
#include "pages/downloads/completion_notifier.h"

namespace kesto::pages {

CompletionNotifier::CompletionNotifier(kesto::IFetchResponse* responder)
    : responder_(responder), worker_([this] { NotifyLoop(); }) {}

CompletionNotifier::~CompletionNotifier() {
    std::deque<std::unique_ptr<DownloadCompleteNotifyRequestor>> dropped;
    cancel_.stop = true;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        dropped.swap(queue_);
        inFlight_ = nullptr;
    }
    wake_.notify_all();
    dropped.clear();  // joins a request in flight, whose transfer was cancelled
    if (worker_.joinable()) worker_.join();
}

void CompletionNotifier::Queue(const std::string& address) {
    auto request = std::make_unique<DownloadCompleteNotifyRequestor>(address, nullptr, &cancel_);
    request->setResponseHandler(responder_);
    {
        std::lock_guard lock(mutex_);
        if (stop_) return;
        queue_.push_back(std::move(request));
    }
    wake_.notify_all();
}

void CompletionNotifier::Advance() {
    std::unique_ptr<DownloadCompleteNotifyRequestor> done;
    {
        std::lock_guard lock(mutex_);
        // With nothing in flight the call changes nothing, so a request not yet started is not
        // lost.
        if (!inFlight_ || queue_.empty()) return;
        done = std::move(queue_.front());
        queue_.pop_front();
        inFlight_ = nullptr;
    }
    wake_.notify_all();
    done.reset();  // its thread has posted its answer and is ending
}

bool CompletionNotifier::MayStart() const {
    return !queue_.empty() && !inFlight_;
}

void CompletionNotifier::NotifyLoop() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        wake_.wait(lock, [this] { return stop_ || MayStart(); });
        if (stop_) return;
        inFlight_ = queue_.front().get();
        // Started under the lock, so neither Advance nor the destructor can remove the request
        // between choosing and starting it.
        inFlight_->getAsync();
    }
}

}  // namespace kesto::pages
