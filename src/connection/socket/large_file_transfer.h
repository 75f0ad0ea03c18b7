#pragma once
// Handlers of the large-file transfers: the pull writes the phone's pieces into the PC file the
// caller chose, the push follows the phone's acknowledgements of each chunk.

#include <cstdio>
#include <filesystem>
#include <string>

#include "connection/socket/command_processor.h"

namespace kesto::connection {

class SyncFileDownloadHandler : public IProcessorHandler {
public:
    explicit SyncFileDownloadHandler(ITransferListener* outer);
    ~SyncFileDownloadHandler() override;

    // The PC file to write; set by PullFile. The path the phone echoes in "lfile" is not used.
    void SetTargetPath(const std::filesystem::path& path) { target_ = path; }
    const std::filesystem::path& TargetPath() const { return target_; }
    uint64_t BytesWritten() const { return written_; }

    void Process(int32_t cmd, int32_t subcmd, int32_t mimetype, int32_t version, std::string meta,
                 const std::string& content) override;

private:
    void Fail(int32_t code, const char* why);
    void ReportProgress(uint64_t total, uint64_t done, bool force);
    void CloseFile();

    std::filesystem::path target_;
    std::FILE* file_ = nullptr;
    std::filesystem::path writtenPath_;  // the file this handler created, until it is complete
    uint64_t written_ = 0;
};

class SyncFileUploadHandler : public IProcessorHandler {
public:
    explicit SyncFileUploadHandler(ITransferListener* outer, int32_t chunkSize = 512000)
        : IProcessorHandler(outer), chunkSize_(chunkSize) {}

    int32_t ChunkSize() const { return chunkSize_; }
    void SetChunkSize(int32_t size) { chunkSize_ = size; }

    void Process(int32_t cmd, int32_t subcmd, int32_t mimetype, int32_t version, std::string meta,
                 const std::string& content) override;

private:
    int32_t chunkSize_;
};

}  // namespace kesto::connection
