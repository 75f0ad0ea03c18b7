#pragma once
// The demo phone's storage as one place: the file manager's tree (FileTreePhone), the bytes that
// pulls read (PhoneModel) and the media lists (MediaPhone) hold the same files. In front of them
// it answers, on the link (cmd 0x50):
//   0x100 restore chunks (meta "restore_<kind>:<phone path>"): the file is put together and, with
//         its last chunk, stored: in the tree, for pulls, and in the picture, video or music list
//         when it is one (a song by its tags: SongOf); every chunk is answered "restore_ack";
//   0x110 backup ("backup_start:..." with [{"backup_path":p}, ..., {"curr_path":folder}]): the
//         named files and folders are pushed with their paths relative to that folder, each packet
//         waiting for the PC's "backup_ack" (a cancel is taken and not answered);
//   0x30  deletes: the paths leave the tree and the pulls, and the media lists answer;
//   0x140 paste: the tree answers; the bytes of what was copied or moved go along.
// Thread-safe.

#include <map>
#include <mutex>
#include <string>

#include "phonesim/files/file_tree_phone.h"
#include "phonesim/files/files_phone.h"
#include "phonesim/link/link_server.h"
#include "phonesim/media/media_phone.h"
#include "phonesim/model/phone_model.h"

namespace kesto::phonesim {

// The music list's entry for a song file the phone holds: the title, artist and album of its tags
// (the file's name without the extension and "<unknown>" where there are none).
SongItem SongOf(const std::string& path, const std::string& bytes, const std::string& mimeType);

class DemoStorage {
public:
    DemoStorage(PhoneModel& model, FileTreePhone& tree, MediaPhone& media);

    // The server backups are pushed on.
    void Attach(LinkServer& server);
    LinkServer::RequestHook Hook(LinkServer::RequestHook next = {});

    // A file with its bytes in the tree and for pulls.
    void PutFile(const std::string& path, const std::string& bytes, double modified = 0);
    FileTreePhone& Tree() { return tree_; }
    // Every file the model holds below `root` enters the tree.
    void ShowInTree(const std::string& root);

    // The type the tree gives a file name ("image/jpeg" for "a.JPG").
    static std::string MimeOf(const std::string& name);

private:
    std::vector<LinkPacket> Restore(const LinkPacket& request);
    std::vector<BackupItem> BackupItems(const std::string& requestJson) const;
    void Delete(const LinkPacket& request);
    void CopyBytes(const LinkPacket& request);

    PhoneModel& model_;
    FileTreePhone& tree_;
    MediaPhone& media_;
    FilesPhone backup_;
    std::mutex mutex_;
    std::map<std::string, std::string> arriving_;  // restores by phone path, until their last chunk
};

}  // namespace kesto::phonesim
