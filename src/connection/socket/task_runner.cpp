/*
 * Starts a thread for each task and lists it beside a shared flag that the thread sets once its
 * task returns. Run first joins the threads already flagged; Drain empties the list.
 */
#include "connection/socket/task_runner.h"

#include <atomic>
#include <memory>

#include "platform/os/threads.h"

namespace kesto::connection {

void TaskRunner::Run(std::function<void()> task) {
    std::lock_guard<std::mutex> guard(mutex_);
    ReapFinished();
    auto done = std::make_shared<bool>(false);
    Entry entry;
    entry.done = done;
    // Counted: a task that drains the runner lets its own thread go (Drain).
    entry.thread = std::thread(platform::CountedWork([task = std::move(task), this, done]() mutable {
        task();
        std::lock_guard<std::mutex> g(mutex_);
        *done = true;
    }));
    threads_.push_back(std::move(entry));
}

void TaskRunner::ReapFinished() {
    for (auto it = threads_.begin(); it != threads_.end();) {
        if (*it->done) {
            // The flag was set under mutex_, which the caller holds now, so that thread needs the
            // lock no more and the join cannot deadlock.
            it->thread.join();
            it = threads_.erase(it);
        } else {
            ++it;
        }
    }
}

void TaskRunner::Drain() {
    for (;;) {
        std::list<Entry> taken;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            taken.swap(threads_);
        }
        // The joins below run without the lock, which a finishing task needs; another round picks
        // up tasks started meanwhile.
        if (taken.empty()) return;
        for (auto& entry : taken) {
            if (entry.thread.get_id() == std::this_thread::get_id()) {
                entry.thread.detach();
            } else {
                entry.thread.join();
            }
        }
    }
}

}  // namespace kesto::connection
