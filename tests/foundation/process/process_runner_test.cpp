#include "foundation/process/process_runner.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os/process.h"
#include "support/temp_dirs.h"
#include "support/wait_until.h"

namespace kesto {
namespace {

const std::wstring kProbe = L"" KESTO_PROCESS_PROBE;

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

struct OutputCase {
    const char* name;
    CommandLine args;  // after the probe's path
    std::wstring output;
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class RunOutputTest : public ::testing::TestWithParam<OutputCase> {};

TEST_P(RunOutputTest, ReturnsTheWholeOutput) {
    const OutputCase& c = GetParam();
    CommandLine command{kProbe};
    command.insert(command.end(), c.args.begin(), c.args.end());
    std::wstring output = L"untouched";
    ASSERT_TRUE(RunProcessAndReadOutput(command, output));
    EXPECT_EQ(output, c.output);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunOutputTest,
    ::testing::Values(
        OutputCase{"Nothing", {L"exit", L"0"}, L""},
        // Arguments reach the child unchanged: no shell, no splitting, no quote removal.
        OutputCase{"Quotes",
                   {L"args", L"a \"quoted\" word", L"semi;colon; rm -rf x", L"$HOME `id` *", L"", L"'single'"},
                   L"a \"quoted\" word\nsemi;colon; rm -rf x\n$HOME `id` *\n\n'single'\n"},
        OutputCase{"Chinese", {L"args", L"Kesto手机助手"}, L"Kesto手机助手\n"},
        // The runner reads until the pipe closes, however long the child takes.
        OutputCase{"LateOutput", {L"late", L"700", L"restart:false"}, L"restart:false"},
        // Undecodable bytes become one '?' each: never longer than the bytes read.
        OutputCase{"BadUtf8", {L"hex", L"fffe41c3"}, L"??A?"},
        // Standard input is empty and standard error is not captured.
        OutputCase{"EmptyStdin", {L"stdin"}, L"0"},
        OutputCase{"StderrNotCaptured", {L"stderr"}, L""},
        OutputCase{"MoreThanAPipeHolds", {L"big", L"300000"}, std::wstring(300000, L'x')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunProcessAndWait, ReturnsTheExitCode) {
    for (std::uint32_t code : {0u, 1u, 7u, 255u}) {
        std::uint32_t exitCode = 12345;
        ASSERT_TRUE(RunProcessAndWait({kProbe, L"exit", Wide(std::to_string(code))}, exitCode));
        EXPECT_EQ(exitCode, code);
    }
}

TEST(RunProcess, MissingProgramFailsAndLeavesTheOutputsUntouched) {
    for (const std::wstring& program : {std::wstring(L"/nonexistent/tool"), std::wstring(L"kesto-no-such-tool")}) {
        std::uint32_t exitCode = 4242;
        EXPECT_FALSE(RunProcessAndWait({program}, exitCode));
        EXPECT_EQ(exitCode, 4242u);
        std::wstring output = L"untouched";
        EXPECT_FALSE(RunProcessAndReadOutput({program, L"x"}, output));
        EXPECT_EQ(output, L"untouched");
    }
    std::uint32_t exitCode = 1;
    EXPECT_FALSE(RunProcessAndWait({}, exitCode));
}

TEST(RunProcess, ChildInheritsNoOpenDescriptor) {
    // A listening socket and a pipe without close-on-exec, like the sockets of boost.asio.
    int sock = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(sock, 1), 0);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);

    std::wstring output = L"untouched";
    ASSERT_TRUE(RunProcessAndReadOutput({kProbe, L"fds"}, output));
    EXPECT_EQ(output, L"");

    close(sock);
    close(ends[0]);
    close(ends[1]);
}

TEST(RunProcess, TimeOutEndsTheChild) {
    const auto start = std::chrono::steady_clock::now();
    std::uint32_t exitCode = 99;
    EXPECT_FALSE(RunProcessAndWait({kProbe, L"sleep", L"30000"}, exitCode, std::chrono::milliseconds(200)));
    EXPECT_EQ(exitCode, 99u);
    std::wstring output = L"untouched";
    EXPECT_FALSE(RunProcessAndReadOutput({kProbe, L"late", L"30000", L"x"}, output, std::chrono::milliseconds(200)));
    EXPECT_EQ(output, L"untouched");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// A stop ends the child within its 50 ms slices, while it still writes and after it closed its
// output alike: killed and reaped, the run says stopped (not timed out), the output is untouched.
TEST(RunProcess, AStopEndsTheChildAtOnce) {
    const std::vector<std::vector<std::string>> children = {
        {KESTO_PROCESS_PROBE, "late", "30000", "x"},             // its output still open
        {"/bin/sh", "-c", "exec >/dev/null; sleep 30"}};      // its output closed, still running
    for (const auto& argv : children) {
        SCOPED_TRACE(argv.back());
        const auto start = std::chrono::steady_clock::now();
        const auto stop = [&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(100); };
        const auto result = kesto::platform::RunChildProcess(
            argv, {.captureOutput = true, .timeout = std::chrono::seconds(30), .stop = stop});
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->stopped);
        EXPECT_FALSE(result->timedOut);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
    std::wstring output = L"untouched";
    EXPECT_FALSE(RunProcessAndReadOutput({kProbe, L"late", L"30000", L"x"}, output, std::nullopt,
                                         static_cast<std::size_t>(-1), [] { return true; }));
    EXPECT_EQ(output, L"untouched");
}

// Ended or left as a zombie for whoever adopted it.
bool Ended(pid_t pid) {
    if (kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// A tool that starts programs of its own: the time-out ends them with it (its whole process
// group), also when they hold its output pipe open.
TEST(RunProcess, TimeOutEndsTheChildsChildrenToo) {
    kesto::test::TempDir dir;
    const std::string pidFile = (dir / "grandchild.pid").string();
    const std::string script = "sleep 300 & echo $! > '" + pidFile + "'; wait";
    const CommandLine command = {L"/bin/sh", L"-c", Wide(script)};
    for (const bool readOutput : {false, true}) {
        SCOPED_TRACE(readOutput);
        std::filesystem::remove(pidFile);
        std::uint32_t exitCode = 0;
        std::wstring output;
        const bool ran = readOutput ? RunProcessAndReadOutput(command, output, std::chrono::milliseconds(500))
                                    : RunProcessAndWait(command, exitCode, std::chrono::milliseconds(500));
        EXPECT_FALSE(ran);
        std::ifstream in(pidFile);
        pid_t grandchild = 0;
        ASSERT_TRUE(in >> grandchild);
        EXPECT_TRUE(kesto::test::WaitUntil([&] { return Ended(grandchild); }, std::chrono::seconds(10),
                                           std::chrono::milliseconds(10)))
            << grandchild;
        if (!Ended(grandchild)) kill(grandchild, SIGKILL);
    }
}

// A zombie still answers kill(pid, 0); a reaped child does not exist any more.
bool GoneWithin(pid_t pid, std::chrono::seconds limit) {
    return kesto::test::WaitUntil([pid] { return kill(pid, 0) != 0 && errno == ESRCH; }, limit,
                                  std::chrono::milliseconds(10));
}

TEST(StartProcess, DetachedChildrenAreReaped) {
    EXPECT_TRUE(StartProcess({kProbe, L"exit", L"3"}));
    EXPECT_FALSE(StartProcess({L"/nonexistent/tool"}));

    std::vector<pid_t> pids;
    for (int i = 0; i < 5; ++i) {
        auto pid = platform::StartDetachedProcess({KESTO_PROCESS_PROBE, "sleep", "50"});
        ASSERT_TRUE(pid);
        pids.push_back(*pid);
    }
    for (pid_t pid : pids) EXPECT_TRUE(GoneWithin(pid, std::chrono::seconds(10))) << pid;
}

TEST(StartProcess, DetachedChildEndedBySignalIsReaped) {
    auto pid = platform::StartDetachedProcess({KESTO_PROCESS_PROBE, "sleep", "30000"});
    ASSERT_TRUE(pid);
    kill(*pid, SIGTERM);
    EXPECT_TRUE(GoneWithin(*pid, std::chrono::seconds(10)));
}

}  // namespace
}  // namespace kesto
