/*
 * Checks where the program finds its own folder and the user's data and cache folders. The first
 * test sets a process-wide override and removes it again, and the second changes environment
 * variables under a TempHome. Both are shared by the whole process, so the tests must not leave
 * them changed.
 */
#include "platform/os/folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "support/temp_dirs.h"

namespace kesto::platform {
namespace {

TEST(ProgramDirectory, IsTheFolderOfTheRunningExecutableUnlessOverridden) {
    std::filesystem::path own = ProgramDirectory();
    ASSERT_FALSE(own.empty());
    // Ties the test to the name of its own executable: renaming the test program makes this fail.
    EXPECT_TRUE(std::filesystem::exists(own / "platform_os_tests"));

    test::TempDir other;
    SetProgramDirectoryOverride(other.path());
    EXPECT_EQ(ProgramDirectory(), other.path());
    SetProgramDirectoryOverride(std::nullopt);
    EXPECT_EQ(ProgramDirectory(), own);
}

TEST(UserHomes, FollowTheBaseDirectoryRules) {
    test::TempHome home;
    const std::filesystem::path home_dir = std::getenv("HOME");
    struct Home {
        const char* variable;
        std::filesystem::path (*folder)();
        std::filesystem::path fallback;  // under HOME
    };
    // Both folders follow the same rules, so each row pairs a variable with its function and the
    // fallback below HOME, and every case runs against both.
    const Home homes[] = {{"XDG_DATA_HOME", UserDataHome, ".local/share"}, {"XDG_CACHE_HOME", UserCacheHome, ".cache"}};
    struct Case {
        const char* xdg;  // nullptr: unset
        std::optional<std::filesystem::path> expected;  // nullopt: the fallback under HOME
    };
    // An empty value counts as unset. For instance "relative/data" in XDG_CACHE_HOME gives
    // HOME/.cache, not a path below the current directory.
    const Case cases[] = {
        {"/srv/data", "/srv/data"},
        {nullptr, std::nullopt},
        {"", std::nullopt},
        {"relative/data", std::nullopt},  // relative: ignored
    };
    for (const Home& h : homes) {
        for (const Case& c : cases) {
            if (c.xdg)
                setenv(h.variable, c.xdg, 1);
            else
                unsetenv(h.variable);
            EXPECT_EQ(h.folder(), c.expected.value_or(home_dir / h.fallback))
                << h.variable << "=" << (c.xdg ? c.xdg : "(unset)");
        }
    }
}

}  // namespace
}  // namespace kesto::platform
