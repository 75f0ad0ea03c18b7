// The program started as a user starts it (private program folder, home, display and namespaces),
// also as on a fresh install: no settings at all, so the .apk association offer comes first.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <sstream>
#include <thread>
#include <utility>

#include "support/gui_support.h"
#include "support/png_pixels.h"
#include "support/private_session.h"
#include "support/program_harness.h"
#include "support/temp_dirs.h"
#include "support/wait_until.h"

extern char** environ;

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

// The waits look at the program every 50 ms.
constexpr auto kLook = 50ms;

// The screen's rows of the window's title band (its top 70 pixels), as packed RGB.
std::string TitleBand(X11Display& display, const X11Window& window, const TempDir& scratch) {
    const std::filesystem::path file = scratch / "screen.png";
    if (!display.SaveScreen(file)) return {};
    const std::size_t row = static_cast<std::size_t>(display.screenWidth()) * 3;
    const std::string pixels = PngRgbPixels(file.string());
    const std::size_t top = static_cast<std::size_t>(window.y) * row;
    return pixels.size() < top + 70 * row ? std::string() : pixels.substr(top, 70 * row);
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
    // The program under test with `environment`, its main window closed as a user does; its exit
    // status (nullopt when it did not end) and its log.
    std::pair<std::optional<int>, std::string> CloseTheProgramUnderTest(const std::vector<std::string>& environment) {
        harness.UseExecutable(KESTO_PROGRAM_UNDER_TEST);
        const X11Window window = StartAndWaitForMainWindow(environment);
        if (window.id == 0 || !harness.display().RequestClose(window)) return {std::nullopt, {}};
        const std::optional<int> status = harness.WaitForExit(30s);
        return {status, ReadFile(harness.programDir() / "kesto.log")};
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
    // No phone was known: the per-phone cache was left alone.
    const std::string log = ReadFile(harness.programDir() / "kesto.log");
    EXPECT_EQ(log.find("Database not open"), std::string::npos) << log;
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

    const std::filesystem::path log = harness.programDir() / "kesto.log";
    WaitUntil([&] { return ReadFile(log).find("enter DownloadManager::StartDownload") != std::string::npos; },
              60s, kLook);
    EXPECT_NE(ReadFile(log).find("param 1 is url=kestoinstall://eC95P3BhY2thZ2U9YS5i"), std::string::npos);
    EXPECT_NE(ReadFile(log).find("enter DownloadManager::StartDownload"), std::string::npos);
}

// Later starts while the program does not answer for two seconds: each waits, and each command
// line arrives.
TEST_F(ProgramTest, LaterStartsWhileTheProgramIsStoppedAllHandTheirCommandLinesOver) {
    ASSERT_NE(StartAndWaitForMainWindow().id, 0u);
    std::vector<std::vector<std::string>> starts;
    for (int i = 0; i < 5; ++i) starts.push_back({"from=later-" + std::to_string(i)});
    ASSERT_GE(harness.SignalProgram(SIGSTOP), 1);
    const auto statuses = harness.RunAgainAtOnce(starts, 60s, [&] {
        std::this_thread::sleep_for(2s);  // the time the program does not answer
        harness.SignalProgram(SIGCONT);
    });
    EXPECT_EQ(statuses, std::vector<std::optional<int>>(5, 0));
    const std::filesystem::path log = harness.programDir() / "kesto.log";
    const auto allArrived = [&] {
        const std::string text = ReadFile(log);
        for (int i = 0; i < 5; ++i)
            if (text.find("param 1 is from=later-" + std::to_string(i)) == std::string::npos) return false;
        return true;
    };
    EXPECT_TRUE(WaitUntil(allArrived, 60s, kLook)) << ReadFile(log);
    EXPECT_EQ(harness.display().Windows(kMainWindowClass).size(), 1u);
}

// The log's lines about starts and what they handed over.
std::string HandOverLines(const std::string& log) {
    std::istringstream lines(log);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        for (const char* about : {"~~~", "command line", "param ", "later start", "running program", "window",
                                  "single-instance lock", "shutdown goes on"})
            if (line.find(about) != std::string::npos) {
                kept += line + "\n";
                break;
            }
    return kept;
}

// SIGTERM, then later starts `apart` from each other while the program closes (each in namespaces
// of its own, as RunAgain starts them); the program takes 1.5 s to end once its window has gone.
// Each start's command line is acted on by some program (the closing one, or the one a later start
// then runs as), or the start fails: none ends with 0 and its command line lost. A program is
// closed only once its WebKit half has loaded (a close while that load runs is not what this is
// about).
class ProgramCloseTest : public ProgramTest {
protected:
    void StartWhileClosing(std::chrono::milliseconds apart, int count) {
        harness.UseExecutable(KESTO_PROGRAM_UNDER_TEST);
        ASSERT_NE(StartAndWaitForMainWindow({"KESTO_TEST_SLOW_SHUTDOWN=1500"}).id, 0u);
        std::vector<std::string> lines;
        for (int i = 0; i < count; ++i) lines.push_back("from=closing-" + std::to_string(i));
        const std::filesystem::path log = harness.programDir() / "kesto.log";
        const auto actedOn = [&](const std::string& line) {
            return ReadFile(log).find("param 1 is " + line + "\n") != std::string::npos;
        };
        const auto webKitLoadedBy = [&](int programs) {
            return WaitUntil(
                [&] {
                    const std::string text = ReadFile(log);
                    int loaded = 0;
                    for (std::size_t at = 0; (at = text.find("web layer: loaded the WebKit half", at)) != std::string::npos; ++at)
                        ++loaded;
                    return loaded >= programs;
                },
                30s, kLook);
        };
        // Once every line was acted on (or the wait is over), a program a later start went on to
        // run has them all; it is closed.
        const auto settle = [&] {
            WaitUntil([&] { return std::all_of(lines.begin(), lines.end(), actedOn); }, 45s, kLook);
            const std::vector<X11Window> running = harness.display().Windows(kMainWindowClass);
            if (!running.empty()) webKitLoadedBy(2);
            for (const X11Window& window : running) harness.display().RequestClose(window);
        };
        // One start at a time, `apart` from the last; the waits for them come after the last.
        std::vector<std::optional<int>> statuses(static_cast<std::size_t>(count));
        std::function<void(int)> startFrom = [&](int i) {
            if (i == count) return settle();
            statuses[static_cast<std::size_t>(i)] = harness.RunAgainAtOnce({{lines[i]}}, 60s, [&] {
                std::this_thread::sleep_for(apart);
                startFrom(i + 1);
            })[0];
        };
        webKitLoadedBy(1);
        ASSERT_GE(harness.SignalProgram(SIGTERM), 1);
        startFrom(0);
        EXPECT_EQ(harness.WaitForExit(30s), 0) << harness.Output();
        int taken = 0;
        for (int i = 0; i < count; ++i) {
            const auto& status = statuses[static_cast<std::size_t>(i)];
            ASSERT_TRUE(status.has_value()) << lines[i] << " did not end";
            if (*status == 1) continue;  // said it was not taken
            EXPECT_EQ(*status, 0) << lines[i];
            EXPECT_TRUE(actedOn(lines[i])) << lines[i] << " ended with 0 and no program acted on its command line\n"
                                           << HandOverLines(ReadFile(log));
            ++taken;
        }
        EXPECT_GT(taken, 0);
        EXPECT_TRUE(harness.display().Windows(kMainWindowClass).empty());
        EXPECT_TRUE(OneProgramAtATime(ReadFile(log)));
    }

    // In the log's order, a program a later start runs takes the single-instance lock only after
    // the one before it has logged its last line: the lock goes with the process, not with its
    // window.
    static ::testing::AssertionResult OneProgramAtATime(const std::string& log) {
        std::istringstream lines(log);
        bool running = false;
        int programs = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.find("this start holds the single-instance lock") != std::string::npos) {
                if (running)
                    return ::testing::AssertionFailure() << "program " << programs + 1 << " began before program "
                                                         << programs << " had ended:\n" << HandOverLines(log);
                running = true;
                ++programs;
            } else if (line.find("the test program's shutdown goes on to its end") != std::string::npos) {
                running = false;
            }
        }
        return ::testing::AssertionSuccess() << programs << " programs";
    }
};

