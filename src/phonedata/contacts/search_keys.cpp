/*
 * Finds a typed query in the keys of a contact and maps the match back to the characters to
 * highlight. A SearchQuery holds the prepared forms of the query, and MatchKeyText picks the form
 * and the matcher by key type. A token's Match leaves the span in the token, where HighlightSpan
 * and ContactSearchHit::Of read it, so both belong after a successful Match. What the end of that
 * span means depends on the key type, so the type has to travel with it.
 */
#include "phonedata/contacts/search_keys.h"

#include <algorithm>

#include "foundation/text/text_convert.h"
#include "platform/os/encoding.h"

namespace kesto::phonedata {

namespace {

// Narrower than IsRegexSpace: vertical tab and form feed are not trimmed.
bool IsTrimBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The white-space class of the pinyin pattern (as "\s" of a regular expression on narrow text).
bool IsRegexSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::u16string ToUtf16(const std::string& ansi) {
    return kesto::platform::WideToU16(kesto::AnsiToUnicode(ansi));
}

// Greedy, backtracking match of units[i..] at key[pos..]; returns the end offset or npos.
size_t MatchUnits(std::string_view key, std::string_view units, size_t i, size_t pos, bool pinyin) {
    // The end includes separators taken after the last query byte: "12" in "12-34" ends at 3, not
    // 2.
    if (i == units.size()) return pos;
    if (pos >= key.size() || key[pos] != units[i]) return std::string::npos;
    ++pos;
    size_t run = 0;
    while (pos + run < key.size() && (pinyin ? IsRegexSpace(key[pos + run]) : key[pos + run] == '-')) ++run;
    // If the next query byte is itself a separator, taking the whole run could swallow the byte it
    // needs, so shorter runs have to be tried.
    const bool nextIsSeparator =
        i + 1 < units.size() && (pinyin ? IsRegexSpace(units[i + 1]) : units[i + 1] == '-');
    if (!nextIsSeparator) {
        // Only the longest run can be followed by a byte that is not a separator.
        return MatchUnits(key, units, i + 1, pos + run, pinyin);
    }
    // Tries the longest run first and ends with 0. For query "1-2" on key "1-2", taking the '-' as
    // a run leaves '2' where '-' is wanted; taking none matches and ends at 3.
    for (size_t take = run + 1; take-- > 0;) {
        const size_t end = MatchUnits(key, units, i + 1, pos + take, pinyin);
        if (end != std::string::npos) return end;
    }
    return std::string::npos;
}

}  // namespace

void TrimLeftWhitespace(std::string& text) {
    const auto first = std::find_if_not(text.begin(), text.end(), IsTrimBlank);
    if (first == text.end()) return;  // only blanks (or empty): unchanged
    text.erase(text.begin(), first);
}

void TrimRightWhitespace(std::string& text) {
    const auto last = std::find_if_not(text.rbegin(), text.rend(), IsTrimBlank);
    if (last == text.rend()) return;
    // The base of a reverse iterator is one past the character it refers to, so the last non-blank
    // stays.
    text.erase(last.base(), text.end());
}

std::string EscapeSearchPattern(const std::string& query) {
    std::string trimmed = query;
    TrimRightWhitespace(trimmed);
    TrimLeftWhitespace(trimmed);
    std::string out;
    out.reserve(trimmed.size() * 2);
    for (const char c : trimmed) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test below
        // without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80 && !IsAsciiAlnum(byte)) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

bool MatchSpacedPattern(std::string_view key, std::string_view query, bool leadingSpace, size_t& start,
                        size_t& end) {
    // The offset key.size() is included so that an empty query matches even an empty number key,
    // as an empty span.
    for (size_t s = 0; s <= key.size(); ++s) {
        size_t pos = s;
        // The blank ties a pinyin match to the start of a syllable and belongs to the span. In "
        // zhang san", "san" gives start 6 and end 10, while "ang" finds nothing.
        if (leadingSpace) {
            if (s >= key.size() || !IsRegexSpace(key[s])) continue;
            ++pos;
        } else if (!query.empty() && (s >= key.size() || key[s] != query[0])) {
            continue;
        }
        const size_t e = MatchUnits(key, query, 0, pos, leadingSpace);
        if (e != std::string::npos) {
            start = s;
            end = e;
            return true;
        }
    }
    return false;
}

// Outer blanks are removed from trimmed_ alone. Name and initials keys are searched with the
// blanks as typed, so "zs " misses the initials key "zs".
SearchQuery::SearchQuery(const std::string& query) : raw_(query), trimmed_(query), utf16_(ToUtf16(query)) {
    TrimRightWhitespace(trimmed_);
    TrimLeftWhitespace(trimmed_);
}

void AppendKey16(std::u16string& out, std::string_view ansi) {
    // Text after a NUL byte is dropped; without one, find gives npos and the whole view is kept.
    ansi = ansi.substr(0, ansi.find('\0'));
    // Bytes below 0x80 are ASCII in GB18030: most names need no decoder.
    if (std::all_of(ansi.begin(), ansi.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        out.append(ansi.begin(), ansi.end());
        return;
    }
    out += kesto::platform::DecodeToU16(ansi, kesto::platform::Charset::Gb18030);
}

std::u16string SearchKeyToken::Key16() const {
    // Only name keys are matched in UTF-16.
    return type == KEY_NAME ? ToUtf16(key_) : std::u16string();
}

void SearchKeyToken::CopyTo(SearchKeyToken& destination) const {
    // Appending a vector's own range to itself is not allowed, so a self-copy has to stop here.
    if (&destination == this) return;
    destination.type = type;
    destination.key_ = key_;
    destination.contactId = contactId;
    destination.matchStart = matchStart;
    destination.matchEnd = matchEnd;
    destination.positions.insert(destination.positions.end(), positions.begin(), positions.end());
}

bool SearchKeyToken::Match(const std::string& query) { return Match(SearchQuery(query)); }

bool SearchKeyToken::Match(const SearchQuery& query) {
    return MatchKeyText(type, key_, Key16(), query, matchStart, matchEnd);
}

bool MatchKeyText(SearchKeyType type, std::string_view key, std::u16string_view key16,
                  const SearchQuery& query, int32_t& matchStart, int32_t& matchEnd) {
    switch (type) {
        case KEY_NAME: {
            // A miss sets matchStart to -1 but still adds the query length to matchEnd, so
            // matchEnd alone says nothing. The initials case does the same.
            const size_t at = key16.find(query.Utf16());
            matchStart = at == std::u16string_view::npos ? -1 : static_cast<int32_t>(at);
            matchEnd = matchStart + static_cast<int32_t>(query.Utf16().size());
            return at != std::u16string_view::npos;
        }
        case KEY_INITIALS: {
            const size_t at = key.find(query.Raw());
            matchStart = at == std::string_view::npos ? -1 : static_cast<int32_t>(at);
            matchEnd = matchStart + static_cast<int32_t>(query.Raw().size());
            return at != std::string_view::npos;
        }
        case KEY_FULL_PINYIN:
        case KEY_NUMBER: {
            size_t start = 0;
            size_t end = 0;
            // A miss here leaves the previous span in place, so go by the return value and not by
            // matchStart.
            if (!MatchSpacedPattern(key, query.Trimmed(), type == KEY_FULL_PINYIN, start, end)) return false;
            matchStart = static_cast<int32_t>(start);
            // Turns the exclusive end into the last matched byte: "23" in "12-34" gives 1 and 3.
            // An empty query on a number key gives 0 and -1.
            matchEnd = static_cast<int32_t>(end) - 1;
            return true;
        }
        default:
            return false;
    }
}

bool SearchKeyToken::HighlightSpan(int32_t& first, int32_t& last) const {
    return HighlightSpanOf(type, key_, positions, matchStart, matchEnd, first, last);
}

bool HighlightSpanOf(SearchKeyType type, std::string_view key, std::span<const SearchPosition> positions,
                     int32_t matchStart, int32_t matchEnd, int32_t& first, int32_t& last) {
    if (type == KEY_NUMBER) {
        // Offsets into the number itself, so positions are not needed; adding 1 makes the end
        // exclusive again.
        first = matchStart;
        last = matchEnd + 1;
        return matchStart >= 0;
    }
    // Name and initials spans end one past the match. A full-pinyin span ends on its last matched
    // byte, which may be a blank taken after the last syllable: the highlight ends with the
    // character of the last byte that is not a blank.
    int32_t lastByte = matchEnd - 1;
    if (type == KEY_FULL_PINYIN) {
        lastByte = matchEnd;
        // For "zhang" in " zhang san" the match ends on the blank at 6; stepping back to 5 keeps
        // the second character out of the highlight.
        while (lastByte > matchStart && lastByte < static_cast<int32_t>(key.size()) &&
               IsRegexSpace(key[static_cast<size_t>(lastByte)]))
            --lastByte;
    }
    const SearchPosition* from = nullptr;
    const SearchPosition* to = nullptr;
    for (const auto& p : positions) {
        // Takes the first position whose half-open key span holds the offset. A full-pinyin match
        // starts on its leading blank, so a position has to cover that blank too.
        if (!from && p.keyStart <= matchStart && matchStart < p.keyEnd) from = &p;
        if (!to && p.keyStart <= lastByte && lastByte < p.keyEnd) to = &p;
    }
    if (!from || !to) return false;
    // Widens to whole characters: a match on part of a syllable marks the full character behind
    // it.
    first = from->nameStart;
    last = to->nameEnd;
    return true;
}

ContactSearchHit ContactSearchHit::Of(const SearchKeyToken& key) {
    ContactSearchHit hit;
    hit.contactId = key.contactId;
    hit.type = key.type;
    hit.matchStart = key.matchStart;
    hit.matchEnd = key.matchEnd;
    // A number key may have written both marks before returning false, so they are reset together.
    if (!key.HighlightSpan(hit.markFirst, hit.markLast)) hit.markFirst = hit.markLast = -1;
    if (key.type == KEY_NUMBER) hit.number = key.Key();
    return hit;
}

}  // namespace kesto::phonedata
