#pragma once
// Search keys of a contact and matching a typed query against them.
//
// Per contact: the name key (the display name), the initials key ("zs" for 张三), the full-pinyin
// key (" zhang san") and one number key per phone number. A query matches:
//   - the name key as a substring, counted in UTF-16 characters, span [start, end);
//   - the initials key as a byte substring, span [start, end);
//   - the full-pinyin key as: a white-space character, then every query byte in order, each
//     followed by any run of white space (leftmost, greedy); span [start, last matched byte];
//   - a number key as every query byte in order, each followed by any run of '-' (leftmost,
//     greedy); span [start, last matched byte].
// Every query byte is a literal: "(", "+", "\" and the like never change the search. A query is
// prepared once (SearchQuery) and matched against any number of keys without further set-up.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kesto::phonedata {

// One character of the display name and the span of the key text it produced.
struct SearchPosition {
    int32_t nameStart = 0;
    int32_t nameEnd = 0;
    int32_t keyStart = 0;
    int32_t keyEnd = 0;
    bool operator==(const SearchPosition&) const = default;
};

enum SearchKeyType : int32_t {
    KEY_NONE = -1,
    KEY_NAME = 0,
    KEY_INITIALS = 1,
    KEY_FULL_PINYIN = 2,
    KEY_NUMBER = 3,
};

// A typed query prepared for matching: trimmed, and kept as bytes and as UTF-16.
class SearchQuery {
public:
    explicit SearchQuery(const std::string& query);

    const std::string& Raw() const { return raw_; }
    // The query trimmed at both ends (a query made only of blanks stays as it is).
    const std::string& Trimmed() const { return trimmed_; }
    const std::u16string& Utf16() const { return utf16_; }

private:
    std::string raw_;
    std::string trimmed_;
    std::u16string utf16_;
};

class SearchKeyToken {
public:
    SearchKeyToken() = default;
    explicit SearchKeyToken(int32_t contactId) : contactId(contactId) {}
    SearchKeyToken(const SearchKeyToken& other) = default;
    SearchKeyToken& operator=(const SearchKeyToken& other) = default;
    SearchKeyToken(SearchKeyToken&&) noexcept = default;
    SearchKeyToken& operator=(SearchKeyToken&&) noexcept = default;

    // Copies type, key, contact id and match span, and appends copies of the positions.
    void CopyTo(SearchKeyToken& destination) const;

    // On success sets matchStart and matchEnd (see the file comment for the two conventions).
    bool Match(const std::string& query);
    bool Match(const SearchQuery& query);

    void SetKey(std::string text) { key_ = std::move(text); }
    const std::string& Key() const { return key_; }
    // The UTF-16 form a name key is matched in (made on each call; empty for other keys). A cache
    // holds keys for every contact, so it is not kept.
    std::u16string Key16() const;

    // The span of the display name to highlight for the last match: [first, last); false when
    // the positions do not cover the match. For number keys the span is of the number itself
    // ([matchStart, matchEnd + 1)). A full-pinyin match ends with the character of its last
    // matched letter, so "tom" highlights all of "Tom" and "zhang" only 张 of 张三.
    bool HighlightSpan(int32_t& first, int32_t& last) const;

    SearchKeyType type = KEY_NONE;
    int32_t contactId = -1;
    std::vector<SearchPosition> positions;
    int32_t matchStart = -1;
    int32_t matchEnd = -1;

private:
    std::string key_;
};

// One contact found by a search: the first of its keys that matched, with the match span (as
// SearchKeyToken::Match sets it) and the span to highlight (SearchKeyToken::HighlightSpan; -1 and
// -1 when the key's positions do not cover the match). A hit holds no copy of the key or its
// positions, so a search that finds every contact of a large cache costs no allocation per hit.
struct ContactSearchHit {
    int32_t contactId = -1;
    SearchKeyType type = KEY_NONE;
    int32_t matchStart = -1;
    int32_t matchEnd = -1;
    int32_t markFirst = -1;
    int32_t markLast = -1;
    std::string number;  // a number key's text; empty for the keys built from the name

    // The hit of a key that has just matched (its match span set).
    static ContactSearchHit Of(const SearchKeyToken& key);
    bool operator==(const ContactSearchHit&) const = default;
};

// SearchKeyToken::HighlightSpan of a key given by its parts.
bool HighlightSpanOf(SearchKeyType type, std::string_view key, std::span<const SearchPosition> positions,
                     int32_t matchStart, int32_t matchEnd, int32_t& first, int32_t& last);

// Appends the UTF-16 form a name key is matched in (SearchKeyToken::Key16) of the narrow text.
void AppendKey16(std::u16string& out, std::string_view ansi);

// The query trimmed and made a regular expression that matches it literally: every byte that is
// not an ASCII letter or digit is preceded by a backslash (bytes of 0x80 and above stay as they
// are). Empty when the trimmed query is empty.
std::string EscapeSearchPattern(const std::string& query);

// Remove blanks (space, line feed, carriage return, tab) at one end; a text made only of blanks
// is left unchanged.
void TrimLeftWhitespace(std::string& text);
void TrimRightWhitespace(std::string& text);

// The literal matchers behind the pinyin and number keys: the first (leftmost) match of the
// pattern in `key`, as [start, end) byte offsets; false when there is none.
//   full pinyin: one white-space byte, then each query byte followed by a greedy run of white space
//   number:      each query byte followed by a greedy run of '-'
bool MatchSpacedPattern(std::string_view key, std::string_view query, bool leadingSpace, size_t& start,
                        size_t& end);

// Matches a key text of the given type (its bytes, and its UTF-16 form for name keys); on success
// sets the match span as SearchKeyToken::Match does.
bool MatchKeyText(SearchKeyType type, std::string_view key, std::u16string_view key16,
                  const SearchQuery& query, int32_t& matchStart, int32_t& matchEnd);

}  // namespace kesto::phonedata
