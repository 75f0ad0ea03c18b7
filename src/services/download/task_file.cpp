/*
 * Turns a download task into a small JSON text and back, so that an unfinished download can be
 * taken up again from disk. Writing is done by hand: each value goes through Pair and its
 * escaping, and the result uses one byte per plain character. Reading widens those bytes, parses
 * them into a property tree and fills the task from it. Song records use the same Music member as
 * task files, so one writer and one reader serve both. The writer and reader must agree on member
 * names, because a missing required member makes the whole task file unreadable.
 */
#include "services/download/task_file.h"

#include <boost/property_tree/ptree.hpp>
#include <cstdio>
#include <sstream>

#include "foundation/http/file_download.h"
#include "foundation/log.h"
#include "foundation/text/digest.h"
#include "foundation/text/text_convert.h"
#include "foundation/text/tree_readers.h"
#include "platform/os/encoding.h"
#include "platform/os/files.h"

namespace kesto::services {

std::string EscapeTaskFileText(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        const auto c = static_cast<std::uint32_t>(wc);
        switch (c) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '/': out += "\\/"; continue;
            case '\b': out += "\\b"; continue;
            case '\f': out += "\\f"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            default: break;
        }
        if (c >= 0x20 && c <= 0xFF) {
            out += static_cast<char>(c);
            continue;
        }
        auto unit = [&out](std::uint32_t u) {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(u));
            out += buffer;
        };
        if (c > 0xFFFF) {  // as a UTF-16 surrogate pair
            const std::uint32_t v = c - 0x10000;
            unit(0xD800 + (v >> 10));
            unit(0xDC00 + (v & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

namespace {

// Only the value is escaped, so `name` must be plain text, as the literals passed here are.
// Numbers are written as quoted strings too, and the reader converts them back.
std::string Pair(const char* name, std::wstring_view value) {
    return std::string("\"") + name + "\":\"" + EscapeTaskFileText(value) + "\"";
}

std::wstring Wide(const std::string& ansi) { return AnsiToUnicode(ansi); }

// The stream's default format keeps six significant digits, so a third is written as 0.333333 and
// may read back slightly changed.
std::wstring FloatText(float value) {
    std::wostringstream out;
    out << value;
    return out.str();
}

// The picture key is not written, so a song read back has an empty one.
std::string MusicMember(const MusicInfo& song) {
    return "\"Music\":{" + Pair("Name", song.name) + "," + Pair("Singer", song.singer) + "," +
           Pair("SongID", Wide(song.songId)) + "," + Pair("Lyrics", song.lyricsUrl) + "}";
}

// Each member has a default, so a missing one gives empty text instead of failing the whole
// record.
void ReadMusicMember(const boost::property_tree::wptree& music, MusicInfo& song) {
    song.name = music.get<std::wstring>(L"Name", L"");
    song.singer = music.get<std::wstring>(L"Singer", L"");
    song.songId = UnicodeToAnsi(music.get<std::wstring>(L"SongID", L""));
    song.lyricsUrl = music.get<std::wstring>(L"Lyrics", L"");
}

// A task file or song record: one JSON object, each byte the character of the same value (\u
// escapes are decoded by the parser). False when it is missing, not a regular file, too long or
// not JSON.
bool ReadRecordFile(const std::filesystem::path& file, boost::property_tree::wptree& tree) {
    const std::optional<std::string> bytes = platform::ReadRegularFile(file, kMaxRecordFileBytes);
    if (!bytes) return false;
    std::wstring text;
    text.reserve(bytes->size());
    // The unsigned type matters: where char is signed, a byte such as E9 would otherwise widen to
    // a negative value instead of 0xE9.
    for (unsigned char byte : *bytes) text += static_cast<wchar_t>(byte);
    try {
        ReadJsonTree(text, tree);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

}  // namespace

std::string OfferAddressDigest(const DownloadTaskInfo& task) {
    // Without an address there is no digest, even if cookies are present. TaskFileContent makes
    // the same test to choose the stored digest instead.
    if (task.downloadUrl.empty()) return {};
    // Each text after its length, so that no two lists of texts give the same bytes.
    std::string bytes = std::to_string(task.downloadUrl.size()) + ":" + task.downloadUrl;
    // Cookies "ab" and "c" add 2:ab1:c, while "a" and "bc" add 1:a2:bc; joined without lengths,
    // both would be abc. The order of the cookies also changes the digest.
    for (const std::string& cookie : task.cookies) bytes += std::to_string(cookie.size()) + ":" + cookie;
    return Sha256Hex(bytes);
}

// ReadTaskFile restores the digest but not the address. A task saved again before it has an
// address therefore passes its stored digest on, where computing a new one would give empty text
// and lose it.
std::string TaskFileContent(const DownloadTaskInfo& task) {
    const AppInfo* app = task.GetAppInfo();
    std::string out = "{";
    // ReadTaskFile requires this member to be a number but does not use its value.
    out += Pair("version", L"1") + ",";
    out += Pair("ID", Wide(task.id)) + ",";
    out += Pair("Size", std::to_wstring(task.size)) + ",";
    out += Pair("LocalPath", task.localPath) + ",";
    out += Pair("LocalImage", task.localImage) + ",";
    out += Pair("ImgURL", Wide(task.imageUrl)) + ",";
    out += Pair("ContentID", Wide(task.contentId)) + ",";
    out += Pair("Device", Wide(task.device)) + ",";
    out += "\"Status\":{" + Pair("InstallStatus", std::to_wstring(task.status)) + "," +
           Pair("ProgressType", std::to_wstring(task.progressType)) + "," + Pair("Progress", FloatText(task.progress)) +
           "},";
    // Written even when the task has no app record, with an empty package name, version -1 and
    // offer 0, because ReadTaskFile fails without the first three members.
    out += "\"App\":{" + Pair("PackageName", Wide(app ? app->packageName : std::string())) + "," +
           Pair("Title", task.title) + "," + Pair("VersionCode", std::to_wstring(app ? app->versionCode : -1)) + "," +
           Pair("OfferVersionCode", std::to_wstring(app ? app->offerVersionCode : 0)) + "},";
    out += Pair("Validator", Wide(task.validator)) + ",";
    out += Pair("Checksum", Wide(task.offerChecksum)) + ",";
    // The address is not kept (it may carry a token, and cookies go with it): only what tells a
    // new try whether it names the same one.
    out += Pair("Offer", Wide(task.downloadUrl.empty() ? task.offerAddressDigest : OfferAddressDigest(task)));
    if (const auto* song = dynamic_cast<const MusicInfo*>(task.app.get())) out += "," + MusicMember(*song);
    out += "}\n";
    return out;
}

// Empty text means that the task carries no song, so there is nothing to record.
std::string SongRecordContent(const DownloadTaskInfo& task) {
    const auto* song = dynamic_cast<const MusicInfo*>(task.app.get());
    if (!song) return {};
    return "{" + Pair("version", L"1") + "," + MusicMember(*song) + "}\n";
}

std::optional<MusicInfo> ReadSongRecord(const std::filesystem::path& songFile) {
    std::filesystem::path recordFile = songFile;
    // Appends to the full file name and keeps the song's own extension; replace_extension would
    // drop it.
    recordFile += platform::FsPath(std::wstring_view(kSongRecordExtension));
    boost::property_tree::wptree tree;
    if (!ReadRecordFile(recordFile, tree)) return std::nullopt;
    const auto music = tree.get_child_optional(L"Music");
    if (!music) return std::nullopt;
    MusicInfo song;
    ReadMusicMember(*music, song);
    return song;
}

// Required members are all read into locals before the task's fields are assigned, so a missing or
// malformed one returns false with those fields unchanged. Two things differ on failure: a task
// without an app record has already been given an empty one, and `remaining` is not set.
bool ReadTaskFile(const std::filesystem::path& downloadFile, DownloadTaskInfo& task, std::int64_t& remaining) {
    KLOG_DEBUG("start to the information of application that no finished to download......");
    if (!task.GetAppInfo()) task.app = std::make_shared<AppInfo>();
    std::error_code error;
    const auto currentSize = std::filesystem::file_size(downloadFile, error);
    // A download file that is missing or cannot be measured counts as zero bytes, which leaves the
    // whole size to fetch.
    const std::int64_t current = error ? 0 : static_cast<std::int64_t>(currentSize);
    std::filesystem::path infoFile = downloadFile;
    infoFile += platform::FsPath(std::wstring_view(kTaskFileExtension));
    boost::property_tree::wptree tree;
    if (!ReadRecordFile(infoFile, tree)) return false;
    try {
        // These two readers throw when the member is missing or does not convert, and the catch
        // below turns that into false.
        auto get = [&tree](const wchar_t* key) { return tree.get<std::wstring>(key); };
        auto getNumber = [&tree](const wchar_t* key) { return tree.get<std::int64_t>(key); };
        (void)getNumber(L"version");
        const auto status = static_cast<std::int32_t>(getNumber(L"Status.InstallStatus"));
        const auto progressType = static_cast<std::int32_t>(getNumber(L"Status.ProgressType"));
        const float progress = tree.get<float>(L"Status.Progress");
        const std::wstring id = get(L"ID");
        const std::wstring package = get(L"App.PackageName");
        const std::wstring title = get(L"App.Title");
        const auto versionCode = static_cast<std::int32_t>(getNumber(L"App.VersionCode"));
        const std::wstring localPath = get(L"LocalPath");
        const std::wstring localImage = get(L"LocalImage");
        const std::wstring imageUrl = get(L"ImgURL");
        const std::wstring contentId = get(L"ContentID");
        const std::wstring device = get(L"Device");
        const std::int64_t size = getNumber(L"Size");
        // The reads with a default accept files that lack the member, so an absent validator,
        // checksum, offer or offered version does not reject the task.
        const std::wstring validator = tree.get<std::wstring>(L"Validator", std::wstring());
        const auto offerVersionCode = tree.get<std::int32_t>(L"App.OfferVersionCode", 0);
        const std::wstring checksum = tree.get<std::wstring>(L"Checksum", std::wstring());
        const std::wstring offer = tree.get<std::wstring>(L"Offer", std::wstring());

        task.status = status;
        task.progressType = progressType;
        task.progress = progress;
        task.id = UnicodeToAnsi(id);
        task.GetAppInfo()->packageName = UnicodeToAnsi(package);
        // An empty stored title leaves the one the caller had already set.
        if (!title.empty()) task.title = title;
        task.GetAppInfo()->versionCode = versionCode;
        task.GetAppInfo()->offerVersionCode = offerVersionCode;
        task.offerChecksum = UnicodeToAnsi(checksum);
        task.offerAddressDigest = UnicodeToAnsi(offer);
        task.localPath = localPath;
        task.localImage = localImage;
        task.imageUrl = UnicodeToAnsi(imageUrl);
        task.contentId = UnicodeToAnsi(contentId);
        task.device = UnicodeToAnsi(device);
        task.size = size;
        task.validator = ResponseValidator(UnicodeToAnsi(validator), {});  // one that can be sent back
        // Has to stay after the last write through GetAppInfo(): from here the slot holds a
        // MusicInfo, which is not an AppInfo, and the record filled above is released.
        if (const auto music = tree.get_child_optional(L"Music")) {
            auto song = std::make_shared<MusicInfo>();
            ReadMusicMember(*music, *song);
            task.app = std::move(song);
        }
        KLOG_DEBUG("ID is %s", task.id.c_str());
        KLOG_DEBUG("application size is %ld", static_cast<long>(size));
    } catch (const std::exception&) {
        return false;
    }
    // With a size of 1000 and 400 bytes on disk, 600 remain. The result is not clamped, so it is
    // negative when the file is longer than the recorded size.
    remaining = task.size - current;
    KLOG_DEBUG("remain size is %ld\n", static_cast<long>(remaining));
    return true;
}

// Makes a title usable as a single file name: A/B: C? becomes A_B_ C_. The result is never empty
// and has no extension added.
std::wstring SanitizeFileName(std::wstring_view title) {
    std::wstring name;
    std::size_t bytes = 0;
    for (wchar_t c : title) {
        const auto code = static_cast<std::uint32_t>(c);
        // Control characters are dropped, not replaced, so they use none of the byte budget.
        if (code < 0x20 || c == 0x7F) continue;
        if (std::wstring_view(L"\\/:*?\"<>|").find(c) != std::wstring_view::npos) c = L'_';
        // Its bytes in UTF-8 (a value that is no character counts as the most one can take).
        const std::size_t size = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        // Stops before the character that would pass the limit instead of cutting its bytes, and
        // takes nothing after it, so the name is always a prefix of the cleaned title.
        if (bytes + size > kMaxTitleNameBytes) break;
        bytes += size;
        name += c;
    }
    // Tested after the cleaning, because dropping control characters can leave just one or two
    // dots, which would name a directory.
    if (name == L"." || name == L"..") name = L"_";
    // Covers an empty title as well as one made up only of control characters.
    if (name.empty()) name = L"download";
    return name;
}

}  // namespace kesto::services
