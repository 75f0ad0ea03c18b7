/*
 * Copies files between phone and PC one after another and reports the outcome to a window. Run
 * pulls a job's files through handlers that call back into the same object; the callbacks use the
 * state Run set up to sum progress, recognise the last file, and then either post a message or
 * hand the copy to the desktop. PushFiles does the upload side with a shorter loop. Each worker
 * keeps its state behind its own non-recursive mutex, so PullFile, PushFile and Post must run with
 * that mutex released.
 */
#include "phonedata/export/backup_thread.h"

#include "phonedata/export/media_content.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "connection/socket/device_connection_manager.h"
#include "connection/socket/large_file_transfer.h"
#include "foundation/log.h"
#include "foundation/process/process_runner.h"
#include "foundation/text/text_convert.h"
#include "platform/os/encoding.h"
#include "platform/os/files.h"
#include "platform/os/safe_name.h"

namespace kesto::phonedata {

using kesto::connection::DeviceConnectionManager;
namespace fs = std::filesystem;

namespace {

std::mutex g_openerLock;
DesktopOpener g_opener;

void OpenOnDesktop(const std::wstring& path, bool mediaOnly) {
    const std::vector<std::wstring> argv = DesktopOpenCommand(path, mediaOnly);
    DesktopOpener opener;
    {
        std::lock_guard<std::mutex> guard(g_openerLock);
        // The opener is copied out so that it runs without the lock; one that called
        // SetDesktopOpener would otherwise deadlock. An empty opener means the command is started
        // as a process.
        opener = g_opener;
    }
    if (opener) opener(argv);
    else kesto::StartProcess(argv);
}

// Content that would run rather than be viewed.
bool IsRunnable(const fs::path& path) {
    // Either the extension or the first bytes are enough. Extensions are compared in lower case,
    // so "Setup.EXE" matches ".exe".
    std::string ext = path.extension().string();
    // tolower is undefined for negative values other than EOF, hence the cast to unsigned char
    // first.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const char* const kRunnable[] = {".desktop", ".sh", ".bash", ".py", ".pl", ".rb", ".run", ".bin",
                                            ".appimage", ".jar", ".exe", ".bat", ".cmd", ".com", ".msi", ".deb"};
    for (const char* e : kRunnable)
        if (ext == e) return true;
    // When no head can be read the string is empty, the size checks below fail, and the extension
    // alone has decided.
    const std::string head = platform::ReadRegularFileHead(path, 4).value_or(std::string());
    const std::size_t got = head.size();
    if (got >= 2 && head[0] == '#' && head[1] == '!') return true;
    if (got >= 4 && head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') return true;
    return false;
}

// The last component of a phone path ("/" separated), or the whole text.
std::wstring LastComponent(const std::wstring& phonePath) {
    // Both separators count: "/sdcard/a\b.txt" gives "b.txt". A path that ends in a separator
    // gives an empty name.
    const size_t slash = phonePath.find_last_of(L"/\\");
    return slash == std::wstring::npos ? phonePath : phonePath.substr(slash + 1);
}

// The name of a phone file's copy: its last component as it stands in an export to the user's
// folder, one safe component in the phone's file folder (a copy opened on the PC).
std::wstring CopyName(const std::wstring& phonePath, bool forExport) {
    const std::wstring name = LastComponent(phonePath);
    return forExport ? name : kesto::platform::SafePathComponent(name);
}

}  // namespace

void SetDesktopOpener(DesktopOpener opener) {
    std::lock_guard<std::mutex> guard(g_openerLock);
    g_opener = std::move(opener);
}

std::vector<std::wstring> DesktopOpenCommand(const std::wstring& path, bool mediaOnly) {
    const fs::path file = kesto::platform::FsPath(path);
    // The media test runs only when mediaOnly is set and the file is not runnable, so an ordinary
    // open does not pay for that second read of the file.
    if (IsRunnable(file) || (mediaOnly && !IsMediaFile(file)))
        return {L"gio", L"open", kesto::platform::WideFromPath(file.parent_path())};
    return {L"gio", L"open", path};
}

BackupThread* BackupThread::GetInstance() {
    static BackupThread instance;
    return &instance;
}

void BackupThread::SetMessageHandler(kesto::connection::IWindowsMessageHandler* handler) {
    std::lock_guard<std::mutex> guard(lock_);
    handler_ = handler;
}

// Takes lock_ itself, so callers must have released it. The handler is copied out and called after
// the unlock.
void BackupThread::Post(uint32_t message, intptr_t lParam) {
    kesto::connection::IWindowsMessageHandler* handler = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        handler = handler_;
    }
    if (handler) handler->PostWindowMessage(message, 0, lParam);
}

