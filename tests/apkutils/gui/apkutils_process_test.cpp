// The KestoApkUtils program as processes: a private copy of the program folder (with a stand-in
// adb tool), a private runtime folder and home, and the test program's private Xvfb display. With
// no window manager on that display, presenting a window raises it and gives it the input focus
// directly; both are read back from the X server (support/x11_windows.h).
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>

#include "apkutils/tool_double.h"
#include "foundation/process/file_association.h"
#include "platform/os/process.h"
#include "platform/os/running_child.h"
#include "platform/os/single_instance.h"
#include "support/temp_dirs.h"
#include "support/wait_until.h"
#include "support/x11_windows.h"

namespace kesto::apkutils {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Whether `holds` comes true within five seconds.
bool Eventually(const std::function<bool()>& holds) { return test::WaitUntil(holds, 30s, 20ms); }

// The shown program window titled `title` (0 when there is none).
unsigned long WindowTitled(test::X11Display& display, const std::string& title) {
    for (const test::X11Window& window : display.Windows("KestoApkUtilsWnd"))
        if (window.title == title) return window.id;
    return 0;
}

bool Shown(const std::string& title) {
    test::X11Display display;
    return Eventually([&] { return WindowTitled(display, title) != 0; });
}

// On top of the others and holding the input focus.
bool InFront(const std::string& title) {
    test::X11Display display;
    return Eventually([&] {
        const unsigned long window = WindowTitled(display, title);
        return window != 0 && display.TopWindow() == window && display.FocusedWindow() == window;
    });
}

// Whether the child has ended (it is left to be reaped by its Wait).
bool Ended(const platform::RunningChild& child) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child.pid();
}

class ApkUtilsProcess : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(test::StagedProgramDir() / "KestoApkUtils", tool.folder() / "KestoApkUtils");
        fs::create_directory(runtime.path() / "run");
        chmod((runtime.path() / "run").c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", (runtime.path() / "run").c_str(), 1);
        tool.SetDevices({"only"});
    }
    void TearDown() override { unsetenv("XDG_RUNTIME_DIR"); }
    std::vector<std::string> Argv(const std::string& apk) const {
        return {(tool.folder() / "KestoApkUtils").string(), apk};
    }
    // The socket the instance for `title` listens on.
    fs::path SocketOf(const std::string& title) const {
        return runtime.path() / "run" / ("kesto-" + platform::InstanceKey(title) + ".sock");
    }
    // Started and listening for later starts of the same path (bounded wait); `title` is the path
    // with "/" separators.
    std::unique_ptr<platform::RunningChild> StartFirst(const std::string& apk, const std::string& title) {
        auto child = platform::RunningChild::Start(Argv(apk));
        const fs::path socket = SocketOf(title);
        test::WaitUntil([&] { return fs::exists(socket); }, 10s, 20ms);
        EXPECT_TRUE(fs::exists(socket));
        return child;
    }
    // The badging reader hangs until "go" appears in the tools' folder (or 30 s pass), after
    // making "reading" there.
    void MakeTheBadgingReadHang() {
        fs::remove(tool.tools() / "aaptbd");
        std::ofstream(tool.tools() / "aaptbd")
            << "#!/bin/sh\ndir=$(dirname \"$0\")\n: > \"$dir/reading\"\n"
               "i=0; while [ ! -f \"$dir/go\" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done\n";
        fs::permissions(tool.tools() / "aaptbd", fs::perms::owner_all);
    }
    fs::path DesktopEntry() const { return home.dataHome() / "applications" / "kesto-apkfile.desktop"; }

    test::TempHome home;
    test::TempDir runtime;
    ToolDouble tool;
};

TEST_F(ApkUtilsProcess, WithoutADisplayItEndsWithOne) {
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    auto child = platform::RunningChild::Start(Argv("/tmp/a.apk"));
    ASSERT_TRUE(child);
    platform::ChildOutcome outcome = child->Wait();
    if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.output.find("Call to CreateWindow failed!"), std::string::npos) << outcome.output;
}

TEST_F(ApkUtilsProcess, OneInstancePerApkPath) {
    auto first = StartFirst("C:\\Downloads\\a.apk", "C:/Downloads/a.apk");
    ASSERT_TRUE(first);
    ASSERT_TRUE(fs::exists(DesktopEntry())) << "the association is taken at start";
    std::ifstream entry(DesktopEntry());
    const std::string text((std::istreambuf_iterator<char>(entry)), {});
    const fs::path icon = tool.folder() / "skins" / "green" / "apkutils_icon.png";
    EXPECT_NE(text.find("\nIcon=" + icon.string() + "\n"), std::string::npos)
        << "the program's icon: " << text;
    EXPECT_TRUE(fs::exists(icon));
    // The main program's start-up check takes it for its own (no offer, nothing rewritten).
    EXPECT_TRUE(IsApkFileAssociated(tool.folder() / "KestoApkUtils"));
    const auto written = fs::last_write_time(DesktopEntry());

    // The same path (also written with "/") hands over and ends with 0.
    for (const char* same : {"C:\\Downloads\\a.apk", "C:/Downloads/a.apk"}) {
        auto second = platform::RunChildProcess(Argv(same), {.timeout = 30s});
        ASSERT_TRUE(second);
        EXPECT_FALSE(second->timedOut) << same;
        EXPECT_EQ(second->exitCode, 0) << same;
    }
    // Another path opens a window of its own; the unchanged association is not written again.
    auto other = StartFirst("/tmp/b.apk", "/tmp/b.apk");
    ASSERT_TRUE(other);
    EXPECT_EQ(fs::last_write_time(DesktopEntry()), written);
    EXPECT_TRUE(first->Cancel());
    EXPECT_TRUE(other->Cancel());
    first->Wait();
    other->Wait();
}

