/*
 * Implements pausing and cancelling for a request, and passes transfer events on to an optional
 * outer listener. A worker calls WaitWhilePaused between steps and sleeps there until another
 * thread resumes or cancels it.
 */
#include "connection/socket/command_processor.h"

namespace kesto::connection {

bool IProcessorStateHandler::IsPaused() const {
    std::lock_guard<std::mutex> guard(lock_);
    return paused_;
}

// The flag is atomic, yet it is set under the lock: otherwise the change could fall between a
// waiter's check and its sleep, and the wake-up would be lost.
void IProcessorStateHandler::SetCanceled(bool canceled) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        canceled_.store(canceled);
    }
    condition_.notify_all();
}

void IProcessorStateHandler::Pause() {
    std::lock_guard<std::mutex> guard(lock_);
    paused_ = true;
}

void IProcessorStateHandler::Resume() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        paused_ = false;
    }
    condition_.notify_all();
}

// Returns at once when not paused. A return may also mean cancellation with the pause still set,
// so the caller has to check IsCanceled afterwards.
void IProcessorStateHandler::WaitWhilePaused() {
    std::unique_lock<std::mutex> guard(lock_);
    condition_.wait(guard, [this] { return !paused_ || canceled_.load(); });
}

IProcessorHandler::IProcessorHandler(ITransferListener* outer)
    : startTime_(Clock::now()), lastTime_(startTime_), outer_(outer) {}

// Restarts both times, so that time spent before the transfer doesn't count.
void IProcessorHandler::OnTransferStarted() {
    startTime_ = lastTime_ = Clock::now();
    if (outer_) outer_->OnTransferStarted();
}
void IProcessorHandler::OnTransferProgress(uint64_t total, uint64_t transferred, int32_t speed) {
    if (outer_) outer_->OnTransferProgress(total, transferred, speed);
}
void IProcessorHandler::OnTransferFailed() {
    if (outer_) outer_->OnTransferFailed();
}
void IProcessorHandler::OnTransferSucceeded() {
    if (outer_) outer_->OnTransferSucceeded();
}
void IProcessorHandler::OnTransferFinished(int32_t errorCode) {
    if (outer_) outer_->OnTransferFinished(errorCode);
}
void IProcessorHandler::OnTransferPaused() {
    if (outer_) outer_->OnTransferPaused();
}
void IProcessorHandler::OnTransferResumed() {
    if (outer_) outer_->OnTransferResumed();
}
void IProcessorHandler::OnTransferCanceled() {
    if (outer_) outer_->OnTransferCanceled();
}

}  // namespace kesto::connection
