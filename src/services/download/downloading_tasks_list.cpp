/*
 * Keeps the unfinished download tasks in memory and answers questions about them by walking the
 * list from its oldest entry, so in a lookup the first match wins. The methods share one recursive
 * lock, which lets one of them call another while already holding it. Lookups that return a
 * TaskPtr hand out the listed record itself, whose fields may be touched only under Hold(). Those
 * with an `out` parameter deep-copy the record under the lock and leave `out` alone when they
 * return false.
 */
#include "services/download/downloading_tasks_list.h"

#include <algorithm>
#include <filesystem>

#include <boost/algorithm/string/predicate.hpp>

#include "foundation/log.h"
#include "platform/os/encoding.h"
#include "services/apps/phone_app_list.h"

namespace kesto::services {

namespace {
// A waiting task counts as active although nothing is being transferred yet; paused, failed and
// installing tasks do not count.
bool Active(const DownloadTaskInfo& t) { return t.status == STATUS_DOWNLOADING || t.status == STATUS_WAITING_DOWNLOAD; }

// The version an app task downloads: the store's offer, else the version the task names (a
// recommendation's, or the one a task file kept).
int32_t DownloadedVersion(const AppInfo& app) { return app.offerVersionCode > 0 ? app.offerVersionCode : app.versionCode; }

// Tells whether two tasks would fetch the same app package. Versions are compared by what would be
// downloaded: a task with offer 120 and version 100 matches one with no offer and version 120,
// since both give 120.
bool SameApp(const DownloadTaskInfo& a, const DownloadTaskInfo& b) {
    const AppInfo* x = a.GetAppInfo();
    const AppInfo* y = b.GetAppInfo();
    if (!x || !y || a.category != b.category) return false;
    // Two content IDs settle the question alone, even if the package names differ. When either is
    // missing the package names decide, and an empty name matches nothing.
    const bool sameId = !a.contentId.empty() && !b.contentId.empty()
                            ? a.contentId == b.contentId
                            : !x->packageName.empty() && x->packageName == y->packageName;
    return sameId && DownloadedVersion(*x) == DownloadedVersion(*y);
}
}  // namespace

void DownloadingTasksList::Add(TaskPtr task) {
    // Null is turned away here because the other methods dereference each entry without a check.
    if (!task) return;
    std::lock_guard lock(lock_);
    tasks_.push_back(std::move(task));
}

// `task` may be a copy, since an equal non-empty ID is enough. The lock is held while the task
// file is deleted, so other users of the list wait for the disk.
TaskPtr DownloadingTasksList::Remove(const DownloadTaskInfo* task) {
    if (!task) return nullptr;
    std::lock_guard lock(lock_);
    auto found = std::find_if(tasks_.begin(), tasks_.end(), [&](const TaskPtr& t) {
        return t.get() == task || (!task->id.empty() && t->id == task->id);
    });
    if (found == tasks_.end()) return nullptr;
    // Takes a reference of its own before the erase, which drops the list's reference and makes
    // `found` invalid.
    TaskPtr removed = *found;
    tasks_.erase(found);
    std::error_code error;
    // The overload with an error code does not throw, and it also returns false when the file was
    // not there. Either way the record has already left the list, so a failure is only logged.
    if (removed->taskFilePath.empty() || !std::filesystem::remove(platform::FsPath(removed->taskFilePath), error)) {
        KLOG_DEBUG("failed to remove download task description file!");
    }
    KLOG_DEBUG("remove downloading application from the downloading list data - %s", removed->id.c_str());
    return removed;
}

// Drops only the list's references. Unlike Remove, it leaves the task files on disk.
void DownloadingTasksList::Clear() {
    std::lock_guard lock(lock_);
    tasks_.clear();
}

std::vector<std::string> DownloadingTasksList::GetTaskIds() const {
    std::lock_guard lock(lock_);
    std::vector<std::string> ids;
    for (const auto& t : tasks_) {
        if (!t->id.empty()) ids.push_back(t->id);
    }
    return ids;
}

bool DownloadingTasksList::FindTask(const std::string& id, DownloadTaskInfo& out) const {
    std::lock_guard lock(lock_);
    TaskPtr found = FindById(id);
    if (!found) return false;
    // Copied while the lock is still held, so that a job's worker holding the lock for its changes
    // cannot alter the record halfway through the copy.
    out = DeepCopy(*found);
    return true;
}

TaskPtr DownloadingTasksList::FindById(const std::string& id) const {
    std::lock_guard lock(lock_);
    for (const auto& t : tasks_) {
        if (t->id == id) return t;
    }
    return nullptr;
}

// The three tests are tried on one record before the next is looked at. An earlier record with the
// same content ID is therefore returned ahead of a later one that is `task` itself.
TaskPtr DownloadingTasksList::Find(const DownloadTaskInfo* task) const {
    if (!task) return nullptr;
    std::lock_guard lock(lock_);
    for (const auto& t : tasks_) {
        if (t.get() == task || (!task->id.empty() && t->id == task->id) ||
            (!task->contentId.empty() && t->contentId == task->contentId)) {
            return t;
        }
    }
    return nullptr;
}

TaskPtr DownloadingTasksList::FindRetryable(const DownloadTaskInfo& task) const {
    std::lock_guard lock(lock_);
    for (const auto& t : tasks_) {
        if ((t->status == STATUS_DOWNLOAD_FAILED || t->status == STATUS_PAUSED) && SameApp(*t, task)) return t;
    }
    return nullptr;
}

TaskPtr DownloadingTasksList::FindUnderWay(const DownloadTaskInfo& task) const {
    std::lock_guard lock(lock_);
    for (const auto& t : tasks_) {
        if ((Active(*t) || t->status == STATUS_INSTALLING) && SameApp(*t, task)) return t;
    }
    return nullptr;
}

bool DownloadingTasksList::Contains(const std::string& id) const { return FindById(id) != nullptr; }

bool DownloadingTasksList::IsDownloadingOrInstalling(const DownloadTaskInfo* task) const {
    // Held across both the lookup and the status tests, so that the answer describes a single
    // moment. A waiting task gives false here, though CountActiveTasks counts it.
    std::lock_guard lock(lock_);
    TaskPtr found = Find(task);
    return found && (found->status == STATUS_DOWNLOADING || found->status == STATUS_INSTALLING);
}

// The status is not looked at, so a paused or failed entry also gives true. Version and category
// play no part either, unlike in SameApp.
bool DownloadingTasksList::IsAppDownloading(const DownloadTaskInfo* task) const {
    const AppInfo* app = task ? task->GetAppInfo() : nullptr;
    if (!app) return false;
    std::lock_guard lock(lock_);
    for (const auto& t : tasks_) {
        const AppInfo* listed = t->GetAppInfo();
        if (!listed) continue;
        if ((!t->contentId.empty() && t->contentId == task->contentId) || listed->packageName == app->packageName) {
            KLOG_DEBUG("finded the downloading application!");
            return true;
        }
    }
    return false;
}

int DownloadingTasksList::CountActiveTasks() const {
    std::lock_guard lock(lock_);
    return static_cast<int>(std::count_if(tasks_.begin(), tasks_.end(), [](const TaskPtr& t) { return Active(*t); }));
}

bool DownloadingTasksList::HasActiveTasks(int* failedCount) const {
    std::lock_guard lock(lock_);
    if (tasks_.empty()) {
        if (failedCount) *failedCount = 0;
        return false;
    }
    // The walk goes on after an active task is found, because failed ones may still follow.
    bool active = false;
    for (const auto& t : tasks_) {
        if (Active(*t)) active = true;
        if (t->status == STATUS_DOWNLOAD_FAILED && failedCount) ++*failedCount;
    }
    return active;
}

bool DownloadingTasksList::FindFirstDownloading(DownloadTaskInfo& out) const {
    std::lock_guard lock(lock_);
    for (const auto& t : tasks_) {
        if (t->status == STATUS_DOWNLOADING) {
            out = DeepCopy(*t);
            return true;
        }
    }
    return false;
}

// Steps through the downloading tasks in list order and wraps around. With A downloading, B paused
// and C downloading, A leads to C and C leads back to A. An empty or unlisted `id` starts from the
// front.
bool DownloadingTasksList::GetNextDownloadingTask(const std::string& id, DownloadTaskInfo& out) const {
    std::lock_guard lock(lock_);
    // Waiting tasks pass this test but are not accepted below, so a list with only waiting tasks
    // still ends in false.
    if (std::none_of(tasks_.begin(), tasks_.end(), [](const TaskPtr& t) { return Active(*t); })) return false;
    if (!id.empty()) {
        auto current = std::find_if(tasks_.begin(), tasks_.end(), [&](const TaskPtr& t) { return t->id == id; });
        if (current != tasks_.end()) {
            for (auto next = std::next(current); next != tasks_.end(); ++next) {
                if ((*next)->status == STATUS_DOWNLOADING) {
                    out = DeepCopy(**next);
                    return true;
                }
            }
        }
    }
    // The wrapped search can return the task named by `id` itself when no other is downloading.
    return FindFirstDownloading(out);
}

void DownloadingTasksList::ApplyStates(std::list<DownloadTaskInfo*>& tasks) const {
    std::lock_guard lock(lock_);
    for (const auto& t : tasks_) {
        if (tasks.empty()) return;
        const AppInfo* listed = t->GetAppInfo();
        if (!listed) continue;
        for (DownloadTaskInfo* task : tasks) {
            AppInfo* app = task ? task->GetAppInfo() : nullptr;
            // The caller's tasks are searched from the front for each listed record, so if two
            // records share a package name, the later one overwrites what the earlier one wrote.
            if (!app || !boost::algorithm::iequals(app->packageName, listed->packageName)) continue;
            task->control = t->control;
            task->status = t->status;
            task->progressType = t->progressType;
            task->progress = t->progress;
            app->versionCode = listed->versionCode;
            break;
        }
    }
}

// Compares the text exactly, so two spellings of one path count as different.
bool DownloadingTasksList::UsesLocalPath(const std::wstring& path) const {
    std::lock_guard lock(lock_);
    return std::any_of(tasks_.begin(), tasks_.end(), [&](const TaskPtr& t) { return t->localPath == path; });
}

// The vector is a copy that can be walked while the list changes, but its records are still the
// shared ones.
std::vector<TaskPtr> DownloadingTasksList::Records() const {
    std::lock_guard lock(lock_);
    return tasks_;
}

}  // namespace kesto::services
