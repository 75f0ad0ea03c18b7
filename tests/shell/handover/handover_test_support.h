#pragma once
// Helpers of the hand-over tests: a private runtime folder for the single-instance socket and
// lock, later starts (the probe) run alone or side by side, one-key-install arguments and a
// recording stand-in for the download manager.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "foundation/records/download_task_info.h"
#include "shell/app/command_line_arguments.h"
#include "support/temp_dirs.h"

namespace kesto::shell::test {

// Points XDG_RUNTIME_DIR at a private 0700 folder, and XDG_CACHE_HOME (where the locks are) at
// another, while the object lives.
class PrivateRuntime {
public:
    PrivateRuntime();
    ~PrivateRuntime();
    PrivateRuntime(const PrivateRuntime&) = delete;
    PrivateRuntime& operator=(const PrivateRuntime&) = delete;

    std::string folder() const { return (dir_.path() / "run").string(); }
    std::string cacheHome() const { return (dir_.path() / "cache").string(); }

private:
    kesto::test::TempDir dir_;
    std::optional<std::string> saved_;
    std::optional<std::string> savedCache_;
};

// A later start (kesto_handover_probe) running beside the test, its standard output and error in
// files.
class Probe {
public:
    // `arguments` after the program; `environment` entries ("NAME=value") are added to the test's.
    // With `user`, it runs as that user id (and group id, with no other groups; the test runs as
    // root).
    Probe(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {},
          std::optional<uid_t> user = std::nullopt);
    ~Probe();  // kills it when still running
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    pid_t pid() const { return pid_; }
    // Its exit code once it ended within `bound`; -1 when it had to be killed.
    int Wait(std::chrono::milliseconds bound = std::chrono::seconds(40));
    // Whether its output has a line `line`, waiting for it within `bound`.
    bool WaitForLine(const std::string& line, std::chrono::milliseconds bound = std::chrono::seconds(20)) const;
    // Its output's lines so far.
    std::vector<std::string> Lines() const;
    // What it wrote on standard error so far.
    std::string Errors() const;

private:
    kesto::test::TempDir dir_;
    pid_t pid_ = -1;
    std::optional<int> exitCode_;
};

// Runs the probes of `arguments` all at once; their exit codes in the same order.
std::vector<int> StartAllAtOnce(const std::vector<std::vector<std::string>>& arguments,
                                const std::vector<std::string>& environment = {});

// A user id nobody else uses while this test process runs (it follows from the process id): its
// /tmp/kesto-runtime-<id> is the test's own.
uid_t UnusedUser();

// "url=<scheme>://<Base64 of rest>".
std::wstring OneKeyArgument(const std::string& rest, const std::string& scheme = "kestoinstall");

// Keeps a copy of every task it is given.
struct RecordingDownloads {
    std::vector<DownloadTaskInfo> tasks;
    DownloadStarter Starter() {
        return [this](DownloadTaskInfo& task) { tasks.push_back(task); };
    }
};

}  // namespace kesto::shell::test
