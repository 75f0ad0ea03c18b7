#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dirs.h"

namespace fs = std::filesystem;
extern char** environ;

namespace {

struct Outcome {
    int status = -999;
    std::string out;
    std::string err;
};

// Runs the program with the arguments, collecting both output streams (bounded by the test's
// own time-out through the child's quick end).
Outcome RunProgram(const fs::path& program, const std::vector<std::string>& args) {
    int out[2], err[2];
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::pipe(err), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    pid_t pid = 0;
    Outcome outcome;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    EXPECT_EQ(rc, 0);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&outcome.out, &outcome.err};
    int open = 2;
    while (open > 0 && ::poll(fds, 2, 10000) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[512];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    if (rc == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    return outcome;
}

}  // namespace

TEST(DrvPkgInstall64, KeepsItsOutputAndExitContract) {
    kesto::test::TempDir dir;
    const fs::path program = dir / "DrvPkgInstall64";
    fs::copy_file(kesto::test::StagedProgramDir() / "DrvPkgInstall64", program);
    const fs::path good = dir / "driverfile" / "drv_18D1_4EE7" / "android_winusb.inf";
    fs::create_directories(good.parent_path());
    std::ofstream(good) << "[Manufacturer]\n%V%=Phones,NTamd64\n[Phones.NTamd64]\n%A%=Inst,USB\\VID_18D1&PID_4EE7&MI_01\n";
    std::ofstream(dir / "driverfile" / "empty.inf") << "[Version]\n";

    struct Case {
        std::vector<std::string> args;
        int status;
        const char* out;
        bool failureOnStderr;
    } cases[] = {
        {{}, 255, "", false},
        {{good.string()}, 0, "restart:false", false},
        {{good.string(), "ignored"}, 0, "restart:false", false},
        {{(dir / "driverfile" / "missing.inf").string()}, 0, "restart:false", true},
        {{(dir / "driverfile" / "empty.inf").string()}, 0, "restart:false", true},
        {{"/etc/passwd"}, 0, "restart:false", true},
    };
    for (const auto& c : cases) {
        const auto outcome = RunProgram(program, c.args);
        const std::string label = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(outcome.status, c.status) << label;
        EXPECT_EQ(outcome.out, c.out) << label;
        EXPECT_EQ(!outcome.err.empty(), c.failureOnStderr) << label << ": " << outcome.err;
    }
}