TEST_F(ProgramCloseTest, LaterStartsRightAfterSigtermAreEachActedOnOrFail) { StartWhileClosing(0ms, 8); }

TEST_F(ProgramCloseTest, LaterStartsATenthOfASecondApartWhileClosingAreEachActedOnOrFail) {
    StartWhileClosing(100ms, 12);
}

TEST_F(ProgramTest, ASecondStartWithoutArgumentsBringsTheMainWindowToTheFront) {
    const X11Window window = StartAndWaitForMainWindow();
    ASSERT_NE(window.id, 0u);
    X11Display& display = harness.display();
    // The program raises and focuses its window more than once while it shows it, in requests that
    // may reach the display after the window is on screen. Its drawing follows them on the same
    // connection: cover the window once it is drawn, in front and focused.
    ASSERT_TRUE(display.WaitUntilDrawn(window, 30s)) << "the main window never painted";
    ASSERT_TRUE(WaitUntil(
        [&] { return display.TopWindow() == window.id && display.FocusedWindow() == window.id; }, 10s, kLook))
        << "top " << display.TopWindow() << ", focus " << display.FocusedWindow() << ", main window "
        << window.id;
    const unsigned long cover = display.ShowCoveringWindow();
    ASSERT_EQ(display.TopWindow(), cover);
    ASSERT_EQ(display.FocusedWindow(), cover);

    EXPECT_EQ(harness.RunAgain({}, 30s), 0);
    EXPECT_TRUE(WaitUntil(
        [&] { return display.TopWindow() == window.id && display.FocusedWindow() == window.id; }, 10s, kLook))
        << "top " << display.TopWindow() << ", focus " << display.FocusedWindow() << ", main window "
        << window.id;
    EXPECT_EQ(display.Windows(kMainWindowClass).size(), 1u);
}

