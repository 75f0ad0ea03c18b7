#pragma once
// Runs short tasks on threads of their own (channel closures, reconnect scheduling, releases that
// must not run on a channel's own thread) and joins them all when it is destroyed or drained.

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace kesto::connection {

class TaskRunner {
public:
    TaskRunner() = default;
    ~TaskRunner() { Drain(); }
    TaskRunner(const TaskRunner&) = delete;
    TaskRunner& operator=(const TaskRunner&) = delete;

    void Run(std::function<void()> task);
    // Waits for every task started so far (never call from one of its own tasks).
    void Drain();

private:
    void ReapFinished();
    struct Entry {
        std::thread thread;
        std::shared_ptr<bool> done;
    };
    std::mutex mutex_;
    std::list<Entry> threads_;
};

}  // namespace kesto::connection
