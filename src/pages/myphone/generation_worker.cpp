#include "pages/myphone/generation_worker.h"

#include <algorithm>

namespace kesto::pages {

GenerationWorker::~GenerationWorker() {
    for (Run& run : runs_) run.flag->stop = true;
    for (Run& run : runs_) run.thread.join();
}

uint32_t GenerationWorker::Start() {
    for (Run& run : runs_) run.flag->stop = true;
    JoinFinished();
    const uint32_t generation = ++generation_;
    Run run{std::make_shared<StopFlag>(), std::make_shared<std::atomic<bool>>(false), {}};
    run.thread = std::thread([body = body_, flag = run.flag, done = run.done, generation] {
        body(generation, *flag);
        *done = true;
    });
    runs_.push_back(std::move(run));
    return generation;
}

// Runs that have ended are joined at once; the others stay for a later start or the destructor.
void GenerationWorker::JoinFinished() {
    auto finished =
        std::stable_partition(runs_.begin(), runs_.end(), [](const Run& run) { return !*run.done; });
    for (auto it = finished; it != runs_.end(); ++it) it->thread.join();
    runs_.erase(finished, runs_.end());
}

}  // namespace kesto::pages
