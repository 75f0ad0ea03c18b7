/*
 * Spawns a child with its standard output on a pipe, drains the pipe to its end, then reaps the
 * child for its exit status and resource counts. The peak-memory helpers work through that
 * captured text: a child prints its figure and the parent parses it out of the output.
 */
#include "harness/process_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace kesto::bench {

namespace {

double TimevalSeconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

}  // namespace

namespace {

std::string ReadToEnd(int fd) {
    std::string output;
    char buffer[4096];
    ssize_t n;
    // Loops until end of file or a real error; a read interrupted by a signal is retried.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
    return output;
}

}  // namespace

ProcessRun RunProcess(const std::vector<std::string>& argv) {
    ProcessRun run;
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    int pipe[2];
    // Close-on-exec keeps both pipe ends out of the child, while the copy made by dup2 on standard
    // output lacks the flag and survives.
    if (::pipe2(pipe, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    // Our write end must be closed by now, or read would never see end of file. Draining comes
    // before waiting because a child blocked on a full pipe would never exit.
    if (error == 0) run.output = ReadToEnd(pipe[0]);
    ::close(pipe[0]);
    if (error != 0) return run;
    run.started = true;
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Death by a signal gives -1, which SecondsIfOk rejects like any nonzero status.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.cpuSeconds = TimevalSeconds(usage.ru_utime) + TimevalSeconds(usage.ru_stime);
    run.minorFaults = usage.ru_minflt;
    return run;
}

void PrintOwnPeak() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) std::printf("peak %ld\n", std::stol(line.substr(6)));
    std::fflush(stdout);
}

long PeakKiBFromOutput(const std::string& output) {
    const std::size_t at = output.rfind("peak ");
    // Takes the last match, so earlier output containing the word does no harm: "peak 20480" gives
    // 20480, no match gives -1.
    return at == std::string::npos ? -1 : std::atol(output.c_str() + at + 5);
}

double SecondsIfOk(const ProcessRun& run) { return run.started && run.exitCode == 0 ? run.seconds : -1; }

double OwnCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return TimevalSeconds(usage.ru_utime) + TimevalSeconds(usage.ru_stime);
}

std::string SelfPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

}  // namespace kesto::bench
