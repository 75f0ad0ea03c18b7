#pragma once
// Listeners called from worker threads, safe to remove at any time: a call is made only to a
// listener still registered when its turn comes, and Remove returns only when no call to the
// listener is running on another thread. So the owner may destroy a listener as soon as Remove
// returns, even while a worker is reporting. A listener that removes itself from inside its own
// call does not wait for that call.
//
// Calls happen outside the set's lock (a listener may add or remove listeners); each runs over a
// snapshot of the set taken when the report began, in the set's (address) order.

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace kesto::services {

template <typename Listener>
class ListenerSet {
public:
    void Add(Listener* listener) {
        if (!listener) return;
        std::lock_guard lock(mutex_);
        listeners_.insert(listener);
    }

    void Remove(Listener* listener) {
        std::unique_lock lock(mutex_);
        listeners_.erase(listener);
        const std::thread::id self = std::this_thread::get_id();
        ended_.wait(lock, [&] {
            return std::none_of(running_.begin(), running_.end(), [&](const Call& call) {
                return call.first == listener && call.second != self;
            });
        });
    }

    // Calls `call(listener)` for every listener of the snapshot that is still registered.
    template <typename Call>
    void ForEach(Call&& call) const {
        for (Listener* listener : Snapshot()) {
            if (!Enter(listener)) continue;
            try {
                call(listener);
            } catch (...) {
                Leave(listener);
                throw;
            }
            Leave(listener);
        }
    }

    std::vector<Listener*> Snapshot() const {
        std::lock_guard lock(mutex_);
        return {listeners_.begin(), listeners_.end()};
    }

private:
    using Call = std::pair<Listener*, std::thread::id>;

    bool Enter(Listener* listener) const {
        std::lock_guard lock(mutex_);
        if (!listeners_.contains(listener)) return false;
        running_.emplace(listener, std::this_thread::get_id());
        return true;
    }

    void Leave(Listener* listener) const {
        {
            std::lock_guard lock(mutex_);
            running_.erase(running_.find(Call(listener, std::this_thread::get_id())));
        }
        ended_.notify_all();
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable ended_;
    std::set<Listener*> listeners_;
    mutable std::multiset<Call> running_;
};

}  // namespace kesto::services
