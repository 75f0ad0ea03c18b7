/*
 * Converts between the music page's JSON and the program's download records. A song is first read
 * whole into SongMembers as UTF-8, and only then are its addresses checked and its texts converted
 * into the task, so a missing member is noticed before any of them is copied. Lists of song IDs
 * take a simpler path and stay UTF-8 in both directions. Parse errors are caught here and turned
 * into false or an empty optional.
 */
#include "webview/music_song_json.h"

#include <memory>
#include <optional>
#include <sstream>

#include "foundation/json/members.h"
#include "foundation/json/number_cast.h"
#include "foundation/json/reader.h"
#include "foundation/json/utf8_reader.h"
#include "foundation/json/writer.h"
#include "foundation/text/text_convert.h"
#include "services/download/music_info.h"
#include "webview/web_address.h"

namespace kesto::webview {
namespace {

using kesto::services::MusicInfo;

// The members a song must carry, each of its type.
struct SongMembers {
    // ReadSong fills these fields by position, so their order must match its braces; two swapped
    // strings would still compile and silently mix up the song.
    std::string songId;
    double size;
    std::string address;
    std::string picture;
    std::string name;
    std::string singer;
    std::string lyrics;
};

// The members as the page wrote them (UTF-8).
std::optional<SongMembers> ReadSong(const std::string& utf8) {
    std::istringstream in(utf8);
    json::Object object;
    try {
        json::ReadUtf8Object(object, in);
        // The first member that is absent or of the wrong type throws, so there is never a
        // half-read song.
        return SongMembers{json::StringMember(object, "songid"),   json::NumberMember(object, "size"),
                           json::StringMember(object, "durl"),     json::StringMember(object, "picurl"),
                           json::StringMember(object, "songname"), json::StringMember(object, "singername"),
                           json::StringMember(object, "lrc")};
    } catch (const json::Exception&) {
        return std::nullopt;
    }
}

// An address a song may carry: none, or a web address.
bool Allowed(const std::string& address) { return address.empty() || ParseWebAddress(address).has_value(); }

}  // namespace

bool ParseMusicInfo(const std::string& text, DownloadTaskInfo& task) {
    auto song = std::make_shared<MusicInfo>();
    // The task and this pointer share one record, so what is written through `song` further down
    // also appears in the task.
    task.app = song;
    task.category = "music";
    const std::optional<SongMembers> read = ReadSong(text);
    if (!read) return false;
    // Narrow task fields hold the "ANSI" form, wide ones the text itself.
    const std::string address = Utf8ToAnsi(read->address);
    const std::string picture = Utf8ToAnsi(read->picture);
    // The check is made on the converted texts because those are the ones stored. A refusal here
    // leaves only the category and an empty song record set in the task.
    if (!Allowed(address) || !Allowed(picture)) return false;
    song->songId = Utf8ToAnsi(read->songId);
    task.size = json::ToIntegerClamped<std::int64_t>(read->size);
    task.downloadUrl = address;
    task.imageUrl = picture;
    song->name = Utf8ToUnicode(read->name);
    task.title = song->name;
    song->singer = Utf8ToUnicode(read->singer);
    song->lyricsUrl = Utf8ToUnicode(read->lyrics);
    return true;
}

// An empty result and no result differ: [] and [5] both give an empty list, while text that is not
// an array gives nothing.
std::optional<std::vector<std::string>> ParseSongIds(const std::string& text) {
    std::istringstream in(text);
    json::Array array;
    try {
        json::ReadUtf8Array(array, in);
    } catch (const json::Exception&) {
        return std::nullopt;
    }
    std::vector<std::string> ids;
    for (auto element = array.Begin(); element != array.End(); ++element) {
        // Caught for each element, so one bad member does not lose the others: ["a", 5, "b"] gives
        // "a" and "b".
        try {
            ids.push_back(element->AsConstString().Value());
        } catch (const json::Exception&) {
        }
    }
    return ids;
}

std::string BuildSongIdsJson(const std::vector<std::string>& ids) {
    json::Array array;
    for (const std::string& id : ids) array.Insert(json::String(id));
    return json::Writer::CompactText(array);
}

}  // namespace kesto::webview
