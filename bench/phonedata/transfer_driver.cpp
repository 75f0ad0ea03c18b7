// The file-transfer benchmark's driver: one fresh process that connects the phone link at
// 127.0.0.1:<port>, makes one transfer of the file page as the program makes it, and exits with 0
// when every file went through. A program of its own, so that ours is timed as a whole process
// the way "adb push" and "adb pull" are.
//
//   kesto_transfer_driver restore <link port> <phone folder> <PC file>...      CFileRestoreProcessor
//   kesto_transfer_driver upload <link port> <phone folder> <PC file>...       Upload2PhoneThread
//   kesto_transfer_driver backup <link port> <PC folder> <phone folder>        CFileBackupProcessor
//   kesto_transfer_driver export <link port> <PC folder> <bytes> <phone file>... BackupThread

#include <atomic>
#include <boost/thread/thread.hpp>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "connection/socket/device_connection_manager.h"
#include "connection/socket/request_command.h"
#include "phonedata/export/backup_thread.h"
#include "phonedata/files/file_backup.h"
#include "phonedata/files/file_list.h"
#include "phonedata/files/file_restore.h"
#include "platform/os/encoding.h"

using namespace kesto::phonedata;

namespace {

// The file page as the processors and workers see it: waits for the end-of-job message.
class Page : public IFileListUpdater {
public:
    void PostWindowMessage(uint32_t, int32_t, kesto::connection::WindowPayload) override {}
    void PostWindowMessage(uint32_t message, int32_t wParam, intptr_t lParam) override {
        std::lock_guard<std::mutex> guard(mutex_);
        if (message == kesto::WM_FILE_MANAGER_EVENT && wParam == 2) {
            ended_ = true;
            failed_ = lParam != 0;
        }
        changed_.notify_all();
    }
    void OnFileListResponse(const CFileListResponse&) override {}
    std::string GetUpdaterName() override { return "FileManagerUI"; }
    void NotifyEvent(const std::string&) override {}
    void UpdateProgress(FileTransferProgress) override {}

    // False after the time limit or when files failed.
    bool WaitEnd() {
        std::unique_lock<std::mutex> guard(mutex_);
        return changed_.wait_for(guard, std::chrono::seconds(120), [&] { return ended_; }) && !failed_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
    bool failed_ = false;
};

// The window of the transfer workers: notes a failed transfer (BackupThread sends its outcome in
// lParam, Upload2PhoneThread in wParam).
class Window : public kesto::connection::IWindowsMessageHandler {
public:
    void PostWindowMessage(uint32_t message, int32_t wParam, intptr_t lParam) override {
        if (message == kesto::ASYNC_UM_TRANSFER_FINISHED && (lParam == kesto::TRANSFER_FAILED || wParam != 0))
            failed = true;
    }
    void PostWindowMessage(uint32_t, int32_t, kesto::connection::WindowPayload) override {}
    std::atomic<bool> failed{false};
};

std::wstring Wide(const std::string& text) {
    return kesto::platform::DecodeToWide(text, kesto::platform::Charset::Utf8);
}

int Run(const std::vector<std::string>& args) {
    if (args.size() < 4) return 2;
    const std::string& mode = args[0];
    const std::vector<std::string> rest(args.begin() + 3, args.end());
    std::deque<std::string> channels(kesto::connection::DataChannelNames().begin(),
                                     kesto::connection::DataChannelNames().end());
    kesto::connection::DeviceConnectionManager link(channels);
    link.SetAddress("127.0.0.1", std::stoi(args[1]));
    link.StartAllConnections();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!link.IsConnected() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!link.IsConnected()) return 1;

    Page page;
    Window window;
    bool ok = false;
    if (mode == "restore") {
        auto* restore = new CFileRestoreProcessor(&page, &link);  // the channel owns its processors
        link.AddProcessor(restore, restore->Channel());
        boost::thread worker([&] {
            CFileRestoreProcessor::RestoreFiles(restore, std::make_unique<std::vector<std::string>>(rest), args[2]);
        });
        worker.join();
        ok = page.WaitEnd();
    } else if (mode == "upload") {
        Upload2PhoneThread uploader(&link);
        uploader.SetMessageHandler(&window);
        for (const auto& path : rest) {
            FileTransferJob job;
            job.listener = &page;
            job.files = {path};
            job.target = Wide(args[2] + "/" + std::filesystem::path(path).filename().string());
            uploader.PushFiles(job);
        }
        ok = !window.failed;
    } else if (mode == "backup" && rest.size() == 1) {
        auto* backup = new CFileBackupProcessor(&page, &link);
        link.AddProcessor(backup, "file_transmission_channel");
        backup->SetSaveFolder(kesto::platform::WideFromPath(args[2]));
        kesto::connection::CFileBackupCommand start("backup_request", rest[0]);
        link.ExecuteCommand(&start, "file_transmission_channel");
        ok = page.WaitEnd();
    } else if (mode == "export" && rest.size() >= 2) {
        BackupThread exporter(&link);
        exporter.SetMessageHandler(&window);
        FileTransferJob job;
        job.listener = &page;
        job.files.assign(rest.begin() + 1, rest.end());
        job.target = kesto::platform::WideFromPath(args[2]);
        job.total = std::stoull(rest[0]);
        exporter.Run(job);
        ok = !window.failed;
    } else {
        link.Shutdown();
        return 2;
    }
    link.Shutdown();
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return Run(std::vector<std::string>(argv + 1, argv + argc)); }
