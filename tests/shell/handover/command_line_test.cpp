/*
 * Checks joining an argument list into one command line and splitting it again, first as a round
 * trip and then in each direction against fixed results.
 */
#include "shell/app/command_line.h"

#include <gtest/gtest.h>

namespace kesto::shell {
namespace {

using Args = std::vector<std::wstring>;

// The lists hold what quoting can spoil: blanks, empty arguments, quotes, backslashes before a
// quote or at the end, and characters outside the basic plane.
TEST(CommandLine, ArgumentsComeBackAsTheyWere) {
    const Args cases[] = {
        {L"prog"},
        {L"prog", L""},
        {L"prog", L"a b", L"\t", L"line\nend"},
        {L"prog", L"say \"hi\"", L"\"", L"a\\\"b"},
        {L"prog", L"trail\\", L"blank trail\\\\", L"\\\\server\\share\\"},
        {L"/opt/my app/KestoPCAssistant", L"url=kestoinstall://eC95P3BhY2thZ2U9YS5i", L"from=webstore"},
        {L"/home/用户/程序", L"中文 参数", L"微", L"𠀀"},
        {L"", L"x"},
    };
    for (const Args& arguments : cases) {
        const std::wstring line = ArgvToCommandLine(arguments);
        EXPECT_EQ(CommandLineToArgv(line), arguments) << std::string(line.begin(), line.end());
    }
}

TEST(CommandLine, QuotesOnlyWhatNeedsIt) {
    EXPECT_EQ(ArgvToCommandLine({L"/opt/my app/p", L"a b", L"c\"d", L"e\\", L"f\\ g\\", L"-test"}),
              LR"("/opt/my app/p" "a b" "c\"d" e\ "f\ g\\" -test)");
    EXPECT_EQ(ArgvToCommandLine({L"my \"prog\""}), L"\"my prog\"");  // the program carries no quote
}

// Backslashes count in pairs only before a quote: three and a quote give one backslash and a
// literal quote, four give two and the quote opens a quoted part. A doubled quote inside a quoted
// part gives one quote and ends that part, so a"b"" c splits into ab" and c.
TEST(CommandLine, SplitsByTheStartersRules) {
    const struct {
        const wchar_t* line;
        Args arguments;
    } cases[] = {
        {L"", {}},
        {L"p \"abc\" d e", {L"p", L"abc", L"d", L"e"}},
        {LR"(p a\\\b d"e f"g h)", {L"p", LR"(a\\\b)", L"de fg", L"h"}},
        {LR"(p a\\\"b c d)", {L"p", LR"(a\"b)", L"c", L"d"}},
        {LR"(p a\\\\"b c" d e)", {L"p", LR"(a\\b c)", L"d", L"e"}},
        {L"p a\"b\"\" c d", {L"p", L"ab\"", L"c", L"d"}},
        {L"p \"\" x", {L"p", L"", L"x"}},
        {L"p\t a  ", {L"p", L"a"}},
        {L"\"C:\\Program Files\\k.exe\" x", {L"C:\\Program Files\\k.exe", L"x"}},
        {L"C:\\a\\\"b x", {L"C:\\a\\\"b", L"x"}},  // nothing is escaped in the program
        {L" a", {L"", L"a"}},
    };
    for (const auto& c : cases) EXPECT_EQ(CommandLineToArgv(c.line), c.arguments) << c.arguments.size();
}

}  // namespace
}  // namespace kesto::shell
