/*
 * Turns song data into display text and converts between player times and slider values.
 */
#include "pages/music/music_texts.h"

#include <algorithm>
#include <cstdio>

#include "foundation/text/text_convert.h"
#include "platform/ui/ui_render.h"

namespace kesto::pages {

namespace {

// Names and singers come from the phone: shown as they are, never read as markup.
std::wstring Escaped(const std::wstring& text) { return DuiLib::CRenderEngine::EscapeMarkup(text.c_str()); }

}  // namespace

std::wstring SongTitle(const std::string& ansiName) {
    // "a.b.mp3" becomes "a.b", and ".mp3" gives an empty title.
    const size_t dot = ansiName.rfind('.');
    return AnsiToUnicode(dot == std::string::npos ? ansiName : ansiName.substr(0, dot));
}

std::wstring SongInfoHtml(const kesto::phonedata::MusicFileInfo& song, bool selected) {
    std::wstring html = (selected ? L"<c #FFFFFF>" : L"<c #4D4D4D>") + Escaped(SongTitle(song.name)) + L"</c>";
    if (song.artist != "<unknown>")
        html += (selected ? L"<c #FFFFFF> -  " : L"<c #A1A1A1> -  ") + Escaped(AnsiToUnicode(song.artist)) + L"</c>";
    return html;
}

std::wstring DurationText(int64_t seconds) {
    // A negative length shows as " 0:00". Minutes are not carried into hours: 3725 seconds give
    // "62:05".
    seconds = std::max<int64_t>(seconds, 0);
    wchar_t text[32];
    std::swprintf(text, std::size(text), L"%2lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

int ProgressValue(int64_t position, int64_t duration) {
    if (duration <= 0 || position <= 0) return 0;
    // The fraction is dropped before the step of 10 is applied: position 45 of 200 gives 22
    // percent and the value 220.
    const int64_t percent = position * 100 / duration;
    return static_cast<int>(std::min<int64_t>(percent, 100)) * 10;
}

int64_t SeekTarget(int value, int64_t duration) {
    if (duration <= 0) return 0;
    // Value 220 of a duration of 200 gives 44. A negative value counts as 0, and one above 1000
    // ends at the duration.
    return std::min<int64_t>(static_cast<int64_t>(std::max(value, 0)) * duration / 1000, duration);
}

}  // namespace kesto::pages
