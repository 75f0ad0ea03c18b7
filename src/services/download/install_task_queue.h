#pragma once
// The install queue of the download manager: downloaded app packages and APK files picked on the
// PC wait here and are installed on the phone one at a time, in the order they were queued. The
// first entry is the package being installed (or about to be); it stays queued until its install
// ends. Every install event goes to every registered IInstallTaskStatusHandler (no category
// filter), with a reference valid during the call only.
//
// Result codes: a task's failureReason field is its install result code: -1 for an aborted
// install (no SD card on the phone, cancelled on the phone, phone gone), else 1 to 29, the index
// of the package manager's answer in the install-result table (29 for an answer it does not know).

#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "foundation/records/download_task_info.h"
#include "services/download/listener_set.h"

namespace kesto::services {

class IInstallTaskStatusHandler {
public:
    virtual ~IInstallTaskStatusHandler() = default;
    virtual void OnInstallWaiting(const DownloadTaskInfo& task) = 0;
    virtual void OnInstallStarted(const DownloadTaskInfo& task) = 0;
    virtual void OnInstallSucceeded(const DownloadTaskInfo& task) = 0;
    virtual void OnInstallAborted(const DownloadTaskInfo& task) = 0;
    virtual void OnInstallFailed(const DownloadTaskInfo& task) = 0;
    // The phone gained or lost an app outside this queue's installs (an uninstall, an install the
    // phone reports by itself): the task names the package with install status 1 (installed, its
    // installed version code in the app record) or 2 (not installed), as a status query answers.
    virtual void OnPhoneAppChanged(const DownloadTaskInfo&) {}
};

// The registered install listeners (removal waits for calls in flight, see listener_set.h).
using InstallHandlerSet = ListenerSet<IInstallTaskStatusHandler>;

// Writes the install status fields of one task (progress type 2, speed 0) and tells every
// registered handler. A null task does nothing.
class InstallStatusHandlerAdapter {
public:
    InstallStatusHandlerAdapter(DownloadTaskInfo* task, const InstallHandlerSet& handlers)
        : task_(task), handlers_(handlers) {}

    void OnInstallWaiting();    // 12, progress 0
    void OnInstallStarted();    // 3, progress 0
    void OnInstallSucceeded();  // 1, progress 1
    void OnInstallAborted();    // 11, progress 1
    void OnInstallFailed();     // 4, progress 1

private:
    using Call = void (IInstallTaskStatusHandler::*)(const DownloadTaskInfo&);
    void Report(int32_t status, float progress, Call call);

    DownloadTaskInfo* task_;
    const InstallHandlerSet& handlers_;
};

class InstallTaskQueue {
public:
    InstallTaskQueue() = default;
    InstallTaskQueue(const InstallTaskQueue&) = delete;
    InstallTaskQueue& operator=(const InstallTaskQueue&) = delete;

    // Appends; the queue owns the copy.
    void Push(std::unique_ptr<DownloadTaskInfo> copy);
    // The first entry, or null. The entry lives until it is removed.
    DownloadTaskInfo* Front();
    // Erases and deletes that entry; false when it is not queued.
    bool Remove(const DownloadTaskInfo* copy);
    void Clear();
    // Takes every entry out of the queue (in queue order).
    std::vector<std::unique_ptr<DownloadTaskInfo>> TakeAll();
    bool Empty() const;
    std::size_t Size() const;

    // True at once when the task's own status is 12 or 3. Otherwise every queued entry that is the
    // same record, or has the same non-empty contentId or the same non-empty id, is a match: its
    // status goes to `status` (when given), and a match in status 12 or 3 makes the answer true.
    bool IsInstalling(const DownloadTaskInfo* task, int* status = nullptr) const;
    // The queued status of a task for the downloaded items (3 or 12, else 0).
    int QueuedStatus(const DownloadTaskInfo& task) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<DownloadTaskInfo>> tasks_;
};

}  // namespace kesto::services
