/*
 * Serves the picture, video and song lists, thumbnails and deletes of a simulated phone out of
 * memory. Hook wraps Answer, which locks mutex_ once and picks a reply by subcommand; packets it
 * does not know go on to the next hook. The setters and the Add methods change media_ and songs_,
 * while a list under way is served from the JSON texts in lists_, built when the list was
 * requested, so a change shows only at the next request. The private reply and rebuild methods
 * rely on mutex_ being held already. The functions at the end fill a phone and a PhoneModel with
 * demo media that agree with each other.
 */
#include "phonesim/media/media_phone.h"

#include "phonesim/link/commands.h"
#include "phonesim/media/media_bytes.h"
#include "phonesim/model/phone_model.h"
#include "phonesim/music/music_phone.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <set>
#include <cstdio>
#include <sstream>
#include <tuple>

namespace kesto::phonesim {

namespace {

// Takes the place of the 1 that the other replies have as their third field, in the thumbnail
// reply, whose content is JPEG bytes and not text.
constexpr int kRaw = 0x1000;
// PictureCount, SongCount and VideoCount in the header spell these three numbers out, so a change
// here has to be made there too.
constexpr int kPictures = 0x60;
constexpr int kSongs = 0x70;
constexpr int kVideos = 0x80;
constexpr int kDelete = 0x30;
constexpr int kThumbnails = 0x130;
constexpr int kOfflineDelete = 0x201;
constexpr char kNone[] = "{\"result\":\"none\"}";

std::string Stringify(const Poco::JSON::Array::Ptr& array) {
    std::ostringstream out;
    array->stringify(out);
    return out.str();
}

// The time is a fixed value, so the same item gives the same JSON on every run. Videos get neither
// "isPhoto" nor "dir".
Poco::JSON::Object::Ptr MediaObject(const MediaItem& item, bool picture) {
    Poco::JSON::Object::Ptr o = new Poco::JSON::Object;
    o->set("name", item.name);
    o->set("path", item.path);
    o->set("lastModified", 1700000000000.0);
    o->set("mimeType", item.mimeType);
    o->set("size", item.size);
    if (picture) {
        o->set("isPhoto", item.isPhoto);
        o->set("dir", false);
    }
    return o;
}

// One batch: its days in the order they first appear, each with its files.
std::string MediaBatchJson(const std::vector<MediaItem>& batch, bool picture) {
    Poco::JSON::Array::Ptr days = new Poco::JSON::Array;
    std::vector<std::string> order;
    std::map<std::string, Poco::JSON::Array::Ptr> groups;
    for (const MediaItem& item : batch) {
        // A date not seen yet gives a null pointer here, which marks the day's first file. The map
        // sorts by date text, so `order` keeps the sequence of arrival: files dated 03, 01, 03
        // give day 03 with two files, then day 01 with one.
        auto& group = groups[item.date];
        if (!group) {
            group = new Poco::JSON::Array;
            order.push_back(item.date);
        }
        group->add(MediaObject(item, picture));
    }
    for (const std::string& date : order) {
        Poco::JSON::Object::Ptr day = new Poco::JSON::Object;
        day->set("date", date);
        day->set("group", groups[date]);
        days->add(day);
    }
    return Stringify(days);
}

// Songs go out as one flat array without days, and their type key is "mime_type", where pictures
// and videos use "mimeType".
std::string SongBatchJson(const std::vector<SongItem>& batch) {
    Poco::JSON::Array::Ptr songs = new Poco::JSON::Array;
    for (const SongItem& song : batch) {
        Poco::JSON::Object::Ptr o = new Poco::JSON::Object;
        o->set("name", song.name);
        o->set("duration", static_cast<double>(song.durationMs));
        o->set("artist", song.artist);
        o->set("album", song.album);
        o->set("mime_type", song.mimeType);
        o->set("size", song.size);
        o->set("path", song.path);
        songs->add(o);
    }
    return Stringify(songs);
}

// Text that does not parse, or is no array, gives an empty list instead of an exception. An
// element that cannot be read as a string ends the loop, and the paths before it are kept.
std::vector<std::string> JsonPaths(const std::string& content) {
    std::vector<std::string> paths;
    try {
        Poco::JSON::Parser parser;
        auto array = parser.parse(content).extract<Poco::JSON::Array::Ptr>();
        for (size_t i = 0; i < array->size(); ++i) paths.push_back(array->getElement<std::string>(static_cast<unsigned>(i)));
    } catch (const Poco::Exception&) {
    }
    return paths;
}

std::string LastComponent(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An FNV-1a hash of the name, so a name has the same colour on every run. The masks hold each
// channel between 0x40 and 0x7F: the hash 0x811C9DC5 becomes 0x1C1D45, then 0x5C5D45.
uint32_t ColourOf(const std::string& name) {
    uint32_t hash = 2166136261u;
    for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
    return (hash & 0x7F7F7F) | 0x404040;
}

// A picture is read scaled down to fit a thumbnail (140 x 106, aspect kept): a large photo is never
// held whole.
void ScaleToThumbnail(GdkPixbufLoader* loader, gint width, gint height, gpointer) {
    // The 1.0 keeps small pictures from being enlarged. A 4000 x 3000 photo has the scale
    // min(0.035, 0.0353) and becomes 140 x 105. The lower bound of 1 below matters for very flat
    // pictures: 10000 x 20 would otherwise round to a height of 0.
    const double scale = std::min({1.0, 140.0 / width, 106.0 / height});
    gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(width * scale + 0.5)),
                               std::max(1, static_cast<int>(height * scale + 0.5)));
}

// The picture as a JPEG of quality 80; empty when it cannot be written.
std::string JpegOf(GdkPixbuf* pixbuf) {
    // On success the buffer is ours to free; on failure it is still null, which g_free accepts.
    gchar* buffer = nullptr;
    gsize size = 0;
    std::string bytes;
    if (gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", nullptr, "quality", "80", nullptr)) bytes.assign(buffer, size);
    g_free(buffer);
    return bytes;
}

// Removes every item whose path is in the set, in all batches. A batch that loses its last item
// stays as an empty vector, which the rebuild methods skip.
template <class Item>
void EraseDeleted(std::vector<std::vector<Item>>& batches, const std::set<std::string>& paths) {
    for (auto& batch : batches)
        batch.erase(std::remove_if(batch.begin(), batch.end(), [&](const Item& i) { return paths.count(i.path) > 0; }),
                    batch.end());
}

}  // namespace

std::string MediaPhone::Jpeg(uint32_t rgb) {
    // The cache is shared by all MediaPhone objects, so it has its own lock. ThumbnailReply comes
    // here with mutex_ held; nothing below may take mutex_, or the two locks could be taken in
    // opposite orders.
    static std::mutex lock;
    static std::map<uint32_t, std::string> made;
    std::lock_guard<std::mutex> guard(lock);
    if (auto it = made.find(rgb); it != made.end()) return it->second;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 140, 106);
    // The fill value is RGBA, so the colour moves up a byte and gets full opacity: 0x2E86C1
    // becomes 0x2E86C1FF.
    gdk_pixbuf_fill(pixbuf, (rgb << 8) | 0xFF);
    const std::string bytes = JpegOf(pixbuf);
    g_object_unref(pixbuf);
    return made[rgb] = bytes;
}

