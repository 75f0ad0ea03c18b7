#include "webview/music_song_json.h"

#include <memory>
#include <optional>
#include <sstream>

#include "foundation/json/number_cast.h"
#include "foundation/json/reader.h"
#include "foundation/text/text_convert.h"
#include "services/download/music_info.h"
#include "webview/web_address.h"

namespace kesto::webview {
namespace {

using kesto::services::MusicInfo;

// The members are read from the "ANSI" form of the text, as every narrow task field holds it.
std::optional<json::Object> ReadObject(const std::string& utf8) {
    std::istringstream in(Utf8ToAnsi(utf8));
    json::Object object;
    try {
        json::Reader::Read(object, in);
    } catch (const json::Exception&) {
        return std::nullopt;
    }
    return object;
}

// The member as read by `read`; nothing when it is missing or of another type.
template <class T, class Read>
std::optional<T> Member(const json::Object& object, const char* name, Read read) {
    const auto found = object.Find(name);
    if (found == object.End()) return std::nullopt;
    try {
        return read(found->element);
    } catch (const json::Exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> Text(const json::Object& object, const char* name) {
    return Member<std::string>(object, name, [](const json::UnknownElement& e) { return e.AsConstString().Value(); });
}

std::optional<double> Number(const json::Object& object, const char* name) {
    return Member<double>(object, name, [](const json::UnknownElement& e) { return e.AsConstNumber().Value(); });
}

// An address a song may carry: none, or a web address.
bool Allowed(const std::string& address) { return address.empty() || ParseWebAddress(address).has_value(); }

}  // namespace

bool ParseMusicInfo(const std::string& text, DownloadTaskInfo& task) {
    auto song = std::make_shared<MusicInfo>();
    task.app = song;
    task.category = "music";
    const std::optional<json::Object> object = ReadObject(text);
    if (!object) return false;
    const auto songId = Text(*object, "songid");
    const auto size = Number(*object, "size");
    const auto address = Text(*object, "durl");
    const auto picture = Text(*object, "picurl");
    const auto name = Text(*object, "songname");
    const auto singer = Text(*object, "singername");
    const auto lyrics = Text(*object, "lrc");
    if (!songId || !size || !address || !picture || !name || !singer || !lyrics) return false;
    if (!Allowed(*address) || !Allowed(*picture)) return false;
    song->songId = *songId;
    task.size = json::ToIntegerClamped<std::int64_t>(*size);
    task.downloadUrl = *address;
    task.imageUrl = *picture;
    song->name = AnsiToUnicode(*name);
    task.title = song->name;
    song->singer = AnsiToUnicode(*singer);
    song->lyricsUrl = AnsiToUnicode(*lyrics);
    return true;
}

}  // namespace kesto::webview
