/*
 * Stands as a hook in front of the next one, answers or silences the requests it knows and passes
 * the rest on. The setters work under the same mutex as the answers, so a test can change the
 * behaviour while requests arrive.
 */
#include "phonesim/music/music_phone.h"

#include "phonesim/link/commands.h"

namespace kesto::phonesim {

namespace {
}  // namespace

LinkServer::RequestHook MusicPhone::Hook(LinkServer::RequestHook next) {
    // The hook holds a bare this, so the MusicPhone has to outlive it.
    return [this, next](const ReceivedPacket& received) -> std::optional<std::vector<LinkPacket>> {
        if (auto replies = Answer(received)) return replies;
        return next ? next(received) : std::nullopt;
    };
}

void MusicPhone::AnswerRingtones(std::string reply) {
    std::lock_guard<std::mutex> guard(mutex_);
    ringtoneReply_ = std::move(reply);
}

void MusicPhone::IgnoreOfflineListRequests(bool ignore) {
    std::lock_guard<std::mutex> guard(mutex_);
    ignoreLists_ = ignore;
}

std::vector<MusicPhone::Ringtone> MusicPhone::Ringtones() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return ringtones_;
}

std::optional<std::vector<LinkPacket>> MusicPhone::Answer(const ReceivedPacket& received) {
    const LinkPacket& p = received.packet;
    if (p.cmd != kFiles) return std::nullopt;
    std::lock_guard<std::mutex> guard(mutex_);
    if (p.subcmd == kRingtone) {
        ringtones_.push_back({received.channel, p.meta, p.content});
        return std::vector<LinkPacket>{LinkPacket{kFiles, kRingtone, 1, 1, p.meta, ringtoneReply_}};
    }
    // An empty list means handled without a reply, unlike nullopt, which lets the next hook see
    // the request.
    if (p.subcmd == kOfflineSongs && ignoreLists_ && p.meta != "music_trans_ack") return std::vector<LinkPacket>{};
    return std::nullopt;
}

std::vector<SongItem> OfflineSongs(int count) {
    std::vector<SongItem> songs;
    for (int i = 0; i < count; ++i) {
        SongItem song;
        song.name = std::to_string(1000 + i) + ".live.mp3";
        song.path = "/sdcard/kestomusic/" + song.name;
        // The modulo spreads the lengths over 60 to 299 seconds: i = 7 gives 259 % 240 = 19, hence
        // 79000 ms.
        song.durationMs = 60000 + 1000LL * ((i * 37) % 240);
        song.artist = i % 3 == 0 ? "<unknown>" : "歌手" + std::to_string(i % 7);
        song.album = "离线专辑";
        song.size = 2000000.0 + 1000.0 * i;
        songs.push_back(std::move(song));
    }
    return songs;
}

}  // namespace kesto::phonesim