std::wstring BackupThread::SpeedText(int32_t speed) {
    char text[64];
    // The comparisons are strict, so a boundary value stays in the smaller unit: 1024 gives "1024
    // Bytes/s", 1536 gives "1.50 KB/s" and 1048576 gives "1024.00 KB/s". Zero and negative speeds
    // give "0 Bytes".
    if (speed > 1048576) std::snprintf(text, sizeof text, "%.2f MB/s", speed / 1048576.0);
    else if (speed > 1024) std::snprintf(text, sizeof text, "%.2f KB/s", speed / 1024.0);
    else if (speed > 0) std::snprintf(text, sizeof text, "%d Bytes/s", speed);
    else std::snprintf(text, sizeof text, "0 Bytes");
    return kesto::AnsiToUnicode(text);
}

void BackupThread::Run(FileTransferJob job) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Everything the callbacks read is reset in one locked step, so they never see a mix of
        // two jobs' settings.
        cancel_ = false;
        failed_ = false;
        openMediaOnly_ = job.openMediaOnly;
        listener_ = job.listener;
        exporting_ = job.listener != nullptr;
        total_ = job.total;
        transferred_ = 0;
        perFile_.clear();
        // Counts the file being pulled as well: with three files it reads 3, 2 and 1 during the
        // pulls, and OnTransferFinished takes 1 to mean the last.
        filesLeft_ = job.files.size();
    }
    DeviceConnectionManager& link = link_ ? *link_ : DeviceConnectionManager::getInstance();
    for (const auto& phoneFile : job.files) {
        std::shared_ptr<kesto::connection::SyncFileDownloadHandler> handler;
        std::wstring destination;
        std::wstring source;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Stops the files not yet started. The one under way is stopped through its handler,
            // see CancelCurrentLocked.
            if (cancel_) {
                cancel_ = false;
                break;
            }
            source = kesto::AnsiToUnicode(phoneFile);
            destination = kesto::platform::WideFromPath(kesto::platform::FsPath(job.target) /
                                                        kesto::platform::FsPath(CopyName(source, job.listener != nullptr)));
            source_ = source;
            destination_ = destination;
            // A new handler for each file. It is published in current_ under the same lock as the
            // cancel check, so a cancel either is seen above or finds this handler.
            handler = std::make_shared<kesto::connection::SyncFileDownloadHandler>(this);
            current_ = handler;
        }
        // Called without lock_, because the transfer callbacks lock it.
        link.PullFile(source, destination, handler.get());
        std::lock_guard<std::mutex> guard(lock_);
        // From here on a cancel only sets the flag; it no longer reaches a handler whose pull is
        // over.
        current_.reset();
        if (filesLeft_ > 0) --filesLeft_;
    }
}

// The listener is called under the lock, so that ForgetListener waits for a call under way; a
// listener only posts to its window.
void BackupThread::OnTransferProgress(uint64_t, uint64_t transferred, int32_t speed) {
    std::lock_guard<std::mutex> guard(lock_);
    // The callback's count is for the current file, so the latest value is kept per source path
    // and the sum is rebuilt each time. If the first file ended at 100 and the second reports 10,
    // then 30, the totals are 110 and 130.
    perFile_[source_] = transferred;
    transferred_ = 0;
    for (const auto& [path, bytes] : perFile_) transferred_ += bytes;
    if (!listener_) return;
    FileTransferProgress progress;
    progress.percent = TransferPercent(transferred_, total_);
    progress.title = L"正在导出";
    progress.status = L"请稍候...";
    progress.speed = SpeedText(speed);
    listener_->UpdateProgress(std::move(progress));
}

// The caller must hold lock_. Between two files current_ is empty and this does nothing, which is
// why callers also set cancel_.
void BackupThread::CancelCurrentLocked() {
    if (current_) current_->SetCanceled(true);  // the handler deletes its partial file
}

