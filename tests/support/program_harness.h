#pragma once
// Runs the staged program as a user would, for the program tests of this and later features: a
// private copy of the program folder (what the build staged; by default with an "apk_link.ini"
// saying the .apk association offer was declined before, or with no settings at all as on a fresh
// install), a fresh home and runtime folder, a private X display and
// session bus, and private PID and network namespaces (loopback up) — the program ends other adb
// servers by name and uses its default ports, which must never reach the machine's own — and a
// mount namespace where /tmp/.X11-unix is the display's own socket folder (PrivateSession), so
// every X client started there reaches the test's display and no other server on its number.
//
//     ProgramHarness harness;
//     ASSERT_TRUE(harness.ok());
//     ASSERT_TRUE(harness.Start());
//     auto windows = harness.display().WaitForWindows("KestoPhoneHelperWnd", 30s);
//     harness.display().RequestClose(windows.at(0));
//     EXPECT_EQ(harness.WaitForExit(20s), 0);
//
// When the program has ended, the namespace's first process notes which processes of the program
// folder were still running (LeftRunning), then waits (bounded) for them; everything left in the
// namespace ends with it. A crash notice (the program started again by its crash handler) is ended
// once it has logged the crash, before the box it shows would wait for a user.
//
// A crash report (a *.dmp file the program folder gained) is copied into the artifacts folder
// (KESTO_UI_ARTIFACTS) once the program has ended, and fails the test with its name there, unless
// the test expects the crash (ExpectCrash).

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/private_session.h"
#include "support/program_copy.h"
#include "support/temp_dirs.h"
#include "support/x11_windows.h"

namespace kesto::test {

class ProgramHarness {
public:
    // The settings the program folder starts with.
    enum class Settings {
        OfferDeclined,  // an earlier start declined the .apk association offer: the main window comes alone
        None,           // a fresh install: nothing but what the build staged
    };
    explicit ProgramHarness(Settings settings = Settings::OfferDeclined);
    // Ends what still runs in the namespace.
    ~ProgramHarness();
    ProgramHarness(const ProgramHarness&) = delete;
    ProgramHarness& operator=(const ProgramHarness&) = delete;

    bool ok() const;
    const std::filesystem::path& programDir() const { return program_.path(); }
    const TempHome& home() const { return home_; }
    X11Display& display() { return *display_; }

