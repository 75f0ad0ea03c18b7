// scripts/start.sh --demo as a newcomer runs it, through the program harness (private program
// folder, home, display and namespaces): the main window appears, the simulated phone is found on
// its USB tree, prepared and linked, its 150 contacts sync (the program's log says so), and SIGTERM
// ends the program, the simulated phone and the run's adb server within 10 s. After the demo ran
// from the build folder (as scripts/run.sh --demo runs it), a test's copy of the staged program
// folder holds nothing of that run, and waits on its log see only its own run.
#include "support/program_harness.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace kesto::test {
namespace {

using namespace std::chrono_literals;

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether the demo's simulated phone of this build still runs.
bool DemoPhoneRunning() {
    const std::string phonesim = std::string(KESTO_BUILD_DIR) + "/tools/bin/phonesim";
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string command = ReadFile(entry.path() / "cmdline");
        if (command.rfind(phonesim + '\0', 0) == 0 && command.find("--usb-root") != std::string::npos) return true;
    }
    return false;
}

TEST(DemoStartTest, TheProgramSyncsTheSimulatedPhonesContactsAndEverythingEndsOnSigterm) {
    ProgramHarness harness;
    ASSERT_TRUE(harness.ok()) << "no private X display";
    ASSERT_TRUE(harness.StartCommand({KESTO_START_SCRIPT, "--demo"},
                                     {"KESTO_BUILD_DIR=" KESTO_BUILD_DIR, "KESTO_PROGRAM_DIR=" + harness.programDir().string()}));
    const std::vector<X11Window> windows = harness.display().WaitForWindows("KestoPhoneHelperWnd", 60s);
    ASSERT_EQ(windows.size(), 1u) << harness.Output();
    EXPECT_EQ(windows.front().title, "Kesto手机助手");
    const std::filesystem::path log = harness.programDir() / "kesto.log";
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(log).find("the contacts sync ended: 150 contacts cached") != std::string::npos; },
                          90s, 200ms))
        << harness.Output() << "\n--- log ---\n" << [&] {
               std::istringstream in(ReadFile(log));
               std::string line, out;
               while (std::getline(in, line))
                   if (line.find("sync") != std::string::npos || line.find("ERROR") != std::string::npos) out += line + "\n";
               return out;
           }();
    harness.display().WaitUntilDrawn(windows.front(), 10s);
    harness.SaveScreenshot("demo_start.png");
    // The user opens the contacts from the my-phone tab's options column.
    const X11Window& main = windows.front();
    RunXdotool({"mousemove", std::to_string(main.x + 58), std::to_string(main.y + 364), "click", "1"});
    std::this_thread::sleep_for(1500ms);
    harness.SaveScreenshot("demo_contacts.png");

    EXPECT_EQ(harness.SignalProgram(SIGTERM), 1);  // as a user's kill of the program would
    // Within 10 s the program has ended and start.sh has ended the simulated phone and the run's
    // adb server.
    const auto clean = [&] {
        if (DemoPhoneRunning()) return false;
        for (const std::string& running : harness.ProgramFolderProcesses())
            if (running.find("AndroidInterface") != std::string::npos) return false;
        return true;
    };
    EXPECT_TRUE(WaitUntil(clean, 10s, 200ms)) << harness.Output();
    EXPECT_TRUE(harness.WaitForExit(30s).has_value()) << harness.Output();
    // The USB phone's port snapshot goes in the orderly shutdown, not among the exit-time
    // destructors where it once faulted: no crash dump is left.
    for (const auto& entry : std::filesystem::directory_iterator(harness.programDir()))
        EXPECT_NE(entry.path().extension(), ".dmp") << ReadFile(entry.path());
}

TEST(DemoStartTest, AfterTheDemoRanInTheBuildsFolderATestsRunSeesOnlyItsOwnLog) {
    constexpr const char* kSynced = "the contacts sync ended: 150 contacts cached";
    // The demo runs from its own copy of the staged folder in the build folder (start.sh refreshes
    // it from the staged files at every start); its log is where the newcomer's run writes.
    const std::filesystem::path buildLog = std::filesystem::path(KESTO_BUILD_DIR) / "demo-program" / "kesto.log";
    {
        // The newcomer's run, in the build's program folder itself.
        ProgramHarness newcomer;
        ASSERT_TRUE(newcomer.ok()) << "no private X display";
        std::error_code absent;
        const std::uintmax_t start = std::filesystem::exists(buildLog) ? std::filesystem::file_size(buildLog, absent) : 0;
        ASSERT_TRUE(newcomer.StartCommand({KESTO_START_SCRIPT, "--demo"}, {"KESTO_BUILD_DIR=" KESTO_BUILD_DIR}));
        const std::vector<X11Window> windows = newcomer.display().WaitForWindows("KestoPhoneHelperWnd", 60s);
        ASSERT_EQ(windows.size(), 1u) << newcomer.Output();
        // A build folder that never ran the program shows the .apk offer first: 暂不.
        if (const auto offers = newcomer.display().WaitForWindows("ApkLinkDialog", 5s); !offers.empty()) {
            newcomer.display().WaitUntilDrawn(offers.front(), 5s);
            const X11Window offer = newcomer.display().Windows("ApkLinkDialog").at(0);
            RunXdotool({"mousemove", std::to_string(offer.x + 355), std::to_string(offer.y + 201), "click", "1"});
        }
        ASSERT_TRUE(WaitUntil([&] { return ReadFile(buildLog).find(kSynced, start) != std::string::npos; }, 90s, 200ms))
            << newcomer.Output();
        ASSERT_TRUE(newcomer.display().RequestClose(windows.front()));
        EXPECT_TRUE(newcomer.WaitForExit(30s).has_value()) << newcomer.Output();
    }
    // A test's run from the same build folder: its copy has no log of the newcomer's run, and its
    // wait for the sync is answered by its own run's line.
    ProgramHarness harness;
    ASSERT_FALSE(std::filesystem::exists(harness.programDir() / "kesto.log"));
    ASSERT_TRUE(harness.StartCommand({KESTO_START_SCRIPT, "--demo"},
                                     {"KESTO_BUILD_DIR=" KESTO_BUILD_DIR, "KESTO_PROGRAM_DIR=" + harness.programDir().string()}));
    ASSERT_EQ(harness.display().WaitForWindows("KestoPhoneHelperWnd", 60s).size(), 1u) << harness.Output();
    EXPECT_EQ(harness.RunLog().find(kSynced), std::string::npos) << "the sync ended before the phone was found";
    EXPECT_TRUE(WaitUntil([&] { return harness.RunLog().find(kSynced) != std::string::npos; }, 90s, 200ms))
        << harness.Output();
    EXPECT_EQ(harness.SignalProgram(SIGTERM), 1);
    EXPECT_TRUE(harness.WaitForExit(30s).has_value()) << harness.Output();
}

}  // namespace
}  // namespace kesto::test
