#include "foundation/folders/app_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "platform/os/encoding.h"
#include "support/program_copy.h"
#include "support/temp_dirs.h"

namespace kesto {
namespace {

unsigned Mode(const std::filesystem::path& path) {
    struct stat st{};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

std::wstring Wide(const std::filesystem::path& path) { return platform::WideFromPath(path); }

TEST(AppFolders, DataRootIsCreatedLevelByLevelPrivateAndStable) {
    test::TempHome home;
    const std::wstring expected = Wide(home.dataHome() / "KestoPCAssistant" / "P2") + L"/";
    const std::wstring root = GetDataRootFolder();
    EXPECT_EQ(root, expected);
    EXPECT_EQ(Mode(home.dataHome() / "KestoPCAssistant"), 0700u);
    EXPECT_EQ(Mode(home.dataHome() / "KestoPCAssistant" / "P2"), 0700u);
    EXPECT_EQ(GetDataRootFolder(), root);
}

TEST(AppFolders, AMissingDataHomeIsCreatedPrivateToo) {
    test::TempHome home;
    const auto data_home = home.root() / "fresh" / "share";
    setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    EXPECT_EQ(GetDataRootFolder(), Wide(data_home / "KestoPCAssistant" / "P2") + L"/");
    for (const auto& level : {home.root() / "fresh", data_home, data_home / "KestoPCAssistant"})
        EXPECT_EQ(Mode(level), 0700u) << level;
}

TEST(AppFolders, DeviceFoldersSitUnderTheSerialAndEndWithASlash) {
    test::TempHome home;
    const std::wstring root = GetDataRootFolder();
    using Getter = std::function<std::wstring(std::wstring_view)>;
    struct Case {
        Getter get;
        std::wstring serial;
        std::wstring expected;  // below the data root
    };
    const Case cases[] = {
        {[](auto s) { return GetDeviceIconsFolder(s); }, L"SER1", L"SER1/icons/"},
        {[](auto s) { return GetDeviceContactPhotoFolder(s); }, L"SER1", L"SER1/contacts/photo/"},
        {[](auto s) { return GetDeviceScreenshotFolder(s); }, L"SER1", L"SER1/screenshot/"},
        {[](auto s) { return GetDeviceScreenshotFolder(s); }, L"?", L"screenshot/"},
        {[](auto s) { return GetDeviceThumbnailFolder(s); }, L"SER1", L"SER1/thumbnail/"},
        {[](auto s) { return GetDeviceThumbnailFolder(s); }, L"", L"thumbnail/"},
        {[](auto s) { return GetDeviceFileFolder(s); }, L"emulator-5554", L"emulator-5554/file/"},
        {[](auto s) { return GetDeviceAlbumImageFolder(s); }, L"SER1", L"SER1/album_image/"},
        {[](auto s) { return GetDeviceIconsFolder(s); }, L"?", L"%3F/icons/"},
        {[](auto s) { return GetDeviceFileFolder(s); }, L"192.168.1.5:5555", L"192.168.1.5%3A5555/file/"},
    };
    for (const Case& c : cases) {
        const std::wstring folder = c.get(c.serial);
        EXPECT_EQ(folder, root + c.expected);
        EXPECT_TRUE(std::filesystem::is_directory(platform::FsPath(folder))) << c.serial;
        EXPECT_EQ(Mode(platform::FsPath(folder)), 0700u);
    }
    EXPECT_EQ(GetDeviceIconsFolder(std::string("SER1")), root + L"SER1/icons/");

    const std::wstring icons = GetPublicAppIconsFolder();
    EXPECT_EQ(icons, root + L"PublicAppIcons");
    EXPECT_TRUE(std::filesystem::is_directory(platform::FsPath(icons)));
}

TEST(AppFolders, ACraftedSerialStaysInsideTheDataRoot) {
    test::TempHome home;
    const std::filesystem::path root = platform::FsPath(GetDataRootFolder());
    for (const std::wstring serial : {L"../x", L"..", L".", L"../../../../tmp", L"/etc"}) {
        const std::filesystem::path folder = platform::FsPath(GetDeviceFileFolder(serial));
        const auto relative = folder.lexically_normal().lexically_relative(root.lexically_normal());
        ASSERT_FALSE(relative.empty()) << serial;
        EXPECT_NE(*relative.begin(), "..") << serial;
        EXPECT_EQ(std::distance(relative.begin(), relative.end()), 3) << serial;  // serial, file, ""
    }
    EXPECT_FALSE(std::filesystem::exists(home.dataHome() / "KestoPCAssistant" / "x"));
}

TEST(AppConfig, AppDirectoryIsTheProgramFolderWithATrailingSlash) {
    const std::wstring own = AppConfig().appDirectory;
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own.back(), L'/');
    EXPECT_TRUE(std::filesystem::exists(platform::FsPath(own + L"foundation_folders_tests")));

    test::ProgramDirCopy program({"log4cpp.properties"});
    EXPECT_EQ(AppConfig().appDirectory, Wide(program.path()) + L"/");
}

}  // namespace
}  // namespace kesto