    // Puts another build of the program (a test variant) in the copy under the program's name.
    void UseExecutable(const std::filesystem::path& executable);
    // Starts the copy's KestoPCAssistant with the arguments; `environment` adds NAME=value pairs.
    bool Start(const std::vector<std::string>& arguments = {}, const std::vector<std::string>& environment = {});
    // The same with `command` (a script that starts the copy's program, say) in the program's
    // place: the namespaces, home, display and watch of the program folder are the same.
    bool StartCommand(const std::vector<std::string>& command, const std::vector<std::string>& environment = {});
    // Waits for the program (and the namespace) to end; its exit status, nullopt on time-out.
    std::optional<int> WaitForExit(std::chrono::milliseconds limit);
    // Starts the program again as a later start would (namespaces of its own, the same home,
    // runtime folder, display and program folder) and waits for it; its exit status, nullopt on
    // time-out (it is ended then).
    std::optional<int> RunAgain(const std::vector<std::string>& arguments, std::chrono::milliseconds limit);
    // Several later starts at once, each with its arguments: starts them all, runs `meanwhile`,
    // then waits for each within `limit`; their exit statuses in the same order.
    std::vector<std::optional<int>> RunAgainAtOnce(const std::vector<std::vector<std::string>>& starts,
                                                   std::chrono::milliseconds limit,
                                                   const std::function<void()>& meanwhile = {});
    // Starts `command` in the running program's namespaces (its loopback and ports, its display's
    // socket folder, its processes), writing to OutputOf(run); its process id (of nsenter, which
    // waits for the command and ends with its status), -1 when it cannot. The caller ends and
    // waits for it.
    pid_t StartInNamespace(const std::vector<std::string>& command, const std::string& run) const;
    // Sends `signo` to the command StartInNamespace started (its id answered there); false when
    // it runs no more.
    bool SignalInNamespace(pid_t started, int signo) const;
    std::string OutputOf(const std::string& run) const;
    // Runs `work` on a thread of its own inside the running program's network namespace, so that
    // what it opens listens on the program's loopback (a fake server the program is pointed at);
    // false when the namespace could not be entered.
    bool RunInNetworkNamespace(const std::function<void()>& work) const;
    // The executables of the program folder that still ran when the program ended.
    std::vector<std::string> LeftRunning() const;
    // The executables of the program folder running now (seen from outside the namespace).
    std::vector<std::string> ProgramFolderProcesses() const;
    // Sends `signo` to every process of the copy's program (as a user's kill or Ctrl+C would).
    int SignalProgram(int signo) const;
    // What the program wrote on standard output and error.
    std::string Output() const;
    // What the program folder's log ("kesto.log") gained since the latest start (Start,
    // StartCommand or RunAgain): waits on the log see only this run's lines.
    std::string RunLog() const;
    // Keeps the screen as <artifacts>/<name>; answers the file.
    std::filesystem::path SaveScreenshot(const std::string& name);
    // The test makes the program crash: its crash reports are kept but fail nothing.
    void ExpectCrash() { crashExpected_ = true; }
    // The programs started from now on draw their web pages as in a desktop session: WebKit's
    // rendering variables, which this test process sets for its own web views, are left out of
    // their environment.
    void UseDesktopRendering() { desktopRendering_ = true; }
    // The crash reports kept so far (their copies in the artifacts folder).
    const std::vector<std::filesystem::path>& CrashReports() const { return crashReports_; }

private:
    std::vector<std::string> Environment(const std::vector<std::string>& extra) const;
    // Starts the copy's program in new namespaces; `run` names its files. -1 when it cannot.
    pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                const std::string& run) const;
    pid_t SpawnCommand(const std::vector<std::string>& command, const std::vector<std::string>& environment,
                       const std::string& run) const;
    pid_t SpawnTo(std::vector<std::string> command, const std::vector<std::string>& environment,
                  const std::string& run) const;
    // Waits for the child (every 20 ms, `meanwhile` runs between the looks).
    static std::optional<int> WaitFor(pid_t& child, std::chrono::milliseconds limit,
                                      const std::function<void()>& meanwhile = {});
    // Ends the program's crash notices that have logged their crash (the box that follows waits
    // for a user).
    void EndToldCrashNotices() const;
    // Copies the program folder's new crash reports into the artifacts folder, each once; each
    // fails the test unless it expects a crash.
    void KeepCrashReports();
    std::vector<std::pair<pid_t, std::string>> RunningFromProgramFolder() const;
    // The namespace's first process (a child of unshare), -1 while there is none.
    pid_t NamespaceInit() const;
    // Whether the process sees the display's socket folder on /tmp/.X11-unix.
    bool DisplayMounted(pid_t process) const;
    std::uintmax_t LogSize() const;

    PrivateSession session_;
    TempHome home_;
    TempDir work_{"kesto-harness"};
    ProgramDirCopy program_;
    std::unique_ptr<X11Display> display_;
    pid_t namespaceRoot_ = -1;  // the unshare process
    std::uintmax_t logStart_ = 0;  // the log's size at the latest start
    std::set<std::filesystem::path> dumpsBefore_;  // the folder's crash reports when it was copied
    std::set<std::filesystem::path> dumpsSeen_;
    std::vector<std::filesystem::path> crashReports_;
    bool crashExpected_ = false;
    bool desktopRendering_ = false;
};

// A child process of `parent` (the first found in /proc), -1 when it has none.
pid_t ChildOf(pid_t parent);

}  // namespace kesto::test
