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

// Asks for a cancel while a close is under way (a count: closes may overlap).
class ClosingStop : public IStatusController {
public:
    bool IsPauseRequested() override { return false; }
    bool IsResumeRequested() override { return false; }
    bool IsCancelRequested() override { return closing.load() > 0; }

    std::atomic<int> closing{0};
};

ClosingStop& TheStop() {
    static auto* stop = new ClosingStop();  // asked by workers that may run past static destructors
    return *stop;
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

IStatusController& PassportRequestStop() { return TheStop(); }

void ClosePassportWorkers() {
    ClosingStop& stop = TheStop();
    ++stop.closing;
    JoinPassportWorkers();
    --stop.closing;
}

}  // namespace kesto::shell