std::string MediaPhone::Thumbnail(const std::string& picture) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    // Has to be connected before the first write, because the signal fires as soon as the loader
    // has read the picture's size.
    g_signal_connect(loader, "size-prepared", G_CALLBACK(ScaleToThumbnail), nullptr);
    const bool read = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(picture.data()), picture.size(), nullptr);
    // Closed even after a failed write, as a loader must be closed before its last reference goes.
    // Closing can itself report an incomplete picture, so both results are checked.
    const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    // The pixbuf belongs to the loader, so it is encoded before the loader is released.
    GdkPixbuf* pixbuf = read && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    const std::string bytes = pixbuf ? JpegOf(pixbuf) : std::string();
    g_object_unref(loader);
    return bytes;
}

LinkServer::RequestHook MediaPhone::Hook(LinkServer::RequestHook next) {
    // The hook holds a plain `this`, so the MediaPhone has to outlive the server that calls it.
    return [this, next](const ReceivedPacket& received) -> std::optional<std::vector<LinkPacket>> {
        // An empty vector still counts as an answer: the packet was handled and nothing is sent.
        // Only nullopt passes it on to `next`.
        if (auto replies = Answer(received)) return replies;
        return next ? next(received) : std::nullopt;
    };
}

std::optional<std::vector<LinkPacket>> MediaPhone::Answer(const ReceivedPacket& received) {
    const LinkPacket& p = received.packet;
    if (p.cmd != kFiles) return std::nullopt;
    // The mutex is not recursive, so nothing called from here may use the public methods that lock
    // it.
    std::lock_guard<std::mutex> guard(mutex_);
    switch (p.subcmd) {
    case kPictures:
    case kVideos:
    case kSongs:
    case kOfflineSongs: {
        // An acknowledgement is a meta with at least one character before the ending "_trans_ack";
        // any other meta, the bare ending included, starts the list afresh.
        const bool ack = p.meta.size() > 10 && p.meta.compare(p.meta.size() - 10, 10, "_trans_ack") == 0;
        return ListReply(p.subcmd, !ack);
    }
    case kThumbnails: return ThumbnailReply(p);
    case kDelete:
    case kOfflineDelete: return DeleteReply(received);
    case kRingtone: return std::vector<LinkPacket>{LinkPacket{kFiles, kRingtone, 1, 1, p.meta, "success"}};
    default: return std::nullopt;
    }
}

