#pragma once
// Chinese-to-pinyin conversion for sorting and searching. Every character of the GB2312 set
// becomes its syllable (one reading per character, no polyphones), ASCII stays as it is, and
// four flags choose spacing, case and initials. The text is walked as CP936 (GBK) bytes; each
// double-byte character is looked up by its GB2312 area/position code.

#include <cstdint>
#include <string>
#include <string_view>

namespace kesto {

struct PinyinOptions {
    std::int32_t spaced = 0;         // a space follows every unit written
    std::int32_t upper_first = 0;    // keep a syllable's first letter capital
    std::int32_t upper_rest = 0;     // keep its other letters capital
    std::int32_t initials_only = 0;  // keep only a syllable's first letter
};

// The text as CP936 (GBK) bytes; a character GBK lacks becomes '?'.
std::string ToAnsiString(std::wstring_view text);

// The capitalised syllable of a GB2312 code (area * 100 + position, each 1 to 94), or "?" when
// the code has none (symbols, codes below 1601 or above 8794, invalid codes).
std::wstring LookupPinyinSyllable(int code);

// The text converted under the options: ASCII characters are kept, GB2312 characters become
// their syllables, other GBK characters are dropped, characters outside GBK come out as '?'.
std::wstring ConvertToPinyin(const PinyinOptions& options, std::wstring_view text);

}  // namespace kesto
