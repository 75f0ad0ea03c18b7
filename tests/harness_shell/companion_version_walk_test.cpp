// The companion app's version check over the real link: the demo phone already holds a companion
// app of the given version code, reported in its link session. Codes outside 305 to 400 make the
// staged program reinstall it over adb (uninstall, install, start, broadcast) and link again; an
// install refused for want of space ends in the no-space notice.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "program_walk.h"

namespace kesto::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kConnected = "the device sockets have been connected!";
constexpr const char* kUpdating = "UpdateClientApplication.......";

struct CompanionCase {
    const char* name;
    int version;
    // The phone's answer to both installs the program tries (on the SD card, then inside);
    // empty: the first succeeds.
    const char* installFailure;
    // The package and activity commands of the reinstall, from the uninstall on; empty: none.
    std::vector<std::string> reinstall;
};

void PrintTo(const CompanionCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> Lines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The phone's package and activity commands as their first two words (the temporary APK's name
// differs from run to run).
std::vector<std::string> PackageCommands(const std::vector<std::string>& shell) {
    std::vector<std::string> commands;
    for (const std::string& line : shell) {
        if (!line.starts_with("pm uninstall") && !line.starts_with("pm install") && !line.starts_with("am "))
            continue;
        std::istringstream words(line);
        std::string program, verb;
        words >> program >> verb;
        commands.push_back(program + " " + verb);
    }
    return commands;
}

// The commands from the first uninstall on, as many as `count`.
std::vector<std::string> FromUninstall(const std::vector<std::string>& commands, size_t count) {
    const auto from = std::find(commands.begin(), commands.end(), "pm uninstall");
    return {from, from + static_cast<std::ptrdiff_t>(std::min<size_t>(count, commands.end() - from))};
}

class CompanionVersionWalk : public ::testing::TestWithParam<CompanionCase> {
protected:
    void TearDown() override { walk_.End(std::string("companion_") + GetParam().name + ".log"); }

    bool Start(const CompanionCase& c) {
        std::string options = "--companion-version " + std::to_string(c.version) + " --adb-journal " + shell_.string();
        for (int install = 0; install < 2 && *c.installFailure; ++install)
            options += std::string(" --install-failure ") + c.installFailure;
        return walk_.StartDemo({"KESTO_PHONESIM_OPTIONS=" + options});
    }

    // Waits (bounded) until the link is up again after the update began.
    bool LinkedAfterTheUpdate(std::chrono::milliseconds limit) const {
        return WaitUntil(
            [&] {
                const std::string log = walk_.Log();
                const size_t linked = log.rfind(kConnected);
                return linked != std::string::npos && linked > log.find(kUpdating);
            },
            limit);
    }

    ProgramWalk walk_;
    TempDir scratch_{"kesto-companion"};
    std::filesystem::path shell_ = scratch_ / "adb-shell.txt";
};

TEST_P(CompanionVersionWalk, ReinstallsExactlyOutsideTheSpokenRange) {
    const CompanionCase& c = GetParam();
    ASSERT_TRUE(Start(c)) << walk_.harness().Output();
    const std::string session = "current device client application information: {\"versionCode\":" + std::to_string(c.version);
    ASSERT_TRUE(walk_.WaitForLog(session, 60s)) << walk_.harness().Output();

    if (c.reinstall.empty()) {
        ASSERT_TRUE(walk_.WaitForLog(kConnected, 30s));
        std::this_thread::sleep_for(1s);  // every channel's report has been looked at
        EXPECT_EQ(walk_.CountInLog("The client application need to be updated!"), 0u);
        EXPECT_EQ(walk_.CountInLog(kUpdating), 0u);
        EXPECT_EQ(PackageCommands(Lines(shell_)), (std::vector<std::string>{"am start", "am broadcast"}));
        return;
    }
    ASSERT_TRUE(walk_.WaitForLog(kUpdating, 30s));
    if (*c.installFailure) {
        const X11Window notice = walk_.WaitForWindow("PopupDialog", 30s);
        ASSERT_NE(notice.id, 0u) << "no notice after the refused install";
        walk_.Settle(notice);
        walk_.Keep("program_companion_no_space.png");
        EXPECT_EQ(walk_.CountInLog("failed to install client APK : "), 1u);
    } else {
        ASSERT_TRUE(LinkedAfterTheUpdate(60s)) << "the link never came back after the reinstall";
        EXPECT_EQ(walk_.CountInLog("failed to install client APK"), 0u);
        EXPECT_TRUE(walk_.harness().display().Windows("PopupDialog").empty());
    }
    EXPECT_EQ(walk_.CountInLog(kUpdating), 1u) << "one reinstall a run";
    const std::vector<std::string> commands = PackageCommands(Lines(shell_));
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "pm uninstall"), 1);
    EXPECT_EQ(FromUninstall(commands, c.reinstall.size()), c.reinstall);
}

using Commands = std::vector<std::string>;

INSTANTIATE_TEST_SUITE_P(
    Companion, CompanionVersionWalk,
    ::testing::Values(
        CompanionCase{"Lowest", 305, "", {}}, CompanionCase{"Highest", 400, "", {}},
        // Neither install takes: the companion app is gone and cannot start.
        CompanionCase{"TooOldAndNoSpace", 304, "INSTALL_FAILED_INSUFFICIENT_STORAGE",
                      Commands{"pm uninstall", "pm install", "pm install", "am start"}},
        CompanionCase{"TooNew", 401, "", Commands{"pm uninstall", "pm install", "am start", "am broadcast"}},
        CompanionCase{"Unknown", 0, "", Commands{"pm uninstall", "pm install", "am start", "am broadcast"}}),
    [](const ::testing::TestParamInfo<CompanionCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kesto::test
