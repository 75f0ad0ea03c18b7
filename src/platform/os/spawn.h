#pragma once
// What the process runner and the running child share: an owned descriptor and the start of a
// child with posix_spawn (argument vector, no shell; standard input /dev/null, every descriptor
// above standard error closed, signal mask and dispositions reset).

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace kesto::platform::spawn {

// Owns one descriptor.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release();
    void reset();

private:
    int fd_ = -1;
};

// Keeps a descriptor off 0..2, so that the child's dup2 onto its standard handles always copies.
bool MoveAboveStdHandles(Fd& fd);

// Starts argv (argv[0] a path, or a name looked up on PATH when it holds no "/"). Standard output
// goes to `outputFd` (/dev/null when negative); standard error goes there too when
// `errorToOutput`, else to /dev/null. With `ownGroup` the child leads a new process group (its id
// the child's pid), which the programs it starts join, so that they can be ended together. nullopt
// when the child could not start.
std::optional<pid_t> SpawnChild(const std::vector<std::string>& argv, int outputFd, bool errorToOutput,
                                bool ownGroup = false);

// The exit status as a code: the status itself, 128 + the signal number, or -1.
int ExitCodeOf(int waitStatus);

}  // namespace kesto::platform::spawn
