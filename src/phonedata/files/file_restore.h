#pragma once
// CFileRestoreProcessor: copies PC files into a phone folder in chunks of 0x80000 bytes, one
// CFileRestoreCommand per chunk, waiting for the phone's reply to each before the next.
// Replies are counted, so one that arrives before the worker waits is not missed. The worker
// runs on a boost thread that the page may interrupt to cancel. A chunk the phone leaves
// unanswered for the link's request time (LinkSettings::requestIdleTimeout) fails the job: its end
// message then carries TRANSFER_FAILED as lParam (0 when every file went). A processor is never
// deleted while a worker is in it: Detach (called before the delete) wakes the worker and waits
// for it to leave.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include "connection/socket/command_processor.h"
#include "phonedata/files/file_updaters.h"

namespace kesto::connection {
class DeviceConnectionManager;
}

namespace kesto::phonedata {

inline constexpr uint64_t kRestoreChunk = 0x80000;

class CFileRestoreProcessor : public kesto::connection::ICommandProcessor {
public:
    // `link` null: the process-wide connection manager.
    explicit CFileRestoreProcessor(IFileListUpdater* callback, kesto::connection::DeviceConnectionManager* link = nullptr);

    void Process(int32_t, int32_t, int32_t, int32_t, std::string meta, const std::string& content) override;
    // The processor is about to be deleted (its page or the link goes): a worker waiting in it for
    // the phone's reply is woken and ends, telling nobody; returns once no worker is left in it.
    void Detach() override;

    // The worker body: the paths (ANSI) are the job's own; the folder is the phone folder. True
    // when every file went whole (not interrupted, every chunk answered).
    static bool RestoreFiles(CFileRestoreProcessor* processor, std::unique_ptr<std::vector<std::string>> paths,
                             std::string phoneFolder);
    static uint64_t GetTotalSize(const std::vector<std::string>& paths);
    static const char* ChunkPrefix(bool first, uint64_t remaining);
    void ReportProgress(uint64_t done, uint64_t total, const std::string& name, double speed);

    const std::string& Channel() const { return channel_; }

private:
    // False when no reply came within `limit`.
    bool WaitForReply(std::chrono::milliseconds limit);
    // False when the phone stopped answering.
    bool Run(std::vector<std::string>& paths, const std::string& phoneFolder);

    boost::mutex lock_;
    boost::condition_variable replied_;
    boost::condition_variable left_;
    uint64_t replies_ = 0;   // replies received
    uint64_t consumed_ = 0;  // replies the worker has waited for
    int workers_ = 0;        // workers in RestoreFiles
    bool detached_ = false;
    IFileListUpdater* callback_;
    kesto::connection::DeviceConnectionManager* link_;
    std::string channel_;
    int32_t message_ = 0;
};

}  // namespace kesto::phonedata
