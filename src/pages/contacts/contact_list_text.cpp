/*
 * Computes display strings for contacts without touching any control. Narrow input is converted to
 * wide text, and the two marking functions share Marked, which escapes the three pieces separately
 * so that only its own tags act as markup. Their ranges count different things: UTF-16 units for
 * names, bytes for numbers. An unusable range gives the whole text escaped, without a mark.
 */
#include "pages/contacts/contact_list_text.h"

#include "foundation/text/text_convert.h"
#include "platform/ui/ui_edit_core.h"
#include "platform/ui/ui_render.h"

#include <optional>

namespace kesto::pages {

namespace {

constexpr int kWholeTextUnits = 10;
constexpr int kShortenedUnits = 9;
constexpr const wchar_t* kMarkOpen = L"<c #FF0000><b>";
constexpr const wchar_t* kMarkClose = L"</b></c>";

std::wstring Escaped(const std::wstring& text) { return DuiLib::CRenderEngine::EscapeMarkup(text.c_str()); }

// The index of the character that starts at UTF-16 unit `units`; none inside a pair or past the end.
std::optional<size_t> CharAtUnit(const std::wstring& text, int units) {
    int seen = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        // Tested before the end check, so a range may end at the text's end. A character above
        // 0xFFFF counts two units: in one such character followed by "b", unit 0 gives index 0,
        // unit 1 none and unit 2 index 1.
        if (seen == units) return i;
        if (seen > units || i == text.size()) break;
        seen += text[i] > 0xFFFF ? 2 : 1;
    }
    return std::nullopt;
}

std::wstring Marked(const std::wstring& before, const std::wstring& hit, const std::wstring& after) {
    return Escaped(before) + kMarkOpen + Escaped(hit) + kMarkClose + Escaped(after);
}

}  // namespace

char ContactLetter(std::string_view sortKey) {
    const char c = sortKey.empty() ? '#' : sortKey.front();
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return c;
    return '#';
}

std::wstring JoinRowItems(const std::vector<std::string>& items) {
    std::string joined;
    for (const std::string& item : items) joined += item + " ; ";
    // An empty list skips the cut, as its size minus two would wrap around.
    if (joined.size() >= 2) joined.resize(joined.size() - 2);
    return AnsiToUnicode(joined);
}

FittedText FitShortText(std::wstring_view text) {
    // Eleven units become nine plus the ellipsis, ten in all.
    if (DuiLib::Utf16Length(text) <= kWholeTextUnits) return {std::wstring(text), {}};
    return {DuiLib::Utf16Prefix(text, kShortenedUnits) + L"\u2026", std::wstring(text)};
}

std::wstring MarkNameHit(const std::string& name, int start, int end) {
    const std::wstring text = AnsiToUnicode(name);
    if (start < 0 || start >= end) return Escaped(text);
    const std::optional<size_t> first = CharAtUnit(text, start);
    const std::optional<size_t> last = CharAtUnit(text, end);
    if (!first || !last) return Escaped(text);
    return Marked(text.substr(0, *first), text.substr(*first, *last - *first), text.substr(*last));
}

std::wstring MarkNumberHit(const std::string& number, int start, int end) {
    if (start < 0 || start >= end || static_cast<size_t>(end) > number.size()) return Escaped(AnsiToUnicode(number));
    size_t hitEnd = static_cast<size_t>(end);
    // For "138-1234" with range 0 to 4 only "138" is marked; a range holding just the dash becomes
    // empty and is returned unmarked below.
    if (number[hitEnd - 1] == '-') --hitEnd;
    const size_t from = static_cast<size_t>(start);
    if (hitEnd <= from) return Escaped(AnsiToUnicode(number));
    return Marked(AnsiToUnicode(number.substr(0, from)), AnsiToUnicode(number.substr(from, hitEnd - from)),
                  AnsiToUnicode(number.substr(hitEnd)));
}

}  // namespace kesto::pages
