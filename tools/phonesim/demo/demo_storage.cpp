/*
 * Keeps file bytes, folder tree and media lists in agreement while a PC restores, backs up,
 * deletes and pastes. Hook sees a request first: restores and backups are answered here, while
 * deletes and pastes change the stored files and then go on to `next`, which supplies the reply.
 * Restore chunks collect in arriving_ under mutex_ until PutFile stores the whole. A backup
 * request becomes a list of BackupItems for backup_, whose own thread sends them, so Attach has to
 * come before the first backup.
 */
#include "phonesim/demo/demo_storage.h"

#include "phonesim/link/commands.h"
#include "phonesim/media/media_bytes.h"
#include "phonesim/media/song_tags.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>

namespace kesto::phonesim {
namespace {

constexpr int kRestore = 0x100;
constexpr int kBackup = 0x110;
constexpr int kDelete = 0x30;
constexpr int kPaste = 0x140;

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text is the name.
std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Text that does not parse gives an empty list; an element that cannot be converted ends the loop
// and keeps the strings read before it.
std::vector<std::string> JsonStrings(const std::string& text) {
    std::vector<std::string> out;
    try {
        auto array = Poco::JSON::Parser().parse(text).extract<Poco::JSON::Array::Ptr>();
        for (size_t i = 0; i < array->size(); ++i) out.push_back(array->getElement<std::string>(static_cast<unsigned>(i)));
    } catch (const Poco::Exception&) {
    } catch (const std::exception&) {
    }
    return out;
}

// A song without a title tag is listed under its file's name without the extension.
std::string TitleOf(const std::string& name) {
    const size_t dot = name.rfind('.');
    // "a.b.mp3" becomes "a.b"; a name whose only dot comes first, such as ".mp3", stays whole
    // rather than becoming empty.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

double NowMs() {
    return static_cast<double>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// "2026-12-16": the day the media lists show a new file under.
std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own tm, so hooks on several threads do not share localtime's
    // static buffer.
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

}  // namespace

SongItem SongOf(const std::string& path, const std::string& bytes, const std::string& mimeType) {
    const SongTags tags = ReadSongTags(bytes);
    // The album has no substitute and stays empty without a tag. `bytes` has to be the complete
    // file, since its length becomes the listed size.
    return SongItem{tags.title.empty() ? TitleOf(NameOf(path)) : tags.title,
                    path,
                    SongDurationMs(bytes),
                    tags.artist.empty() ? "<unknown>" : tags.artist,
                    tags.album,
                    mimeType,
                    static_cast<double>(bytes.size())};
}

DemoStorage::DemoStorage(PhoneModel& model, FileTreePhone& tree, MediaPhone& media)
    : model_(model), tree_(tree), media_(media) {}

void DemoStorage::Attach(LinkServer& server) { backup_.Attach(server); }

std::string DemoStorage::MimeOf(const std::string& name) {
    const size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    // The parameter is unsigned char because tolower is undefined for negative values, which the
    // bytes of a UTF-8 name can be where char is signed.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Restore picks the media list by the "image/", "video/" or "audio/" start of these values, so
    // a type added here also decides where a restored file is listed.
    static const std::map<std::string, std::string> kTypes = {
        {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},     {"png", "image/png"},   {"gif", "image/gif"},
        {"bmp", "image/bmp"},       {"mp3", "audio/mpeg"},      {"wav", "audio/x-wav"}, {"ogg", "audio/ogg"},
        {"avi", "video/x-msvideo"}, {"mp4", "video/mp4"},       {"txt", "text/plain"},  {"pdf", "application/pdf"},
        {"apk", "application/vnd.android.package-archive"}};
    const auto it = kTypes.find(ext);
    return it == kTypes.end() ? "application/octet-stream" : it->second;
}

// The bytes go in before the tree entry, so a file that shows up in a listing can already be
// pulled.
void DemoStorage::PutFile(const std::string& path, const std::string& bytes, double modified) {
    model_.AddFile(path, bytes);
    tree_.AddFile(path, bytes.size(), MimeOf(NameOf(path)), modified);
}

void DemoStorage::ShowInTree(const std::string& root) {
    // No date is passed, so these entries get the tree's own date, even where an entry with
    // another date was there before.
    for (const std::string& path : model_.FilesBelow(root))
        tree_.AddFile(path, model_.FileSize(path).value_or(0), MimeOf(NameOf(path)));
}

LinkServer::RequestHook DemoStorage::Hook(LinkServer::RequestHook next) {
    // The lambda holds `this`, so the storage has to outlive every use of the hook.
    return [this, next](const ReceivedPacket& received) -> std::optional<std::vector<LinkPacket>> {
        const LinkPacket& p = received.packet;
        if (p.cmd == kFiles && p.subcmd == kRestore) return Restore(p);
        if (p.cmd == kFiles && p.subcmd == kBackup) {
            // The empty list means taken without a reply, unlike nullopt. A push under way is not
            // told of the cancel; it ends once an awaited ack stays out for its whole waiting
            // time.
            if (p.meta.rfind("backup_cancel", 0) == 0) return std::vector<LinkPacket>{};
            // An ack must skip SetBackupTree, which joins the push thread: that thread would be
            // waiting for the very ack held up here.
            if (p.meta != "backup_ack") {
                const std::string channel = received.channel.empty() ? "file_transmission_channel" : received.channel;
                // This has to precede the hook call below. It joins the previous push and leaves
                // backup_ without a thread, the condition under which FilesPhone starts a new one.
                // Chunks are 512 KiB and travel on the channel the request came on.
                backup_.SetBackupTree(BackupItems(p.content), 0x80000, channel);
            }
            return backup_.Hook()(received);
        }
        // Neither this nor the paste below returns, so `next` still gets the request and forms the
        // reply.
        if (p.cmd == kFiles && p.subcmd == kDelete) Delete(p);
        if (p.cmd == kFiles && p.subcmd == kPaste) CopyBytes(p);
        return next ? next(received) : std::nullopt;
    };
}

// Chunks gather by phone path: "restore_start" with "AB", another key with "CD" and "restore_end"
// with "EF" store "ABCDEF" once, at the end. "restore_total" carries a whole file in one packet
// and is stored at once.
std::vector<LinkPacket> DemoStorage::Restore(const LinkPacket& request) {
    const LinkPacket ack{kFiles, kRestore, 1, 1, "restore_ack", "ok"};
    const size_t colon = request.meta.find(':');
    if (colon == std::string::npos) return {ack};
    const std::string key = request.meta.substr(0, colon);
    const std::string path = request.meta.substr(colon + 1);
    std::string whole;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Assigning instead of appending drops what an earlier, unfinished restore of the same
        // path left behind.
        if (key == "restore_total" || key == "restore_start") arriving_[path] = request.content;
        else if (arriving_.count(path)) arriving_[path] += request.content;
        if (key != "restore_total" && key != "restore_end") return {ack};
        whole = std::move(arriving_[path]);
        // Without the erase the emptied entry would remain, and a later chunk without a start
        // would be taken as part of an open transfer.
        arriving_.erase(path);
    }
    // The lock is released by now, so chunks of other files need not wait while this one is stored
    // and its thumbnail made.
    PutFile(path, whole, NowMs());
    const std::string mime = MimeOf(NameOf(path));
    if (mime.rfind("image/", 0) == 0)
        media_.AddPicture(
            MediaItem{Today(), NameOf(path), path, static_cast<double>(whole.size()), true, mime, MediaPhone::Thumbnail(whole)});
    else if (mime.rfind("video/", 0) == 0)
        media_.AddVideo(MediaItem{Today(), NameOf(path), path, static_cast<double>(whole.size()), false, mime});
    else if (mime.rfind("audio/", 0) == 0)
        media_.AddSong(SongOf(path, whole, mime));
    return {ack};
}

// Paths are collected first and made relative afterwards, so "curr_path" may stand anywhere in the
// array.
std::vector<BackupItem> DemoStorage::BackupItems(const std::string& requestJson) const {
    std::vector<std::string> paths;
    std::string folder;
    try {
        auto array = Poco::JSON::Parser().parse(requestJson).extract<Poco::JSON::Array::Ptr>();
        for (size_t i = 0; i < array->size(); ++i) {
            auto object = array->getObject(static_cast<unsigned>(i));
            // Poco gives a null pointer for an element that is not an object; such elements are
            // skipped.
            if (!object) continue;
            if (object->has("backup_path")) paths.push_back(object->getValue<std::string>("backup_path"));
            if (object->has("curr_path")) folder = object->getValue<std::string>("curr_path");
        }
    } catch (const std::exception&) {
        // Paths already read are dropped too, and the push then announces a total of 0 and no
        // files.
        return {};
    }
    // A path below the shown folder keeps the part below it; any other its name.
    const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    // The slash at the end of `base` keeps neighbours apart: with "/sdcard/DCIM" shown,
    // "/sdcard/DCIM/x/a.jpg" gives "x/a.jpg", but "/sdcard/DCIM2/a.jpg" just "a.jpg".
    auto relative = [&](const std::string& path) {
        return !base.empty() && path.rfind(base, 0) == 0 ? path.substr(base.size()) : NameOf(path);
    };
    std::vector<BackupItem> items;
    for (const std::string& path : paths) {
        const auto entry = tree_.Entry(path);
        const bool folderEntry = entry && entry->folder;
        // The folder goes ahead of its files and is sent even when it holds none.
        if (folderEntry) items.push_back(BackupItem{relative(path), true, ""});
        for (const std::string& file : model_.FilesBelow(path)) {
            // A path the tree does not list as a folder stands for the one file at exactly that
            // path.
            if (!folderEntry && file != path) continue;
            // With "/sdcard/DCIM" shown, "/sdcard/DCIM/Camera" and its file ".../Camera/x/a.jpg"
            // give "Camera" + "/x/a.jpg". Deeper folders get no item of their own and appear just
            // in such names.
            const std::string name = folderEntry ? relative(path) + file.substr(path.size()) : relative(path);
            const uint64_t size = model_.FileSize(file).value_or(0);
            items.push_back(BackupItem{name, false, model_.ReadFile(file, 0, size)});
        }
    }
    return items;
}

void DemoStorage::Delete(const LinkPacket& request) {
    for (const std::string& path : JsonStrings(request.content)) {
        // Done here because the reply comes from `next`, whichever hook takes it. Should the
        // tree's own Delete run afterwards, it finds nothing left and still answers "success".
        tree_.Remove(path);
        for (const std::string& file : model_.FilesBelow(path)) model_.RemoveFile(file);
    }
}

void DemoStorage::CopyBytes(const LinkPacket& request) {
    const size_t colon = request.meta.find(':');
    if (colon == std::string::npos) return;
    // Any word other than "cut" before the colon copies.
    const bool move = request.meta.substr(0, colon) == "cut";
    const std::string target = request.meta.substr(colon + 1);
    for (const std::string& path : JsonStrings(request.content)) {
        // Cutting off the parent keeps the copied folder's own name: "/sdcard/Music/x/b.mp3" from
        // "/sdcard/Music" into "/sdcard/Bak" becomes "/sdcard/Bak/Music/x/b.mp3".
        const std::string parent = path.substr(0, path.rfind('/'));
        for (const std::string& file : model_.FilesBelow(path)) {
            const uint64_t size = model_.FileSize(file).value_or(0);
            const std::string bytes = model_.ReadFile(file, 0, size);
            // Removal comes before the add because a file cut and pasted into its own folder has
            // the same old and new path; the other order would delete it.
            if (move) model_.RemoveFile(file);
            model_.AddFile(target + file.substr(parent.size()), bytes);
        }
    }
}

}  // namespace kesto::phonesim
