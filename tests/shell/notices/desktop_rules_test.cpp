// The desktop services' rules (filters, patterns, extensions, the desktop folder, what the default
// application is given), the wall clock and the UTF-16 prefix.

#include "platform/desktop/desktop_rules.h"
#include "platform/os/wall_clock.h"
#include "platform/ui/ui_edit_core.h"
#include "platform/ui/ui_types.h"
#include "support/temp_dirs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace kesto::platform;

namespace {

// Runs the desktop helper functions over small tables of input and expected output, then checks
// the replaceable wall clock and the cutting of text by UTF-16 units. Only the desktop folder test
// touches the disk, inside a temporary folder. Most loops print the input with a failure, so the
// failing row can be told at once.
TEST(DesktopRules, FileDialogFiltersAreReadFromTheirPairs) {
    using Filters = std::vector<FileFilter>;
    struct Case {
        const wchar_t* text;
        Filters filters;
    };
    // Names and patterns alternate between bars, and semicolons part the patterns, with blanks
    // around them dropped. The closing "||" may be missing, but a name without a pattern gives no
    // filter.
    const Case cases[] = {
        {L"CSV 文件 (*.csv)|*.csv||", {{L"CSV 文件 (*.csv)", {L"*.csv"}}}},
        {L"图片|*.jpg;*.png; *.bmp|所有文件|*.*||",
         {{L"图片", {L"*.jpg", L"*.png", L"*.bmp"}}, {L"所有文件", {L"*.*"}}}},
        {L"没有结尾|*.txt", {{L"没有结尾", {L"*.txt"}}}},
        {L"缺少模式||", {}},
        {L"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseFileFilters(c.text), c.filters) << DuiLib::WideToUtf8(c.text);
}

TEST(DesktopRules, PatternsIgnoreLetterCase) {
    EXPECT_EQ(CaseInsensitivePattern(L"*.csv"), L"*.[cC][sS][vV]");
    // Each Latin letter becomes a pair with the lower case first, whatever case it came in;
    // digits, dots, stars and Chinese characters pass through unchanged.
    EXPECT_EQ(CaseInsensitivePattern(L"*.MP3"), L"*.[mM][pP]3");
    EXPECT_EQ(CaseInsensitivePattern(L"导出*.*"), L"导出*.*");
}

TEST(DesktopRules, TheDefaultExtensionIsAddedOnlyWhereTheNameHasNone) {
    EXPECT_EQ(WithDefaultExtension(L"/home/u/联系人", L"csv"), L"/home/u/联系人.csv");
    EXPECT_EQ(WithDefaultExtension(L"/home/u/联系人.txt", L"csv"), L"/home/u/联系人.txt");
    // A dot in a folder's name doesn't count as an extension; only the last part of the path is
    // looked at.
    EXPECT_EQ(WithDefaultExtension(L"/home/u.d/联系人", L"csv"), L"/home/u.d/联系人.csv");
    EXPECT_EQ(WithDefaultExtension(L"/home/u/a", L""), L"/home/u/a");
}

TEST(DesktopRules, TheDesktopFolderWhenItExistsElseHome) {
    kesto::test::TempDir home;
    const std::filesystem::path desktop = home / "Desktop";
    const std::wstring homeText = home.path().wstring();
    // Asked before the folder is created, so the same path gives home here and the desktop two
    // lines later.
    EXPECT_EQ(ChooseDesktopFolder(desktop.wstring(), homeText), homeText);
    std::filesystem::create_directory(desktop);
    EXPECT_EQ(ChooseDesktopFolder(desktop.wstring(), homeText), desktop.wstring());
    EXPECT_EQ(ChooseDesktopFolder(L"", homeText), homeText);
}

TEST(DesktopRules, TheDefaultApplicationGetsAddressesAndAbsoluteFilesOnly) {
    struct Case {
        const wchar_t* in;
        const char* out;
    };
    // Addresses pass unchanged, while an absolute path becomes a file URL with its UTF-8 bytes and
    // blanks percent-encoded. Everything else gives an empty text, including names with a leading
    // dash, which a launched program could take for options.
    const Case cases[] = {
        {L"https://passport.example.test/", "https://passport.example.test/"},
        {L"mailto:a@example.test", "mailto:a@example.test"},
        {L"/home/u/导出 1.csv", "file:///home/u/%E5%AF%BC%E5%87%BA%201.csv"},
        {L"-x", ""},
        {L"--help", ""},
        {L"relative/file.txt", ""},
        {L"C:\\file.txt", ""},
        {L"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(DefaultHandlerArgument(c.in), c.out) << DuiLib::WideToUtf8(c.in);
}

TEST(WallClock, AnInstalledClockIsReadUntilItIsRemoved) {
    const WallTime fixed = std::chrono::system_clock::from_time_t(1414454400);  // 2014-10-28
    SetWallClock([fixed] { return fixed; });
    EXPECT_EQ(WallClockNow(), fixed);
    // An empty function removes the installed clock, so the next reading is the system's own and
    // later than the fixed day.
    SetWallClock({});
    EXPECT_GT(WallClockNow(), fixed);
}

TEST(Utf16Prefix, NeverSplitsACharacterAboveTheBasicPlane) {
    const std::wstring text = L"ab\U0001F600c";  // the emoji is two UTF-16 units
    struct Case {
        int units;
        std::wstring prefix;
    };
    // Units 3 and 4 belong to the emoji, so a limit of 3 falls inside it and steps back to "ab",
    // while 4 takes it whole. A limit beyond the five units returns the full text.
    for (const Case& c : {Case{0, L""}, Case{2, L"ab"}, Case{3, L"ab"}, Case{4, L"ab\U0001F600"},
                          Case{5, text}, Case{50, text}}) {
        EXPECT_EQ(DuiLib::Utf16Prefix(text, c.units), c.prefix) << c.units;
        EXPECT_LE(DuiLib::Utf16Length(DuiLib::Utf16Prefix(text, c.units)), c.units);
    }
}

}  // namespace
