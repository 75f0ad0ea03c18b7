#include "foundation/pinyin/pinyin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

namespace kesto {
namespace {

constexpr PinyinOptions kListOptions{1, 1, 0, 0};  // the contact and application lists
constexpr PinyinOptions kPlain{0, 0, 0, 0};
constexpr PinyinOptions kCapitalInitials{0, 1, 1, 1};
constexpr PinyinOptions kSpacedCapitals{1, 1, 1, 0};
constexpr PinyinOptions kSpacedInitials{1, 0, 0, 1};

struct Conversion {
    const char* what;
    PinyinOptions options;
    std::wstring input;
    std::wstring expected;
};

TEST(ConvertToPinyin, ConvertsUnderEachOption) {
    const Conversion cases[] = {
        // 中 = 5448 (ZHONG), 国 = 2590 (GUO)
        {"spaced, capital first", kListOptions, L"中国", L"Zhong Guo "},
        {"all small", kPlain, L"中国", L"zhongguo"},
        {"capital initials", kCapitalInitials, L"中国", L"ZG"},
        {"spaced capitals", kSpacedCapitals, L"中国", L"ZHONG GUO "},
        {"spaced small initials", kSpacedInitials, L"中国", L"z g "},
        {"ascii unchanged", kPlain, L"Tom Lee-42!", L"Tom Lee-42!"},
        {"ascii spaced", kListOptions, L"Tom 2", L"T o m   2 "},
        {"ascii untouched by case flags", kCapitalInitials, L"aB", L"aB"},
        {"empty", kListOptions, L"", L""},
        {"empty spaced initials", kSpacedInitials, L"", L""},
        {"mixed", kListOptions, L"a中b", L"a Zhong b "},
        // 埃 = 1603, the first code of AI; 阿 = 1602, the last code of A
        {"range start", kPlain, L"埃阿", L"aia"},
        // 丌 = 5602, a level-2 character without a syllable
        {"no entry, capital", kListOptions, L"丌", L"? "},
        {"no entry, small first letter becomes underscore", kPlain, L"丌", L"_"},
        {"no entry, initials", kCapitalInitials, L"丌", L"?"},
        // Full-width comma (area 3) and middle dot (area 1) are GB2312 symbols without syllable
        {"gb2312 symbols", kListOptions, L"，·", L"? ? "},
        // Outside GBK: the character is '?' before the walk and stays an ASCII '?'
        {"outside gbk", kPlain, L"a😀b", L"a?b"},
        {"outside gbk, spaced", kListOptions, L"😀", L"? "},
        {"only in gb18030", kPlain, L"\U00020000", L"?"},
        // Level-2 characters common in names
        {"level 2", kListOptions, L"鑫琪昊婷", L"Xin Qi Hao Ting "},
        {"level 2 initials", kCapitalInitials, L"邝岑闫", L"KCY"},
        // Characters that the level-1 ranges leave out still get their own syllable
        {"between ranges", kPlain, L"而儿发逼凑嘎楔怠", L"ererfabicougaxiedai"},
        {"er", kListOptions, L"二", L"Er "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConvertToPinyin(c.options, c.input), c.expected) << c.what;
    }
}

TEST(ConvertToPinyin, DropsGbkExtensionCharactersWhole) {
    // 丂 = 81 40 (trail byte '@'), 喆 = 86 B4, 﨎 = FE 42 ('B'), € = 80 (one byte).
    // A character outside GB2312 writes nothing, and neither of its bytes is taken for a
    // character of its own, so the characters after it keep their syllables.
    const Conversion cases[] = {
        {"trail byte below 0x80 alone", kPlain, L"丂", L""},
        {"trail byte below 0x80, spaced", kListOptions, L"丂中", L"Zhong "},
        {"trail byte above 0xA0 before gb2312", kListOptions, L"喆张三", L"Zhang San "},
        {"between letters", kPlain, L"a﨎b", L"ab"},
        {"at the end", kListOptions, L"李喆", L"Li "},
        {"euro sign", kListOptions, L"€5", L"5 "},
        {"gbk symbols outside gb2312", kPlain, L"〇ー李", L"li"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConvertToPinyin(c.options, c.input), c.expected) << c.what;
    }
}

TEST(ConvertToPinyin, LeavesInputUnchanged) {
    const std::wstring input = L"张三";
    const std::wstring before = input;
    EXPECT_EQ(ConvertToPinyin(kListOptions, input), L"Zhang San ");
    EXPECT_EQ(input, before);
}

struct Lookup {
    int code;
    std::wstring expected;
};

TEST(LookupPinyinSyllable, FindsEntriesRangesAndGaps) {
    const Lookup cases[] = {
        {1601, L"A"},
        {1602, L"A"},
        {1603, L"AI"},
        {1615, L"AI"},
        {1616, L"AN"},
        {5447, L"ZHI"},
        {5448, L"ZHONG"},
        {2590, L"GUO"},
        {5582, L"ZUO"},
        {5589, L"ZUO"},
        {5590, L"?"},
        {5594, L"?"},
        {2294, L"ER"},
        {5601, L"CHU"},
        {5602, L"?"},
        {5603, L"WU"},
        {5604, L"GAI"},
        {5605, L"NIAN"},
        {5606, L"SA"},
        {5607, L"PI"},
        {5608, L"GEN"},
        {5609, L"CHENG"},
        {8646, L"XIN"},
        {8793, L"HAN"},
        {1738, L"BI"},
        {2053, L"COU"},
        {2101, L"DAI"},
        {2288, L"ER"},
        {2293, L"ER"},
        {2301, L"ER"},
        {2302, L"FA"},
        {2433, L"GA"},
        {2434, L"GA"},
        {4808, L"XIE"},
        {4809, L"XIE"},
        // symbols, unused areas, positions 0 and 95 to 99, and codes outside the set
        {8794, L"?"},
        {101, L"?"},
        {312, L"?"},
        {1600, L"?"},
        {1695, L"?"},
        {1700, L"?"},
        {8795, L"?"},
        {8801, L"?"},
        {9494, L"?"},
        {0, L"?"},
        {-1601, L"?"},
        {100000, L"?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LookupPinyinSyllable(c.code), c.expected) << c.code;
    }
}

bool IsSyllable(const std::wstring& s) {
    return !s.empty() && s.size() <= 6 &&
           std::all_of(s.begin(), s.end(), [](wchar_t c) { return c >= L'A' && c <= L'Z'; });
}

// GB2312 orders its level-1 characters by pinyin: every one of them has a syllable, and the
// syllables never go backwards in code order.
TEST(LookupPinyinSyllable, LevelOneIsCompleteAndInPinyinOrder) {
    std::wstring previous;
    int count = 0;
    for (int area = 16; area <= 55; ++area) {
        for (int position = 1; position <= (area == 55 ? 89 : 94); ++position) {
            const int code = area * 100 + position;
            const std::wstring syllable = LookupPinyinSyllable(code);
            ASSERT_TRUE(IsSyllable(syllable)) << code;
            ASSERT_LE(previous, syllable) << code;
            previous = syllable;
            ++count;
        }
    }
    EXPECT_EQ(count, 3755);
}

TEST(LookupPinyinSyllable, LevelTwoHasSyllablesForNearlyAll) {
    int with_syllable = 0;
    for (int area = 56; area <= 87; ++area) {
        for (int position = 1; position <= 94; ++position) {
            const std::wstring syllable = LookupPinyinSyllable(area * 100 + position);
            if (syllable == L"?") continue;
            ASSERT_TRUE(IsSyllable(syllable)) << area * 100 + position;
            ++with_syllable;
        }
    }
    EXPECT_GE(with_syllable, 2826);
    EXPECT_LT(with_syllable, 3008);
}

struct Ansi {
    std::wstring text;
    std::string bytes;
};

TEST(ToAnsiString, GivesCp936Bytes) {
    const Ansi cases[] = {
        {L"中", "\xD6\xD0"}, {L"abc", "abc"},      {L"", ""},           {L"喆", "\x86\xB4"}, {L"€", "\x80"},
        {L"a😀b", "a?b"},     {L"\U00020000", "?"}, {L"，", "\xA3\xAC"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToAnsiString(c.text), c.bytes);
    }
}

// How the contact list uses the conversion: one character at a time with the list options,
// trimmed and lower-cased, and whole names compared by their converted text.
std::wstring ContactKey(const std::wstring& name) {
    std::wstring key;
    for (wchar_t c : name) {
        std::wstring p = ConvertToPinyin(kListOptions, std::wstring(1, c));
        while (!p.empty() && p.back() == L' ') p.pop_back();
        for (wchar_t& k : p) k = static_cast<wchar_t>(std::towlower(k));
        key += p;
        key += L' ';
    }
    return key;
}

TEST(ConvertToPinyin, SingleCharactersForContactKeys) {
    const struct {
        wchar_t c;
        std::wstring expected;
    } cases[] = {
        {L'张', L"Zhang "}, {L'三', L"San "}, {L't', L"t "},  {L' ', L"  "},
        {L'喆', L""},       {L'😀', L"? "},    {L'丌', L"? "}, {L'儿', L"Er "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConvertToPinyin(kListOptions, std::wstring(1, c.c)), c.expected) << int(c.c);
    }
}

TEST(ConvertToPinyin, NamesSortInPinyinOrder) {
    std::vector<std::wstring> names = {L"赵六", L"张三", L"李四", L"王五", L"陈七", L"欧阳锋",
                                       L"阿杰", L"鑫鑫", L"tom",  L"白雪", L"邝文", L"而立"};
    std::stable_sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        return ContactKey(a) < ContactKey(b);
    });
    const std::vector<std::wstring> expected = {L"阿杰",   L"白雪", L"陈七", L"而立", L"邝文", L"李四",
                                                L"欧阳锋", L"tom",  L"王五", L"鑫鑫", L"张三", L"赵六"};
    EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace kesto
