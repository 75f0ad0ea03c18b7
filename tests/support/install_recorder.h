/*
 * Collects what the install queue reports, so a test can wait for it and then check it. Callbacks
 * append under a mutex and wake the waiters; the readers return copies, which stay valid while
 * further events arrive. Install events and phone app changes go to separate lists, each with its
 * own wait. Counts run from the recorder's creation and are not reset by a wait.
 */
#pragma once
// Records the install events the download manager reports, and the phone's app changes.

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "services/download/install_task_queue.h"

namespace kesto::test {

struct InstallEvent {
    std::string event;  // "waiting", "started", "succeeded", "aborted", "failed"
    std::string id;
    // Status and result code are copied when the event arrives, so later changes to the task do
    // not show here.
    int status = 0;
    int resultCode = 0;
    std::string thread;  // the system's thread name (the first 15 bytes of the given one)
    std::thread::id threadId;
};

class InstallRecorder : public kesto::services::IInstallTaskStatusHandler {
public:
    void OnInstallWaiting(const DownloadTaskInfo& t) override { Add("waiting", t); }
    void OnInstallStarted(const DownloadTaskInfo& t) override { Add("started", t); }
    void OnInstallSucceeded(const DownloadTaskInfo& t) override { Add("succeeded", t); }
    void OnInstallAborted(const DownloadTaskInfo& t) override { Add("aborted", t); }
    void OnInstallFailed(const DownloadTaskInfo& t) override { Add("failed", t); }
    // Kept apart from the install events: "package:status:installed version code".
    void OnPhoneAppChanged(const DownloadTaskInfo& t) override {
        // A task without app info is still recorded: with status 3 it gives "?:3:-1".
        const AppInfo* app = t.GetAppInfo();
        std::lock_guard lock(mutex_);
        phoneApps_.push_back((app ? app->packageName : std::string("?")) + ":" + std::to_string(t.status) + ":" +
                             std::to_string(app ? app->versionCode : -1));
        changed_.notify_all();
    }

    std::vector<InstallEvent> Events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // "event:id" in order.
    std::vector<std::string> Trace() const {
        // Works on the copy from Events and takes no lock itself; holding the mutex here would
        // deadlock, as it is not recursive.
        std::vector<std::string> trace;
        for (const auto& e : Events()) trace.push_back(e.event + ":" + e.id);
        return trace;
    }
    std::vector<std::string> PhoneApps() const {
        std::lock_guard lock(mutex_);
        return phoneApps_;
    }
    // Returns at once when enough changes have already come, and false when the timeout passes
    // first.
    bool WaitPhoneApps(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return phoneApps_.size() >= count; });
    }
    // Waits until `count` events ending an install (succeeded, aborted, failed) arrived.
    bool WaitEnded(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return ended_ >= count; });
    }

private:
    // Runs on the thread that made the callback, so the name and id stored are those of the
    // reporting thread.
    void Add(const char* event, const DownloadTaskInfo& t) {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        std::lock_guard lock(mutex_);
        events_.push_back({event, t.id, t.status, t.failureReason, name, std::this_thread::get_id()});
        // Made a string so that == compares the text and not the pointers.
        const std::string e = event;
        if (e == "succeeded" || e == "aborted" || e == "failed") ++ended_;
        changed_.notify_all();
    }
    // Mutable because the const readers and waits lock it too.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<InstallEvent> events_;
    std::vector<std::string> phoneApps_;
    // Counts final events only: "waiting", "started", "failed" for one task adds 1. It changes
    // under the same lock as events_, so after WaitEnded returns true those events are in the
    // list.
    size_t ended_ = 0;
};

}  // namespace kesto::test
