#include "platform/os/folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "support/temp_dirs.h"

namespace kesto::platform {
namespace {

TEST(ProgramDirectory, IsTheFolderOfTheRunningExecutableUnlessOverridden) {
    std::filesystem::path own = ProgramDirectory();
    ASSERT_FALSE(own.empty());
    EXPECT_TRUE(std::filesystem::exists(own / "platform_os_tests"));

    test::TempDir other;
    SetProgramDirectoryOverride(other.path());
    EXPECT_EQ(ProgramDirectory(), other.path());
    SetProgramDirectoryOverride(std::nullopt);
    EXPECT_EQ(ProgramDirectory(), own);
}

TEST(UserDataHome, FollowsTheBaseDirectoryRules) {
    test::TempHome home;
    const std::string home_dir = std::getenv("HOME");
    struct Case {
        const char* xdg;  // nullptr: unset
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {"/srv/data", "/srv/data"},
        {nullptr, std::filesystem::path(home_dir) / ".local/share"},
        {"", std::filesystem::path(home_dir) / ".local/share"},
        {"relative/data", std::filesystem::path(home_dir) / ".local/share"},  // relative: ignored
    };
    for (const Case& c : cases) {
        if (c.xdg)
            setenv("XDG_DATA_HOME", c.xdg, 1);
        else
            unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(UserDataHome(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
}

}  // namespace
}  // namespace kesto::platform
