#include "platform/os/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

extern char** environ;

namespace kesto::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Owns one descriptor.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// Keeps a descriptor off 0..2, so that the child's dup2 onto its standard handles always copies.
bool MoveAboveStdHandles(Fd& fd) {
    if (fd.get() > 2) return true;
    int moved = fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0) return false;
    fd = Fd(moved);
    return true;
}

class SpawnSetup {
public:
    explicit SpawnSetup(int stdoutFd) {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attr_);
        posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
        if (stdoutFd >= 0)
            posix_spawn_file_actions_adddup2(&actions_, stdoutFd, 1);
        else
            posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclosefrom_np(&actions_, 3);

        sigset_t mask;
        sigemptyset(&mask);
        posix_spawnattr_setsigmask(&attr_, &mask);
        sigset_t defaults;
        sigfillset(&defaults);
        posix_spawnattr_setsigdefault(&attr_, &defaults);
        posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attr_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attr() const { return &attr_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attr_;
};

std::optional<pid_t> Spawn(const std::vector<std::string>& argv, int stdoutFd) {
    if (argv.empty() || argv[0].empty()) return std::nullopt;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) {
        if (arg.find('\0') != std::string::npos) return std::nullopt;
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);

    SpawnSetup setup(stdoutFd);
    pid_t pid = 0;
    const bool onPath = argv[0].find('/') == std::string::npos;
    int rc = onPath ? posix_spawnp(&pid, args[0], setup.actions(), setup.attr(), args.data(), environ)
                    : posix_spawn(&pid, args[0], setup.actions(), setup.attr(), args.data(), environ);
    if (rc != 0) return std::nullopt;
    return pid;
}

int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

int WaitBlocking(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return ExitCodeOf(status);
}

// Waits for the child until the deadline; nullopt when it is still running then.
std::optional<int> WaitUntil(pid_t pid, std::optional<Clock::time_point> deadline) {
    if (!deadline) return WaitBlocking(pid);
    Fd pidfd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    for (;;) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return ExitCodeOf(status);
        if (done < 0 && errno != EINTR) return -1;
        auto now = Clock::now();
        if (now >= *deadline) return std::nullopt;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - now).count() + 1;
        if (pidfd.valid()) {
            pollfd p{pidfd.get(), POLLIN, 0};
            poll(&p, 1, static_cast<int>(left));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left, 10)));
        }
    }
}

void KillAndReap(pid_t pid) {
    kill(pid, SIGKILL);
    WaitBlocking(pid);
}

// Reads the pipe until every writer has closed it or the deadline passes; false on the deadline.
bool ReadUntilClosed(int fd, std::string& out, std::optional<Clock::time_point> deadline) {
    char buffer[65536];
    for (;;) {
        int wait = -1;
        if (deadline) {
            auto now = Clock::now();
            if (now >= *deadline) return false;
            wait = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - now).count() + 1);
        }
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return true;
        }
        if (ready == 0) continue;
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            out.append(buffer, static_cast<size_t>(n));
        } else if (n == 0) {
            return true;
        } else if (errno != EINTR && errno != EAGAIN) {
            return true;
        }
    }
}

// Ends a child that ran past its deadline.
RunResult TimedOut(pid_t pid, RunResult result) {
    KillAndReap(pid);
    result.timedOut = true;
    return result;
}

// The child's exit code, or a time-out once the deadline passes.
RunResult WaitForResult(pid_t pid, std::optional<Clock::time_point> deadline, RunResult result) {
    auto code = WaitUntil(pid, deadline);
    if (!code) return TimedOut(pid, std::move(result));
    result.exitCode = *code;
    return result;
}

}  // namespace

std::optional<RunResult> RunChildProcess(const std::vector<std::string>& argv, const RunOptions& options) {
    std::optional<Clock::time_point> deadline;
    if (options.timeout) deadline = Clock::now() + *options.timeout;

    RunResult result;
    if (!options.captureOutput) {
        auto pid = Spawn(argv, -1);
        if (!pid) return std::nullopt;
        return WaitForResult(*pid, deadline, std::move(result));
    }

    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    Fd readEnd(ends[0]);
    Fd writeEnd(ends[1]);
    if (!MoveAboveStdHandles(readEnd) || !MoveAboveStdHandles(writeEnd)) return std::nullopt;

    auto pid = Spawn(argv, writeEnd.get());
    writeEnd.reset();  // the child holds the only write end now
    if (!pid) return std::nullopt;

    if (!ReadUntilClosed(readEnd.get(), result.output, deadline)) return TimedOut(*pid, std::move(result));
    return WaitForResult(*pid, deadline, std::move(result));
}

std::optional<pid_t> StartDetachedProcess(const std::vector<std::string>& argv) {
    auto pid = Spawn(argv, -1);
    if (!pid) return std::nullopt;
    const pid_t child = *pid;
    std::thread([child] { WaitBlocking(child); }).detach();
    return child;
}

}  // namespace kesto::platform