// Windows of several APKs open at once stand apart, each on the screen: none hides another.
TEST_F(ApkUtilsProcess, WindowsOfSeveralApksLieApartOnTheScreen) {
    const std::vector<std::string> paths = {"/tmp/a.apk", "/tmp/b.apk", "/tmp/c.apk"};
    std::vector<std::unique_ptr<platform::RunningChild>> children;
    for (const std::string& path : paths) {
        children.push_back(StartFirst(path, path));
        ASSERT_TRUE(children.back());
        ASSERT_TRUE(Shown(path));
    }
    test::X11Display display;
    std::vector<std::pair<int, int>> corners;
    const bool apart = Eventually([&] {
        corners.clear();
        for (const test::X11Window& window : display.Windows("KestoApkUtilsWnd")) {
            if (window.x < 0 || window.y < 0 || window.x + window.width > display.screenWidth() ||
                window.y + window.height > display.screenHeight())
                return false;
            corners.emplace_back(window.x, window.y);
        }
        std::sort(corners.begin(), corners.end());
        return corners.size() == paths.size() &&
               std::adjacent_find(corners.begin(), corners.end()) == corners.end();
    });
    for (auto& child : children) child->Cancel();
    for (auto& child : children) child->Wait();
    EXPECT_TRUE(apart) << corners.size() << " windows, the first at "
                       << (corners.empty() ? -1 : corners[0].first);
}

// Each second start brings the window of its path to the front, whichever was in front before.
TEST_F(ApkUtilsProcess, ASecondStartBringsTheFirstWindowToTheFront) {
    auto first = StartFirst("/tmp/a.apk", "/tmp/a.apk");
    ASSERT_TRUE(Shown("/tmp/a.apk"));
    auto other = StartFirst("/tmp/b.apk", "/tmp/b.apk");
    ASSERT_TRUE(Shown("/tmp/b.apk"));
    for (const char* path : {"/tmp/a.apk", "/tmp/b.apk", "/tmp/a.apk"}) {
        auto second = platform::RunChildProcess(Argv(path), {.timeout = 30s});
        ASSERT_TRUE(second && second->exitCode == 0) << path;
        EXPECT_TRUE(InFront(path)) << path;
    }
    first->Cancel();
    other->Cancel();
    first->Wait();
    other->Wait();
}

// A worker that has not ended a few seconds after the window went (here a badging read that
// hangs) fails the exit; the program does not wait for it.
TEST_F(ApkUtilsProcess, AWorkerStuckAtTheEndFailsTheExit) {
    MakeTheBadgingReadHang();
    auto first = StartFirst("/tmp/stuck.apk", "/tmp/stuck.apk");
    ASSERT_TRUE(first);
    ASSERT_TRUE(Shown("/tmp/stuck.apk"));
    ASSERT_TRUE(Eventually([&] { return fs::exists(tool.tools() / "reading"); }));
    {
        test::X11Display display;
        const unsigned long id = WindowTitled(display, "/tmp/stuck.apk");
        for (const test::X11Window& window : display.Windows("KestoApkUtilsWnd"))
            if (window.id == id) ASSERT_TRUE(display.RequestClose(window));
    }
    // The close ends the program (bounded: one that stays is ended by the test).
    auto ended = std::async(std::launch::async, [&] { return first->Wait(); });
    const bool endedInTime = ended.wait_for(60s) == std::future_status::ready;
    if (!endedInTime) first->Cancel();
    const platform::ChildOutcome outcome = ended.get();
    std::ofstream(tool.tools() / "go");
    EXPECT_TRUE(endedInTime) << "the program stayed after its window was closed";
    EXPECT_EQ(outcome.exitCode, 2) << outcome.output;
}

// A second open of the APK while its window closes (here the program waits for a stuck worker
// after its window went) is not taken by the closing program: it waits for that one to end and
// opens the window again, rather than ending with 0 and nothing shown.
TEST_F(ApkUtilsProcess, ASecondOpenWhileTheWindowClosesOpensItAgainOnceTheFirstHasEnded) {
    MakeTheBadgingReadHang();
    const std::string path = "/tmp/again.apk";
    auto first = StartFirst(path, path);
    ASSERT_TRUE(first);
    ASSERT_TRUE(Shown(path));
    ASSERT_TRUE(Eventually([&] { return fs::exists(tool.tools() / "reading"); }));
    test::X11Display display;
    for (const test::X11Window& window : display.Windows("KestoApkUtilsWnd")) ASSERT_TRUE(display.RequestClose(window));
    // The close has begun (the window's way out cancels the tool run first); the process stays a
    // few seconds.
    ASSERT_TRUE(Eventually([&] {
        std::ifstream log(tool.folder() / "kesto.log");
        return std::string((std::istreambuf_iterator<char>(log)), {}).find("CApkImpl::Cancel") != std::string::npos;
    }));
    ASSERT_FALSE(Ended(*first)) << "the closing program still waits for its worker";

    auto second = platform::RunningChild::Start(Argv(path));
    ASSERT_TRUE(second);
    // The closing program's window stays on the X server until its process ends.
    const bool shownAgain = Eventually([&] { return Ended(*first) && WindowTitled(display, path) != 0; });
    std::ofstream(tool.tools() / "go");
    const bool secondStayed = !Ended(*second);
    second->Cancel();
    const platform::ChildOutcome secondOutcome = second->Wait();
    first->Cancel();
    first->Wait();
    EXPECT_TRUE(shownAgain) << "the second open ended " << secondOutcome.exitCode
                            << " with nothing shown once the first had ended: " << secondOutcome.output;
    EXPECT_TRUE(secondStayed);
}

}  // namespace
}  // namespace kesto::apkutils
