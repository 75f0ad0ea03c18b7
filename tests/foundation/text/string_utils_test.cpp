/*
 * Table-driven checks of the string helpers: phone number comparison, removal of separators,
 * substring replacement and conversion between numbers and text. The replacement cases run through
 * both the returning and the in-place function, which must agree.
 */
#include "foundation/text/string_utils.h"

#include <gtest/gtest.h>

namespace kesto {
namespace {

// The cases fit one rule: with spaces and dashes ignored, the longer number must end with the
// shorter and be at most five characters longer. "8000" is a suffix of the eleven-digit number but
// seven characters short, so it does not match. Text made only of separators counts as empty.
TEST(PhoneNumber, SameLineWithOrWithoutPrefixAndPunctuation) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"13800138000", "13800138000", true},
        {"138-0013-8000", "138 0013 8000", true},
        {"+8613800138000", "13800138000", true},     // three-character country prefix
        {"13800138000", "+8613800138000", true},     // either order
        {"12345" "13800138000", "13800138000", true},  // five more characters: still the same
        {"123456" "13800138000", "13800138000", false},  // six more: a different number
        {"13800138000", "13800138001", false},       // equal length, different text
        {"8000", "13800138000", false},              // suffix, but far shorter
        {"10086", "010086", true},
        {"", "", false},                             // an empty number matches nothing
        {"", "12345", false},
        {" - ", "1", false},
        {"1", "-- ", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSamePhoneNumber(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(PhoneNumber, RemoveSpacesAndDashes) {
    EXPECT_EQ(RemoveSpacesAndDashes(" 1-2 -3- "), "123");
    EXPECT_EQ(RemoveSpacesAndDashes("---"), "");
    // A tab is kept: only the space and the dash are removed.
    EXPECT_EQ(RemoveSpacesAndDashes("a\tb"), "a\tb");
}

TEST(Replace, ReplacementsAreNeverSearchedAgain) {
    struct Case {
        const char* pattern;
        const char* text;
        const char* replacement;
        const char* expected;
    };
    const Case cases[] = {
        {"?", "a?b?", "\\?", "a\\?b\\?"},
        {"a", "aaa", "aa", "aaaaaa"},     // would never end if replacements were searched again
        {"aa", "aaa", "b", "ba"},         // left to right, no overlap
        {".", "a.b.c", "", "abc"},
        {"", "text", "x", "text"},        // empty pattern: unchanged
        {"xyz", "abc", "q", "abc"},
        {"ab", "ab", "ab", "ab"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReplaceSubstrings(c.pattern, c.text, c.replacement), c.expected) << c.text;
        std::string in_place = c.text;
        ReplaceAllSubstrings(c.pattern, in_place, c.replacement);
        EXPECT_EQ(in_place, c.expected);
    }
    std::wstring wide = L"\u4e2d.\u4e2d";
    ReplaceAllSubstringsW(L"\u4e2d", wide, L"\u4e2d\u4e2d");
    EXPECT_EQ(wide, L"\u4e2d\u4e2d.\u4e2d\u4e2d");
}

TEST(Numbers, DefaultStreamFormsBothWays) {
    // Six significant digits are kept, so 1234567 becomes 1.23457e+06 and loses its last digit.
    const std::pair<double, const char*> to_text[] = {
        {0, "0"}, {1.5, "1.5"}, {-2, "-2"}, {1234567, "1.23457e+06"}, {0.1, "0.1"}, {1.0 / 3, "0.333333"},
        {1e-7, "1e-07"},
    };
    for (const auto& [value, text] : to_text) EXPECT_EQ(DoubleToString(value), text);

    // Reading skips leading spaces and stops at the first character that cannot continue the
    // number, so "1,5" gives 1. Text without a number gives 0, the same as a real zero.
    const std::pair<const char*, double> from_text[] = {
        {"42", 42}, {"  3.5abc", 3.5}, {"-1e3", -1000}, {"abc", 0}, {"", 0}, {"1,5", 1},
    };
    for (const auto& [text, value] : from_text) EXPECT_DOUBLE_EQ(StringToDouble(text), value) << text;
}

}  // namespace
}  // namespace kesto
