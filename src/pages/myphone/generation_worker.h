#pragma once
// A worker thread that can be restarted without waiting for the one it replaces. Each start gets
// the next generation number; the replaced run is told to stop (its flag also answers the HTTP
// layer's cancel question, so a transfer in progress ends early) and whatever it still posts
// carries an old number that the receiver drops. The destructor stops and joins every run left.
// Start and the destructor are called on one thread (the UI thread).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/http/transfer_interfaces.h"

namespace kesto::pages {

class GenerationWorker {
public:
    using Body = std::function<void(uint32_t generation, StopFlag& stop)>;

    explicit GenerationWorker(Body body) : body_(std::move(body)) {}
    ~GenerationWorker();
    GenerationWorker(const GenerationWorker&) = delete;
    GenerationWorker& operator=(const GenerationWorker&) = delete;

    // Stops the running body, if any, and starts a new one; the new generation.
    uint32_t Start();
    // True for the generation of the latest start only.
    bool IsCurrent(uint32_t generation) const { return generation == generation_ && generation != 0; }

private:
    struct Run {
        std::shared_ptr<StopFlag> flag;
        std::shared_ptr<std::atomic<bool>> done;
        std::thread thread;
    };
    void JoinFinished();

    Body body_;
    uint32_t generation_ = 0;
    std::vector<Run> runs_;
};

}  // namespace kesto::pages
