/*
 * Runs a child with its output on a pipe, collects that output while it runs, and takes its exit
 * status. Wait polls the pidfd and the pipe together, then drains and reaps; Cancel signals
 * through the same pidfd from another thread. The mutex keeps reaping and signalling apart, and
 * the destructor uses both steps for a child not yet reaped.
 */
#include "platform/os/running_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kesto::platform {
namespace {

using spawn::Fd;

int PidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

int PidfdSendKill(int pidfd) { return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0)); }

}  // namespace

std::unique_ptr<RunningChild> RunningChild::Start(const std::vector<std::string>& argv, std::size_t keepBytes) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return nullptr;
    Fd readEnd(ends[0]);
    Fd writeEnd(ends[1]);
    if (!spawn::MoveAboveStdHandles(readEnd) || !spawn::MoveAboveStdHandles(writeEnd)) return nullptr;
    auto pid = spawn::SpawnChild(argv, writeEnd.get(), true);
    writeEnd.reset();  // the child holds the only write end now
    if (!pid) return nullptr;
    // The child is ours and unreaped, so its id cannot have been reused yet.
    Fd pidfd(PidfdOpen(*pid));
    if (!pidfd.valid()) {
        // Without a pidfd the child could be neither polled nor cancelled, so it is ended here and
        // reaped, leaving no zombie.
        kill(*pid, SIGKILL);
        int status = 0;
        while (waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
        }
        return nullptr;
    }
    // ReadAvailable reads until the pipe is empty; on a blocking pipe that last read would hang
    // and Wait would miss the child's end.
    fcntl(readEnd.get(), F_SETFL, O_NONBLOCK);
    return std::unique_ptr<RunningChild>(new RunningChild(*pid, std::move(pidfd), std::move(readEnd), keepBytes));
}

RunningChild::RunningChild(pid_t pid, Fd pidfd, Fd output, std::size_t keepBytes)
    : pid_(pid), output_(std::move(output)), keepBytes_(keepBytes), pidfd_(std::move(pidfd)) {}

RunningChild::~RunningChild() {
    bool reaped;
    {
        // Released before Cancel and Reap, which each lock this non-recursive mutex themselves.
        std::lock_guard lock(mutex_);
        reaped = reaped_;
    }
    if (reaped) return;
    Cancel();
    ChildOutcome ignored;
    Reap(ignored);
}

// Reads what the pipe holds now; false once every writer has closed it.
bool RunningChild::ReadAvailable(ChildOutcome& outcome) {
    char buffer[65536];
    for (;;) {
        ssize_t n = read(output_.get(), buffer, sizeof buffer);
        if (n > 0) {
            const std::size_t got = static_cast<std::size_t>(n);
            // With keepBytes_ 4095, 4000 bytes held and 200 read, room is 95: 95 bytes are kept
            // and totalBytes still grows by 200. Reading on past the limit keeps the child from
            // blocking on a full pipe.
            const std::size_t room = keepBytes_ - std::min(keepBytes_, outcome.output.size());
            outcome.output.append(buffer, std::min(room, got));
            outcome.totalBytes += got;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && errno == EAGAIN;
    }
}

void RunningChild::DrainAfterExit(ChildOutcome& outcome) {
    if (output_.valid()) ReadAvailable(outcome);
    output_.reset();
}

void RunningChild::Reap(ChildOutcome& outcome) {
    // The pidfd is closed under the lock, so Cancel cannot signal through a descriptor number that
    // has been closed or reused.
    std::lock_guard lock(mutex_);
    if (reaped_) return;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) {
            status = -1;
            break;
        }
    }
    outcome.exitCode = status < 0 ? -1 : spawn::ExitCodeOf(status);
    reaped_ = true;
    pidfd_.reset();
}

ChildOutcome RunningChild::Wait() {
    ChildOutcome outcome;
    bool pipeOpen = output_.valid();
    for (;;) {
        // poll ignores a negative descriptor. A pipe the child closed early would otherwise report
        // a hang-up at once on each turn and make this loop spin.
        pollfd fds[2] = {{pidfd_.get(), POLLIN, 0}, {pipeOpen ? output_.get() : -1, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents != 0) pipeOpen = ReadAvailable(outcome);
        if (fds[0].revents != 0) break;  // the child has ended
    }
    // Picks up bytes written between the last read and the child's end.
    DrainAfterExit(outcome);
    Reap(outcome);
    return outcome;
}

bool RunningChild::Cancel() {
    std::lock_guard lock(mutex_);
    if (reaped_ || !pidfd_.valid()) return false;
    return PidfdSendKill(pidfd_.get()) == 0;
}

}  // namespace kesto::platform
