#pragma once
// The simulated phone's file transfers of the file pages (cmd 0x50):
//   0x100 restore chunks (meta "restore_<kind>:<phone path>", raw content): stored, one reply
//         each, on the channel of the request;
//   0x110 backup: any request other than an acknowledgement starts a push of the scripted tree
//         (raw packets, meta "key:value"), each packet waiting for the PC's "backup_ack";
//   0x130 thumbnail batches pushed as scripted.
// Thread-safe.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "phonesim/link/link_server.h"

namespace kesto::phonesim {

struct BackupItem {
    std::string path;      // relative path as the phone names it
    bool folder = false;
    std::string bytes;     // a file's content
    size_t grewBy = 0;     // bytes the file gained after the phone counted the job (left out of its total)
};

class FilesPhone {
public:
    FilesPhone() = default;
    ~FilesPhone();
    FilesPhone(const FilesPhone&) = delete;
    FilesPhone& operator=(const FilesPhone&) = delete;

    void Attach(LinkServer& server);
    LinkServer::RequestHook Hook(LinkServer::RequestHook next = {});

    // Restore: the prefixes of every chunk received, and the bytes each phone path got.
    std::vector<std::string> RestorePrefixes() const;
    std::map<std::string, std::string> RestoredFiles() const;
    uint64_t RestoredBytes() const;
    void KeepRestoredBytes(bool keep);
    // Drops the bytes kept so far (prefixes and the byte count stay).
    void ForgetRestoredFiles();

    // Backup: the tree pushed on request, in chunks of `chunk` bytes, on `channel`.
    void SetBackupTree(std::vector<BackupItem> items, size_t chunk = 0x80000,
                       std::string channel = "file_transmission_channel");
    size_t BackupAcks() const;
    bool WaitBackupDone(std::chrono::milliseconds timeout) const;

    bool PushThumbnails(const std::string& channel, const std::string& meta, const std::string& content);

private:
    void RunBackup();

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    LinkServer* server_ = nullptr;
    std::vector<std::string> prefixes_;
    // Each path's chunks as they came (joined when read), so that keeping a file costs a copy of
    // each chunk and no growing buffer.
    std::map<std::string, std::vector<std::string>> restored_;
    uint64_t restoredBytes_ = 0;
    bool keep_ = true;
    std::vector<BackupItem> tree_;
    size_t chunk_ = 0x80000;
    std::string channel_;
    size_t acks_ = 0;
    bool backupDone_ = false;
    std::thread backup_;
};

}  // namespace kesto::phonesim
