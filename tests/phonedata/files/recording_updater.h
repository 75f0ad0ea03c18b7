/*
 * Keeps window messages on a RecordingBus, and file list answers and progress reports in vectors,
 * for a test to compare later. The vectors share one mutex, so a worker thread can report while
 * the test thread reads through Percents.
 */
#pragma once
// A page as the file processors and workers see it: records what reaches it.

#include <mutex>
#include <string>
#include <vector>

#include "phonedata/files/file_list.h"
#include "phonedata/files/file_updaters.h"
#include "support/recording_bus.h"

namespace kesto::test {

class RecordingUpdater : public kesto::phonedata::IFileListUpdater {
public:
    explicit RecordingUpdater(std::string name = "FileManagerUI") : name_(std::move(name)) {}
    void PostWindowMessage(uint32_t message, int32_t wParam, intptr_t lParam) override {
        bus.PostWindowMessage(message, wParam, lParam);
    }
    void PostWindowMessage(uint32_t message, int32_t wParam, kesto::connection::WindowPayload payload) override {
        bus.PostWindowMessage(message, wParam, std::move(payload));
    }
    void OnFileListResponse(const kesto::phonedata::CFileListResponse& response) override {
        std::lock_guard<std::mutex> g(mutex);
        responses.push_back(response);
    }
    std::string GetUpdaterName() override { return name_; }
    void NotifyEvent(const std::string&) override {}
    void UpdateProgress(kesto::phonedata::FileTransferProgress progress) override {
        std::lock_guard<std::mutex> g(mutex);
        // Both values are added under one lock, so percents and titles stay paired by index.
        percents.push_back(progress.percent);
        titles.push_back(progress.title);
    }
    // Returns a copy made under the lock, which stays valid while further reports arrive.
    std::vector<int32_t> Percents() {
        std::lock_guard<std::mutex> g(mutex);
        return percents;
    }

    RecordingBus bus;
    // Guards responses, percents and titles; messages bypass it and go straight to bus.
    std::mutex mutex;
    std::vector<kesto::phonedata::CFileListResponse> responses;
    std::vector<int32_t> percents;
    std::vector<std::wstring> titles;

private:
    std::string name_;
};

}  // namespace kesto::test