// Writes the batches out as JSON for ListReply. Empty batches are left out of both vectors, so
// contents[i] and counts[i] belong to the same batch and no reply announces 0 files.
void MediaPhone::RebuildMediaList(int subcmd) {
    List& list = lists_[subcmd];
    list.contents.clear();
    list.counts.clear();
    for (const auto& batch : media_[subcmd]) {
        if (batch.empty()) continue;
        list.contents.push_back(MediaBatchJson(batch, subcmd == kPictures));
        list.counts.push_back(batch.size());
    }
}

void MediaPhone::RebuildSongList(int subcmd) {
    List& list = lists_[subcmd];
    list.contents.clear();
    list.counts.clear();
    // What decides is whether an offline entry exists, not whether it holds songs. The loop below
    // indexes songs_ with `source`, so it never creates the offline entry by accident, which would
    // end the sharing.
    const int source = subcmd == kOfflineSongs && !songs_.count(kOfflineSongs) ? kSongs : subcmd;
    for (const auto& batch : songs_[source]) {
        if (batch.empty()) continue;
        list.contents.push_back(SongBatchJson(batch));
        list.counts.push_back(batch.size());
    }
}

// With batches of 20 and 5 songs the request gets "20", the first acknowledgement "5", the second
// "end", and later ones nothing until a new request.
std::vector<LinkPacket> MediaPhone::ListReply(int subcmd, bool request) {
    List& list = lists_[subcmd];
    if (request) {
        if (subcmd == kPictures || subcmd == kVideos) RebuildMediaList(subcmd);
        else RebuildSongList(subcmd);
        list.next = 0;
        list.ended = false;
    } else {
        // Counted even when the list has ended, and not reset by a new request.
        ++list.acks;
    }
    // A list starts out as ended, so an acknowledgement before any request gets no reply.
    if (list.ended) return {};
    // `ended` stays false here, so the acknowledgement of this reply still gets its "end".
    if (list.contents.empty() && request) return {LinkPacket{kFiles, subcmd, 1, 1, "0", kNone}};
    if (list.next < list.contents.size()) {
        const size_t i = list.next++;
        return {LinkPacket{kFiles, subcmd, 1, 1, std::to_string(list.counts[i]), list.contents[i]}};
    }
    list.ended = true;
    return {LinkPacket{kFiles, subcmd, 1, 1, "end", ""}};
}

std::vector<LinkPacket> MediaPhone::ThumbnailReply(const LinkPacket& request) {
    thumbnailPayloads_.push_back(request.content);
    std::string meta;
    std::string content;
    std::istringstream paths(request.content);
    // Empty pieces, as from a doubled or leading colon, are skipped and get no entry in the meta.
    for (std::string path; std::getline(paths, path, ':');) {
        if (path.empty()) continue;
        const std::string name = LastComponent(path);
        std::string jpeg;
        // Looks through pictures and videos alike by full path. The loops do not stop at a match,
        // so the last thumbnail found wins when a path is listed twice.
        for (const auto& [subcmd, batches] : media_)
            for (const auto& batch : batches)
                for (const MediaItem& item : batch)
                    if (item.path == path && !item.thumbnail.empty()) jpeg = item.thumbnail;
        if (jpeg.empty()) jpeg = Jpeg(ColourOf(name));
        if (!meta.empty()) meta += "|";
        // `content` is empty only until a JPEG has been added, so the malformed meta lacks the
        // length of the first entry: "a.jpg|b.jpg:900".
        meta += malformed_ && content.empty() ? name : name + ":" + std::to_string(jpeg.size());
        content += jpeg;
    }
    return {LinkPacket{kFiles, kThumbnails, kRaw, 1, meta, content}};
}