// What an X client reached through DISPLAY answers for the screen's size ("<width> <height>"),
// run as `prefix` (a namespace) says; empty when it reached none.
std::string ScreenSizeSeenBy(const std::string& prefix) {
    std::string seen;
    if (FILE* out = popen((prefix + " xdotool getdisplaygeometry 2>/dev/null").c_str(), "r")) {
        char line[64];
        if (std::fgets(line, sizeof line, out)) seen = line;
        pclose(out);
    }
    return seen.substr(0, seen.find('\n'));
}

// Another X server started on the display's number from PID and network namespaces of its own (as
// another test program's may be: our lock file reads as stale there, and our abstract socket is
// out of its reach) takes the number's socket file in /tmp/.X11-unix. What starts in the program's
// namespace afterwards still reaches the test's display: an X client sees its screen, and the
// program's installer opens its window there.
TEST_F(ProgramTest, AnotherXServerOnTheDisplaysNumberTakesNothingFromTheProgram) {
    const X11Window window = StartAndWaitForMainWindow();
    ASSERT_NE(window.id, 0u);
    const std::string display = std::getenv("DISPLAY");
    ASSERT_EQ(ScreenSizeSeenBy(""), "1280 1024");
    TempDir scratch{"kesto-other-x"};
    const std::string otherLog = (scratch / "xvfb.txt").string();
    const char* argv[] = {"unshare", "--pid", "--net", "--fork", "--kill-child", "--",
                          "Xvfb", display.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, otherLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Our own child, ended with the test: the server (unshare's child; unshare --fork ignores
    // SIGTERM) ends on SIGTERM and removes its lock file, and unshare with it.
    struct Other {
        pid_t pid = -1;
        ~Other() {
            if (pid <= 0) return;
            if (const pid_t server = ChildOf(pid); server > 0) kill(server, SIGTERM);
            if (!WaitUntil([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, 10s, 50ms)) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    } other;
    ASSERT_EQ(posix_spawnp(&other.pid, "unshare", &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The other server has taken the number once a client without our abstract socket reaches it.
    ASSERT_TRUE(WaitUntil([] { return ScreenSizeSeenBy("unshare --net --") == "640 480"; }, 20s, 200ms))
        << "the other server never took the number\n"
        << ReadFile(otherLog);

    const pid_t geometry = harness.StartInNamespace({"xdotool", "getdisplaygeometry"}, "geometry");
    ASSERT_GT(geometry, 0);
    int status = 0;
    ASSERT_EQ(waitpid(geometry, &status, 0), geometry);
    EXPECT_EQ(harness.OutputOf("geometry"), "1280 1024\n") << "a client in the program's namespace reached the "
                                                             "other server";
    const pid_t installer = harness.StartInNamespace({(harness.programDir() / "KestoApkUtils").string()}, "installer");
    ASSERT_GT(installer, 0);
    const std::vector<X11Window> shown = harness.display().WaitForWindows("KestoApkUtilsWnd", 30s);
    EXPECT_EQ(shown.size(), 1u) << "the installer's window is not on the test's display\n"
                                << harness.OutputOf("installer");
    if (!shown.empty()) harness.display().RequestClose(shown.front());
    EXPECT_TRUE(WaitUntil([&] { return waitpid(installer, &status, WNOHANG) == installer; }, 30s, kLook));
    EXPECT_EQ(harness.display().Windows(kMainWindowClass).size(), 1u);
    ASSERT_TRUE(harness.display().RequestClose(window));
    EXPECT_EQ(harness.WaitForExit(30s), 0) << harness.Output();
}

// A display that goes away (its server ended) fails the test using it at once, with a message that
// names the display; the test program goes on.
TEST(PrivateSessionTest, ADisplayThatWentAwayFailsItsTestAtOnceNamingIt) {
    PrivateSession session;
    ASSERT_TRUE(session.ok());
    X11Display display;
    ASSERT_TRUE(display.ok());
    ASSERT_TRUE(display.Windows(kMainWindowClass).empty());
    session.EndDisplay();
    const auto ended = std::chrono::steady_clock::now();
    std::string failure;
    try {
        display.WaitForWindows(kMainWindowClass, 60s);
    } catch (const std::runtime_error& error) {
        failure = error.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - ended, 10s);
    EXPECT_NE(failure.find("X display " + session.display() + " went away"), std::string::npos) << failure;
}

// The simulated phone announces itself to the pairing endpoint (port 8281 in the program's network
// namespace); the program links to it over Wi-Fi and the title band shows a Wi-Fi connection.
TEST_F(ProgramTest, AWifiPairingConnectsThePhone) {
    const X11Window window = StartAndWaitForMainWindow();
    ASSERT_NE(window.id, 0u);
    ASSERT_TRUE(harness.display().WaitUntilDrawn(window, 30s));
    const TempDir scratch("kesto-program-screen");
    const std::string unconnectedBand = TitleBand(harness.display(), window, scratch);
    pid_t phone = harness.StartInNamespace({KESTO_PHONESIM, "--pair", "127.0.0.1:8281"}, "phone");
    ASSERT_GT(phone, 0);

    const std::filesystem::path log = harness.programDir() / "kesto.log";
    const bool connected = WaitUntil(
        [&] { return ReadFile(log).find("the device sockets have been connected!") != std::string::npos; },
        30s, kLook);
    // The band is repainted after that line: wait until it has changed and holds still.
    std::string band = TitleBand(harness.display(), window, scratch);
    EXPECT_TRUE(WaitUntil(
        [&] {
            const std::string now = TitleBand(harness.display(), window, scratch);
            const bool settled = now == band && now != unconnectedBand;
            band = now;
            return settled;
        },
        10s, kLook))
        << "the title band never changed";
    harness.SaveScreenshot("program_wifi_connected.png");
    EXPECT_TRUE(connected) << harness.OutputOf("phone");
    EXPECT_NE(harness.OutputOf("phone").find("pairing 200 ok"), std::string::npos) << harness.OutputOf("phone");
    EXPECT_NE(ReadFile(log).find("WIFI server location is success"), std::string::npos);

    ASSERT_TRUE(harness.SignalInNamespace(phone, SIGTERM));
    int status = -1;
    ASSERT_EQ(waitpid(phone, &status, 0), phone);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_TRUE(harness.display().RequestClose(window));
    EXPECT_EQ(harness.WaitForExit(30s), 0) << harness.Output();
    EXPECT_EQ(harness.LeftRunning(), std::vector<std::string>{});
}

TEST_F(ProgramTest, AFaultWritesAPrivateDumpAndTheNoticeTellsOfIt) {
    harness.UseExecutable(KESTO_PROGRAM_UNDER_TEST);
    harness.ExpectCrash();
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
    EXPECT_NE(ReadFile(harness.programDir() / "kesto.log").find("shutdown watchdog"), std::string::npos);
}

// The close itself ends in time; what exit does after main has returned takes longer than the
// watchdog's spacing. The watchdog went with main: the program ends with 0, nothing ended it.
TEST_F(ProgramTest, AnExitThatOutlastsTheWatchdogsSpacingAfterMainReturnedIsNotCutShort) {
    const auto [status, log] = CloseTheProgramUnderTest({"KESTO_TEST_SLOW_EXIT=6500"});
    EXPECT_EQ(status, 0) << harness.Output();
    EXPECT_NE(log.find("the test program's shutdown goes on to its end"), std::string::npos);
    EXPECT_EQ(log.find("shutdown watchdog"), std::string::npos) << log;
}

// A thread nobody joins that is still running at the end never meets exit's destruction of static
// objects: the close waits for it a while, then the process ends without that destruction, with
// the close's status and before the watchdog.
TEST_F(ProgramTest, AThreadNobodyJoinsNeverRunsUnderExitsDestructors) {
    const auto [status, log] = CloseTheProgramUnderTest({"KESTO_TEST_LOOSE_THREAD=1"});
    EXPECT_EQ(status, 0) << harness.Output();
    EXPECT_EQ(harness.Output().find("a thread ran under exit's destructors"), std::string::npos) << harness.Output();
    EXPECT_NE(log.find("1 threads nobody joins still run as the managers are released"), std::string::npos) << log;
    EXPECT_EQ(log.find("shutdown watchdog"), std::string::npos) << log;
}

// A test that meets a crash of the program fails, naming the crash report, which is kept in the
// artifacts folder (the program folder goes with the harness); the crash notice, whose box waits
// for a user, does not hold the test (the namespace would wait ten seconds for it).
TEST(ProgramHarnessTest, ACrashFailsTheTestNamingItsReportKeptInTheArtifacts) {
    std::optional<int> status;
    std::vector<std::filesystem::path> kept;
    std::chrono::steady_clock::duration took{};
    const auto crashAndWait = [&] {
        ProgramHarness harness;
        harness.UseExecutable(KESTO_PROGRAM_UNDER_TEST);
        if (harness.ok() && harness.Start({}, {"KESTO_TEST_FAULT=1", "KESTO_TEST_NOTICE_BOX=1"}) &&
            !harness.display().WaitForWindows(kMainWindowClass, 60s).empty() &&
            WaitUntil([&] { return harness.display().Windows(kMainWindowClass).empty(); }, 30s, kLook)) {
            const auto crashed = std::chrono::steady_clock::now();
            status = harness.WaitForExit(30s);
            took = std::chrono::steady_clock::now() - crashed;
        }
        kept = harness.CrashReports();
    };
    EXPECT_NONFATAL_FAILURE(crashAndWait(), "the program crashed: its crash report is kept as ");
    EXPECT_EQ(status, 128 + SIGSEGV);
    EXPECT_LT(took, 10s) << "the crash notice held the test";
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].parent_path(), ArtifactDir());
    EXPECT_NE(ReadFile(kept[0]).find("code 0xc0000005\n"), std::string::npos) << kept[0];
}

// A crash report met by a test with parameters, whose name holds "/", is kept all the same: in
// the artifacts folder itself, under a name of its own.
class ProgramHarnessParamTest : public ::testing::TestWithParam<int> {};

TEST_P(ProgramHarnessParamTest, ACrashReportOfATestWithParametersIsKept) {
    ProgramHarness harness;
    harness.ExpectCrash();
    std::ofstream(harness.programDir() / "left.dmp") << "code 0xc0000005\n";
    harness.RunAgainAtOnce({}, 0ms);  // starts nothing; keeps the reports
    ASSERT_EQ(harness.CrashReports().size(), 1u);
    const std::filesystem::path kept = harness.CrashReports()[0];
    EXPECT_EQ(kept.parent_path(), ArtifactDir());
    EXPECT_EQ(ReadFile(kept), "code 0xc0000005\n");
    std::filesystem::remove(kept);
}

INSTANTIATE_TEST_SUITE_P(Named, ProgramHarnessParamTest, ::testing::Values(1));

// The first start after an install: nothing but what the build staged in the program folder and
// a fresh home. The main window is drawn with the .apk association offer in front of it; the user
// ticks 不再提醒 and clicks 暂不, the offer goes and the main window answers clicks; the next start
// makes no offer.
TEST(FirstStartTest, TheOfferComesInFrontOfADrawnWindowAndAnswersRealClicks) {
    ProgramHarness harness(ProgramHarness::Settings::None);
    ASSERT_TRUE(harness.ok()) << "no private X display";
    ASSERT_FALSE(std::filesystem::exists(harness.programDir() / "apk_link.ini"));
    ASSERT_FALSE(std::filesystem::exists(harness.programDir() / "kesto.log"));
    X11Display& display = harness.display();
    ASSERT_TRUE(harness.Start());
    const std::vector<X11Window> windows = display.WaitForWindows(kMainWindowClass, 60s);
    ASSERT_EQ(windows.size(), 1u) << harness.Output();
    const X11Window& main = windows.front();
    ASSERT_EQ(display.WaitForWindows("ApkLinkDialog", 30s).size(), 1u) << harness.RunLog();
    EXPECT_TRUE(display.WaitUntilDrawn(main, 10s)) << "the main window stayed black";
    const std::vector<X11Window> offers = display.Windows("ApkLinkDialog");  // placed and drawn by now
    ASSERT_EQ(offers.size(), 1u);
    const X11Window offer = offers.front();
    EXPECT_TRUE(display.WaitUntilDrawn(offer, 10s));
    EXPECT_EQ(display.TopWindow(), offer.id) << "the offer is not in front";
    harness.SaveScreenshot("first_start_offer.png");

    // 不再提醒, then 暂不 (the bottom row of the dialog's skin).
    const auto clickOffer = [&](int x, int y) {
        return RunXdotool({"mousemove", std::to_string(offer.x + x), std::to_string(offer.y + y), "click", "1"});
    };
    EXPECT_EQ(clickOffer(60, 201), 0);
    std::this_thread::sleep_for(300ms);
    harness.SaveScreenshot("first_start_offer_ticked.png");
    EXPECT_EQ(clickOffer(355, 201), 0);
    EXPECT_TRUE(WaitUntil([&] { return display.Windows("ApkLinkDialog").empty(); }, 10s, kLook))
        << "暂不 did not close the offer";

    // The main window answers: a click on the 应用中心 tab changes the title band.
    TempDir scratch;
    const std::string before = TitleBand(display, main, scratch);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(RunXdotool({"mousemove", std::to_string(main.x + 219), std::to_string(main.y + 59), "click", "1"}), 0);
    EXPECT_TRUE(WaitUntil([&] { return TitleBand(display, main, scratch) != before; }, 10s, 200ms))
        << "the main window took no click";
    harness.SaveScreenshot("first_start_after_offer.png");
    ASSERT_TRUE(display.RequestClose(main));
    ASSERT_EQ(harness.WaitForExit(30s), 0) << harness.Output();

    // The next start: no offer, the main window alone.
    ASSERT_TRUE(harness.Start());
    const std::vector<X11Window> again = display.WaitForWindows(kMainWindowClass, 60s);
    ASSERT_EQ(again.size(), 1u) << harness.Output();
    EXPECT_TRUE(display.WaitUntilDrawn(again.front(), 10s));
    EXPECT_TRUE(display.WaitForWindows("ApkLinkDialog", 5s).empty()) << "the offer came again";
    harness.SaveScreenshot("first_start_second.png");
    ASSERT_TRUE(display.RequestClose(again.front()));
    EXPECT_EQ(harness.WaitForExit(30s), 0) << harness.Output();
}

}  // namespace
}  // namespace kesto::test
