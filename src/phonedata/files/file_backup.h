#pragma once
// CFileBackupProcessor: takes the files and folders the phone pushes (cmd 0x50, subcmd 0x110,
// raw bytes; meta "key:value"), acknowledges every packet, writes the files below the chosen
// save folder, reports progress and posts the end of the job.
//
// Paths from the phone are relative paths with "/" separators. They are refused (acknowledged,
// counted, not written) when absolute or when a component is empty, "." or ".."; nothing is
// created outside the save folder and no symbolic link below it is followed. A name that exists
// already gets "(1)", "(2)", ... before the extension of its last component.
// The end message's lParam is the number of files of the job that could not be written (0 when
// every file was written).
// A job ends once, when no file is left half sent and, when the caller said how many files the job
// holds, that many files have ended (come or failed), or else when the announced byte count has
// arrived: a file that grew after the phone counted the job still gets its last chunks, and empty
// files or one that shrank meanwhile neither end the job early nor keep it open. It also ends when
// the phone sends nothing between two looks of its watcher, one link's request time apart
// (`EndIfSilentSinceLastLook`): the files that did not come count as not written. A file that does not arrive whole (the next file or a new job starts before
// its last chunk, or a write fails) is removed and counted as not written.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "connection/socket/command_processor.h"
#include "phonedata/files/file_updaters.h"

namespace kesto::connection {
class DeviceConnectionManager;
}

namespace kesto::phonedata {

class CFileBackupProcessor : public kesto::connection::ICommandProcessor {
public:
    explicit CFileBackupProcessor(IFileListUpdater* callback, kesto::connection::DeviceConnectionManager* link = nullptr);
    ~CFileBackupProcessor() override;

    void SetSaveFolder(const std::wstring& folder);
    void SetCanceled(bool canceled);
    // Opens the next job: the number of files it holds (every selected entry a file), or 0 when
    // unknown (a folder's files are counted by the phone alone).
    void SetExpectedFiles(int32_t files);
    // Ends the open job when the phone sent nothing of it since the last call (or since the job
    // opened); true when it did. Whoever watches the job calls it once every link's request time.
    bool EndIfSilentSinceLastLook();
    void Process(int32_t, int32_t, int32_t, int32_t, std::string meta, const std::string& content) override;
    void Detach() override;

    // The path below `root` that a relative phone path names, or none when it must be refused.
    static std::optional<std::filesystem::path> ConfinedPath(const std::filesystem::path& root, const std::string& utf8Relative);
    // `path`, or the first "name(c).ext" beside it that does not exist.
    static std::filesystem::path UniquePath(const std::filesystem::path& path);

    int32_t FailedFiles() const;

private:
    void Handle(const std::string& key, const std::string& value, const std::string& content);
    void WriteChunk(const std::string& key, const std::string& content);
    void CloseFile();
    void RemoveCurrentFile();
    void DropUnfinishedFile();
    void ReportProgress();
    void OpenJob();
    void EndJob();

    mutable std::mutex lock_;
    IFileListUpdater* callback_;
    kesto::connection::DeviceConnectionManager* link_;
    std::filesystem::path saveFolder_;
    std::filesystem::path currentTarget_;
    int64_t total_ = 0;
    int64_t received_ = 0;
    std::string channel_;
    int32_t message_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::FILE* out_ = nullptr;
    bool outFailed_ = false;
    bool inFile_ = false;  // a file's first chunk came, its last has not
    int32_t expectedFiles_ = 0;
    int32_t endedFiles_ = 0;  // files of the job whose last chunk came or that were cut off
    std::string currentName_;
    bool canceled_ = false;
    int32_t failedFiles_ = 0;
    bool jobOpen_ = false;   // a job was asked for or announced and has not ended
    bool jobEnded_ = false;  // the job ended; what comes until the next one is written, not told
    uint64_t packetsSinceLook_ = 0;  // packets of the job since the watcher last looked
};

}  // namespace kesto::phonedata