std::vector<LinkPacket> MediaPhone::DeleteReply(const ReceivedPacket& received) {
    const LinkPacket& p = received.packet;
    std::vector<std::string> paths = JsonPaths(p.content);
    // Recorded before the outcome is decided, so Deletions() also shows the requests that were
    // answered "failed".
    deletions_.push_back(Deletion{p.subcmd, received.channel, p.meta, paths});
    if (!failDeletes_) {
        const std::set<std::string> gone(paths.begin(), paths.end());
        // Both maps are searched whatever the subcommand, so a song listed among the phone's and
        // the offline songs leaves both. Paths found nowhere still get "success".
        for (auto& [subcmd, batches] : media_) EraseDeleted(batches, gone);
        for (auto& [subcmd, batches] : songs_) EraseDeleted(batches, gone);
    }
    return {LinkPacket{kFiles, p.subcmd, 1, 1, p.meta, failDeletes_ ? "failed" : "success"}};
}

void MediaPhone::SetPictureBatches(std::vector<std::vector<MediaItem>> batches) {
    std::lock_guard<std::mutex> guard(mutex_);
    media_[kPictures] = std::move(batches);
}

void MediaPhone::SetVideoBatches(std::vector<std::vector<MediaItem>> batches) {
    std::lock_guard<std::mutex> guard(mutex_);
    media_[kVideos] = std::move(batches);
}

void MediaPhone::SetSongBatches(std::vector<std::vector<SongItem>> batches) {
    std::lock_guard<std::mutex> guard(mutex_);
    songs_[kSongs] = std::move(batches);
}

// Creates the offline entry, even from an empty vector, and from then on the offline list no
// longer follows the phone's songs.
void MediaPhone::SetOfflineSongBatches(std::vector<std::vector<SongItem>> batches) {
    std::lock_guard<std::mutex> guard(mutex_);
    songs_[kOfflineSongs] = std::move(batches);
}

// The item joins the first batch, which grows by one (20 become 21) while the others keep their
// bounds. Its date therefore becomes the first day of the next list.
void MediaPhone::AddPicture(const MediaItem& item) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto& batches = media_[kPictures];
    if (batches.empty()) batches.emplace_back();
    batches.front().insert(batches.front().begin(), item);
}

void MediaPhone::AddVideo(const MediaItem& item) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto& batches = media_[kVideos];
    if (batches.empty()) batches.emplace_back();
    batches.front().insert(batches.front().begin(), item);
}

void MediaPhone::AddSong(const SongItem& item) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto& batches = songs_[kSongs];
    if (batches.empty()) batches.emplace_back();
    batches.front().insert(batches.front().begin(), item);
}

std::vector<SongItem> MediaPhone::Songs() const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<SongItem> songs;
    if (const auto it = songs_.find(kSongs); it != songs_.end())
        for (const auto& batch : it->second) songs.insert(songs.end(), batch.begin(), batch.end());
    return songs;
}

void MediaPhone::FailDeletes(bool fail) {
    std::lock_guard<std::mutex> guard(mutex_);
    failDeletes_ = fail;
}

void MediaPhone::MalformThumbnailMeta(bool malformed) {
    std::lock_guard<std::mutex> guard(mutex_);
    malformed_ = malformed;
}

std::vector<std::string> MediaPhone::ThumbnailPayloads() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return thumbnailPayloads_;
}

std::vector<MediaPhone::Deletion> MediaPhone::Deletions() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return deletions_;
}

// Counts the live items, not the JSON texts in lists_, with the same offline rule as
// RebuildSongList. Pictures and videos are kept only in media_ and songs only in songs_, so just
// one of the two sums adds anything.
size_t MediaPhone::Count(int subcmd) const {
    std::lock_guard<std::mutex> guard(mutex_);
    if (subcmd == kOfflineSongs && !songs_.count(kOfflineSongs)) subcmd = kSongs;
    size_t count = 0;
    if (auto it = media_.find(subcmd); it != media_.end())
        for (const auto& batch : it->second) count += batch.size();
    if (auto it = songs_.find(subcmd); it != songs_.end())
        for (const auto& batch : it->second) count += batch.size();
    return count;
}

size_t MediaPhone::Acknowledgements(int subcmd) const {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto it = lists_.find(subcmd);
    return it == lists_.end() ? 0 : it->second.acks;
}

