/*
 * Checks how CIni reads settings: which line wins, what is trimmed, and how the text's encoding is
 * recognised. Each test writes raw bytes to a file in its own temporary folder, opens that file
 * with CIni and compares the wide strings it returns. A value that cannot be found, for whatever
 * reason, comes back as an empty string, so callers cannot tell it from an empty one.
 */
#include "foundation/ini/ini_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/os/encoding.h"
#include "support/temp_dirs.h"

namespace {

using kesto::platform::WideFromPath;

class IniFileTest : public ::testing::Test {
protected:
    // Binary mode keeps line ends and encoding bytes exactly as given. The temporary stream closes
    // at the end of the statement, so the file is complete before CIni opens it.
    void Write(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }

    kesto::test::TempDir dir_;
    // Built from dir_, which therefore has to be declared first.
    std::filesystem::path path_ = dir_ / "settings.ini";
};

TEST_F(IniFileTest, ReadsValuesByTheIniRules) {
    Write(
        "; leading comment\r\n"
        "orphan=before any section\r\n"
        "[Driver]\r\n"
        "Count=3\r\n"
        "  Name  =   Kesto USB   \r\n"
        "Quoted=\"  spaced  \"\r\n"
        "Single='one'\r\n"
        "Mixed=\"half'\r\n"
        "Twice=\"\"a\"\"\r\n"
        "Inline=value ; not a comment\r\n"
        ";Commented=yes\r\n"
        "Empty=\r\n"
        "Equals=a=b\r\n"
        "Count=4\r\n"
        "NoEquals\r\n"
        "\tTabbed\t=\tt\t\r\n"
        "[ Spaced Section ]\r\n"
        "Key=spaced\r\n"
        "[driver]\r\n"
        "Late=second section of the same name\r\n"
        "[Other]\n"
        "Name=other\n");
    struct Case {
        const wchar_t* section;
        const wchar_t* key;
        std::wstring value;
    };
    const Case cases[] = {
        {L"Driver", L"Count", L"3"},            // first occurrence wins
        {L"DRIVER", L"count", L"3"},            // case ignored
        {L"Driver", L"Name", L"Kesto USB"},     // key and value trimmed
        {L"Driver", L"Quoted", L"  spaced  "},  // one pair of quotes removed
        {L"Driver", L"Single", L"one"},
        {L"Driver", L"Mixed", L"\"half'"},
        {L"Driver", L"Twice", L"\"a\""},
        {L"Driver", L"Inline", L"value ; not a comment"},
        {L"Driver", L";Commented", L""},
        {L"Driver", L"Commented", L""},
        {L"Driver", L"Empty", L""},
        {L"Driver", L"Equals", L"a=b"},
        {L"Driver", L"NoEquals", L""},
        {L"Driver", L"Tabbed", L"t"},
        {L"Driver", L"Late", L""},  // only the first section of a name counts
        {L"Spaced Section", L"Key", L"spaced"},
        {L"Other", L"Name", L"other"},
        {L"Other", L"Count", L""},
        {L"Missing", L"Name", L""},
        {L"", L"orphan", L""},
        {nullptr, L"Name", L""},
        {L"Driver", nullptr, L""},
    };
    const CIni ini(WideFromPath(path_));
    for (const auto& c : cases) {
        EXPECT_EQ(ini.GetString(c.section, c.key), c.value)
            << (c.section ? kesto::platform::EncodeFromWide(c.section, kesto::platform::Charset::Utf8)
                          : "null")
            << " / "
            << (c.key ? kesto::platform::EncodeFromWide(c.key, kesto::platform::Charset::Utf8) : "null");
        const auto buffer = ini.ReadString(c.section, c.key);
        // The buffer exists even when the value is missing, so a caller can read it without a null
        // check.
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(std::wstring(buffer.get()), c.value);
    }
}

TEST_F(IniFileTest, LongValuesAreReadWhole) {
    // A read into a short fixed buffer would cut this value.
    const std::string value(5000, 'v');
    Write("[s]\nk=" + value + "\n");
    EXPECT_EQ(CIni(WideFromPath(path_)).GetString(L"s", L"k"), std::wstring(5000, L'v'));
}

TEST_F(IniFileTest, TextEncodingsAreRecognised) {
    const std::pair<std::string, std::wstring> cases[] = {
        {"[s]\nk=\xE4\xB8\xAD\n", L"\u4e2d"},                                     // UTF-8
        {"\xEF\xBB\xBF[s]\nk=\xE4\xB8\xAD\n", L"\u4e2d"},                         // UTF-8 with its mark
        {"[s]\nk=\xD6\xD0\n", L"\u4e2d"},                                         // ANSI
        {std::string("\xFF\xFE[\0s\0]\0\n\0k\0=\0\x2d\x4e\n\0", 18), L"\u4e2d"},  // UTF-16LE
    };
    for (const auto& [bytes, value] : cases) {
        Write(bytes);
        EXPECT_EQ(CIni(WideFromPath(path_)).GetString(L"s", L"k"), value);
    }
}

TEST_F(IniFileTest, MissingFileGivesEmptyValues) {
    // The constructor accepts a path that does not exist.
    EXPECT_EQ(CIni(WideFromPath(dir_ / "none.ini")).GetString(L"s", L"k"), L"");
}

}  // namespace
