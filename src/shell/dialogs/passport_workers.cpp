#include "shell/dialogs/passport_workers.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace kesto::shell {
namespace {

struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
};

struct Workers {
    std::mutex mutex;
    std::list<Worker> running;
};

Workers& TheWorkers() {
    static auto* workers = new Workers();  // outlives every static that could still start one
    return *workers;
}

// Joins the finished threads (they are at their very end) and hands them out of the list.
std::list<Worker> TakeFinished(std::list<Worker>& running) {
    std::list<Worker> finished;
    for (auto it = running.begin(); it != running.end();) {
        auto next = std::next(it);
        if (it->done->load()) finished.splice(finished.end(), running, it);
        it = next;
    }
    return finished;
}

void JoinAll(std::list<Worker>& workers) {
    for (Worker& worker : workers)
        if (worker.thread.joinable()) worker.thread.join();
}

}  // namespace

void StartPassportWorker(std::function<void()> work) {
    Workers& workers = TheWorkers();
    std::list<Worker> finished;
    {
        std::lock_guard lock(workers.mutex);
        finished = TakeFinished(workers.running);
        Worker& worker = workers.running.emplace_back();
        worker.thread = std::thread([work = std::move(work), done = worker.done] {
            work();
            done->store(true);
        });
    }
    JoinAll(finished);
}

void JoinPassportWorkers() {
    Workers& workers = TheWorkers();
    std::list<Worker> all;
    {
        std::lock_guard lock(workers.mutex);
        all.swap(workers.running);
    }
    JoinAll(all);
}

}  // namespace kesto::shell
