/*
 * Keeps install statuses in order of arrival and the latest APK info, both under one mutex, so
 * workers can report while a test reads. Statuses can wait for reports; TakeInfo returns at once.
 */
#pragma once
// Records what CApkImpl's workers report, for tests to wait on.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include "apkutils/apk_impl.h"

namespace kesto::apkutils {

class StatusRecorder : public IApkStatusSink {
public:
    void OnApkInfoReady(std::unique_ptr<ApkInfoReady> info) override {
        std::lock_guard lock(mutex_);
        // A newer report replaces one not yet taken.
        info_ = std::move(info);
        changed_.notify_all();
    }
    void OnInstallStatus(int status, const std::wstring& reason) override {
        std::lock_guard lock(mutex_);
        statuses_.emplace_back(status, reason);
        changed_.notify_all();
    }
    // The statuses so far, after waiting (bounded) for at least `count`.
    std::vector<std::pair<int, std::wstring>> Statuses(std::size_t count = 0) {
        std::unique_lock lock(mutex_);
        // On timeout the shorter list is still returned, so callers must check its size; a count
        // of 0 never waits.
        changed_.wait_for(lock, std::chrono::seconds(60), [&] { return statuses_.size() >= count; });
        return statuses_;
    }
    std::unique_ptr<ApkInfoReady> TakeInfo() {
        std::lock_guard lock(mutex_);
        // Moving out leaves null, which later calls return until the next report.
        return std::move(info_);
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<int, std::wstring>> statuses_;
    std::unique_ptr<ApkInfoReady> info_;
};

}  // namespace kesto::apkutils
