#include "platform/os/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/os/spawn.h"

namespace kesto::platform {
namespace {

using Clock = std::chrono::steady_clock;
using spawn::ExitCodeOf;
using spawn::Fd;
using spawn::MoveAboveStdHandles;

// A child run to its end leads its own process group: the programs it starts are in it, and a
// time-out ends them all (they could otherwise outlive it, and hold its output pipe open).
std::optional<pid_t> Spawn(const std::vector<std::string>& argv, int stdoutFd, bool ownGroup) {
    return spawn::SpawnChild(argv, stdoutFd, false, ownGroup);
}

int WaitBlocking(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return ExitCodeOf(status);
}

// How long a run may still wait: its deadline, and a stop asked every slice.
struct RunBound {
    std::optional<Clock::time_point> deadline;
    const std::function<bool()>& stop;

    static constexpr int kStopSliceMs = 50;

    // Whether the run is to end now (a stop once said stays said).
    bool Over() const { return (stop && stop()) || (deadline && Clock::now() >= *deadline); }
    // The next wait in milliseconds, -1 for no bound.
    int Slice() const {
        long long wait = -1;
        if (deadline)
            wait = std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count() + 1);
        if (stop) wait = wait < 0 ? kStopSliceMs : std::min<long long>(wait, kStopSliceMs);
        return static_cast<int>(wait);
    }
};

// Waits for the child within the bound; nullopt when it is still running as the bound ends it.
std::optional<int> WaitUntil(pid_t pid, const RunBound& bound) {
    if (!bound.deadline && !bound.stop) return WaitBlocking(pid);
    Fd pidfd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    for (;;) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return ExitCodeOf(status);
        if (done < 0 && errno != EINTR) return -1;
        if (bound.Over()) return std::nullopt;
        const int wait = bound.Slice();
        if (pidfd.valid()) {
            pollfd p{pidfd.get(), POLLIN, 0};
            poll(&p, 1, wait);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(wait, 10)));
        }
    }
}

// Ends the child's process group (the child is not reaped yet, so the group's id is still its
// own), then reaps the child.
void KillAndReap(pid_t pid) {
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    WaitBlocking(pid);
}

// Reads the pipe until every writer has closed it or the bound ends the run; false then. Bytes
// past `keep` are read and dropped (`cut` is then set).
bool ReadUntilClosed(int fd, std::string& out, bool& cut, std::size_t keep, const RunBound& bound) {
    char buffer[65536];
    for (;;) {
        if (bound.Over()) return false;
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, bound.Slice());
        if (ready < 0) {
            if (errno == EINTR) continue;
            return true;
        }
        if (ready == 0) continue;
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            const std::size_t room = keep - std::min(keep, out.size());
            out.append(buffer, std::min(room, static_cast<std::size_t>(n)));
            if (static_cast<std::size_t>(n) > room) cut = true;
        } else if (n == 0) {
            return true;
        } else if (errno != EINTR && errno != EAGAIN) {
            return true;
        }
    }
}

// Ends a child that ran past its deadline or was stopped.
RunResult Ended(pid_t pid, const RunBound& bound, RunResult result) {
    KillAndReap(pid);
    if (bound.stop && bound.stop()) result.stopped = true;
    else result.timedOut = true;
    return result;
}

// The child's exit code, or its end by the bound.
RunResult WaitForResult(pid_t pid, const RunBound& bound, RunResult result) {
    auto code = WaitUntil(pid, bound);
    if (!code) return Ended(pid, bound, std::move(result));
    result.exitCode = *code;
    return result;
}

}  // namespace

std::optional<RunResult> RunChildProcess(const std::vector<std::string>& argv, const RunOptions& options) {
    std::optional<Clock::time_point> deadline;
    if (options.timeout) deadline = Clock::now() + *options.timeout;
    const RunBound bound{deadline, options.stop};

    RunResult result;
    if (!options.captureOutput) {
        auto pid = Spawn(argv, -1, true);
        if (!pid) return std::nullopt;
        return WaitForResult(*pid, bound, std::move(result));
    }

    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    Fd readEnd(ends[0]);
    Fd writeEnd(ends[1]);
    if (!MoveAboveStdHandles(readEnd) || !MoveAboveStdHandles(writeEnd)) return std::nullopt;

    auto pid = Spawn(argv, writeEnd.get(), true);
    writeEnd.reset();  // the child holds the only write end now
    if (!pid) return std::nullopt;

    if (!ReadUntilClosed(readEnd.get(), result.output, result.outputCut, options.keepOutputBytes, bound))
        return Ended(*pid, bound, std::move(result));
    return WaitForResult(*pid, bound, std::move(result));
}

std::optional<pid_t> StartDetachedProcess(const std::vector<std::string>& argv) {
    auto pid = Spawn(argv, -1, false);
    if (!pid) return std::nullopt;
    const pid_t child = *pid;
    // The reaper is no loose thread the end waits for: the child may well outlive the program (a
    // browser, an installer), and the reaper holds nothing but the child's number.
    std::thread([child] { WaitBlocking(child); }).detach();
    return child;
}

}  // namespace kesto::platform
