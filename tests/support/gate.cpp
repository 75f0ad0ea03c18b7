/*
 * Counts and holds calls using one mutex and one condition variable.
 */
#include "support/gate.h"

namespace kesto::test {

bool Gate::Pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++calls_;
    // Callers and the test wait on the same variable for different conditions, so waking just one
    // could wake the wrong one.
    changed_.notify_all();
    return changed_.wait_for(lock, limit_, [this] { return open_; });
}

bool Gate::WaitForCalls(int calls) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit_, [&] { return calls_ >= calls; });
}

void Gate::Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
}

int Gate::Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

}  // namespace kesto::test
