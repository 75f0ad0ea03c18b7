#pragma once
// The simulated phone's media lists for the picture, video and music pages (cmd 0x50):
//   0x60 / 0x80 pictures / videos, 0x70 songs, 0x200 offline songs: a list request gets the first
//         scripted batch (meta the count, content the JSON the companion app sends), each
//         acknowledgement the next one, and the last acknowledgement "end"; no batch at all is
//         one reply "{\"result\":\"none\"}" before "end". Until offline songs are scripted of
//         their own (SetOfflineSongBatches), the offline list is the phone's songs: one phone;
//   0x130 thumbnail requests (paths joined by ":"): one reply with "name:length|..." and a JPEG
//         for each, back to back (a malformed meta on demand): the item's own thumbnail when it
//         has one (a picture that came to the phone), else one made of the name's colour;
//   0x30 / 0x201 deletes (a JSON array of paths): "success", the files leave the lists, or
//         "failed" on demand; 0x190 ringtones: "success".
// Replies go back on the channel of the request. Thread-safe.

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "phonesim/link/link_server.h"
#include "phonesim/model/phone_model.h"

namespace kesto::phonesim {

struct MediaItem {
    std::string date;  // the day's text, shown as it is
    std::string name;
    std::string path;
    double size = 1000;
    bool isPhoto = true;
    std::string mimeType = "image/jpeg";
    std::string thumbnail{};  // the JPEG the phone sends as its thumbnail; empty: one of the name's colour
};

struct SongItem {
    std::string name;
    std::string path;
    int64_t durationMs = 180000;
    std::string artist = "<unknown>";
    std::string album;
    std::string mimeType = "audio/mpeg";
    double size = 3000000;
};

class MediaPhone {
public:
    LinkServer::RequestHook Hook(LinkServer::RequestHook next = {});

    // Each inner vector is one batch; a date may come back in a later batch.
    void SetPictureBatches(std::vector<std::vector<MediaItem>> batches);
    void SetVideoBatches(std::vector<std::vector<MediaItem>> batches);
    void SetSongBatches(std::vector<std::vector<SongItem>> batches);
    void SetOfflineSongBatches(std::vector<std::vector<SongItem>> batches);
    // A picture or video that came to the phone: first in the list.
    void AddPicture(const MediaItem& item);
    void AddVideo(const MediaItem& item);
    // A song that came to the phone: first in the music list.
    void AddSong(const SongItem& item);
    void FailDeletes(bool fail);
    void MalformThumbnailMeta(bool malformed);

    // What the PC asked: thumbnail payloads (UTF-8, as sent) and deletes (meta, paths).
    std::vector<std::string> ThumbnailPayloads() const;
    struct Deletion {
        int subcmd;
        std::string channel;
        std::string meta;
        std::vector<std::string> paths;
    };
    std::vector<Deletion> Deletions() const;
    size_t Acknowledgements(int subcmd) const;
    // How many pictures, videos and songs the lists hold now.
    size_t PictureCount() const { return Count(0x60); }
    size_t VideoCount() const { return Count(0x80); }
    size_t SongCount() const { return Count(0x70); }
    // The music list's songs, in its order.
    std::vector<SongItem> Songs() const;

    // A JPEG of one colour, 140 x 106, the same bytes for the same colour.
    static std::string Jpeg(uint32_t rgb);
    // The thumbnail a phone makes of a picture's bytes: a JPEG of the picture scaled down to fit
    // 140 x 106, aspect kept; empty when the bytes are no picture.
    static std::string Thumbnail(const std::string& picture);

private:
    size_t Count(int subcmd) const;
    struct List {
        std::vector<std::string> contents;  // one JSON text per batch
        std::vector<size_t> counts;
        size_t next = 0;
        bool ended = true;
        size_t acks = 0;
    };
    std::optional<std::vector<LinkPacket>> Answer(const ReceivedPacket& received);
    std::vector<LinkPacket> ListReply(int subcmd, bool request);
    std::vector<LinkPacket> ThumbnailReply(const LinkPacket& request);
    std::vector<LinkPacket> DeleteReply(const ReceivedPacket& received);
    void RebuildMediaList(int subcmd);
    void RebuildSongList(int subcmd);

    mutable std::mutex mutex_;
    std::map<int, std::vector<std::vector<MediaItem>>> media_;
    std::map<int, std::vector<std::vector<SongItem>>> songs_;
    std::map<int, List> lists_;
    bool failDeletes_ = false;
    bool malformed_ = false;
    std::vector<std::string> thumbnailPayloads_;
    std::vector<Deletion> deletions_;
};

// `items` cut into batches of `perBatch`, in order.
template <class Item>
std::vector<std::vector<Item>> Batches(const std::vector<Item>& items, size_t perBatch) {
    std::vector<std::vector<Item>> batches;
    for (size_t i = 0; i < items.size(); i += perBatch)
        batches.emplace_back(items.begin() + static_cast<long>(i),
                             items.begin() + static_cast<long>(std::min(items.size(), i + perBatch)));
    return batches;
}

// A phone with pictures over `days` days (newest "2026-12-<day>" first, five to eight a day, in
// batches of 20) in <root>/DCIM/Camera, two videos there (Motion-JPEG AVI of 6 and 4 seconds), three
// songs in <root>/Music and the music centre's downloaded songs (WAV, 11 to 20 seconds, each listed
// with the duration of its file), all of them in the music list, which the offline list shows
// too; every file exists in `model` with its bytes, for pulls.
void FillDemoMedia(MediaPhone& phone, PhoneModel& model, int days, const std::string& root = "/sdcard");
// The music centre's downloaded songs below <root>/kestomusic (named "<singer> - <song>.wav"),
// their files put in `model`.
std::vector<SongItem> DemoOfflineSongs(PhoneModel& model, const std::string& root);

}  // namespace kesto::phonesim