namespace {

std::string DemoDate(int day) {
    // Room enough for any int: 8 characters of prefix, at most 11 for the number and the NUL make
    // 20.
    char text[24];
    std::snprintf(text, sizeof text, "2026-12-%02d", day);
    return text;
}

struct DemoSong {
    const char* name;
    const char* artist;
    const char* album;
    const char* file;
    int seconds;
};

// The phone's own songs, then the ones the music centre downloaded (its chart's songs).
constexpr DemoSong kPhoneSongs[] = {{"晴天", "周末乐队", "晴朗", "qingtian.wav", 16},
                                    {"Morning Walk", "Lena Hart", "City Mornings", "morning_walk.wav", 12},
                                    {"海边", "小河", "夏天", "haibian.wav", 20}};
constexpr DemoSong kDownloadedSongs[] = {
    {"晴天的风", "林小北", "风的方向", "林小北 - 晴天的风.wav", 15}, {"海边的信", "苏晚", "海边的信", "苏晚 - 海边的信.wav", 14},
    {"城市灯火", "周行", "夜行", "周行 - 城市灯火.wav", 16},      {"慢慢走", "陈一", "慢慢走", "陈一 - 慢慢走.wav", 12},
    {"星河", "白羽", "星河", "白羽 - 星河.wav", 18},              {"夏夜", "唐果", "夏夜晚风", "唐果 - 夏夜.wav", 13},
    {"远方来信", "何西", "远方", "何西 - 远方来信.wav", 17},      {"小小的愿望", "米粒", "米粒", "米粒 - 小小的愿望.wav", 11}};

// `folder` must end with a slash, as the file name is appended directly. Duration and size are
// taken from the finished WAV bytes, so the list agrees with the file that is pulled.
SongItem PutSong(PhoneModel& model, const DemoSong& song, const std::string& folder, uint32_t seed) {
    const std::string path = folder + song.file;
    const std::string bytes = WavSong(seed, song.seconds);
    model.AddFile(path, bytes);
    return SongItem{song.name, path, WavDurationMs(bytes), song.artist, song.album, "audio/x-wav",
                    static_cast<double>(bytes.size())};
}

}  // namespace

std::vector<SongItem> DemoOfflineSongs(PhoneModel& model, const std::string& root) {
    std::vector<SongItem> songs;
    // Seeds 100 to 107 keep clear of the 1 to 3 that FillDemoMedia uses for the phone's own songs.
    uint32_t seed = 100;
    for (const DemoSong& song : kDownloadedSongs) songs.push_back(PutSong(model, song, root + "/kestomusic/", seed++));
    return songs;
}

void FillDemoMedia(MediaPhone& phone, PhoneModel& model, int days, const std::string& root) {
    const std::string camera = root + "/DCIM/Camera/";
    std::vector<MediaItem> pictures;
    for (int day = 1; day <= days; ++day)
        for (int i = 0; i < 5 + day % 4; ++i) {
            // substr(5) drops the year, so day 3 starts with "IMG_12-03_0.jpg". The colour comes
            // from this name, as in ThumbnailReply, so the thumbnail sent for the picture has the
            // same bytes as the file.
            const std::string name = "IMG_" + DemoDate(day).substr(5) + "_" + std::to_string(i) + ".jpg";
            const std::string path = camera + name;
            const std::string bytes = MediaPhone::Jpeg(ColourOf(name));
            model.AddFile(path, bytes);
            pictures.push_back(
                MediaItem{DemoDate(day), name, path, static_cast<double>(bytes.size()), true, "image/jpeg"});
        }
    phone.SetPictureBatches(Batches(pictures, 20));
    std::vector<MediaItem> videos;
    // The min keeps the videos within the days asked for: with `days` 1 both are dated the first,
    // though their names stay the same.
    for (const auto& [day, name, rgb, seconds] :
         {std::tuple{std::min(days, 3), "VID_0301.avi", 0x2E86C1u, 6}, std::tuple{std::min(days, 2), "VID_0201.avi", 0xD35400u, 4}}) {
        const std::string bytes = MjpegAvi(rgb, seconds);
        model.AddFile(camera + name, bytes);
        videos.push_back(MediaItem{DemoDate(day), name, camera + name, static_cast<double>(bytes.size()), false, "video/x-msvideo"});
    }
    phone.SetVideoBatches({videos});
    std::vector<SongItem> songs;
    uint32_t seed = 1;
    for (const DemoSong& song : kPhoneSongs) songs.push_back(PutSong(model, song, root + "/Music/", seed++));
    // The downloaded songs join the music list and are not set as offline songs, so the offline
    // list keeps sharing it. The 3 and 8 songs fit in one batch of 20.
    for (const SongItem& song : DemoOfflineSongs(model, root)) songs.push_back(song);
    phone.SetSongBatches(Batches(songs, 20));
}

}  // namespace kesto::phonesim
