#pragma once
// A child process that another thread can end: started like the process runner's children, with
// standard output and standard error on one pipe, and held through a pidfd until it is reaped, so
// that Cancel can only ever reach this child (never a later process that reused its id).
//
// One thread calls Wait (which reads the output while the child runs and reaps it); any thread may
// call Cancel meanwhile. The destructor ends and reaps a child nobody waited for.

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/spawn.h"

namespace kesto::platform {

struct ChildOutcome {
    int exitCode = -1;        // exit status, or 128 + signal number when a signal ended the child
    std::string output;       // the first `keepBytes` bytes of standard output and standard error
    std::size_t totalBytes = 0;  // every byte the child wrote before it ended
};

class RunningChild {
public:
    static constexpr std::size_t kDefaultKeepBytes = 4095;

    // Starts argv (a path, or a name looked up on PATH); nullptr when it cannot start.
    static std::unique_ptr<RunningChild> Start(const std::vector<std::string>& argv,
                                               std::size_t keepBytes = kDefaultKeepBytes);
    ~RunningChild();
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;

    pid_t pid() const { return pid_; }

    // Reads the output until the child has ended (the bytes past `keepBytes` are drained and
    // dropped), then reaps it. Bytes still in the pipe when it ends are read as well; a grandchild
    // that keeps the pipe open does not hold the wait. Call once.
    ChildOutcome Wait();

    // Ends the child with SIGKILL unless it has been reaped already. True when the signal went out.
    bool Cancel();

private:
    RunningChild(pid_t pid, spawn::Fd pidfd, spawn::Fd output, std::size_t keepBytes);
    bool ReadAvailable(ChildOutcome& outcome);
    void DrainAfterExit(ChildOutcome& outcome);
    void Reap(ChildOutcome& outcome);

    const pid_t pid_;
    spawn::Fd output_;
    const std::size_t keepBytes_;
    std::mutex mutex_;  // guards pidfd_ and reaped_ between Wait and Cancel
    spawn::Fd pidfd_;
    bool reaped_ = false;
};

}  // namespace kesto::platform
