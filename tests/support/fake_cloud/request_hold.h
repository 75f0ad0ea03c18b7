#pragma once
// A fake service's hold: while it is held, the requests that pass through Wait() wait (at most
// the limit given to Hold, each) before they are answered, as requests still running would.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kesto::test {

class RequestHold {
public:
    void Hold(std::chrono::milliseconds limit) {
        std::lock_guard lock(mutex_);
        held_ = true;
        limit_ = limit;
    }
    void Release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, limit_, [this] { return !held_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    std::chrono::milliseconds limit_{0};
};

}  // namespace kesto::test
