#include "support/program_harness.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

#include "support/gui_support.h"
#include "support/sanitizer_build.h"
#include "support/wait_until.h"

extern char** environ;

namespace kesto::test {
namespace {

// The namespace's first process: brings loopback up, mounts the folder of the display's socket on
// /tmp/.X11-unix (the namespace has its own loopback, so the display's abstract socket is out of
// reach, and the file in the shared /tmp/.X11-unix may be another server's: see PrivateSession),
// runs the program, notes what of the program folder is left when it ends, waits up to ten seconds
// for that, and exits with its status.
constexpr const char* kNamespaceInit = R"sh(
left="$1"; folder="$2"; x11="$3"; shift 3
ip link set lo up
mount --bind "$x11" /tmp/.X11-unix || exit 125
"$@" &
wait $!
status=$?
ours() { for p in /proc/[0-9]*; do e=$(readlink "$p/exe" 2>/dev/null) && case "$e" in "$folder"/*) echo "$e";; esac; done; }
ours > "$left"
# About ten seconds by the clock for them to end, however slowly each look at /proc runs.
read now _ < /proc/uptime
end=$((${now%.*} + 10))
while [ -n "$(ours)" ]; do
  read now _ < /proc/uptime
  [ "${now%.*}" -lt "$end" ] || break
  sleep 0.1
done
exit $status
)sh";

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

pid_t ChildOf(pid_t parent) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        // "<pid> (<name>) <state> <ppid> ...": the name may hold blanks, never a ')'.
        const std::string stat = ReadAll(entry.path() / "stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        pid_t ppid = 0;
        if (rest >> state >> ppid && ppid == parent) return std::atoi(entry.path().filename().c_str());
    }
    return -1;
}

namespace {

// The crash reports (*.dmp) in the folder.
std::set<std::filesystem::path> CrashReportsIn(const std::filesystem::path& folder) {
    std::set<std::filesystem::path> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().extension() == ".dmp") found.insert(entry.path());
    return found;
}

// The process's arguments, its name first.
std::vector<std::string> CommandLineOf(pid_t pid) {
    std::vector<std::string> arguments;
    std::istringstream all(ReadAll("/proc/" + std::to_string(pid) + "/cmdline"));
    for (std::string argument; std::getline(all, argument, '\0');) arguments.push_back(argument);
    return arguments;
}

std::string CurrentTestName() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return test ? std::string(test->test_suite_name()) + "." + test->name() : std::string("program");
}

}  // namespace

ProgramHarness::ProgramHarness(Settings settings) {
    if (session_.ok()) display_ = std::make_unique<X11Display>();
    std::filesystem::create_directories(work_ / "runtime");
    chmod((work_ / "runtime").c_str(), 0700);
    // A user who declined the .apk association offer at an earlier start: the program starts with
    // its main window alone.
    if (settings == Settings::OfferDeclined)
        std::ofstream(programDir() / "apk_link.ini") << "do_not_remind=true\nneed_link_apk=false\n";
    dumpsBefore_ = CrashReportsIn(programDir());
}

ProgramHarness::~ProgramHarness() {
    if (namespaceRoot_ > 0) {
        kill(namespaceRoot_, SIGKILL);  // our own child; the namespace ends with it
        waitpid(namespaceRoot_, nullptr, 0);
    }
    KeepCrashReports();
    display_.reset();
}

bool ProgramHarness::ok() const { return session_.ok() && display_ && display_->ok(); }

void ProgramHarness::UseExecutable(const std::filesystem::path& executable) {
    std::filesystem::copy_file(executable, programDir() / "KestoPCAssistant",
                               std::filesystem::copy_options::overwrite_existing);
}

std::vector<std::string> ProgramHarness::Environment(const std::vector<std::string>& extra) const {
    std::vector<std::string> environment;
    // The program's own runtime folder: one inherited from a desktop session would come first and win.
    constexpr std::string_view kRuntime = "XDG_RUNTIME_DIR=";
    for (char** variable = environ; *variable; ++variable) {
        const std::string_view text(*variable);
        if (text.substr(0, kRuntime.size()) == kRuntime) continue;
        if (desktopRendering_ && (text.rfind("WEBKIT_DISABLE_COMPOSITING_MODE=", 0) == 0 ||
                                  text.rfind("WEBKIT_DISABLE_DMABUF_RENDERER=", 0) == 0))
            continue;
        environment.emplace_back(text);
    }
#ifdef KESTO_ADDRESS_SANITIZER
    // LeakSanitizer's end-of-process check of a whole program fails here: its tracer dies on a
    // fault inside the harness's namespaces (the program then hangs in its crash handling), and
    // JavaScriptCore's blocks, reached from a heap it does not scan, read as leaks. The programs
    // started here are checked for everything but leaks, which the unit and peer programs check.
    for (std::string& variable : environment)
        if (variable.rfind("ASAN_OPTIONS=", 0) == 0) variable += ":detect_leaks=0";
#endif
    environment.push_back(std::string(kRuntime) + (work_ / "runtime").string());
    environment.insert(environment.end(), extra.begin(), extra.end());
    return environment;
}

pid_t ProgramHarness::Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                            const std::string& run) const {
    std::vector<std::string> command = {(programDir() / "KestoPCAssistant").string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return SpawnCommand(command, environment, run);
}

pid_t ProgramHarness::SpawnCommand(const std::vector<std::string>& command, const std::vector<std::string>& environment,
                                   const std::string& run) const {
    std::vector<std::string> wrapped = {"unshare", "--pid",  "--net", "--mount", "--fork", "--mount-proc",
                                        "--kill-child", "--", "/bin/sh", "-c", kNamespaceInit, "sh",
                                        (work_ / ("left-" + run)).string(), programDir().string(),
                                        session_.socketFolder().string()};
    wrapped.insert(wrapped.end(), command.begin(), command.end());
    return SpawnTo(std::move(wrapped), environment, run);
}

pid_t ProgramHarness::StartInNamespace(const std::vector<std::string>& command, const std::string& run) const {
    // The namespace's first process (unshare's child) once it has mounted the display's folder:
    // its network, mount and PID namespaces are the program's.
    pid_t first = -1;
    if (namespaceRoot_ <= 0 || !WaitUntil([&] { return (first = NamespaceInit()) > 0 && DisplayMounted(first); },
                                          std::chrono::seconds(10), std::chrono::milliseconds(20)))
        return -1;
    std::vector<std::string> entered = {"nsenter", "--target", std::to_string(first), "--net", "--mount", "--pid",
                                        "--wd=" + std::filesystem::current_path().string(), "--"};
    entered.insert(entered.end(), command.begin(), command.end());
    return SpawnTo(std::move(entered), {}, run);
}

pid_t ProgramHarness::NamespaceInit() const { return ChildOf(namespaceRoot_); }

bool ProgramHarness::SignalInNamespace(pid_t started, int signo) const {
    // nsenter forked the command into the namespace and waits for it.
    const pid_t command = ChildOf(started);
    return command > 0 && kill(command, signo) == 0;
}

bool ProgramHarness::DisplayMounted(pid_t process) const {
    struct stat theirs {}, ours {};
    return stat(("/proc/" + std::to_string(process) + "/root/tmp/.X11-unix").c_str(), &theirs) == 0 &&
           stat(session_.socketFolder().c_str(), &ours) == 0 && theirs.st_dev == ours.st_dev &&
           theirs.st_ino == ours.st_ino;
}

bool ProgramHarness::RunInNetworkNamespace(const std::function<void()>& work) const {
    if (namespaceRoot_ <= 0) return false;
    // unshare enters the new namespace right after it starts: wait until it has.
    const std::string path = "/proc/" + std::to_string(namespaceRoot_) + "/ns/net";
    struct stat own {}, theirs {};
    if (stat("/proc/self/ns/net", &own) != 0) return false;
    const auto inside = [&] { return stat(path.c_str(), &theirs) == 0 && theirs.st_ino != own.st_ino; };
    if (!WaitUntil(inside, std::chrono::seconds(10), std::chrono::milliseconds(20))) return false;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool entered = false;
    std::exception_ptr failure;
    std::thread([&] {
        entered = setns(fd, CLONE_NEWNET) == 0;
        try {
            if (entered) work();
        } catch (...) {
            failure = std::current_exception();
        }
    }).join();
    close(fd);
    if (failure) std::rethrow_exception(failure);
    return entered;
}

pid_t ProgramHarness::SpawnTo(std::vector<std::string> command, const std::vector<std::string>& environment,
                              const std::string& run) const {
    std::vector<std::string> variables = Environment(environment);
    std::vector<char*> argv, envp;
    for (std::string& part : command) argv.push_back(part.data());
    for (std::string& variable : variables) envp.push_back(variable.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const std::filesystem::path output = work_ / ("output-" + run);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

bool ProgramHarness::Start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    logStart_ = LogSize();
    namespaceRoot_ = Spawn(arguments, environment, "first");
    return namespaceRoot_ > 0;
}

bool ProgramHarness::StartCommand(const std::vector<std::string>& command, const std::vector<std::string>& environment) {
    logStart_ = LogSize();
    namespaceRoot_ = SpawnCommand(command, environment, "first");
    return namespaceRoot_ > 0;
}

std::optional<int> ProgramHarness::RunAgain(const std::vector<std::string>& arguments,
                                            std::chrono::milliseconds limit) {
    logStart_ = LogSize();
    pid_t again = Spawn(arguments, {}, "again");
    const std::optional<int> status = WaitFor(again, limit, [this] { EndToldCrashNotices(); });
    if (again > 0) {
        kill(again, SIGKILL);  // our own child, still running after the limit
        waitpid(again, nullptr, 0);
    }
    KeepCrashReports();
    return status;
}

std::vector<std::optional<int>> ProgramHarness::RunAgainAtOnce(const std::vector<std::vector<std::string>>& starts,
                                                               std::chrono::milliseconds limit,
                                                               const std::function<void()>& meanwhile) {
    logStart_ = LogSize();
    std::vector<pid_t> children;
    for (std::size_t i = 0; i < starts.size(); ++i) children.push_back(Spawn(starts[i], {}, "again-" + std::to_string(i)));
    if (meanwhile) meanwhile();
    std::vector<std::optional<int>> statuses;
    for (pid_t& child : children) {
        statuses.push_back(WaitFor(child, limit, [this] { EndToldCrashNotices(); }));
        if (child > 0) {
            kill(child, SIGKILL);  // our own child, still running after the limit
            waitpid(child, nullptr, 0);
        }
    }
    KeepCrashReports();
    return statuses;
}

std::uintmax_t ProgramHarness::LogSize() const {
    std::error_code absent;
    const std::uintmax_t size = std::filesystem::file_size(programDir() / "kesto.log", absent);
    return absent ? 0 : size;
}

std::string ProgramHarness::RunLog() const {
    const std::string log = ReadAll(programDir() / "kesto.log");
    return logStart_ <= log.size() ? log.substr(logStart_) : log;  // a shorter log was started anew
}

std::optional<int> ProgramHarness::WaitForExit(std::chrono::milliseconds limit) {
    const std::optional<int> status = WaitFor(namespaceRoot_, limit, [this] { EndToldCrashNotices(); });
    if (status) KeepCrashReports();
    return status;
}

std::optional<int> ProgramHarness::WaitFor(pid_t& child, std::chrono::milliseconds limit,
                                           const std::function<void()>& meanwhile) {
    if (child <= 0) return std::nullopt;
    int status = 0;
    pid_t ended = 0;  // the child once it ended, -1 when it cannot be waited for
    const auto waited = [&] {
        ended = waitpid(child, &status, WNOHANG);
        if (ended == 0 && meanwhile) meanwhile();
        return ended != 0;
    };
    WaitUntil(waited, limit, std::chrono::milliseconds(20));
    if (ended != child) return std::nullopt;
    child = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<std::string> ProgramHarness::LeftRunning() const {
    std::vector<std::string> left;
    std::istringstream lines(ReadAll(work_ / "left-first"));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) left.push_back(line);
    return left;
}

std::vector<std::pair<pid_t, std::string>> ProgramHarness::RunningFromProgramFolder() const {
    std::vector<std::pair<pid_t, std::string>> running;
    const std::string folder = programDir().string() + "/";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::filesystem::path executable = std::filesystem::read_symlink(entry.path() / "exe", error);
        if (!error && executable.string().rfind(folder, 0) == 0)
            running.emplace_back(std::atoi(entry.path().filename().c_str()), executable.string());
    }
    return running;
}

std::vector<std::string> ProgramHarness::ProgramFolderProcesses() const {
    std::vector<std::string> running;
    for (const auto& [pid, executable] : RunningFromProgramFolder()) running.push_back(executable);
    return running;
}

int ProgramHarness::SignalProgram(int signo) const {
    const std::string program = (programDir() / "KestoPCAssistant").string();
    int signalled = 0;
    for (const auto& [pid, executable] : RunningFromProgramFolder())
        if (executable == program && kill(pid, signo) == 0) ++signalled;  // the program copy's own processes
    return signalled;
}

void ProgramHarness::EndToldCrashNotices() const {
    // The notice is "<program> --crash-notice <report> <code>"; its last line before the box names
    // the report.
    const std::string program = (programDir() / "KestoPCAssistant").string();
    std::string log;
    for (const auto& [pid, executable] : RunningFromProgramFolder()) {
        const std::vector<std::string> arguments = CommandLineOf(pid);
        if (executable != program || arguments.size() != 4 || arguments[1] != "--crash-notice") continue;
        if (log.empty()) log = ReadAll(programDir() / "kesto.log");
        if (log.find("the crash dump is " + arguments[2]) != std::string::npos)
            kill(pid, SIGKILL);  // a process of our namespace, by its id
    }
}

void ProgramHarness::KeepCrashReports() {
    for (const std::filesystem::path& report : CrashReportsIn(programDir())) {
        if (dumpsBefore_.count(report) || !dumpsSeen_.insert(report).second) continue;
        const std::filesystem::path kept = ArtifactDir() / ArtifactFileName(CurrentTestName() + "-" + report.filename().string());
        std::error_code error;
        std::filesystem::copy_file(report, kept, std::filesystem::copy_options::overwrite_existing, error);
        crashReports_.push_back(kept);
        if (!crashExpected_)
            ADD_FAILURE() << "the program crashed: its crash report is kept as " << kept.string()
                          << (error ? " (the copy failed: " + error.message() + ")" : std::string());
    }
}

std::string ProgramHarness::Output() const { return OutputOf("first"); }

std::string ProgramHarness::OutputOf(const std::string& run) const { return ReadAll(work_ / ("output-" + run)); }

std::filesystem::path ProgramHarness::SaveScreenshot(const std::string& name) {
    const std::filesystem::path file = ArtifactDir() / name;
    display_->SaveScreen(file);
    return file;
}

}  // namespace kesto::test