void BackupThread::OnTransferFailed() {
    bool exporting = false;
    bool told = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        exporting = exporting_;
        told = listener_ != nullptr;
        // Keeps a later OnTransferFinished of the same job from reporting success.
        failed_ = true;
        if (exporting) {
            cancel_ = true;
            CancelCurrentLocked();
        }
    }
    // The two flags are copied under the lock because Post locks again. An export whose listener
    // was forgotten posts nothing.
    if (!exporting) Post(ASYNC_UM_STOP_WAITING, 0);
    else if (told) Post(ASYNC_UM_TRANSFER_FINISHED, TRANSFER_FAILED);
}

void BackupThread::OnTransferFinished(int32_t errorCode) {
    std::wstring destination;
    bool mediaOnly = false;
    bool told = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The job ends with its last file, whatever the byte counts say (a file may have changed
        // size since the total was taken).
        if (filesLeft_ > 1 || failed_ || errorCode != 0) return;
        // exporting_ is tested rather than listener_ alone: ForgetListener clears the listener,
        // and without the flag an abandoned export would look like a file to open on the PC.
        if (exporting_) {
            if (!listener_) return;  // forgotten: its page has gone
            FileTransferProgress progress;
            progress.percent = 100;
            progress.title = L"正在导出";
            progress.status = L"请稍候...";
            progress.speed = SpeedText(0);
            listener_->UpdateProgress(std::move(progress));
            told = true;
        }
        // Copied so that the file checks and the process start in OpenOnDesktop happen outside the
        // lock.
        destination = destination_;
        mediaOnly = openMediaOnly_;
    }
    if (told) {
        Post(ASYNC_UM_TRANSFER_FINISHED, 0);
        return;
    }
    Post(ASYNC_UM_STOP_WAITING, 0);
    OpenOnDesktop(destination, mediaOnly);
}

void BackupThread::CancelExport() {
    std::lock_guard<std::mutex> guard(lock_);
    cancel_ = true;
    CancelCurrentLocked();
}

void BackupThread::ForgetListener(IFileListUpdater* listener) {
    std::lock_guard<std::mutex> guard(lock_);
    // A page that is not the current listener must not cancel another page's export, so a null or
    // different pointer changes nothing.
    if (!listener || listener_ != listener) return;
    listener_ = nullptr;
    cancel_ = true;
    CancelCurrentLocked();
}

Upload2PhoneThread* Upload2PhoneThread::GetInstance() {
    static Upload2PhoneThread instance;
    return &instance;
}

void Upload2PhoneThread::SetMessageHandler(kesto::connection::IWindowsMessageHandler* handler) {
    std::lock_guard<std::mutex> guard(lock_);
    handler_ = handler;
}

void Upload2PhoneThread::PushFiles(FileTransferJob job) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        cancel_ = false;
        listener_ = job.listener;
    }
    DeviceConnectionManager& link = link_ ? *link_ : DeviceConnectionManager::getInstance();
    // All files go to the same job.target.
    for (const auto& pcFile : job.files) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (cancel_) {
                cancel_ = false;
                break;
            }
        }
        // The handler lives on the stack for one push and is gone once the loop body ends.
        kesto::connection::SyncFileUploadHandler handler(this, 512000);
        // Exceptions are caught per file, so one failed push does not keep the following files
        // from being tried.
        try {
            link.PushFile(job.target, kesto::AnsiToUnicode(pcFile), &handler);
        } catch (const std::exception& e) {
            KLOG_DEBUG("except when push file to phone! - %s", e.what());
        } catch (...) {
            KLOG_DEBUG("except when push file to phone!");
        }
    }
}

// There is no last-file test as in BackupThread: each call posts a message while a listener and a
// handler are set.
void Upload2PhoneThread::OnTransferFinished(int32_t errorCode) {
    kesto::connection::IWindowsMessageHandler* handler = nullptr;
    bool hasListener = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        handler = handler_;
        hasListener = listener_ != nullptr;
    }
    // wParam carries the transfer's outcome (0 = pushed), so that nothing follows a failed push.
    if (hasListener && handler) handler->PostWindowMessage(ASYNC_UM_TRANSFER_FINISHED, errorCode, 0);
}

}  // namespace kesto::phonedata
