#include "foundation/process/file_association.h"

#include <gtest/gtest.h>

#include "support/temp_dirs.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

TEST(FileAssociation, WrittenOnceThenFound) {
    test::TempHome home;
    const std::wstring program = L"/opt/Kesto 手机/KestoApkUtils";
    const std::wstring icon = program + L",0";
    EXPECT_FALSE(IsFileAssociated(icon, L"Kesto手机助手", L".apk", program, L"apkfile"));

    SetFileAssociation(icon, L"Kesto手机助手", L".apk", program, L"apkfile");
    EXPECT_TRUE(IsFileAssociated(icon, L"Kesto手机助手", L".apk", program, L"apkfile"));
    // Another description or program is not the same association.
    EXPECT_FALSE(IsFileAssociated(icon, L"other", L".apk", program, L"apkfile"));
    EXPECT_FALSE(IsFileAssociated(icon, L"Kesto手机助手", L".apk", L"/elsewhere/KestoApkUtils", L"apkfile"));

    const fs::path entry = home.dataHome() / "applications" / "kesto-apkfile.desktop";
    const fs::path mimeApps = home.configHome() / "mimeapps.list";
    const auto entryTime = fs::last_write_time(entry);
    const auto mimeTime = fs::last_write_time(mimeApps);
    SetFileAssociation(icon, L"Kesto手机助手", L".apk", program, L"apkfile");
    EXPECT_EQ(fs::last_write_time(entry), entryTime);
    EXPECT_EQ(fs::last_write_time(mimeApps), mimeTime);
}

}  // namespace
}  // namespace kesto
