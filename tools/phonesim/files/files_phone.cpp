/*
 * Records the restore chunks a PC sends and pushes a prepared backup tree from a thread of its
 * own. The two sides meet in Hook: a backup request starts RunBackup, and each "backup_ack" raises
 * acks_, which lets the thread send its next packet. mutex_ guards the shared state, and changed_
 * wakes waiters on an ack, at the end of a push and at destruction. A push needs Attach and
 * SetBackupTree beforehand, and another SetBackupTree before a later push can start.
 */
#include "phonesim/files/files_phone.h"

#include "phonesim/link/commands.h"

#include <algorithm>

namespace kesto::phonesim {

namespace {
constexpr int kRaw = 0x1000;
}  // namespace

FilesPhone::~FilesPhone() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        server_ = nullptr;
        // Half the maximum satisfies any wait for an ack and leaves room for further acks to count
        // up without wrapping to 0.
        acks_ = static_cast<size_t>(-1) / 2;  // release a waiting push
    }
    changed_.notify_all();
    // Destroying a joinable std::thread ends the program. The join happens without the lock, which
    // the thread needs in order to finish; the server must live until then, as RunBackup uses its
    // own copy of the pointer.
    if (backup_.joinable()) backup_.join();
}

void FilesPhone::Attach(LinkServer& server) {
    std::lock_guard<std::mutex> guard(mutex_);
    server_ = &server;
}

LinkServer::RequestHook FilesPhone::Hook(LinkServer::RequestHook next) {
    return [this, next](const ReceivedPacket& received) -> std::optional<std::vector<LinkPacket>> {
        const LinkPacket& p = received.packet;
        if (p.cmd == kFiles && p.subcmd == 0x100) {
            const size_t colon = p.meta.find(':');
            std::lock_guard<std::mutex> guard(mutex_);
            // The prefix keeps its colon, as in "restore_start:". Without a colon, npos + 1 is 0
            // and the prefix is empty.
            prefixes_.push_back(p.meta.substr(0, colon + 1));
            const std::string path = colon == std::string::npos ? p.meta : p.meta.substr(colon + 1);
            restoredBytes_ += received.contentSize ? received.contentSize : p.content.size();
            // With keeping switched off, the prefixes and the byte count still grow.
            if (keep_) restored_[path].push_back(p.content);
            return std::vector<LinkPacket>{LinkPacket{kFiles, 0x100, 1, 1, "restore_ack", "ok"}};
        }
        if (p.cmd == kFiles && p.subcmd == 0x110) {
            std::unique_lock<std::mutex> guard(mutex_);
            if (p.meta == "backup_ack") {
                ++acks_;
                changed_.notify_all();
            } else if (!backup_.joinable()) {
                // Reached just when backup_ holds no thread. A finished push still counts as one
                // until SetBackupTree joins it. The reset happens under the lock, before the new
                // thread can wait for an ack.
                backupDone_ = false;
                acks_ = 0;
                backup_ = std::thread([this] { RunBackup(); });
            }
            return std::vector<LinkPacket>{};
        }
        return next ? next(received) : std::nullopt;
    };
}

void FilesPhone::RunBackup() {
    std::vector<LinkPacket> packets;
    LinkServer* server = nullptr;
    std::string channel;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        uint64_t total = 0;
        // The min keeps the unsigned subtraction from wrapping: 100 bytes with grewBy 30 count as
        // 70, with grewBy 150 as 0.
        for (const auto& item : tree_) total += item.bytes.size() - std::min(item.grewBy, item.bytes.size());
        packets.push_back(LinkPacket{kFiles, 0x110, kRaw, 1, "backup_all_files_size:" + std::to_string(total), ""});
        for (const auto& item : tree_) {
            if (item.folder) {
                packets.push_back(LinkPacket{kFiles, 0x110, kRaw, 1, "backup_folder:" + item.path, ""});
                continue;
            }
            // An empty file and one of exactly chunk_ bytes also go as a single packet.
            if (item.bytes.size() <= chunk_) {
                packets.push_back(LinkPacket{kFiles, 0x110, kRaw, 1, "backup_total:" + item.path, item.bytes});
                continue;
            }
            for (size_t at = 0; at < item.bytes.size(); at += chunk_) {
                // With chunks of 4, a file of 10 bytes goes as start (4), moving (4) and end (2),
                // one of 8 bytes as start and end. chunk_ must be above 0, or `at` would not
                // advance.
                const char* key = at == 0 ? "backup_start:" : at + chunk_ >= item.bytes.size() ? "backup_end:" : "backup_moving:";
                packets.push_back(LinkPacket{kFiles, 0x110, kRaw, 1, key + item.path, item.bytes.substr(at, chunk_)});
            }
        }
        server = server_;
        channel = channel_;
    }
    for (size_t i = 0; i < packets.size(); ++i) {
        // Sent without the lock, because Hook needs it to count the ack this packet brings.
        if (!server || !server->SendOnChannel(channel, packets[i])) break;
        std::unique_lock<std::mutex> guard(mutex_);
        // Counting acks instead of setting a flag keeps one that arrives before the wait begins.
        // Packet 0 needs one ack, packet 1 two; 20 seconds without the needed one end the push.
        if (!changed_.wait_for(guard, std::chrono::seconds(20), [&] { return acks_ >= i + 1 || !server_; })) break;
        if (!server_) break;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    // Also set after an early break, so it says that the push has ended, not that everything was
    // sent.
    backupDone_ = true;
    changed_.notify_all();
}

std::vector<std::string> FilesPhone::RestorePrefixes() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return prefixes_;
}

std::map<std::string, std::string> FilesPhone::RestoredFiles() const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::map<std::string, std::string> files;
    for (const auto& [path, chunks] : restored_) {
        std::string& bytes = files[path];
        // Chunks join in arrival order; those of repeated restores to one path add up until
        // ForgetRestoredFiles.
        for (const auto& chunk : chunks) bytes += chunk;
    }
    return files;
}

uint64_t FilesPhone::RestoredBytes() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return restoredBytes_;
}

void FilesPhone::KeepRestoredBytes(bool keep) {
    std::lock_guard<std::mutex> guard(mutex_);
    keep_ = keep;
}

void FilesPhone::ForgetRestoredFiles() {
    std::lock_guard<std::mutex> guard(mutex_);
    restored_.clear();
}

void FilesPhone::SetBackupTree(std::vector<BackupItem> items, size_t chunk, std::string channel) {
    std::thread old;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        tree_ = std::move(items);
        chunk_ = chunk;
        channel_ = std::move(channel);
        // Moving the thread out leaves backup_ free for the next request. The join below runs
        // unlocked so that RunBackup can finish, and it waits for a running push instead of
        // cancelling it.
        old = std::move(backup_);
    }
    if (old.joinable()) old.join();
}

size_t FilesPhone::BackupAcks() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return acks_;
}

bool FilesPhone::WaitBackupDone(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> guard(mutex_);
    // False means the timeout passed first. The flag stays set from one push until the next
    // begins.
    return changed_.wait_for(guard, timeout, [&] { return backupDone_; });
}

bool FilesPhone::PushThumbnails(const std::string& channel, const std::string& meta, const std::string& content) {
    LinkServer* server = nullptr;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        server = server_;
    }
    // Nothing waits for an ack here; false comes back when no server is attached or the send
    // fails.
    return server && server->SendOnChannel(channel, LinkPacket{kFiles, 0x130, kRaw, 1, meta, content});
}

}  // namespace kesto::phonesim
