/*
 * Feeds fixed adb output and byte counts to the two parsers and the size formatter, and compares
 * the results. No adb process or phone takes part, so a failure here points to the text handling
 * alone. Each test walks its own table and streams the input into the failure message, which is
 * how the failing row is found.
 */
#include "apkutils/adb_output.h"

#include <gtest/gtest.h>

namespace kesto::apkutils {
namespace {

TEST(ParseDeviceSerials, TakesTheTextBeforeTheTabOfEachEndedLine) {
    struct Case {
        std::wstring output;
        std::vector<std::wstring> serials;
    };
    const Case cases[] = {
        {L"List of devices attached\n0123ABCD\tdevice\n\n", {L"0123ABCD"}},
        {L"List of devices attached\n0123ABCD\toffline\n\n", {L"0123ABCD"}},  // the state is not looked at
        {L"List of devices attached\n0123ABCD\tdevice", {}},                  // no line end
        {L"* daemon not running; starting now at tcp:5037\n* daemon started successfully\n", {}},
        {L"List of devices attached\na\tdevice\n127.0.0.1:5555\tdevice\nz9\tunauthorized\n",
         {L"a", L"127.0.0.1:5555", L"z9"}},
        {L"\tdevice\nx\t\n", {L"x"}},  // a tab first gives nothing
        {L"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseDeviceSerials(c.output), c.serials) << c.output;
}

TEST(ParseInstallResult, TheFirstDecidingLineWins) {
    struct Case {
        std::wstring output;
        bool ok;
        std::wstring reason;
    };
    // Lines with neither outcome, such as the push report, are passed over. The reason keeps its
    // brackets and is empty when the closing one is missing. The fallback text is compared letter
    // for letter, so it must match the parser's spelling.
    const Case cases[] = {
        {L"Performing Push Install\napk: 1 file pushed.\n\tpkg: /data/local/tmp/a.apk\nSuccess\n", true, L"Success"},
        {L"adb: failed to install /tmp/a.apk: Failure [INSTALL_FAILED_ALREADY_EXISTS]\n", false,
         L"[INSTALL_FAILED_ALREADY_EXISTS]"},
        {L"Failure [INSTALL_FAILED_VERSION_DOWNGRADE: Downgrade detected]\n", false,
         L"[INSTALL_FAILED_VERSION_DOWNGRADE: Downgrade detected]"},
        {L"Failure\n", false, L""},
        {L"Failure [no end\n", false, L""},
        {L"[Failure]\n", false, L""},  // the bracket is the line's first character
        {L"Failure [X]\nSuccess\n", false, L"[X]"},
        {L"adb: error: connect failed: no devices/emulators found\n", false, L"Unkown error."},
        {L"", false, L"Unkown error."},
    };
    for (const Case& c : cases) {
        // Starts non-empty so that the rows expecting an empty reason prove the old text is
        // cleared.
        std::wstring reason = L"old";
        EXPECT_EQ(ParseInstallResult(c.output, reason), c.ok) << c.output;
        EXPECT_EQ(reason, c.reason) << c.output;
    }
}

TEST(FormatApkSize, EachUnitOnlyAboveItsFullSize) {
    // The limits themselves stay in the smaller unit: 1024 is still bytes, while 1025 / 1024 =
    // 1.0009 prints as 1.00 KB. Negative counts read as zero.
    const std::pair<std::int64_t, std::wstring> cases[] = {
        {-5, L"0 Bytes"},          {0, L"0 Bytes"},
        {1, L"1 Bytes"},           {1024, L"1024 Bytes"},
        {1025, L"1.00 KB"},        {1536, L"1.50 KB"},
        {1048576, L"1024.00 KB"},  {52428800, L"50.00 MB"},
        {1073741824, L"1024.00 MB"}, {1610612736, L"1.50 GB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(FormatApkSize(bytes), text) << bytes;
}

}  // namespace
}  // namespace kesto::apkutils
