// The runtime folder as other local users can shape what is around it. The test process (root)
// lays the folders out and plays the other user (a second user id that owns what it made); the
// user under test is a user id of its own, in a child process.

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

// User ids nobody else uses while this test runs (they follow from the test's process id), so
// that /tmp/kesto-runtime-<id> is the test's own.
uid_t TestUser() { return 1600000000u + 2 * static_cast<uid_t>(getpid()); }
uid_t OtherUser() { return TestUser() + 1; }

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

// The folders the test lays out, under a folder of root's that anybody may pass through. Before a
// case changes it: <base>/xdg (root's, 0755) holds <base>/xdg/run (the user's, 0700); <base>/home
// is the user's home (the user's, 0755), nothing in it; <base>/sticky is root's, 1777.
struct Layout {
    fs::path base, xdg, home, sticky, shared;
    fs::path cacheFolder() const { return home / ".cache" / "kesto-runtime"; }
};

void Own(const fs::path& path, uid_t user, mode_t mode) {
    ASSERT_EQ(lchown(path.c_str(), user, user), 0) << path;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

enum class Where { Xdg, CacheHome, Nowhere };

struct Case {
    const char* what;
    const char* xdg;  // XDG_RUNTIME_DIR, under <base>; unset when null
    std::function<void(const Layout&)> arrange;
    Where expected;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

class RuntimeFolderTest : public ::testing::TestWithParam<Case> {};

// Each other user's doing leaves the user one folder that depends on nothing they made, or none at
// all (no start then runs as the first); a folder another user can move away or replace is never
// used.
TEST_P(RuntimeFolderTest, IsOneFolderOfTheUsersOwnThatNobodyElseCanMoveOrNoneAtAll) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    const Case& c = GetParam();
    const uid_t user = TestUser();
    test::TempDir base("kesto-runtime-home");
    chmod(base.path().c_str(), 0711);
    const Layout layout{base.path(), base.path() / "xdg" / "run", base.path() / "home", base.path() / "sticky",
                        "/tmp/kesto-runtime-" + std::to_string(user)};
    fs::remove_all(layout.shared);
    fs::create_directories(layout.xdg);
    fs::create_directory(layout.home);
    fs::create_directory(layout.sticky);
    Own(layout.xdg.parent_path(), 0, 0755);
    Own(layout.xdg, user, 0700);
    Own(layout.home, user, 0755);
    Own(layout.sticky, 0, 01777);
    c.arrange(layout);
    if (::testing::Test::HasFatalFailure()) return;
    const fs::path xdg = c.xdg ? base.path() / c.xdg : fs::path();
    const fs::path expected = c.expected == Where::Xdg         ? layout.xdg
                              : c.expected == Where::CacheHome ? layout.cacheFolder()
                                                               : fs::path();

    // Each step its own exit code.
    const int code = RunAs(user, [&] {
        if (c.xdg) setenv("XDG_RUNTIME_DIR", xdg.c_str(), 1);
        else unsetenv("XDG_RUNTIME_DIR");
        unsetenv("XDG_CACHE_HOME");
        setenv("HOME", layout.home.c_str(), 1);
        test::LogCapture log;
        if (UserRuntimeFolder() != expected) return 1;
        std::unique_ptr<SingleInstance> first, second;
        const Claim claimed = ClaimInstance("guarded", first, std::chrono::seconds(5),
                                            [](InstanceLink&, std::chrono::milliseconds) { return true; });
        if (expected.empty()) {
            // Whether another instance runs cannot be known: nobody may go on as the first.
            if (claimed != Claim::Unavailable || first->IsFirst() || first->Listen({})) return 2;
            return log.Contains("no private runtime folder") ? 0 : 3;
        }
        if (claimed != Claim::First || !first->Listen([](const std::string&, SingleInstance::Receipt& receipt) {
                receipt.Send();
            }))
            return 4;
        Delivery delivery = Delivery::Refused;
        const Claim again = ClaimInstance("guarded", second, std::chrono::seconds(5),
                                          [&](InstanceLink& link, std::chrono::milliseconds left) {
                                              delivery = link.Send("present", left);
                                              return true;
                                          });
        if (again != Claim::HandedOver || delivery != Delivery::Taken) return 5;
        struct stat info {};
        if (stat(expected.c_str(), &info) != 0 || info.st_uid != getuid() || (info.st_mode & 0777) != 0700) return 6;
        if (!log.Contains("the runtime folder of the locks and sockets: " + expected.string())) return 7;
        if (c.xdg && c.expected != Where::Xdg && !log.Contains("passed over: " + xdg.string())) return 8;
        return 0;
    });
    fs::remove_all(layout.shared);
    EXPECT_EQ(code, 0) << c.what << " (the step that failed)";
}

const auto kNothingMore = [](const Layout&) {};

// The cache home's runtime folder there before the start, `user`'s with `mode`.
std::function<void(const Layout&)> CacheFolderMadeBy(uid_t user, mode_t mode) {
    return [user, mode](const Layout& l) {
        fs::create_directories(l.cacheFolder());
        Own(l.home / ".cache", TestUser(), 0700);
        Own(l.cacheFolder(), user, mode);
    };
}

INSTANTIATE_TEST_SUITE_P(
    AnotherUser, RuntimeFolderTest,
    ::testing::Values(
        Case{"XDG_RUNTIME_DIR is the user's, closed", "xdg/run", kNothingMore, Where::Xdg},
        Case{"XDG_RUNTIME_DIR is another user's, closed", "xdg/run",
             [](const Layout& l) { Own(l.xdg, OtherUser(), 0700); }, Where::CacheHome},
        Case{"XDG_RUNTIME_DIR is the user's, open to all", "xdg/run", [](const Layout& l) { Own(l.xdg, TestUser(), 0777); },
             Where::CacheHome},
        Case{"the folder above XDG_RUNTIME_DIR is open to all", "xdg/run",
             [](const Layout& l) { Own(l.xdg.parent_path(), 0, 0777); }, Where::CacheHome},
        Case{"the folder above XDG_RUNTIME_DIR is open to all and sticky", "xdg/run",
             [](const Layout& l) { Own(l.xdg.parent_path(), 0, 01777); }, Where::Xdg},
        Case{"the folder above XDG_RUNTIME_DIR is another user's", "xdg/run",
             [](const Layout& l) { Own(l.xdg.parent_path(), OtherUser(), 0755); }, Where::CacheHome},
        Case{"XDG_RUNTIME_DIR is reached through another user's link in a sticky folder", "sticky/link/run",
             [](const Layout& l) {
                 // <sticky>/link -> <base>/xdg; XDG_RUNTIME_DIR is <sticky>/link/run, a name that
                 // other user can point elsewhere at any time.
                 fs::create_directory_symlink(l.xdg.parent_path(), l.sticky / "link");
                 ASSERT_EQ(lchown((l.sticky / "link").c_str(), OtherUser(), OtherUser()), 0);
             },
             Where::CacheHome},
        Case{"XDG_RUNTIME_DIR is reached through the user's own link into a folder open to all", "link/run",
             [](const Layout& l) {
                 // <base>/link -> <base>/open (root's, open to all, not sticky): every name on the
                 // way as written is safe, the folder the link leads to is not.
                 fs::create_directory(l.base / "open");
                 fs::rename(l.xdg, l.base / "open" / "run");
                 Own(l.base / "open", 0, 0777);
                 fs::create_directory_symlink(l.base / "open", l.base / "link");
                 ASSERT_EQ(lchown((l.base / "link").c_str(), TestUser(), TestUser()), 0);
             },
             Where::CacheHome},
        Case{"without XDG_RUNTIME_DIR, a folder of the user's in /tmp is not used", nullptr,
             [](const Layout& l) {
                 ASSERT_EQ(mkdir(l.shared.c_str(), 0700), 0);
                 Own(l.shared, TestUser(), 0700);
             },
             Where::CacheHome},
        Case{"without XDG_RUNTIME_DIR, another user's folder in /tmp changes nothing", nullptr,
             [](const Layout& l) {
                 ASSERT_EQ(mkdir(l.shared.c_str(), 0777), 0);
                 Own(l.shared, OtherUser(), 0777);
             },
             Where::CacheHome},
        Case{"the cache home's folder is another user's, closed", nullptr, CacheFolderMadeBy(OtherUser(), 0700),
             Where::Nowhere},
        Case{"the cache home's folder is the user's, open to all", nullptr, CacheFolderMadeBy(TestUser(), 0777),
             Where::Nowhere},
        Case{"the home is the user's, open to all", nullptr, [](const Layout& l) { Own(l.home, TestUser(), 0777); },
             Where::Nowhere},
        Case{"the home is the user's, open to all and sticky", nullptr,
             [](const Layout& l) { Own(l.home, TestUser(), 01777); }, Where::CacheHome},
        Case{"the home is another user's, the cache home in it the user's", nullptr,
             [](const Layout& l) {
                 fs::create_directory(l.home / ".cache");
                 Own(l.home / ".cache", TestUser(), 0700);
                 Own(l.home, OtherUser(), 0755);
             },
             Where::Nowhere},
        Case{"the home is root's, the cache home in it the user's", nullptr,
             [](const Layout& l) {
                 fs::create_directory(l.home / ".cache");
                 Own(l.home / ".cache", TestUser(), 0700);
                 Own(l.home, 0, 0755);
             },
             Where::CacheHome},
        Case{"the cache home cannot be made (the home is another user's, closed to writing)", nullptr,
             [](const Layout& l) { Own(l.home, OtherUser(), 0755); }, Where::Nowhere}),
    [](const ::testing::TestParamInfo<Case>& info) { return "Case" + std::to_string(info.index); });

}  // namespace
}  // namespace kesto::platform
