// SIGTERM (or the window's ✕) to the demo while a phone's first syncs run: the program ends by
// itself, before the close watchdog (5 s) has to end it, as at an idle moment, also when the phone
// has stopped answering (its phonesim stopped; the summary page's screenshot, the scan page's app
// list and the store page's request for its apps' states then wait for it).
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <thread>

#include "program_walk.h"

namespace kesto::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The program's log read on as it grows: Saw looks only at what came since the last look, so a
// line is seen within a few milliseconds of its writing.
class LogTail {
public:
    explicit LogTail(std::filesystem::path file) : file_(std::move(file)) {}
    bool Saw(const std::string& text) {
        std::ifstream in(file_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(read_));
        const std::string more((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        read_ += more.size();
        seen_ += more;
        const size_t at = seen_.find(text);
        if (at != std::string::npos) return true;
        if (seen_.size() > text.size()) seen_.erase(0, seen_.size() - text.size());
        return false;
    }

private:
    std::filesystem::path file_;
    size_t read_ = 0;
    std::string seen_;
};

// The processes whose executable is `path`.
std::vector<pid_t> Processes(const std::filesystem::path& path) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const auto exe = std::filesystem::read_symlink(entry.path() / "exe", error);
        if (!error && exe == path) found.push_back(std::atoi(entry.path().filename().c_str()));
    }
    return found;
}

// The processes whose executable is named `name` in `of`'s PID namespace (the demo's own phonesim,
// not another test's).
std::vector<pid_t> NamedInNamespaceOf(pid_t of, const std::string& name) {
    std::vector<pid_t> found;
    std::error_code error;
    const auto ns = std::filesystem::read_symlink("/proc/" + std::to_string(of) + "/ns/pid", error);
    if (error) return found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const auto exe = std::filesystem::read_symlink(entry.path() / "exe", error);
        if (error || exe.filename() != name) continue;
        if (std::filesystem::read_symlink(entry.path() / "ns/pid", error) == ns && !error)
            found.push_back(std::atoi(entry.path().filename().c_str()));
    }
    return found;
}

struct Moment {
    const char* name;
    const char* after;  // the log line SIGTERM follows
    std::chrono::milliseconds delay;
    bool phoneStops;  // the phone stops answering at that line
    const char* asked = nullptr;  // with the phone stopped, the log line the close then waits for
    bool closeButton = false;     // the user's ✕ instead of SIGTERM
};

void PrintTo(const Moment& moment, std::ostream* out) { *out << moment.name; }

constexpr const char* kSmsSyncEnded = "startSync sms done";
constexpr const char* kAppsSyncStarted = "...Sync data for applications...";
constexpr const char* kLinkUp = "all sockets have been connected!";
constexpr const char* kStoreAsksThePhone = "ready to batch fetch applications status";
// The title band's ✕.
constexpr int kCloseX = 947, kCloseY = 36;

class SigtermWalk : public ::testing::TestWithParam<Moment> {};

TEST_P(SigtermWalk, TheProgramEndsBeforeTheCloseWatchdog) {
    const Moment& moment = GetParam();
    ProgramWalk walk;
    ASSERT_TRUE(walk.StartDemo()) << walk.harness().Output();
    const std::vector<pid_t> programs = Processes(walk.harness().programDir() / "KestoPCAssistant");
    ASSERT_EQ(programs.size(), 1u);
    const pid_t program = programs.front();
    LogTail log(walk.harness().programDir() / "kesto.log");
    ASSERT_TRUE(WaitUntil([&] { return log.Saw(moment.after); }, 120s, 1ms)) << walk.Log();
    std::vector<pid_t> phones;
    if (moment.phoneStops) {
        phones = NamedInNamespaceOf(program, "phonesim");
        ASSERT_EQ(phones.size(), 1u);
        kill(phones.front(), SIGSTOP);  // the demo's own phone, started by this test
    }
    if (moment.asked) {
        const bool asked = WaitUntil([&] { return log.Saw(moment.asked); }, 120s, 1ms);
        if (!asked) {
            for (pid_t phone : phones) kill(phone, SIGCONT);
            FAIL() << "never saw \"" << moment.asked << "\"\n" << walk.Log();
        }
    }
    std::this_thread::sleep_for(moment.delay);
    auto signalled = Clock::now();
    if (moment.closeButton) {
        walk.Click(kCloseX, kCloseY);
        signalled = Clock::now();
    } else {
        ASSERT_EQ(kill(program, SIGTERM), 0);
    }
    const bool ended = WaitUntil([&] { return Processes(walk.harness().programDir() / "KestoPCAssistant").empty(); },
                                 10s, 5ms);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - signalled);
    for (pid_t phone : phones) kill(phone, SIGCONT);
    std::printf("%s %s: the program ended after %lld ms\n", moment.closeButton ? "✕" : "SIGTERM", moment.name,
                static_cast<long long>(took.count()));
    EXPECT_TRUE(ended);
    if (moment.asked) EXPECT_LT(took, 2000ms);
    // The close watchdog ends a program still closing after 5 s: its line says the close waited.
    EXPECT_EQ(walk.Log().find("shutdown watchdog"), std::string::npos) << "the close waited " << took.count() << " ms";
    const std::optional<int> status = walk.harness().WaitForExit(30s);
    EXPECT_TRUE(status.has_value()) << walk.harness().Output();
    if (moment.asked && status) EXPECT_EQ(*status, 0) << walk.harness().Output();
    walk.KeepLogOnFailure(std::string("sigterm_walk_") + moment.name + ".log");
}

INSTANTIATE_TEST_SUITE_P(
    Moments, SigtermWalk,
    ::testing::Values(Moment{"Idle", kAppsSyncStarted, 3000ms, false},
                      Moment{"AtTheSmsSyncsEnd", kSmsSyncEnded, 0ms, false},
                      Moment{"AFifthOfASecondAfterTheSmsSyncsEnd", kSmsSyncEnded, 200ms, false},
                      Moment{"ThePhoneSilentFromTheLinksStart", kLinkUp, 500ms, true},
                      Moment{"TheStoreAsksTheSilentPhone", kLinkUp, 200ms, true, kStoreAsksThePhone},
                      Moment{"TheStoreAsksTheSilentPhoneAndTheUserCloses", kLinkUp, 200ms, true,
                             kStoreAsksThePhone, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kesto::test
