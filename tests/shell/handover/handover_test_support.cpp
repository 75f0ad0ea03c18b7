/*
 * Starts the probe as a child process and watches it from the test. A PrivateRuntime has to exist
 * before the probe is started, because the child takes its folders from the environment copied at
 * that moment. The child writes to files in the probe's own folder, which the test can read while
 * it runs. Waiting stores the exit code, and that stored code also tells the destructor that
 * nothing is left to kill.
 */
#include "handover_test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "foundation/text/base64.h"

extern char** environ;

namespace kesto::shell::test {
namespace {

// A copy of the probe that any user may run: the build folder may be closed to other users.
std::string ProbeForAnyUser() {
    static const kesto::test::TempDir folder("kesto-probe-copy");
    // Copied on the first call and shared by later ones in this test process.
    static const std::string copy = [] {
        // Search permission lets other users reach the copy by its path without being able to list
        // the folder.
        chmod(folder.path().c_str(), 0711);
        const auto path = folder.path() / "kesto_handover_probe";
        std::filesystem::copy_file(KESTO_HANDOVER_PROBE, path, std::filesystem::copy_options::overwrite_existing);
        chmod(path.c_str(), 0755);
        return path.string();
    }();
    return copy;
}

}  // namespace

PrivateRuntime::PrivateRuntime() {
    mkdir(folder().c_str(), 0700);
    mkdir(cacheHome().c_str(), 0700);
    // The old values are copied before setenv, which may invalidate the pointers from getenv. An
    // empty optional means the variable was not set, so the destructor unsets it instead of
    // leaving it empty.
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved_ = old;
    if (const char* old = std::getenv("XDG_CACHE_HOME")) savedCache_ = old;
    setenv("XDG_RUNTIME_DIR", folder().c_str(), 1);
    setenv("XDG_CACHE_HOME", cacheHome().c_str(), 1);
}

PrivateRuntime::~PrivateRuntime() {
    if (saved_) setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
    if (savedCache_) setenv("XDG_CACHE_HOME", savedCache_->c_str(), 1);
    else unsetenv("XDG_CACHE_HOME");
}

Probe::Probe(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
             std::optional<uid_t> user)
    : dir_("kesto-probe") {
    std::vector<std::string> argv;
    if (user) {
        const std::string id = std::to_string(*user);
        // setpriv changes the ids and then executes the probe in the same process, so pid_ is the
        // probe's own id and signals reach it directly.
        argv = {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--", ProbeForAnyUser()};
    } else {
        argv = {KESTO_HANDOVER_PROBE};
    }
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The test's environment, with the given entries in place of those of the same name.
    std::vector<std::string> env;
    const auto overridden = [&](const std::string& entry) {
        // The name keeps its equals sign, so an own entry "AB=2" doesn't displace an inherited
        // "A=1".
        const std::string name = entry.substr(0, entry.find('=') + 1);
        for (const auto& own : environment)
            if (own.rfind(name, 0) == 0) return true;
        return false;
    };
    for (char** entry = environ; *entry; ++entry)
        if (!overridden(*entry)) env.emplace_back(*entry);
    env.insert(env.end(), environment.begin(), environment.end());
    // These point into the strings of argv and env, so neither vector may change from here until
    // the spawn; both lists must end with a null pointer.
    std::vector<char*> argvPointers, envPointers;
    for (auto& text : argv) argvPointers.push_back(text.data());
    for (auto& text : env) envPointers.push_back(text.data());
    argvPointers.push_back(nullptr);
    envPointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string output = (dir_.path() / "out").string();
    const std::string errors = (dir_.path() / "err").string();
    // The child opens both files before setpriv runs, still as the test's user, so a probe under
    // another user id can write to them despite mode 0600.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // A pid of -1 marks a failed start: Wait then returns -1 at once and the destructor does
    // nothing.
    if (posix_spawnp(&pid_, argv[0].c_str(), &actions, nullptr, argvPointers.data(), envPointers.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

Probe::~Probe() {
    // Once the exit code is known the process has been reaped and its id may belong to another
    // one, so it must not be signalled.
    if (pid_ > 0 && !exitCode_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

int Probe::Wait(std::chrono::milliseconds bound) {
    // A child can be reaped just once, so later calls answer from the stored code.
    if (exitCode_) return *exitCode_;
    if (pid_ <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    int status = 0;
    // Zero means still running. The state is asked before the deadline, so a probe that has
    // already ended gives its code even with a bound of zero.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            exitCode_ = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A probe ended by a signal has no exit code and counts as -1, like one that ran out of time.
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return *exitCode_;
}

std::vector<std::string> Probe::Lines() const {
    std::ifstream in(dir_.path() / "out");
    std::vector<std::string> lines;
    // A last line without its newline is returned too, so a line still being written may show up
    // in part.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string Probe::Errors() const {
    std::ifstream in(dir_.path() / "err");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Probe::WaitForLine(const std::string& line, std::chrono::milliseconds bound) const {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        for (const auto& seen : Lines())
            if (seen == line) return true;
        // Tested after the scan, so the output is read at least once whatever the bound.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<int> StartAllAtOnce(const std::vector<std::vector<std::string>>& arguments,
                                const std::vector<std::string>& environment) {
    std::vector<std::unique_ptr<Probe>> probes;
    // The probes are all started before the first wait; waiting in this loop would run them one
    // after another.
    for (const auto& each : arguments) probes.push_back(std::make_unique<Probe>(each, environment));
    std::vector<int> codes;
    for (auto& probe : probes) codes.push_back(probe->Wait());
    return codes;
}

// Process id 4242 gives user 1500004242, so test processes running side by side get different ids.
uid_t UnusedUser() { return 1500000000u + static_cast<uid_t>(getpid()); }

std::wstring OneKeyArgument(const std::string& rest, const std::string& scheme) {
    std::string encoded;
    Base64Encode(rest.data(), encoded, rest.size());
    return L"url=" + std::wstring(scheme.begin(), scheme.end()) + L"://" + std::wstring(encoded.begin(), encoded.end());
}

}  // namespace kesto::shell::test
