/*
 * Sends local files to the phone chunk by chunk, and holds the page table and the percentage that
 * both transfer directions use. RestoreFiles, meant for a worker thread, registers itself, lets
 * Run send the files and posts the end. Run sends one chunk and waits until Process has counted a
 * reply. Detach cuts the worker off from the page and returns only after the worker has left the
 * processor.
 */
#include "phonedata/files/file_restore.h"

#include <sys/stat.h>

#include <algorithm>
#include <boost/thread/thread.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "connection/socket/device_connection_manager.h"
#include "connection/socket/request_command.h"
#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "platform/os/encoding.h"
#include "platform/os/files.h"

namespace kesto::phonedata {

using kesto::connection::DeviceConnectionManager;

// When no page matches, both outputs stay untouched; the processors' constructors rely on that and
// fill in a channel that is still empty.
bool PageChannelAndMessage(const std::string& name, std::string& channel, int32_t& message) {
    static const struct {
        const char* name;
        const char* channel;
        int32_t message;
    } kPages[] = {{"FileManagerUI", "file_transmission_channel", WM_FILE_MANAGER_EVENT},
                  {"PictureManagerUI", "file_image_channel", WM_PICTURE_EVENT},
                  {"MusicManagerUI", "file_audio_channel", WM_MUSIC_EVENT},
                  {"VideoManagerUI", "file_video_channel", WM_VIDEO_EVENT},
                  {"DownloadedMusicUI", "default", WM_APP_DOWNLOAD_EVENT}};
    for (const auto& page : kPages)
        if (name == page.name) {
            channel = page.channel;
            message = page.message;
            return true;
        }
    return false;
}

// Truncated and capped: 1 of 3 gives 33, and more bytes than announced still give 100. A total of
// 0 counts as finished, which also avoids the division.
int32_t TransferPercent(uint64_t done, uint64_t total) {
    if (total == 0) return 100;
    return static_cast<int32_t>(std::min<double>(100.0, static_cast<double>(done) * 100.0 / static_cast<double>(total)));
}

CFileRestoreProcessor::CFileRestoreProcessor(IFileListUpdater* callback, DeviceConnectionManager* link)
    : ICommandProcessor(0x50, 0x100, 1, 1), callback_(callback), link_(link) {
    if (callback_) PageChannelAndMessage(callback_->GetUpdaterName(), channel_, message_);
    if (channel_.empty()) channel_ = "file_transmission_channel";
}

// What the reply says is not looked at; it only counts as the answer to one chunk.
void CFileRestoreProcessor::Process(int32_t, int32_t, int32_t, int32_t, std::string, const std::string&) {
    {
        boost::lock_guard<boost::mutex> guard(lock_);
        ++replies_;
    }
    replied_.notify_all();
}

void CFileRestoreProcessor::Detach() {
    boost::unique_lock<boost::mutex> guard(lock_);
    callback_ = nullptr;
    detached_ = true;
    replied_.notify_all();
    // Waiting is an interruption point in Boost; if it threw here, Detach would return while a
    // worker still used the processor. A worker must not call Detach itself, since it would wait
    // for its own end.
    boost::this_thread::disable_interruption uninterrupted;
    while (workers_ > 0) left_.wait(guard);
}

// A file of two and a half chunks goes out as "restore_start:", "restore_moving:" and
// "restore_end:"; one of exactly one chunk or less goes out as "restore_total:".
const char* CFileRestoreProcessor::ChunkPrefix(bool first, uint64_t remaining) {
    if (first) return remaining <= kRestoreChunk ? "restore_total:" : "restore_start:";
    return remaining <= kRestoreChunk ? "restore_end:" : "restore_moving:";
}

// A file whose size cannot be read is logged and adds nothing, so the total covers only the
// others.
uint64_t CFileRestoreProcessor::GetTotalSize(const std::vector<std::string>& paths) {
    uint64_t total = 0;
    for (const auto& path : paths) {
        std::error_code error;
        const auto size = std::filesystem::file_size(kesto::platform::FsPath(kesto::AnsiToUnicode(path)), error);
        if (error) {
            KLOG_DEBUG("The file %s hasn't exists!", kesto::AnsiToUtf8(path).c_str());
            continue;
        }
        total += size;
    }
    return total;
}

void CFileRestoreProcessor::ReportProgress(uint64_t done, uint64_t total, const std::string& name, double speed) {
    FileTransferProgress progress;
    progress.percent = TransferPercent(done, total);
    progress.title = L"正在导入:" + kesto::AnsiToUnicode(name);
    progress.status = L"请稍候...";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f M/s", speed);
    progress.speed = kesto::AnsiToUnicode(text);
    // The pointer is copied under the lock and used outside it, so replies can be counted
    // meanwhile. It stays usable because Detach waits for registered workers; only such a worker
    // may call this.
    IFileListUpdater* callback = nullptr;
    {
        boost::lock_guard<boost::mutex> guard(lock_);
        callback = callback_;
    }
    if (callback) callback->UpdateProgress(std::move(progress));
}

// Counters instead of a flag keep a reply that arrives before the wait begins: with both at 7,
// Process raises replies_ to 8, the loop ends and consumed_ becomes 8. The time left is computed
// anew after each wake-up, so a stray one does not lengthen the wait.
bool CFileRestoreProcessor::WaitForReply(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    boost::unique_lock<boost::mutex> guard(lock_);
    while (replies_ <= consumed_) {
        if (detached_) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        replied_.timed_wait(guard, boost::posix_time::milliseconds(left.count()));  // an interruption point
    }
    ++consumed_;
    return true;
}

bool CFileRestoreProcessor::Run(std::vector<std::string>& paths, const std::string& phoneFolder) {
    const auto start = std::chrono::steady_clock::now();
    const uint64_t total = GetTotalSize(paths);
    uint64_t done = 0;
    double speed = 0;
    DeviceConnectionManager& link = link_ ? *link_ : DeviceConnectionManager::getInstance();
    std::string buffer(kRestoreChunk, '\0');
    {
        // Replies of an earlier job no longer count.
        boost::lock_guard<boost::mutex> guard(lock_);
        consumed_ = replies_;
    }
    for (const auto& path : paths) {
        boost::this_thread::interruption_point();
        const std::filesystem::path pcPath = kesto::platform::FsPath(kesto::AnsiToUnicode(path));
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
            kesto::platform::OpenRegularFileStream(pcPath, kesto::platform::LinkAtName::kFollow),
            &std::fclose);
        if (!file) throw std::runtime_error("cannot open a file to restore");
        // The size is taken from the open stream, not from the path, so it belongs to the file
        // being read even if the name is replaced meanwhile.
        struct stat status {};
        if (::fstat(::fileno(file.get()), &status) != 0)
            throw std::runtime_error("cannot size a file to restore");
        uint64_t remaining = static_cast<uint64_t>(status.st_size);
        const std::string name = kesto::UnicodeToAnsi(kesto::platform::WideFromPath(pcPath.filename()));
        if (remaining == 0) {
            KLOG_DEBUG("the file %s size is zero!", kesto::AnsiToUtf8(name).c_str());
            continue;
        }
        bool first = true;
        while (remaining > 0) {
            boost::this_thread::interruption_point();
            const char* prefix = ChunkPrefix(first, remaining);
            first = false;
            const uint64_t n = std::min(remaining, kRestoreChunk);
            const uint64_t got = std::fread(buffer.data(), 1, static_cast<std::size_t>(n), file.get());
            if (got == 0) {
                KLOG_DEBUG("the file %s became shorter while it was restored!", kesto::AnsiToUtf8(name).c_str());
                break;
            }
            const std::string meta = std::string(prefix) + phoneFolder + "/" + name;
            link.ExecuteCommand(kesto::connection::CFileRestoreCommand(kesto::AnsiToUtf8(meta), buffer.substr(0, got)),
                                channel_);
            done += got;
            const auto seconds =
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
            if (seconds >= 1) speed = static_cast<double>(done) / (static_cast<double>(seconds) * 1048576.0);
            ReportProgress(done, total, name, speed);
            // Only one chunk is under way at a time. Each gets the full idle time anew, so a large
            // file may take longer than that in all, but one unanswered chunk ends the whole
            // restore.
            if (!WaitForReply(link.Settings().requestIdleTimeout)) {
                KLOG_ERROR("the phone did not answer a chunk of %s: the restore fails", kesto::AnsiToUtf8(name).c_str());
                return false;
            }
            KLOG_DEBUG("restore file name(%s),size(%d)!", kesto::AnsiToUtf8(name).c_str(), static_cast<int>(remaining));
            remaining -= std::min(remaining, got);
        }
    }
    return true;
}

