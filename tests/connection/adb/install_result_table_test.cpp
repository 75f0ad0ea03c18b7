/*
 * Checks the lookup from an installer result name to a numeric code and from that code to the text
 * to show. Known names, near misses and the empty name all go through both lookups, the code
 * expected from the first feeding the second. The raw arrays are then walked to prove that no name
 * repeats.
 */
#include "connection/adb/install_result_table.h"

#include <gtest/gtest.h>

namespace kesto::connection {
namespace {

struct ResultCase {
    std::string_view name;
    int code;
    std::wstring_view message;
};

TEST(InstallResultTable, NamesMapToCodesAndCodesToMessages) {
    const ResultCase cases[] = {
        {"INSTALL_SUCCEEDED", 0, L""},  // code 0 has no message to show
        {"INSTALL_FAILED_ALREADY_EXISTS", 1, L"程序已经存在"},
        {"INSTALL_FAILED_INSUFFICIENT_STORAGE", 5, L"没有足够的存储空间"},
        {"INSTALL_FAILED_OLDER_SDK", 10, L"系统版本过旧"},
        {"INSTALL_FAILED_REPLACE_COULDNT_DELETE", 11, L"需求的共享库无效"},
        {"INSTALL_FAILED_UPDATE_INCOMPATIBLE", 13, L"版本不能共存"},
        {"REPLACE_EXISTING_PACKAGE", 24, L"包名已存在"},
        {"INSTALL_CANCELED_BY_USER", 26, L"系统禁止安装未知来源的应用"},
        {"INSTALL_FAILED_VERSION_DOWNGRADE", 28, L"安装版本低于现有版本"},
        {"DEFAULT", 29, L"未知错误"},
        {"install_failed_dexopt", -1, L""},  // case matters
        {"INSTALL_FAILED_DEXOPT ", -1, L""},
        {"INSTALL_FAILED_SOMETHING_NEW", -1, L""},
        {"", -1, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_EQ(InstallResultCode(c.name), c.code);
        EXPECT_EQ(InstallResultMessage(c.code), c.message);
    }
}

TEST(InstallResultTable, HasThirtyDistinctNamesEachWithAMessage) {
    for (int code = 0; code < kInstallResultCount; ++code) {
        // A lookup gives one code per name, so a name at two indexes would fail at one of them.
        // The array has text even for code 0, although InstallResultMessage(0) returns an empty
        // string.
        EXPECT_EQ(InstallResultCode(kInstallResultNames[code]), code) << "name listed twice: " << code;
        EXPECT_FALSE(kInstallResultMessages[code].empty());
    }
    // Codes run from 0 to 29, so 30 is the first past the end. An unknown name's -1 can go
    // straight into the message lookup and gives an empty text.
    EXPECT_EQ(InstallResultMessage(30), L"");
    EXPECT_EQ(InstallResultMessage(-1), L"");
}

}  // namespace
}  // namespace kesto::connection
