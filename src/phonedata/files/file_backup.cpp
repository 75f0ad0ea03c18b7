/*
 * Turns the packets of a phone backup into files below one save folder. Process acknowledges a
 * packet, splits its meta into key and value and hands them to Handle, which checks the path and
 * passes the content to WriteChunk; afterwards Process either posts the end of the job or reports
 * progress. One mutex guards the state, and the private methods expect it to be held. The save
 * folder must be set before packets come; SetExpectedFiles or a size packet opens a job.
 */
#include "phonedata/files/file_backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "connection/socket/device_connection_manager.h"
#include "connection/socket/request_command.h"
#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "platform/os/encoding.h"
#include "platform/os/files.h"

namespace kesto::phonedata {

using kesto::connection::DeviceConnectionManager;
namespace fs = std::filesystem;

namespace {

// The link itself is looked at, not its target, so a dangling symbolic link also counts as a taken
// name.
bool Exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// Creates the folders of `relative` below `root`, one level at a time, refusing to pass through
// anything that is not a real folder (a symbolic link included).
bool MakeFoldersBelow(const fs::path& root, const fs::path& relative) {
    fs::path at = root;
    for (const auto& part : relative) {
        at /= part;
        std::error_code error;
        const auto status = fs::symlink_status(at, error);
        if (fs::is_symlink(status)) return false;
        if (fs::exists(status)) {
            if (!fs::is_directory(status)) return false;
            continue;
        }
        // mkdir fails when the name was taken since the check above, and that counts as a refusal
        // too. Levels made before a failure stay on the disk.
        if (::mkdir(at.c_str(), 0700) != 0) return false;
    }
    return true;
}

}  // namespace

// Without an updater, or with one whose name PageChannelAndMessage does not know, channel_ gets
// the file channel and message_ stays 0. A null `link` means the shared connection manager, looked
// up for each acknowledgement.
CFileBackupProcessor::CFileBackupProcessor(IFileListUpdater* callback, DeviceConnectionManager* link)
    : ICommandProcessor(0x50, 0x110, 0x1000, 1), callback_(callback), link_(link), start_(std::chrono::steady_clock::now()) {
    if (callback_) PageChannelAndMessage(callback_->GetUpdaterName(), channel_, message_);
    if (channel_.empty()) channel_ = "file_transmission_channel";
}

CFileBackupProcessor::~CFileBackupProcessor() {
    std::lock_guard<std::mutex> guard(lock_);
    CloseFile();
    // received_ is 0 after EndJob and currentTarget_ is empty between files, so this deletes a
    // file still under way and leaves finished ones alone.
    if (received_ > 0 && !currentTarget_.empty()) {
        std::error_code error;
        fs::remove(currentTarget_, error);
    }
}

void CFileBackupProcessor::SetSaveFolder(const std::wstring& folder) {
    std::lock_guard<std::mutex> guard(lock_);
    saveFolder_ = kesto::platform::FsPath(folder);
}

// While canceled, Process drops packets without acknowledging them, and no end message is posted.
// Clearing the flag does not reopen a job; that takes SetExpectedFiles or a size packet.
void CFileBackupProcessor::SetCanceled(bool canceled) {
    std::lock_guard<std::mutex> guard(lock_);
    canceled_ = canceled;
    if (!canceled) return;
    jobOpen_ = false;
    const bool writing = out_ != nullptr;
    CloseFile();
    if (writing && !currentTarget_.empty()) {
        std::error_code error;
        fs::remove(currentTarget_, error);
    }
}

void CFileBackupProcessor::SetExpectedFiles(int32_t files) {
    std::lock_guard<std::mutex> guard(lock_);
    expectedFiles_ = std::max(files, 0);
    endedFiles_ = 0;
    failedFiles_ = 0;
    received_ = 0;
    total_ = 0;
    packetsSinceLook_ = 0;
    OpenJob();
}

// A job is open from its request (or its size packet) until it ends.
void CFileBackupProcessor::OpenJob() {
    jobOpen_ = true;
    jobEnded_ = false;
}

void CFileBackupProcessor::EndJob() {
    // failedFiles_ is not reset below with the other counters, so FailedFiles still answers for
    // the finished job until the next one opens.
    if (callback_) callback_->PostWindowMessage(static_cast<uint32_t>(message_), 2, failedFiles_);
    jobOpen_ = false;
    jobEnded_ = true;
    received_ = 0;
    expectedFiles_ = 0;
    endedFiles_ = 0;
    CloseFile();
}

// With 5 files expected, 2 ended and a third half written, the third is removed (1 failed, 3
// ended) and the 2 that never came are added, so the end message reports 3. With an unknown count
// and no failure so far it reports 1.
bool CFileBackupProcessor::EndIfSilentSinceLastLook() {
    std::lock_guard<std::mutex> guard(lock_);
    const bool came = std::exchange(packetsSinceLook_, 0) > 0;
    if (!jobOpen_ || canceled_ || came) return false;
    KLOG_ERROR("the phone sent nothing of the backup between two looks: the job ends");
    if (inFile_ && out_) {
        RemoveCurrentFile();
        ++failedFiles_;
        ++endedFiles_;
    } else if (inFile_) {
        // No stream is open, so the failure was already counted when the file was refused, could
        // not be created or could not be written.
        ++endedFiles_;
    }
    inFile_ = false;
    currentTarget_.clear();
    currentName_.clear();
    // The files that never came are not written; when the phone alone knows how many the job
    // holds, at least one did not come.
    if (expectedFiles_ > 0) failedFiles_ += std::max(expectedFiles_ - endedFiles_, 0);
    else failedFiles_ = std::max(failedFiles_, 1);
    EndJob();
    return true;
}

// Process holds the same lock while it uses the updater, so once Detach returns the updater is no
// longer called. Packets are still acknowledged and written.
void CFileBackupProcessor::Detach() {
    std::lock_guard<std::mutex> guard(lock_);
    callback_ = nullptr;
}

int32_t CFileBackupProcessor::FailedFiles() const {
    std::lock_guard<std::mutex> guard(lock_);
    return failedFiles_;
}

void CFileBackupProcessor::CloseFile() {
    if (out_) std::fclose(out_);
    out_ = nullptr;
}

// Closes the file being written and deletes it: what it holds is not the phone's file.
void CFileBackupProcessor::RemoveCurrentFile() {
    CloseFile();
    if (currentTarget_.empty()) return;
    std::error_code error;
    fs::remove(currentTarget_, error);
}

// A file whose last chunk never came is not kept; one that could not be created was counted
// already.
void CFileBackupProcessor::DropUnfinishedFile() {
    if (inFile_ && out_) {
        KLOG_ERROR("a backup file ended before its last chunk; it is removed");
        RemoveCurrentFile();
        ++failedFiles_;
    }
    if (inFile_) ++endedFiles_;
    inFile_ = false;
    currentTarget_.clear();
    currentName_.clear();
}

std::optional<fs::path> CFileBackupProcessor::ConfinedPath(const fs::path& root, const std::string& utf8Relative) {
    if (utf8Relative.empty() || utf8Relative.front() == '/' || utf8Relative.find('\0') != std::string::npos)
        return std::nullopt;
    fs::path relative;
    size_t at = 0;
    // The bound is `<=` so that a trailing slash is noticed: for "a/" the second turn starts at 2,
    // the length, finds an empty part and refuses the path. "a/b.txt" yields "a" and "b.txt".
    while (at <= utf8Relative.size()) {
        const size_t slash = utf8Relative.find('/', at);
        const std::string part = utf8Relative.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        if (part.empty() || part == "." || part == "..") return std::nullopt;
        relative /= part;
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    return root / relative;
}

fs::path CFileBackupProcessor::UniquePath(const fs::path& path) {
    if (!Exists(path)) return path;
    const std::string stem = path.stem().string();
    const std::string ext = path.extension().string();
    // A taken "song.mp3" becomes "song(1).mp3", then "song(2).mp3"; "a.tar.gz" becomes
    // "a.tar(1).gz", since the extension starts at the last dot.
    for (int c = 1;; ++c) {
        fs::path candidate = path.parent_path() / (stem + "(" + std::to_string(c) + ")" + ext);
        if (!Exists(candidate)) return candidate;
    }
}

// A chunk may be empty: an empty file comes as one empty "backup_total" chunk and is written.
void CFileBackupProcessor::WriteChunk(const std::string& key, const std::string& content) {
    if (currentTarget_.empty()) return;
    currentName_.clear();
    const bool opens = key == "backup_total" || key == "backup_start";
    if (opens) {
        CloseFile();
        outFailed_ = false;
        out_ = platform::OpenUserFileForWriting(currentTarget_);
        if (!out_) {
            // Makes Handle skip the remaining chunks of this file, so one file adds only one
            // failure.
            outFailed_ = true;
            ++failedFiles_;
            KLOG_ERROR("failed to create a backup file!");
            return;
        }
    }
    if (!out_) return;
    if (std::fwrite(content.data(), 1, content.size(), out_) != content.size()) {
        KLOG_ERROR("failed to write a backup file!");
        ++failedFiles_;
        RemoveCurrentFile();
        outFailed_ = true;
        return;
    }
    currentName_ = currentTarget_.filename().string();
    if (key == "backup_total" || key == "backup_end") {
        // Buffered bytes may reach the disk only now, so a full disk can show up here instead of
        // in fwrite. out_ is cleared as the stream is closed, which keeps RemoveCurrentFile from
        // closing it twice.
        const bool flushed = std::fflush(out_) == 0;
        if (std::fclose(std::exchange(out_, nullptr)) != 0 || !flushed) {
            KLOG_ERROR("failed to write a backup file!");
            ++failedFiles_;
            RemoveCurrentFile();
        }
    }
}

void CFileBackupProcessor::Handle(const std::string& key, const std::string& value, const std::string& content) {
    // Bytes count even when their file is refused or cannot be written; otherwise a job that ends
    // by bytes would stay short of total_.
    if (key != "backup_all_files_size") received_ += static_cast<int64_t>(content.size());
    if (key == "backup_all_files_size") {
        // Done before the counters are cleared, so that the old job's cut-off file is not counted
        // against the new job.
        DropUnfinishedFile();
        total_ = std::strtoll(value.c_str(), nullptr, 10);
        received_ = 0;
        failedFiles_ = 0;
        endedFiles_ = 0;
        start_ = std::chrono::steady_clock::now();
        return;
    }
    const bool known = key == "backup_start" || key == "backup_total" || key == "backup_moving" ||
                       key == "backup_end" || key == "backup_folder";
    if (!known) return;
    if (key == "backup_start" || key == "backup_total") {
        DropUnfinishedFile();
        // Set before the path is checked, so that a refused file also runs to its last chunk and
        // then counts as ended.
        inFile_ = key == "backup_start";
        if (key == "backup_total") ++endedFiles_;
    } else if (key == "backup_end") {
        if (inFile_) ++endedFiles_;
        inFile_ = false;
    }
    const auto target = ConfinedPath(saveFolder_, value);
    if (!target || saveFolder_.empty()) {
        KLOG_ERROR("refused a backup path from the phone");
        // Only the opening chunk adds a failure; later chunks of the refused file come through
        // here too and must not count again.
        if (key == "backup_start" || key == "backup_total") {
            ++failedFiles_;
            CloseFile();
            currentTarget_.clear();
        }
        return;
    }
    const fs::path relative = target->lexically_relative(saveFolder_);
    if (key == "backup_start" || key == "backup_total") {
        if (!MakeFoldersBelow(saveFolder_, relative.parent_path())) {
            ++failedFiles_;
            CloseFile();
            currentTarget_.clear();
            return;
        }
        // The free name is chosen once per file; later chunks go to the stream opened for it.
        currentTarget_ = UniquePath(*target);
        WriteChunk(key, content);
        if (key == "backup_total") {
            currentTarget_.clear();
            currentName_.clear();
        }
    } else if (key == "backup_moving") {
        if (!outFailed_) WriteChunk(key, content);
    } else if (key == "backup_end") {
        if (!outFailed_) WriteChunk(key, content);
        currentTarget_.clear();
        currentName_.clear();
    } else if (key == "backup_folder") {
        // A folder keeps its name: the files pushed into it follow the phone's path.
        if (!MakeFoldersBelow(saveFolder_, relative)) KLOG_DEBUG("failed to create backup directories!");
    }
}

void CFileBackupProcessor::ReportProgress() {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_).count();
    // Average since start_ in units of 1048576 bytes: 10485760 bytes after 4 seconds give 2.50.
    // During the first second it is 0, which avoids dividing by zero.
    const double speed = seconds >= 1 ? static_cast<double>(received_) / (static_cast<double>(seconds) * 1048576.0) : 0;
    FileTransferProgress progress;
    progress.percent = TransferPercent(static_cast<uint64_t>(received_), static_cast<uint64_t>(total_));
    progress.title = L"正在导出:" + kesto::Utf8ToUnicode(currentName_);
    progress.status = L"请稍候...";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f M/s", speed);
    progress.speed = kesto::AnsiToUnicode(text);
    if (callback_) callback_->UpdateProgress(std::move(progress));
}

// The updater is called with lock_ held, so it must not call this object's locking methods from
// inside such a call on the same thread.
void CFileBackupProcessor::Process(int32_t, int32_t, int32_t, int32_t, std::string meta, const std::string& content) {
    std::lock_guard<std::mutex> guard(lock_);
    if (canceled_) return;
    ++packetsSinceLook_;
    try {
        KLOG_DEBUG("FileBackupProcessor receive command, the content length is %d", static_cast<int>(content.size()));
        DeviceConnectionManager& link = link_ ? *link_ : DeviceConnectionManager::getInstance();
        kesto::connection::CFileBackupCommand ack("backup_ack", "ack");
        link.ExecuteCommand(&ack, channel_);
        // Split at the first colon, so the path may hold more of them: "backup_total:a:b.txt" has
        // the value "a:b.txt".
        const size_t colon = meta.find(':');
        if (colon == std::string::npos || colon + 1 == meta.size()) return;
        const std::string key = meta.substr(0, colon);
        Handle(key, meta.substr(colon + 1), content);
        if (key == "backup_all_files_size") OpenJob();
        // A job of known files ends with its last file, whatever the bytes say (a file may have
        // changed size since the phone counted them, and empty files add none); a job holding a
        // folder ends with the announced bytes. Packets after the end belong to no job.
        const bool ends = !inFile_ && (expectedFiles_ > 0 ? endedFiles_ >= expectedFiles_ : received_ >= total_);
        if (jobEnded_) return;
        if (ends) EndJob();
        else ReportProgress();
    } catch (...) {
        KLOG_DEBUG("When backup files, occur exception.");
    }
}

}  // namespace kesto::phonedata
