#include "shell/app/shutdown_watchdog.h"

#include <atomic>

#include "foundation/log.h"

namespace kesto::shell {
namespace {

std::atomic<ShutdownWatchdog*> g_watchdog{nullptr};

}  // namespace

ShutdownWatchdog::ShutdownWatchdog(std::function<void()> endProcesses, std::chrono::milliseconds spacing)
    : endProcesses_(std::move(endProcesses)), spacing_(spacing), thread_([this] { Watch(); }) {}

ShutdownWatchdog::~ShutdownWatchdog() {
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
        armedAt_ = Clock::now();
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
    lock.unlock();
    KLOG_INFO("shutdown watchdog: the program did not end in time, ending its processes");
    endProcesses_();
}

void SetShutdownWatchdog(ShutdownWatchdog* watchdog) { g_watchdog.store(watchdog); }

bool ArmShutdownWatchdog() {
    ShutdownWatchdog* watchdog = g_watchdog.load();
    if (!watchdog) return false;
    watchdog->Arm();
    return true;
}

}  // namespace kesto::shell
