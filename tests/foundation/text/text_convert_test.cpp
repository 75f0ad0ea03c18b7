/*
 * Checks the conversions between wide text, ANSI text and UTF-8, both as returned strings and into
 * fixed buffers. The ANSI bytes expected here are GB18030, where a character takes one, two or
 * four bytes. The buffer tests prefill with '#' so that clearing and overruns show up.
 */
#include "foundation/text/text_convert.h"

#include <gtest/gtest.h>

#include <iterator>

namespace kesto {
namespace {

// One text in its three encodings; each case is converted in all six directions.
struct Forms {
    std::wstring wide;
    std::string ansi;
    std::string utf8;
};

TEST(TextConvert, EveryDirectionAgreesOnConvertibleText) {
    const Forms cases[] = {
        {L"\u4e2d", "\xD6\xD0", "\xE4\xB8\xAD"},
        {L"", "", ""},
        {L"13800138000", "13800138000", "13800138000"},
        {L"\u5f20\u4e09 Zhang", "\xD5\xC5\xC8\xFD Zhang", "\xE5\xBC\xA0\xE4\xB8\x89 Zhang"},
        {L"\u672a\u77e5", "\xCE\xB4\xD6\xAA", "\xE6\x9C\xAA\xE7\x9F\xA5"},
        {L"\u20ac", "\xA2\xE3", "\xE2\x82\xAC"},                          // euro sign
        {L"\U0001F600", "\x94\x39\xFC\x36", "\xF0\x9F\x98\x80"},          // kept, in four bytes
        {L"\uac00", "\x82\x37\xCF\x35", "\xEA\xB0\x80"},                  // Hangul, outside GBK
    };
    for (const Forms& c : cases) {
        EXPECT_EQ(UnicodeToAnsi(c.wide), c.ansi);
        EXPECT_EQ(AnsiToUnicode(c.ansi), c.wide);
        EXPECT_EQ(UnicodeToUtf8(c.wide), c.utf8);
        EXPECT_EQ(Utf8ToUnicode(c.utf8), c.wide);
        EXPECT_EQ(AnsiToUtf8(c.ansi), c.utf8);
        EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi);
    }
}

TEST(TextConvert, WhatCannotBeConvertedBecomesQuestionMark) {
    // The literal is split because "\xFFb" would read b as one more hex digit.
    EXPECT_EQ(Utf8ToAnsi("a\xFF" "b"), "a?b");               // not UTF-8
    // Each of the two bytes left of a three-byte sequence yields its own question mark.
    EXPECT_EQ(Utf8ToUnicode("\xE4\xB8"), L"??");             // cut short
    EXPECT_EQ(AnsiToUnicode("x\x81"), L"x?");                // half a character
    EXPECT_EQ(AnsiToUtf8("\xD6\xD0\xFF"), "\xE4\xB8\xAD?");
    EXPECT_EQ(UnicodeToAnsi(std::wstring(1, wchar_t(0xD800))), "?");  // lone surrogate
}

// The explicit lengths keep the NUL inside the strings; without them the literals would already
// end there and the test would prove nothing.
TEST(TextConvert, TheInputEndsAtItsFirstNul) {
    EXPECT_EQ(AnsiToUnicode(std::string("ab\0cd", 5)), L"ab");
    EXPECT_EQ(Utf8ToAnsi(std::string("\xE4\xB8\xAD\0x", 5)), "\xD6\xD0");
    EXPECT_EQ(UnicodeToUtf8(std::wstring(L"a\0b", 3)), "a");
}

TEST(TextConvert, AllocAnsiFromUnicodeIsTerminated) {
    auto text = AllocAnsiFromUnicode(L"\u4e2dA");
    EXPECT_STREQ(text.get(), "\xD6\xD0" "A");
    // A null pointer gives an empty text, not a null result.
    EXPECT_STREQ(AllocAnsiFromUnicode(nullptr).get(), "");
}

// The size is in bytes and includes the terminator. With size 3 the two-byte character and the NUL
// fit and the A is dropped; with size 2 only one byte is left for text, so nothing is written but
// zeros.
TEST(TextConvert, AnsiBufferIsClearedAndCutOnWholeCharacters) {
    struct Case {
        const wchar_t* text;
        std::size_t size;
        std::string expected;
    };
    const Case cases[] = {
        {L"\u4e2dA", 16, "\xD6\xD0" "A"},
        {L"\u4e2dA", 4, "\xD6\xD0" "A"},  // exactly fits with its terminator
        {L"\u4e2dA", 3, "\xD6\xD0"},
        {L"\u4e2dA", 2, ""},             // the two-byte character would leave no terminator
        {L"\uac00\uac00", 9, "\x82\x37\xCF\x35\x82\x37\xCF\x35"},
        {L"\uac00\uac00", 5, "\x82\x37\xCF\x35"},  // the callers' 2 x length + 1 is too small here
        {L"x", 1, ""},
    };
    for (const Case& c : cases) {
        char buffer[32];
        std::fill(std::begin(buffer), std::end(buffer), '#');
        UnicodeToAnsiBuffer(c.text, buffer, c.size);
        EXPECT_EQ(std::string(buffer), c.expected) << c.size;
        for (std::size_t i = c.expected.size(); i < c.size; ++i) EXPECT_EQ(buffer[i], '\0');
        // The largest case size is 16, so this index stays inside the 32 bytes.
        EXPECT_EQ(buffer[c.size], '#') << "wrote past the given size";
    }
}

TEST(TextConvert, WideBuffersAreClearedAndTerminated) {
    wchar_t buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    // The size is in characters here, but the result is in bytes with the terminator: three
    // characters and the NUL make four.
    EXPECT_EQ(AnsiToUnicodeBuffer("\xD6\xD0" "ab", buffer, 8), 4 * sizeof(wchar_t));
    EXPECT_EQ(std::wstring(buffer), L"\u4e2dab");
    EXPECT_EQ(buffer[7], L'\0');
    EXPECT_EQ(AnsiToUnicodeBuffer("abcdefgh", buffer, 3), 3 * sizeof(wchar_t));
    EXPECT_EQ(std::wstring(buffer), L"ab");

    // The size is in bytes: a buffer of five characters takes four and the terminator.
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    // The result counts characters without the terminator, unlike the function above.
    EXPECT_EQ(CopyCStringToBuffer(L"abcdefgh", buffer, 5 * sizeof(wchar_t)), 4u);
    EXPECT_EQ(std::wstring(buffer), L"abcd");
    EXPECT_EQ(buffer[5], L'#');
    EXPECT_EQ(CopyCStringToBuffer(L"ab", buffer, 5 * sizeof(wchar_t)), 2u);
    EXPECT_EQ(std::wstring(buffer), L"ab");
    // Less than one whole character of room: nothing is copied.
    EXPECT_EQ(CopyCStringToBuffer(L"ab", buffer, sizeof(wchar_t) - 1), 0u);
}

}  // namespace
}  // namespace kesto
