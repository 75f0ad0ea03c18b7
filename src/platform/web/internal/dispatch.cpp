/*
 * Work crosses threads here through two mutex-guarded queues, one emptied by a GLib idle source,
 * the other by a thread sleeping on a condition variable. Both run tasks outside the lock, so a
 * task may post more, and a std::exception from one is logged without stopping the next.
 */
#include "platform/web/internal/dispatch.h"

#include <glib.h>

#include "platform/os/log.h"
#include "platform/os/threads.h"

namespace kesto::web::internal {

GtkQueue::~GtkQueue() {
    std::lock_guard lock(mutex_);
    // A pending source holds a raw pointer to this queue.
    if (sourceId_ != 0) g_source_remove(sourceId_);
}

void GtkQueue::Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
}

bool GtkQueue::Post(Work work) {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    queue_.push_back(std::move(work));
    // Nonzero means a drain is already due: three quick posts share one source.
    if (sourceId_ == 0) {
        sourceId_ = g_idle_add_full(G_PRIORITY_DEFAULT, &GtkQueue::DrainSource, this, nullptr);
    }
    return true;
}

int GtkQueue::DrainSource(void* self) {
    auto* queue = static_cast<GtkQueue*>(self);
    {
        std::lock_guard lock(queue->mutex_);
        // Cleared before draining, so a post from a running task adds a new source instead of
        // relying on this one, which is about to be removed.
        queue->sourceId_ = 0;
    }
    queue->Drain();
    return G_SOURCE_REMOVE;
}

void GtkQueue::Drain() {
    std::deque<Work> batch;
    {
        std::lock_guard lock(mutex_);
        // Work posted during the batch waits for the next drain.
        batch.swap(queue_);
    }
    for (Work& work : batch) {
        try {
            work();
        } catch (const std::exception& e) {
            KLOG_ERROR("web layer: GTK task failed: %s", e.what());
        }
    }
}

DelegateThread::DelegateThread(Work onFinished) : onFinished_(std::move(onFinished)) {
    thread_ = std::thread([this] { Run(); });
}

DelegateThread::~DelegateThread() {
    Stop();
    Join();
}

bool DelegateThread::Post(Work work) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return false;
        queue_.push_back(std::move(work));
    }
    wake_.notify_one();
    return true;
}

void DelegateThread::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
}

bool DelegateThread::Finished() {
    std::lock_guard lock(mutex_);
    return finished_;
}

void DelegateThread::Join() {
    // A thread cannot join itself, so a call from a task returns without waiting.
    if (thread_.joinable() && !OnThread()) thread_.join();
}

void DelegateThread::Run() {
    kesto::platform::SetCurrentThreadName("kesto-web");
    for (;;) {
        Work work;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Empty after the wait implies stopping_: with two items left at Stop, both run first.
            if (queue_.empty()) break;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            work();
        } catch (const std::exception& e) {
            KLOG_ERROR("web layer: delegate task failed: %s", e.what());
        }
    }
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    // Runs unlocked with finished_ set, so the callback may call Finished() and gets true.
    if (onFinished_) onFinished_();
}

}  // namespace kesto::web::internal
