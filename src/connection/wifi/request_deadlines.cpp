/*
 * Runs one thread that sleeps until the earliest deadline in a map of watched sockets, shuts down
 * those that are due and sleeps again. Watch, Forget and CutAll change the map under the same
 * mutex, and Watch wakes the thread because the new deadline may be the nearest.
 */
#include "connection/wifi/request_deadlines.h"

namespace kesto::connection {

namespace {

void Cut(Poco::Net::StreamSocket& socket) {
    try {
        socket.shutdown();
    } catch (const std::exception&) {
        // Already closed or reset by the peer: nothing left to end.
    }
}

}  // namespace

// thread_ is the last member declared, so the mutex, the map and the flag exist before Run uses
// them.
RequestDeadlines::RequestDeadlines() : thread_([this] { Run(); }) {}

RequestDeadlines::~RequestDeadlines() {
    {
        // Without the lock the flag could change between Run's test and its wait, and the wake-up
        // would be lost.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

RequestDeadlines::Ticket RequestDeadlines::Watch(const Poco::Net::StreamSocket& socket, Clock::time_point deadline) {
    std::lock_guard lock(mutex_);
    const Ticket ticket = ++next_;
    watched_.emplace(ticket, Watched{socket, deadline});
    changed_.notify_all();
    return ticket;
}

void RequestDeadlines::Forget(Ticket ticket) {
    std::lock_guard lock(mutex_);
    watched_.erase(ticket);
}

void RequestDeadlines::CutAll() {
    std::lock_guard lock(mutex_);
    for (auto& [ticket, watched] : watched_) Cut(watched.socket);
    watched_.clear();
}

RequestDeadlines::Clock::time_point RequestDeadlines::CutExpired(Clock::time_point now) {
    auto earliest = Clock::time_point::max();
    for (auto it = watched_.begin(); it != watched_.end();) {
        if (it->second.deadline <= now) {
            Cut(it->second.socket);
            it = watched_.erase(it);
        } else {
            earliest = std::min(earliest, it->second.deadline);
            ++it;
        }
    }
    return earliest;
}

void RequestDeadlines::Run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const auto next = CutExpired(Clock::now());
        if (next == Clock::time_point::max()) {
            // Nothing is watched. An early or spurious wake-up does no harm, since the loop works
            // out the deadlines afresh.
            changed_.wait(lock);
        } else {
            changed_.wait_until(lock, next);
        }
    }
}

}  // namespace kesto::connection
