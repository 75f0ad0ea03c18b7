#pragma once
// The simulated phone's file system as the file manager sees it (cmd 0x50 on "file_channel"):
//   0x50  list a folder (content: its path): meta the folder, content the JSON list of its entries
//         ("none" object when it is empty or missing);
//   0x20  new folder in the folder of the meta: "新建文件夹", then "新建文件夹(2)", ...; the reply
//         lists the folder;
//   0x30  delete (content: JSON array of paths, a folder with everything below it): "success";
//   0x140 paste (meta "copy:<folder>" or "cut:<folder>", content: JSON array of paths): one
//         "paste_progress:<percent>" packet per path, then "paste_end:success" with the target's
//         list.
// Failures on request: the next new folder answers "failed", the next delete "failed", the next
// paste "paste_end:failed". Paths and names are UTF-8. Thread-safe.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "phonesim/link/link_server.h"

namespace kesto::phonesim {

struct TreeEntry {
    bool folder = false;
    uint64_t size = 0;
    double modified = 0;  // milliseconds since 1970
    std::string mimeType;
};

class FileTreePhone {
public:
    FileTreePhone();

    LinkServer::RequestHook Hook(LinkServer::RequestHook next = {});

    // Adds a file or folder (and the folders above it).
    void AddFile(const std::string& path, uint64_t size, std::string mimeType = "application/octet-stream",
                 double modified = 0);  // 0: the tree's own date
    // Removes a file, or a folder with everything below it; false when there was none.
    bool Remove(const std::string& path);
    // The entry at `path` (none for a missing one).
    std::optional<TreeEntry> Entry(const std::string& path) const;
    void AddFolder(const std::string& path);
    // A folder holding `count` files "file00000.txt", ... (for large listings).
    void AddManyFiles(const std::string& folder, int count);
    bool Exists(const std::string& path) const;
    // The JSON list of a folder as the phone sends it.
    std::string ListJson(const std::string& folder) const;

    void FailNextNewFolder() { Set(failNewFolder_); }
    void FailNextDelete() { Set(failDelete_); }
    void FailNextPaste() { Set(failPaste_); }

private:
    std::vector<LinkPacket> List(const LinkPacket& request);
    std::vector<LinkPacket> NewFolder(const LinkPacket& request);
    std::vector<LinkPacket> Delete(const LinkPacket& request);
    std::vector<LinkPacket> Paste(const LinkPacket& request);
    void Set(bool& flag);
    bool Take(bool& flag);
    void AddParents(const std::string& path);
    void RemoveLocked(const std::string& path);
    void CopyLocked(const std::string& from, const std::string& toFolder, bool move);

    mutable std::mutex mutex_;
    std::map<std::string, TreeEntry> entries_;  // by full path; "/" is implied
    bool failNewFolder_ = false;
    bool failDelete_ = false;
    bool failPaste_ = false;
};

}  // namespace kesto::phonesim
