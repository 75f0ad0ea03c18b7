#pragma once
// Child processes: started with posix_spawn from an argument vector (never through a shell).
//
// In the child, standard input and standard error are /dev/null, standard output is /dev/null or
// a pipe that the parent reads while the child runs, and every other descriptor of the parent is
// closed (sockets of boost.asio are not close-on-exec). Signal dispositions and the signal mask
// are reset to their defaults. Every child is reaped, detached ones by a waiter thread of their own.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kesto::platform {

struct RunOptions {
    bool captureOutput = false;                          // standard output on a pipe
    std::optional<std::chrono::milliseconds> timeout;    // none: wait for the end
    // captureOutput: the first this many bytes are kept, the rest is read and dropped.
    std::size_t keepOutputBytes = static_cast<std::size_t>(-1);
    // Asked every 50 ms while the child runs: true ends it as a time-out does (`stopped`).
    std::function<bool()> stop;
};

struct RunResult {
    int exitCode = -1;     // exit status, or 128 + signal number when a signal ended the child
    bool timedOut = false; // the time-out expired; the child was killed and reaped
    bool stopped = false;  // the stop said so; the child was killed and reaped
    std::string output;    // standard output bytes (captureOutput only), at most keepOutputBytes
    bool outputCut = false;  // the child wrote more than keepOutputBytes
};

// argv[0] is a path, or a program name looked up on PATH when it holds no "/".
// Runs the child to its end (or the time-out) and reaps it; nullopt when it could not start. The
// child leads a process group of its own: on the time-out or the stop the whole group is killed,
// so programs the child started end with it.
std::optional<RunResult> RunChildProcess(const std::vector<std::string>& argv, const RunOptions& options = {});

// Starts the child and returns at once with its pid; a background waiter reaps it when it ends.
// nullopt when it could not start.
std::optional<pid_t> StartDetachedProcess(const std::vector<std::string>& argv);

}  // namespace kesto::platform
