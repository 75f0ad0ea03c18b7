#pragma once
// The simulated phone's music-centre side, in front of the media lists (MediaPhone):
//   0x190 ring tones: every request (meta "calling" or "notification", content the song's path)
//         is recorded and answered "success", or "failed" on demand;
//   0x200 offline songs: list requests go unanswered on demand (a phone that went quiet);
//         acknowledgements and every other request go on to the next hook.
// Also the offline songs a test or demo phone offers. Thread-safe.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "phonesim/link/link_server.h"
#include "phonesim/media/media_phone.h"

namespace kesto::phonesim {

class MusicPhone {
public:
    LinkServer::RequestHook Hook(LinkServer::RequestHook next = {});

    // The answer to ring-tone requests from now on ("success" at first).
    void AnswerRingtones(std::string reply);
    void IgnoreOfflineListRequests(bool ignore);

    struct Ringtone {
        std::string channel;
        std::string kind;  // the request's meta
        std::string path;
    };
    std::vector<Ringtone> Ringtones() const;

private:
    std::optional<std::vector<LinkPacket>> Answer(const ReceivedPacket& received);

    mutable std::mutex mutex_;
    std::string ringtoneReply_ = "success";
    bool ignoreLists_ = false;
    std::vector<Ringtone> ringtones_;
};

// `count` offline songs "<n>.live.mp3" (two dots) of 1 to 5 minutes under /sdcard/kestomusic/,
// every third one by "<unknown>".
std::vector<SongItem> OfflineSongs(int count);
// The songs cut into batches of `perBatch`.
inline std::vector<std::vector<SongItem>> SongBatches(const std::vector<SongItem>& songs, size_t perBatch) {
    return Batches(songs, perBatch);
}

}  // namespace kesto::phonesim
