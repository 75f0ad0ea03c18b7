#include "webview/music_song_json.h"

#include <memory>
#include <optional>
#include <sstream>

#include "foundation/json/members.h"
#include "foundation/json/number_cast.h"
#include "foundation/json/reader.h"
#include "foundation/text/text_convert.h"
#include "services/download/music_info.h"
#include "webview/web_address.h"

namespace kesto::webview {
namespace {

using kesto::services::MusicInfo;

// The members a song must carry, each of its type.
struct SongMembers {
    std::string songId;
    double size;
    std::string address;
    std::string picture;
    std::string name;
    std::string singer;
    std::string lyrics;
};

// The members are read from the "ANSI" form of the text, as every narrow task field holds it.
std::optional<SongMembers> ReadSong(const std::string& utf8) {
    std::istringstream in(Utf8ToAnsi(utf8));
    json::Object object;
    try {
        json::Reader::Read(object, in);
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
    task.app = song;
    task.category = "music";
    const std::optional<SongMembers> read = ReadSong(text);
    if (!read || !Allowed(read->address) || !Allowed(read->picture)) return false;
    song->songId = read->songId;
    task.size = json::ToIntegerClamped<std::int64_t>(read->size);
    task.downloadUrl = read->address;
    task.imageUrl = read->picture;
    song->name = AnsiToUnicode(read->name);
    task.title = song->name;
    song->singer = AnsiToUnicode(read->singer);
    song->lyricsUrl = AnsiToUnicode(read->lyrics);
    return true;
}

}  // namespace kesto::webview
