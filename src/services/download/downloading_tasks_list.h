#pragma once
// The unfinished downloads, in the order they were added. Records are shared with the download
// jobs that work on them, so a record removed from the list stays valid for a job still holding
// it. Every operation holds one recursive lock; lookups for callers outside the manager return
// copies. A listed record's fields are written and read by other threads only under `Hold()`
// (a job's worker changes them while the pages copy them out).

#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/records/download_task_info.h"

namespace kesto::services {

using TaskPtr = std::shared_ptr<DownloadTaskInfo>;

class DownloadingTasksList {
public:
    void Add(TaskPtr task);
    // Erases the first record that is `task` or has its ID, and deletes its task file. Returns the
    // erased record (null when none).
    TaskPtr Remove(const DownloadTaskInfo* task);
    void Clear();

    std::vector<std::string> GetTaskIds() const;
    bool FindTask(const std::string& id, DownloadTaskInfo& out) const;
    TaskPtr FindById(const std::string& id) const;
    // The record that is `task`, or has its non-empty ID, or its non-empty content ID.
    TaskPtr Find(const DownloadTaskInfo* task) const;
    // The listed task a new try of `task` (one without an ID) takes up again instead of adding
    // another: an app task of the same category, app (the same content ID when both have one, else
    // the same package name) and version (the offered one, else the one the task names) that
    // failed or is paused. Null when there is none.
    TaskPtr FindRetryable(const DownloadTaskInfo& task) const;
    // The listed task of the same app and version (as FindRetryable tells them) that is waiting,
    // downloading or installing. Null when there is none.
    TaskPtr FindUnderWay(const DownloadTaskInfo& task) const;
    bool Contains(const std::string& id) const;
    bool IsDownloadingOrInstalling(const DownloadTaskInfo* task) const;
    bool IsAppDownloading(const DownloadTaskInfo* task) const;
    int CountActiveTasks() const;
    bool HasActiveTasks(int* failedCount) const;
    bool FindFirstDownloading(DownloadTaskInfo& out) const;
    bool GetNextDownloadingTask(const std::string& id, DownloadTaskInfo& out) const;
    // Copies each listed app task's control, status, progress and version code into the first
    // task of `tasks` with the same package name (ignoring case).
    void ApplyStates(std::list<DownloadTaskInfo*>& tasks) const;
    // A record using this local path (also reserved names of tasks that have no file yet).
    bool UsesLocalPath(const std::wstring& path) const;
    std::vector<TaskPtr> Records() const;
    // The list's lock, for reading or changing the fields of a record it holds.
    std::unique_lock<std::recursive_mutex> Hold() const { return std::unique_lock(lock_); }

private:
    mutable std::recursive_mutex lock_;
    std::vector<TaskPtr> tasks_;
};

}  // namespace kesto::services
