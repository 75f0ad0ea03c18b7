/*
 * Prepares and starts child processes with posix_spawn, and holds the helpers for owned
 * descriptors and wait statuses around it. SpawnChild checks the arguments, lets a SpawnSetup
 * gather the file actions and attributes, and passes both to the spawn call. A descriptor meant as
 * the child's output should go through MoveAboveStdHandles first, because the actions replace 0, 1
 * and 2 in turn.
 */
#include "platform/os/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kesto::platform::spawn {

Fd& Fd::operator=(Fd&& other) noexcept {
    // Without this test a self-move would close the descriptor and leave -1 behind.
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

int Fd::release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

void Fd::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool MoveAboveStdHandles(Fd& fd) {
    if (fd.get() > 2) return true;
    // F_DUPFD picks the lowest free number from 3 up, so descriptor 1 may become 3; the assignment
    // below then closes the old one. On failure `fd` keeps what it had.
    int moved = fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0) return false;
    fd = Fd(moved);
    return true;
}

namespace {

class SpawnSetup {
public:
    SpawnSetup(int outputFd, bool errorToOutput, bool ownGroup) {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attr_);
        posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
        if (outputFd >= 0)
            posix_spawn_file_actions_adddup2(&actions_, outputFd, 1);
        else
            posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0);
        if (outputFd >= 0 && errorToOutput)
            posix_spawn_file_actions_adddup2(&actions_, outputFd, 2);
        else
            posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0);
        // Actions run in the order they were added: this one must stay last, since the dup2 steps
        // still need `outputFd`, which it closes in the child.
        posix_spawn_file_actions_addclosefrom_np(&actions_, 3);

        sigset_t mask;
        sigemptyset(&mask);
        // Blocked and ignored signals survive an exec, so the child would otherwise inherit the
        // caller's.
        posix_spawnattr_setsigmask(&attr_, &mask);
        sigset_t defaults;
        sigfillset(&defaults);
        posix_spawnattr_setsigdefault(&attr_, &defaults);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (ownGroup) {
            posix_spawnattr_setpgroup(&attr_, 0);
            flags |= POSIX_SPAWN_SETPGROUP;
        }
        posix_spawnattr_setflags(&attr_, flags);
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

}  // namespace

std::optional<pid_t> SpawnChild(const std::vector<std::string>& argv, int outputFd, bool errorToOutput,
                                bool ownGroup) {
    if (argv.empty() || argv[0].empty()) return std::nullopt;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) {
        // A C string ends at its first null byte, so the child would get such an argument cut
        // short.
        if (arg.find('\0') != std::string::npos) return std::nullopt;
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);

    SpawnSetup setup(outputFd, errorToOutput, ownGroup);
    pid_t pid = 0;
    const bool onPath = argv[0].find('/') == std::string::npos;
    // Both calls return the error number itself, with 0 for success.
    int rc = onPath ? posix_spawnp(&pid, args[0], setup.actions(), setup.attr(), args.data(), environ)
                    : posix_spawn(&pid, args[0], setup.actions(), setup.attr(), args.data(), environ);
    if (rc != 0) return std::nullopt;
    return pid;
}

// An exit with 3 gives 3, an end by SIGKILL (9) gives 137; a status that is neither, such as a
// stop, gives -1.
int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace kesto::platform::spawn
