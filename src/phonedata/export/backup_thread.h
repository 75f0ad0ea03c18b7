#pragma once
// The export and upload workers:
//   BackupThread       pulls phone files into a PC folder (an export), or one phone file to open
//                      it on the PC (no listener), reporting progress and the end;
//   Upload2PhoneThread pushes PC files to one phone path.
// Both are the outer listener of their per-file handlers.
//
// Opening an exported file: only the last component of the phone's name is used; the file is
// never marked executable and is handed to the desktop's default handler ("gio open" with an
// argument vector). Scripts, desktop entries and executables are not opened: their folder is
// shown instead.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "connection/bus/window_messages.h"
#include "connection/socket/command_processor.h"
#include "phonedata/files/file_updaters.h"

namespace kesto::connection {
class DeviceConnectionManager;
class SyncFileDownloadHandler;
class SyncFileUploadHandler;
}  // namespace kesto::connection

namespace kesto::phonedata {

struct FileTransferJob {
    IFileListUpdater* listener = nullptr;
    std::vector<std::string> files;  // export: phone paths; upload: PC paths (ANSI)
    std::wstring target;             // export: the PC folder; upload: the phone path
    uint64_t total = 0;
    // A copy opened on the PC (no listener) must be a picture, video or song by name and content;
    // anything else is shown in its folder.
    bool openMediaOnly = false;
};

// How an exported file is handed to the desktop (argument vector); replaceable for tests.
using DesktopOpener = std::function<void(const std::vector<std::wstring>& argv)>;
void SetDesktopOpener(DesktopOpener opener);
// The argument vector that opens (or, for runnable content, reveals) a file; with `mediaOnly`,
// also reveals a file that is not a picture, video or song by name and content.
std::vector<std::wstring> DesktopOpenCommand(const std::wstring& path, bool mediaOnly = false);

class BackupThread : public kesto::connection::ITransferListener {
public:
    static BackupThread* GetInstance();
    // `link` null: the process-wide connection manager.
    explicit BackupThread(kesto::connection::DeviceConnectionManager* link = nullptr) : link_(link) {}

    void SetMessageHandler(kesto::connection::IWindowsMessageHandler* handler);
    void Run(FileTransferJob job);
    void CancelExport();
    // The listener goes: an export reporting to it is cancelled, and once this returns no call
    // reaches it (the listener is called under the worker's lock).
    void ForgetListener(IFileListUpdater* listener);

    void OnTransferStarted() override {}
    void OnTransferProgress(uint64_t total, uint64_t transferred, int32_t speed) override;
    void OnTransferFailed() override;
    void OnTransferSucceeded() override {}
    void OnTransferFinished(int32_t errorCode) override;
    void OnTransferPaused() override {}
    void OnTransferResumed() override {}
    void OnTransferCanceled() override {}

    static std::wstring SpeedText(int32_t bytesPerSecond);

private:
    void Post(uint32_t message, intptr_t lParam);
    void CancelCurrentLocked();

    kesto::connection::DeviceConnectionManager* link_;
    std::mutex lock_;
    IFileListUpdater* listener_ = nullptr;
    uint64_t total_ = 0;
    uint64_t transferred_ = 0;
    std::map<std::wstring, uint64_t> perFile_;
    std::wstring source_;
    std::wstring destination_;
    bool cancel_ = false;
    bool failed_ = false;
    bool openMediaOnly_ = false;
    bool exporting_ = false;  // the job has a listener (else its file is opened on the PC)
    size_t filesLeft_ = 0;
    kesto::connection::IWindowsMessageHandler* handler_ = nullptr;
    std::shared_ptr<kesto::connection::SyncFileDownloadHandler> current_;
};

class Upload2PhoneThread : public kesto::connection::ITransferListener {
public:
    static Upload2PhoneThread* GetInstance();
    explicit Upload2PhoneThread(kesto::connection::DeviceConnectionManager* link = nullptr) : link_(link) {}

    void SetMessageHandler(kesto::connection::IWindowsMessageHandler* handler);
    void PushFiles(FileTransferJob job);

    void OnTransferStarted() override {}
    void OnTransferProgress(uint64_t, uint64_t, int32_t) override {}
    void OnTransferFailed() override {}
    void OnTransferSucceeded() override {}
    void OnTransferFinished(int32_t errorCode) override;
    void OnTransferPaused() override {}
    void OnTransferResumed() override {}
    void OnTransferCanceled() override {}

private:
    kesto::connection::DeviceConnectionManager* link_;
    std::mutex lock_;
    IFileListUpdater* listener_ = nullptr;
    bool cancel_ = false;
    kesto::connection::IWindowsMessageHandler* handler_ = nullptr;
};

}  // namespace kesto::phonedata
