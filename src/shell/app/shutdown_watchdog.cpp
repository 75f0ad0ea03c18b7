/*
 * Runs a thread that sleeps until armed, then waits out the spacing and runs the prepared end
 * action unless the destructor stops it first. Arm, the destructor and Watch communicate through
 * flags under one mutex and a condition variable.
 */
#include "shell/app/shutdown_watchdog.h"

#include <atomic>

namespace kesto::shell {
namespace {

std::atomic<ShutdownWatchdog*> g_watchdog{nullptr};

}  // namespace

// The thread starts last because its member is declared last; Watch uses the others at once.
ShutdownWatchdog::ShutdownWatchdog(PrepareEnd prepareEnd, std::chrono::milliseconds spacing)
    : prepareEnd_(std::move(prepareEnd)), spacing_(spacing), thread_([this] { Watch(); }) {}

ShutdownWatchdog::~ShutdownWatchdog() {
    ShutdownWatchdog* self = this;
    // Clears the pointer only if it still names this object, leaving another installed watchdog in
    // place.
    g_watchdog.compare_exchange_strong(self, nullptr);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void ShutdownWatchdog::Arm() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (armed_) return;
        // Taken before the preparation, whose duration thus counts: 200 ms of it leaves 4800 of
        // 5000.
        armedAt_ = Clock::now();
        endProcesses_ = prepareEnd_();
        armed_ = true;
    }
    wake_.notify_all();
}

bool ShutdownWatchdog::IsArmed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return armed_;
}

void ShutdownWatchdog::Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return armed_ || stopping_; });
    // The deadline never moves once armed; waiting on it again after a spurious wake is safe.
    const Clock::time_point deadline = armedAt_ + spacing_;
    if (wake_.wait_until(lock, deadline, [this] { return stopping_; })) return;
    EndProcesses endProcesses = std::move(endProcesses_);
    // Unlocked so the action runs without blocking IsArmed or Arm.
    lock.unlock();
    if (endProcesses) endProcesses();
}

void SetShutdownWatchdog(ShutdownWatchdog* watchdog) { g_watchdog.store(watchdog); }

bool ArmShutdownWatchdog() {
    ShutdownWatchdog* watchdog = g_watchdog.load();
    if (!watchdog) return false;
    watchdog->Arm();
    return true;
}

}  // namespace kesto::shell
