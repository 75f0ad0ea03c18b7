#include "platform/os/encoding.h"

#include <gtest/gtest.h>

namespace kesto::platform {
namespace {

struct RoundTrip {
    std::wstring wide;
    std::string gb18030;
    std::string utf8;
};

TEST(Encoding, RoundTripsBetweenWideGbAndUtf8) {
    const RoundTrip cases[] = {
        {L"\u4e2d", "\xD6\xD0", "\xE4\xB8\xAD"},
        {L"abc", "abc", "abc"},
        {L"", "", ""},
        {L"A\u4e2dB", "A\xD6\xD0" "B", "A\xE4\xB8\xAD" "B"},
        // Outside GBK: GB18030 still keeps it, as a four-byte sequence.
        {L"\U0001F600", "\x94\x39\xFC\x36", "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeFromWide(c.wide, Charset::Gb18030), c.gb18030);
        EXPECT_EQ(DecodeToWide(c.gb18030, Charset::Gb18030), c.wide);
        EXPECT_EQ(EncodeFromWide(c.wide, Charset::Utf8), c.utf8);
        EXPECT_EQ(DecodeToWide(c.utf8, Charset::Utf8), c.wide);
        EXPECT_EQ(Transcode(c.gb18030, Charset::Gb18030, Charset::Utf8), c.utf8);
        EXPECT_EQ(DecodeToU16(c.gb18030, Charset::Gb18030), WideToU16(c.wide));
        EXPECT_EQ(DecodeToU16(c.utf8, Charset::Utf8), WideToU16(c.wide));
    }
}

TEST(Encoding, WhatCannotBeConvertedBecomesQuestionMark) {
    EXPECT_EQ(EncodeFromWide(L"a\U0001F600b", Charset::Cp936), "a?b");
    EXPECT_EQ(EncodeFromWide(L"\u4e2d", Charset::Cp936), "\xD6\xD0");
    EXPECT_EQ(DecodeToWide("a\xFF" "b", Charset::Gb18030), L"a?b");
    EXPECT_EQ(DecodeToWide("a\xD6", Charset::Gb18030), L"a?");  // cut short
    EXPECT_EQ(DecodeToWide("a\xC3(b", Charset::Utf8), L"a?(b");
    EXPECT_EQ(DecodeToWide("\xED\xA0\x80", Charset::Utf8), L"???");  // encoded surrogate
    EXPECT_EQ(DecodeToWide("\xC0\xAF", Charset::Utf8), L"??");       // overlong
}

// Text mixing ASCII with characters whose later bytes are ASCII digits or letters, and broken
// sequences right before ASCII: every byte is read in its place in the whole text.
TEST(Encoding, AsciiNextToMultiByteCharacters) {
    struct Case {
        std::string gb18030;
        std::wstring wide;
    };
    const Case cases[] = {
        {"ab\x81\x40" "cd", L"ab\u4e02cd"},              // two-byte, ASCII trail byte
        {"\x81\x30\x81\x30" "09", std::wstring(1, wchar_t{0x80}) + L"09"},  // four-byte, digit trail bytes
        {"x\x81\x30" "99", L"x?099"},                    // four-byte form cut short by ASCII
        {"\xD6\xD0" "\x81\x7E" "A", L"\u4e2d\u4e8aA"},  // two characters, then ASCII
        {"\xD6" "AB", L"\u8ae5B"},                       // lead byte takes the next ASCII
        {"\xFF" "AB", L"?AB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeToWide(c.gb18030, Charset::Gb18030), c.wide);
        EXPECT_EQ(DecodeToU16(c.gb18030, Charset::Gb18030), WideToU16(c.wide));
        EXPECT_EQ(EncodeFromWide(c.wide, Charset::Gb18030),
                  EncodeFromWide(DecodeToWide(c.gb18030, Charset::Gb18030), Charset::Gb18030));
    }
    EXPECT_EQ(Transcode("a\xE4\xB8" "b\xE4\xB8\xAD" "c", Charset::Utf8, Charset::Gb18030), "a??b\xD6\xD0" "c");
    EXPECT_EQ(Transcode("\xF0\x9F\x98\x80" "1", Charset::Utf8, Charset::Cp936), "?1");
    EXPECT_EQ(Transcode("\xF0\x9F\x98\x80" "1", Charset::Utf8, Charset::Gb18030), "\x94\x39\xFC\x36" "1");
}

TEST(Encoding, Utf16CountsSurrogatePairs) {
    std::u16string u16 = WideToU16(L"\u4e2d\U0001F600");
    ASSERT_EQ(u16.size(), 3u);
    EXPECT_EQ(U16ToWide(u16), L"\u4e2d\U0001F600");
    EXPECT_EQ(U16ToWide(std::u16string(1, char16_t(0xD800))), L"\uFFFD");
}

TEST(Encoding, PathsAreUtf8) {
    auto path = FsPath(std::wstring(L"/tmp/\u4e2d.txt"));
    EXPECT_EQ(path.native(), "/tmp/\xE4\xB8\xAD.txt");
    EXPECT_EQ(WideFromPath(path), L"/tmp/\u4e2d.txt");
}

// A file name from another system (GBK bytes, a cut or overlong sequence, a surrogate's bytes)
// comes back byte for byte through wide text, and reads as U+FFFD where shown as text.
TEST(Encoding, PathsThatAreNotUtf8KeepTheirBytes) {
    for (const std::string bytes : {"/tmp/\xd6\xd0\xce\xc4.apk", "/tmp/a\xe4\xb8.apk", "/tmp/\xc0\xaf", "/tmp/\xed\xa0\x80x",
                                    "/tmp/\xff\xfe\x80/\xe4\xb8\xad.apk"}) {
        const std::wstring wide = WideFromPath(std::filesystem::path(bytes));
        EXPECT_EQ(FsPath(wide).native(), bytes);
        EXPECT_EQ(PathBytes(wide), bytes);
        const std::string shown = Utf8(wide);
        EXPECT_EQ(DecodeToWide(shown, Charset::Utf8).find(L'?'), std::wstring::npos) << shown;
        EXPECT_NE(shown.find("\xef\xbf\xbd"), std::string::npos) << shown;
    }
    // Text that is no path is decoded as before.
    EXPECT_EQ(DecodeToWide("a\xff" "b", Charset::Utf8), L"a?b");
}

}  // namespace
}  // namespace kesto::platform
