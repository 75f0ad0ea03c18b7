/*
 * Holds the packages waiting to be installed and turns each install event into status fields on a
 * record plus a call to the registered handlers. The queue's mutex guards the order and ownership
 * of the entries, not their fields. That is why the status, which the adapter writes while
 * IsInstalling may be reading it, goes through atomic access on both sides.
 */
#include "services/download/install_task_queue.h"

#include <algorithm>
#include <atomic>

namespace kesto::services {

namespace {

// Queued copies are written by the install thread and read by callers of IsInstalling.
int32_t LoadStatus(const DownloadTaskInfo& task) {
    // The cast is needed only because this atomic_ref binds to a non-const object; nothing is
    // written through it.
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(task.status)).load();
}

// These are the codes reported by OnInstallWaiting (12) and OnInstallStarted (3). The three codes
// that end an install, 1, 11 and 4, are not queued states.
bool IsQueuedState(int32_t status) { return status == 12 || status == 3; }

}  // namespace

void InstallStatusHandlerAdapter::Report(int32_t status, float progress, Call call) {
    if (!task_) return;
    // The fields are set again before each handler's turn, so each call starts from this event's
    // values. With no handler registered the record is not changed.
    handlers_.ForEach([&](IInstallTaskStatusHandler* handler) {
        task_->progressType = 2;
        std::atomic_ref<int32_t>(task_->status).store(status);
        task_->progress = progress;
        task_->speed = 0;
        (handler->*call)(*task_);
    });
}

void InstallStatusHandlerAdapter::OnInstallWaiting() {
    Report(12, 0.0f, &IInstallTaskStatusHandler::OnInstallWaiting);
}
void InstallStatusHandlerAdapter::OnInstallStarted() {
    Report(3, 0.0f, &IInstallTaskStatusHandler::OnInstallStarted);
}
void InstallStatusHandlerAdapter::OnInstallSucceeded() {
    Report(1, 1.0f, &IInstallTaskStatusHandler::OnInstallSucceeded);
}
void InstallStatusHandlerAdapter::OnInstallAborted() {
    Report(11, 1.0f, &IInstallTaskStatusHandler::OnInstallAborted);
}
void InstallStatusHandlerAdapter::OnInstallFailed() {
    Report(4, 1.0f, &IInstallTaskStatusHandler::OnInstallFailed);
}

void InstallTaskQueue::Push(std::unique_ptr<DownloadTaskInfo> copy) {
    if (!copy) return;
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(copy));
}

// The pointer stays good when later pushes make the vector grow, because only the owning pointers
// move, not the records.
DownloadTaskInfo* InstallTaskQueue::Front() {
    std::lock_guard lock(mutex_);
    return tasks_.empty() ? nullptr : tasks_.front().get();
}

// Matches by address alone, so a different copy with the same ID is not removed.
bool InstallTaskQueue::Remove(const DownloadTaskInfo* copy) {
    std::unique_ptr<DownloadTaskInfo> removed;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(tasks_.begin(), tasks_.end(), [copy](const auto& t) { return t.get() == copy; });
        if (it == tasks_.end()) return false;
        removed = std::move(*it);
        tasks_.erase(it);
    }
    return true;  // deleted outside the lock
}

// The returned vector is a temporary that dies after TakeAll has released the mutex, so the
// entries are deleted outside the lock.
void InstallTaskQueue::Clear() { TakeAll(); }

std::vector<std::unique_ptr<DownloadTaskInfo>> InstallTaskQueue::TakeAll() {
    std::lock_guard lock(mutex_);
    std::vector<std::unique_ptr<DownloadTaskInfo>> all;
    all.swap(tasks_);
    return all;
}

bool InstallTaskQueue::Empty() const {
    std::lock_guard lock(mutex_);
    return tasks_.empty();
}

std::size_t InstallTaskQueue::Size() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

bool InstallTaskQueue::IsInstalling(const DownloadTaskInfo* task, int* status) const {
    if (!task) return false;
    // `status` is not written on this path, which is why QueuedStatus looks at the task's own
    // status before calling here.
    if (IsQueuedState(LoadStatus(*task))) return true;
    std::lock_guard lock(mutex_);
    bool installing = false;
    for (const auto& entry : tasks_) {
        const bool match = entry.get() == task || (!task->contentId.empty() && entry->contentId == task->contentId) ||
                           (!task->id.empty() && entry->id == task->id);
        if (!match) continue;
        const int32_t queued = LoadStatus(*entry);
        if (status) *status = queued;
        if (IsQueuedState(queued)) installing = true;
    }
    return installing;
}

int InstallTaskQueue::QueuedStatus(const DownloadTaskInfo& task) const {
    if (IsQueuedState(LoadStatus(task))) return LoadStatus(task);
    int status = 0;
    return IsInstalling(&task, &status) ? status : 0;
}

}  // namespace kesto::services
