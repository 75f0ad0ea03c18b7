/*
 * Follows a file transfer piece by piece from the phone's replies: a pull writes each piece to the
 * PC file, while a push only reads the figures of each acknowledgement. Both take position, length
 * and total from the JSON meta, report progress at a limited rate, and finish at the last byte or
 * on cancellation. A pull keeps file_, written_ and writtenPath_ between calls and needs its
 * pieces in order from position 0.
 */
#include "connection/socket/large_file_transfer.h"

#include <fcntl.h>
#include <unistd.h>

#include <limits>
#include <stdexcept>
#include <system_error>

#include "connection/socket/link_json.h"
#include "connection/socket/link_text.h"
#include "foundation/log.h"
#include "platform/os/encoding.h"
#include "platform/os/files.h"

namespace kesto::connection {

namespace {

constexpr long long kMaxU32 = std::numeric_limits<uint32_t>::max();

// A 32-bit transfer figure; files of 4 GiB or more cannot be described and are refused.
uint32_t Figure(const JsonObject& meta, const char* key) {
    const long long value = meta.NumberOrZero(key);
    // 4294967295 still passes; 4294967296 throws, as does a negative figure.
    if (value < 0 || value > kMaxU32)
        throw std::runtime_error(std::string("transfer figure \"") + key +
                                 "\" is out of range (4 GiB or more)");
    return static_cast<uint32_t>(value);
}

long long MillisSince(IProcessorHandler::Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(IProcessorHandler::Clock::now() - since)
        .count();
}

}  // namespace

// --- pull ----------------------------------------------------------------------------------------

SyncFileDownloadHandler::SyncFileDownloadHandler(ITransferListener* outer) : IProcessorHandler(outer) {}

SyncFileDownloadHandler::~SyncFileDownloadHandler() {
    CloseFile();
    // A completed pull has cleared writtenPath_, so only a partial file is removed, and only after
    // a cancellation or an error code above zero.
    if ((IsCanceled() || GetErrorCode() > 0) && !writtenPath_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(writtenPath_, ignored);
    }
}

void SyncFileDownloadHandler::CloseFile() {
    if (file_) {
        std::fclose(file_);
        // Nulling the pointer makes repeated calls harmless, and it also makes Process ignore
        // later pieces until one at position 0 reopens the file.
        file_ = nullptr;
    }
}

void SyncFileDownloadHandler::Fail(int32_t code, const char* why) {
    KLOG_ERROR("%s", why);
    // The code is set before the finished flag, so that whoever sees the transfer finished finds
    // the reason already there.
    SetErrorCode(code);
    SetFinished(true);
    CloseFile();
}

void SyncFileDownloadHandler::ReportProgress(uint64_t total, uint64_t done, bool force) {
    const auto now = Clock::now();
    const long long sinceLast =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - lastTime_).count();
    // Unforced reports are more than 200 ms apart; the forced one at the end ignores that limit so
    // the final figure gets through.
    if (!OuterListener() || (!force && sinceLast <= 200)) return;
    const long long elapsed = MillisSince(startTime_);
    // Average bytes per second since the start, not the current rate: 500000 bytes in 250 ms give
    // 2000000. Zero elapsed time gives 0 instead of a division by zero.
    const long long speed = elapsed > 0 ? static_cast<long long>(done) * 1000 / elapsed : 0;
    OnTransferProgress(total, done, static_cast<int32_t>(speed));
    lastTime_ = now;
}

void SyncFileDownloadHandler::Process(int32_t, int32_t, int32_t, int32_t, std::string meta,
                                      const std::string& content) {
    const JsonObject reply = JsonObject::Parse(meta);
    // Tested before the figures are read, so an error reply does not need valid ones.
    if (const long long errorCode = reply.NumberOrZero("errorCode"); errorCode != 0) {
        KLOG_ERROR("pull file error code is %lld.", errorCode);
        OnTransferFailed();
        return;
    }
    const uint32_t position = Figure(reply, "position");
    const uint32_t length = Figure(reply, "length");
    const uint32_t total = Figure(reply, "total");
    if (target_.empty()) throw std::runtime_error("no PC path to pull into");

    const std::filesystem::path parent = target_.parent_path();
    std::error_code ec;
    // An empty parent means a bare file name, which needs no folder.
    if (!parent.empty() && !std::filesystem::exists(target_, ec) && !std::filesystem::exists(parent, ec)) {
        std::filesystem::create_directories(parent, ec);
        if (ec) {
            Fail(ERR_PULL_FOLDER, "failed to create parent file path!");
            return;
        }
    }

    bool accepted = false;
    // Position 0 starts the file over, even in the middle of a pull, so the old handle is closed
    // and the count reset.
    if (position == 0) {
        CloseFile();
        file_ = platform::OpenUserFileForWriting(target_);
        if (!file_) throw std::runtime_error("failed to open file!");
        // Recorded only once the file is open, so the destructor cannot delete a file this pull
        // never opened.
        writtenPath_ = target_;
        written_ = 0;
        accepted = true;
    } else if (file_ && position == written_) {
        accepted = true;
    } else {
        KLOG_DEBUG("pull: ignored a piece at %u (%llu bytes written so far)", position,
                   static_cast<unsigned long long>(written_));
    }
    if (accepted) {
        // Takes the smaller of the announced and received sizes: length 1000 with 800 bytes of
        // content writes 800, and the next piece must then start at 800.
        const size_t n = std::min<size_t>(length, content.size());
        if (n > 0 && std::fwrite(content.data(), 1, n, file_) != n)
            throw std::runtime_error("failed to write file!");
        written_ += n;
    }

    ReportProgress(total, written_, false);
    // An empty file completes on its first piece, with position 0 and total 0.
    const bool complete = accepted && written_ == total;
    if (complete || IsCanceled()) {
        ReportProgress(total, written_, true);
        SetFinished(true);
        CloseFile();
        // After a cancellation the path is kept, so that the destructor removes the partial file.
        if (complete) writtenPath_.clear();
    }
}

// --- push ----------------------------------------------------------------------------------------

void SyncFileUploadHandler::Process(int32_t, int32_t, int32_t, int32_t, std::string meta,
                                    const std::string&) {
    const JsonObject ack = JsonObject::Parse(meta);
    const uint64_t position = Figure(ack, "position");
    const uint64_t length = Figure(ack, "length");
    const uint64_t total = Figure(ack, "total");
    // The sum is 64-bit, so two figures near the 32-bit limit cannot wrap round and match total by
    // accident.
    const uint64_t done = position + length;
    auto report = [&](bool force) {
        const auto now = Clock::now();
        const long long sinceLast = std::chrono::duration_cast<std::chrono::seconds>(now - lastTime_).count();
        if (!OuterListener() || (!force && sinceLast < 1)) return;
        const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(now - startTime_).count();
        // Time counts in whole seconds: 3000000 bytes after 2.9 s give 1500000 per second, and the
        // first second reports 0.
        OnTransferProgress(total, done, static_cast<int32_t>(seconds > 0 ? done / seconds : 0));
        lastTime_ = now;
    };
    report(false);
    // Completion rests on the figures of this one acknowledgement; earlier ones are not added up
    // or checked for gaps.
    if (done == total || IsCanceled()) {
        report(true);
        SetFinished(true);
    }
}

}  // namespace kesto::connection
