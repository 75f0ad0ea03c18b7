/*
 * Checks finding and ending processes, first with the real /proc table and then with a fake one.
 * ProcTableTest starts a probe program as its child and looks only for that pid, while the last
 * test replaces the process-wide table for the length of its scope. In both, a found entry carries
 * pid and executable path, and Terminate compares them again before it acts.
 */
#include "platform/os/process_table.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>

#include "platform/os/process.h"
#include "support/fake_process_table.h"
#include "support/wait_until.h"

namespace kesto::platform {
namespace {

namespace fs = std::filesystem;

// Signal 0 delivers nothing and only checks the pid. An error other than ESRCH, such as missing
// permission, still means that the process exists.
bool Alive(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

bool GoneWithin(pid_t pid, std::chrono::seconds limit) {
    return kesto::test::WaitUntil([pid] { return !Alive(pid); }, limit, std::chrono::milliseconds(10));
}

std::string Comm(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string comm;
    std::getline(in, comm);
    return comm;
}

// Reads /proc for a child the test started itself; ends nothing but that child.
class ProcTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto pid = StartDetachedProcess({KESTO_PROCESS_PROBE, "sleep", "30000"});
        ASSERT_TRUE(pid);
        child = *pid;
        // Wait until the child runs the probe (not the spawning copy of this program).
        kesto::test::WaitUntil([this] { return Comm(child) == "kesto_process_p"; }, std::chrono::seconds(10),
                               std::chrono::milliseconds(5));
    }
    void TearDown() override {
        // The guard matters because kill with pid 0 would signal the whole process group, this
        // test program included.
        if (child > 0) kill(child, SIGKILL);
    }
    pid_t child = 0;
    // Made canonical because the table reports the resolved path of the executable, which may
    // differ from the configured one when links are involved.
    const fs::path probe = fs::canonical(KESTO_PROCESS_PROBE);
};

TEST_F(ProcTableTest, FindsOwnProcessesByExecutableNotByCommandName) {
    ProcProcessTable table;
    // The kernel's command name is cut to 15 bytes; the table compares full paths and names.
    EXPECT_EQ(Comm(child), "kesto_process_p");
    // Other tests may run probes at the same time: look for this test's child among the results.
    auto withChild = [this](const std::vector<ProcessEntry>& found) -> const ProcessEntry* {
        for (const ProcessEntry& entry : found)
            if (entry.pid == child) return &entry;
        return nullptr;
    };
    // The result is kept in a variable because withChild returns a pointer into it, which would
    // dangle if the vector were a temporary.
    const auto byPath = FindProcessesByExecutable(table, KESTO_PROCESS_PROBE);
    const ProcessEntry* entry = withChild(byPath);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->executable, probe);
    EXPECT_EQ(entry->imageName, "kesto_process_probe");

    struct Case {
        std::vector<std::string> names;
        bool found;
    };
    // Names match without regard to case and any name in the list is enough, but the match is on
    // the whole name: neither the shortened command name nor an added ".exe" finds the probe.
    for (const Case& c : {Case{{"KESTO_PROCESS_PROBE"}, true}, Case{{"x", "kesto_process_probe"}, true},
                          Case{{"kesto_process_p"}, false}, Case{{"kesto_process_probe.exe"}, false}}) {
        EXPECT_EQ(withChild(FindProcessesByImageName(table, c.names)) != nullptr, c.found) << c.names.back();
    }
    for (const ProcessEntry& listed : table.List()) {
        struct stat info {};
        // A listed process may have ended by now. Its /proc folder is then gone and the owner
        // check is skipped.
        if (stat(("/proc/" + std::to_string(listed.pid)).c_str(), &info) == 0) {
            EXPECT_EQ(info.st_uid, getuid());
        }
    }
}

TEST_F(ProcTableTest, TerminateChecksThatThePidStillRunsTheSameProgram) {
    ProcProcessTable table;
    EXPECT_FALSE(table.Terminate({child, "/usr/bin/some-other-program", "some-other-program"}));
    EXPECT_TRUE(Alive(child));
    // The pid is this test program's own, but the path is the probe's. The mismatch must be
    // noticed, or the test would end itself.
    EXPECT_FALSE(table.Terminate({getpid(), probe, "kesto_process_probe"}));
    EXPECT_TRUE(table.Terminate({child, probe, "kesto_process_probe"}));
    EXPECT_TRUE(GoneWithin(child, std::chrono::seconds(10)));
    // Keeps TearDown from signalling a pid that the system may already have given to another
    // process.
    child = 0;
}

TEST(FakeProcessTable, ReplacesTheProcessWideTable) {
    test::ScopedFakeProcessTable scoped;
    auto& fake = scoped.table();
    const pid_t adb = fake.Add("/opt/other tool/ADB.EXE");
    const pid_t own = fake.Add("/opt/kesto/AndroidInterface/kestotool");
    fake.Add("/usr/bin/adbd-helper");

    // ADB.EXE is found despite its case and the blank in its folder, while adbd-helper, which
    // merely starts with "adb", is not.
    auto found = FindProcessesByImageName(ProcessTable(), {"adb.exe", "tadb.exe"});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].pid, adb);
    for (const auto& entry : found) EXPECT_TRUE(ProcessTable().Terminate(entry));
    EXPECT_EQ(fake.Terminated(), std::vector<pid_t>{adb});

    auto ownTool = FindProcessesByExecutable(ProcessTable(), "/opt/kesto/AndroidInterface/kestotool");
    ASSERT_EQ(ownTool.size(), 1u);
    EXPECT_EQ(ownTool[0].pid, own);
    // The pid is right but the path is not, so the fake table refuses just as the real one does.
    EXPECT_FALSE(ProcessTable().Terminate({own, "/somewhere/else", "kestotool"}));
}

}  // namespace
}  // namespace kesto::platform