bool CFileRestoreProcessor::RestoreFiles(CFileRestoreProcessor* processor, std::unique_ptr<std::vector<std::string>> paths,
                                         std::string phoneFolder) {
    KLOG_DEBUG("start to restore file......");
    if (!processor) return false;
    {
        boost::lock_guard<boost::mutex> guard(processor->lock_);
        // The flag is checked and workers_ raised under one lock, so either Detach waits for this
        // worker or the worker sees the flag and leaves.
        if (processor->detached_) return false;
        ++processor->workers_;
    }
    bool answered = true;
    bool whole = false;
    try {
        // `whole` becomes true only when Run got through all paths; an exception or a null `paths`
        // leaves it false.
        if (paths) whole = answered = processor->Run(*paths, phoneFolder);
    } catch (const boost::thread_interrupted&) {
        KLOG_DEBUG("When restore files, thread be interrupted.");
    } catch (...) {
        KLOG_DEBUG("When restore files, occur exception.");
    }
    paths.reset();
    // The end is told under the lock, so that a Detach under way waits for it; the worker then
    // leaves the processor, which it no longer touches.
    boost::lock_guard<boost::mutex> guard(processor->lock_);
    if (processor->callback_)
        processor->callback_->PostWindowMessage(static_cast<uint32_t>(processor->message_), 2, answered ? 0 : TRANSFER_FAILED);
    // Must stay the last use of the processor's state: once workers_ is 0 and the lock is
    // released, Detach returns and the owner may destroy the processor.
    if (--processor->workers_ == 0) processor->left_.notify_all();
    return whole;
}

}  // namespace kesto::phonedata
