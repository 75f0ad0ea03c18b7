// The runtime folder when another local user got to the shared fallback in /tmp first. The test
// process (root) plays that other user; the user under test is a user id of its own, in a child
// process.

#include "platform/os/runtime_folder.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

#include "platform/os/single_instance.h"
#include "support/log_capture.h"
#include "support/temp_dirs.h"

namespace kesto::platform {
namespace {

namespace fs = std::filesystem;

// A user id nobody else uses while this test runs (it follows from the test's process id), so
// that /tmp/kesto-runtime-<id> is the test's own.
uid_t TestUser() { return 1500000000u + static_cast<uid_t>(getpid()); }

// Runs `work` in a child process as `user` (group the same number, no other groups); its exit
// code, -1 when it did not exit.
int RunAs(uid_t user, const std::function<int()>& work) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0) _exit(100);
        _exit(work());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

enum class Where { SharedFallback, CacheHome, Nowhere };

struct Case {
    const char* what;
    bool otherUserMadeTheSharedFallback;
    bool homeIsTheUsers;  // else the other user's, closed to writing
    Where expected;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    switch (info.param.expected) {
        case Where::SharedFallback: return "TheSharedFallback";
        case Where::CacheHome: return "TheCacheHome";
        case Where::Nowhere: break;
    }
    return "Nowhere";
}

class RuntimeFolderTest : public ::testing::TestWithParam<Case> {};

TEST_P(RuntimeFolderTest, IsAFolderOfTheUsersOwnOrNoneAtAll) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    const Case& c = GetParam();
    const uid_t user = TestUser();
    const fs::path shared = "/tmp/kesto-runtime-" + std::to_string(user);
    fs::remove_all(shared);
    if (c.otherUserMadeTheSharedFallback) {
        ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
        chmod(shared.c_str(), 0777);
    }
    test::TempDir base("kesto-runtime-home");
    chmod(base.path().c_str(), 0711);
    const fs::path home = base.path() / "home";
    fs::create_directory(home);
    if (c.homeIsTheUsers) ASSERT_EQ(chown(home.c_str(), user, user), 0);
    const fs::path expected = c.expected == Where::SharedFallback ? shared
                              : c.expected == Where::CacheHome    ? home / ".cache" / "kesto-runtime"
                                                                  : fs::path();

    // Each step its own exit code.
    const int code = RunAs(user, [&] {
        unsetenv("XDG_RUNTIME_DIR");
        unsetenv("XDG_CACHE_HOME");
        setenv("HOME", home.c_str(), 1);
        test::LogCapture log;
        if (UserRuntimeFolder() != expected) return 1;
        SingleInstance first("guarded"), second("guarded");
        const SingleInstance::MessageHandler take = [](const std::string&, SingleInstance::Receipt& receipt) {
            receipt.Send();
        };
        if (expected.empty()) {
            // Whether another instance runs cannot be known: neither may go on as the first.
            if (first.Available() || first.IsFirst() || second.IsFirst() || first.Listen(take)) return 2;
            return log.Contains("no private runtime folder") ? 0 : 3;
        }
        if (!first.IsFirst() || second.IsFirst() || !second.Available()) return 4;
        if (!first.Listen(take) || !second.HandOver("present", std::chrono::seconds(5))) return 5;
        struct stat info {};
        if (stat(expected.c_str(), &info) != 0 || info.st_uid != getuid() || (info.st_mode & 0777) != 0700) return 6;
        if (!log.Contains("the runtime folder of the locks and sockets: " + expected.string())) return 7;
        if (c.otherUserMadeTheSharedFallback && !log.Contains("passed over: " + shared.string())) return 8;
        return 0;
    });
    fs::remove_all(shared);
    EXPECT_EQ(code, 0) << c.what << " (the step that failed)";
}

INSTANTIATE_TEST_SUITE_P(
    AnotherUser, RuntimeFolderTest,
    ::testing::Values(Case{"the shared fallback is the user's own", false, true, Where::SharedFallback},
                      Case{"another user made the shared fallback first", true, true, Where::CacheHome},
                      Case{"another user made it, and the cache home cannot be made", true, false, Where::Nowhere}),
    CaseName);

}  // namespace
}  // namespace kesto::platform
