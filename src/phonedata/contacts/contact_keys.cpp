// Sort key and search keys of a contact, derived from its display name and phone numbers.

#include <string>
#include <vector>

#include "foundation/pinyin/pinyin.h"
#include "foundation/text/text_convert.h"
#include "phonedata/contacts/contact.h"

namespace kesto::phonedata {

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r'; }

// One UTF-16 character of the display name as the key builders see it.
struct ConvertedChar {
    bool converted = false;  // a syllable (or nothing) took the character's place
    std::wstring d;          // the character, lower-cased
    std::wstring p;          // its syllable (lower case), empty for blanks and dropped characters
};

// Gives one entry per UTF-16 unit of the name, so an index into the result is also a position in
// the name. Both key builders rely on this.
std::vector<ConvertedChar> ConvertName(const std::string& name, const PinyinOptions& options) {
    const std::wstring wide = kesto::AnsiToUnicode(name);
    std::vector<ConvertedChar> out;
    out.reserve(wide.size());
    for (wchar_t c : wide) {
        // Characters beyond the basic plane count as two UTF-16 units, as the name key does.
        const bool pair = static_cast<uint32_t>(c) > 0xFFFF;
        ConvertedChar ch;
        // Only A to Z are lowered, and before the conversion, so the comparison below sees the
        // same character that was converted.
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        ch.d.assign(1, c);
        std::wstring p = ConvertToPinyin(options, ch.d);
        size_t b = 0;
        size_t e = p.size();
        while (b < e && IsBlank(p[b])) ++b;
        while (e > b && IsBlank(p[e - 1])) --e;
        p = p.substr(b, e - b);
        // A result that differs from the character means a syllable took its place: "Wang " is
        // trimmed to "Wang" and stored as "wang". A blank is trimmed to nothing, so it too counts
        // as converted, with an empty syllable.
        if (p != ch.d) {
            ch.converted = true;
            for (auto& x : p)
                if (x >= L'A' && x <= L'Z') x = static_cast<wchar_t>(x - L'A' + L'a');
            ch.p = std::move(p);
        }
        out.push_back(ch);
        if (pair) out.push_back(ConvertedChar{true, L"", L""});
    }
    return out;
}

}  // namespace

// Writes each converted character as its syllable, a blank and the character itself, and joins
// runs of plain characters: "王ab" gives "wang 王 ab". With the syllable in front, names that sound
// alike sort together and the character decides between them. An empty name gives an empty key,
// which SetSortKey ignores.
void CContact::BuildSortKey() {
    const auto chars = ConvertName(name_, kPinyinOptions);
    std::wstring key;
    bool first = true;
    bool previousPlain = false;
    for (const auto& ch : chars) {
        if (ch.d.empty()) continue;  // second half of a pair
        if (ch.converted) {
            if (!first) key += L' ';
            key += ch.p;
            key += L' ';
            key += ch.d;
            previousPlain = false;
        } else {
            if (!first && !previousPlain) key += L' ';
            key += ch.d;
            previousPlain = true;
        }
        first = false;
    }
    SetSortKey(kesto::UnicodeToAnsi(key));
}

// Appends the name, initials and full pinyin keys, then one key per number. Nothing is cleared
// first, so a second call would add every key again. The order counts, because FindSearchKey
// returns the first match.
void CContact::BuildSearchKeys() {
    // Sized exactly: a cache holds these for every contact.
    searchKeys_.reserve(searchKeys_.size() + (name_.empty() ? 0 : 3) + numbers_.size());
    if (!name_.empty()) {
        const auto chars = ConvertName(name_, kPinyinOptions);
        SearchKeyToken nameKey(id_);
        nameKey.type = KEY_NAME;
        nameKey.SetKey(name_);
        nameKey.positions.reserve(chars.size());
        // Each position pairs a range of the name with a range of the key, ends exclusive. Here
        // the key is the name itself, so both ranges are equal.
        for (int32_t i = 0; i < static_cast<int32_t>(chars.size()); ++i)
            nameKey.positions.push_back(SearchPosition{i, i + 1, i, i + 1});
        searchKeys_.push_back(std::move(nameKey));

        std::wstring full;
        std::wstring initials;
        std::vector<SearchPosition> fullPositions;
        std::vector<SearchPosition> initialPositions;
        fullPositions.reserve(chars.size());
        initialPositions.reserve(chars.size());
        bool previousPlain = false;
        for (int32_t i = 0; i < static_cast<int32_t>(chars.size()); ++i) {
            const auto& ch = chars[static_cast<size_t>(i)];
            // The second half of a pair adds no text, but `i` still advances, which keeps later
            // positions in step with the name.
            if (ch.d.empty()) continue;
            const auto fullLength = [&] { return static_cast<int32_t>(full.size()); };
            const auto initialsLength = [&] { return static_cast<int32_t>(initials.size()); };
            // A plain character after another one continues the word: no blank and no initial.
            if (!ch.converted && previousPlain) {
                SearchPosition p{i, i + 1, fullLength(), 0};
                full += ch.d;
                p.keyEnd = fullLength();
                fullPositions.push_back(p);
                continue;
            }
            const std::wstring& syllable = ch.converted ? ch.p : ch.d;
            // The range starts before the blank, so the blank belongs to the character after it.
            // "王ab" gives " wang ab" with the ranges 0-5, 5-7 and 7-8, and the initials "wa".
            SearchPosition p{i, i + 1, fullLength(), 0};
            full += L' ';
            full += syllable;
            p.keyEnd = fullLength();
            fullPositions.push_back(p);
            // A blank in the name has no syllable and so no initial, but it ends the plain run:
            // "ab cd" gives the initials "ac".
            if (!syllable.empty()) {
                initialPositions.push_back(SearchPosition{i, i + 1, initialsLength(), initialsLength() + 1});
                initials += syllable[0];
            }
            previousPlain = !ch.converted;
        }
        SearchKeyToken initialsKey(id_);
        initialsKey.type = KEY_INITIALS;
        initialsKey.SetKey(kesto::UnicodeToAnsi(initials));
        initialsKey.positions = std::move(initialPositions);
        searchKeys_.push_back(std::move(initialsKey));

        SearchKeyToken fullKey(id_);
        fullKey.type = KEY_FULL_PINYIN;
        fullKey.SetKey(kesto::UnicodeToAnsi(full));
        fullKey.positions = std::move(fullPositions);
        searchKeys_.push_back(std::move(fullKey));
    }
    // Number keys are built even for a contact without a name. They get no positions, since their
    // text does not come from the name.
    for (const auto& number : numbers_) {
        SearchKeyToken key(id_);
        key.type = KEY_NUMBER;
        key.SetKey(number->data);
        searchKeys_.push_back(std::move(key));
    }
}

}  // namespace kesto::phonedata
