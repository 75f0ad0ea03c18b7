// The program started as a user starts it (private program folder, home, display and namespaces).

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/program_harness.h"

namespace kesto::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kMainWindowClass = "KestoPhoneHelperWnd";

bool AnyEndsWith(const std::vector<std::string>& paths, const std::string& tail) {
    return std::any_of(paths.begin(), paths.end(), [&](const std::string& path) {
        return path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
    });
}

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(harness.ok()) << "no private X display"; }

    X11Window StartAndWaitForMainWindow(const std::vector<std::string>& environment = {}) {
        EXPECT_TRUE(harness.Start({}, environment));
        const std::vector<X11Window> windows = harness.display().WaitForWindows(kMainWindowClass, 60s);
        EXPECT_EQ(windows.size(), 1u) << harness.Output();
        return windows.empty() ? X11Window{} : windows.front();
    }

    ProgramHarness harness;
};

TEST_F(ProgramTest, ShowsOneCentredMainWindowAndClosesCleanly) {
    const X11Window window = StartAndWaitForMainWindow();
    ASSERT_NE(window.id, 0u);
    EXPECT_EQ(window.title, "Kesto手机助手");
    EXPECT_EQ(window.width, 962);
    EXPECT_EQ(window.height, 632);
    EXPECT_NEAR(window.x, (harness.display().screenWidth() - 962) / 2, 1);
    EXPECT_NEAR(window.y, (harness.display().screenHeight() - 632) / 2, 1);
    EXPECT_TRUE(harness.display().WaitUntilDrawn(window, 30s)) << "the main window never painted";
    harness.SaveScreenshot("program_main_window.png");
    // The program's own adb server runs beside it.
    EXPECT_TRUE(AnyEndsWith(harness.ProgramFolderProcesses(), "/AndroidInterface/kestotool"));

    ASSERT_TRUE(harness.display().RequestClose(window));
    EXPECT_EQ(harness.WaitForExit(30s), 0) << harness.Output();
    EXPECT_EQ(harness.LeftRunning(), std::vector<std::string>{});
}

TEST_F(ProgramTest, SigtermClosesTheMainWindowAndEndsInOrder) {
    ASSERT_NE(StartAndWaitForMainWindow().id, 0u);
    EXPECT_EQ(harness.SignalProgram(SIGTERM), 1);
    EXPECT_EQ(harness.WaitForExit(30s), 0) << harness.Output();
    EXPECT_NE(ReadFile(harness.programDir() / "kesto.log").find("~~~ application exit ~~~"), std::string::npos);
    EXPECT_EQ(harness.LeftRunning(), std::vector<std::string>{});
}

TEST_F(ProgramTest, ALaterStartHandsItsCommandLineToTheFirstAndEnds) {
    ASSERT_NE(StartAndWaitForMainWindow().id, 0u);
    // "kestoinstall://" and the Base64 form of "x/y?package=a.b".
    EXPECT_EQ(harness.RunAgain({"url=kestoinstall://eC95P3BhY2thZ2U9YS5i", "from=webstore"}, 30s), 0);
    EXPECT_EQ(harness.RunAgain({}, 30s), 0);
    EXPECT_EQ(harness.display().Windows(kMainWindowClass).size(), 1u);

    const auto deadline = std::chrono::steady_clock::now() + 10s;
    const std::filesystem::path log = harness.programDir() / "kesto.log";
    while (ReadFile(log).find("enter DownloadManager::StartDownload") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_NE(ReadFile(log).find("param 1 is url=kestoinstall://eC95P3BhY2thZ2U9YS5i"), std::string::npos);
    EXPECT_NE(ReadFile(log).find("enter DownloadManager::StartDownload"), std::string::npos);
}

TEST_F(ProgramTest, AFaultWritesAPrivateDumpAndTheNoticeTellsOfIt) {
    harness.UseExecutable(KESTO_PROGRAM_UNDER_TEST);
    ASSERT_NE(StartAndWaitForMainWindow({"KESTO_TEST_FAULT=1"}).id, 0u);
    EXPECT_EQ(harness.WaitForExit(30s), 128 + SIGSEGV) << harness.Output();

    std::vector<std::filesystem::path> dumps;
    for (const auto& entry : std::filesystem::directory_iterator(harness.programDir()))
        if (entry.path().extension() == ".dmp") dumps.push_back(entry.path());
    ASSERT_EQ(dumps.size(), 1u);
    struct stat info{};
    ASSERT_EQ(stat(dumps[0].c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_NE(ReadFile(dumps[0]).find("code 0xc0000005\n"), std::string::npos);

    // The notice (the program started again, in test mode) ended our tools and logged the fault.
    const std::string log = ReadFile(harness.programDir() / "kesto.log");
    EXPECT_NE(log.find("...Terminate ADB tool in uncaught exception..."), std::string::npos) << log;
    EXPECT_NE(log.find("存储保护异常，错误代码：c0000005"), std::string::npos);
}

TEST_F(ProgramTest, ACloseWhileShutdownHangsEndsEverythingOfOursWithinTenSeconds) {
    harness.UseExecutable(KESTO_PROGRAM_UNDER_TEST);
    // A running aapt: a long sleep in the aapt copy's place.
    std::filesystem::copy_file("/bin/sleep", harness.programDir() / "AndroidInterface" / "aaptd",
                               std::filesystem::copy_options::overwrite_existing);
    const X11Window window = StartAndWaitForMainWindow({"KESTO_TEST_BLOCK_SHUTDOWN=1", "KESTO_TEST_AAPT_RUNNING=1"});
    ASSERT_NE(window.id, 0u);
    const std::vector<std::string> running = harness.ProgramFolderProcesses();
    EXPECT_TRUE(AnyEndsWith(running, "/AndroidInterface/kestotool"));
    EXPECT_TRUE(AnyEndsWith(running, "/AndroidInterface/aaptd"));

    const auto closedAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(harness.display().RequestClose(window));
    EXPECT_EQ(harness.WaitForExit(30s), 128 + SIGKILL) << harness.Output();
    EXPECT_LT(std::chrono::steady_clock::now() - closedAt, 10s);
    EXPECT_EQ(harness.LeftRunning(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kesto::test
