// SIGTERM (or the window's ✕) to the demo while a phone's first syncs run: the program ends by
// itself, before the close watchdog (5 s) has to end it, as at an idle moment, also when the phone
// has stopped answering (its phonesim stopped; the summary page's screenshot, the scan page's app
// list, the store page's request for its apps' states, the syncs' requests or a reply being sent
// then wait for it).
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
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

// What the user does after the line, before the close.
enum class Act {
    None,
    // Opens the SMS page, a conversation, types a reply; the phone stops; the reply is sent.
    ReplyToASilentPhone,
};

struct Moment {
    const char* name;
    const char* after;  // the log line SIGTERM follows
    std::chrono::milliseconds delay;
    // The log line at which the phone stops answering (`after` or one before it; with an act,
    // before the act's last step); null: it keeps answering.
    const char* phoneStopsAt = nullptr;
    Act act = Act::None;
    const char* asked = nullptr;  // with the phone stopped, the log line the close then waits for
    bool closeButton = false;     // the user's ✕ instead of SIGTERM
};

void PrintTo(const Moment& moment, std::ostream* out) { *out << moment.name; }

constexpr const char* kSmsSyncEnded = "startSync sms done";
constexpr const char* kAppsSyncStarted = "...Sync data for applications...";
constexpr const char* kLinkUp = "all sockets have been connected!";
constexpr const char* kContactsSyncStarted = "...Sync data for contacts...";
constexpr const char* kContactsSyncEnded = "the contacts sync ended";
constexpr const char* kSmsSyncStarted = "startSync sms request";
constexpr const char* kStoreAsksThePhone = "ready to batch fetch applications status";
// The title band's ✕.
constexpr int kCloseX = 947, kCloseY = 36;

// The SMS page: its option, the second conversation, the reply box (its bottom border grey, green
// while it has the focus, and its first line).
constexpr int kSmsOption = 5;
constexpr int kSmsRowX = 280, kSmsRowY = 271;
constexpr int kReplyX = 790, kReplyY = 540;
constexpr int kReplyBorderX = 640, kReplyBorderY = 559, kReplyBorderWidth = 300;
constexpr int kReplyTextX = 636, kReplyTextY = 498, kReplyTextWidth = 150, kReplyTextHeight = 24;
constexpr uint32_t kReplyFocusBorder = 0x8FC320, kReplyText = 0x404040;

// Opens a conversation and types a reply (each step once the program shows it took the last).
void TypeAReply(ProgramWalk& walk) {
    ASSERT_TRUE(walk.ClickUntil(kOptionX, OptionY(kSmsOption), [&] { return walk.OptionChosen(kSmsOption); }))
        << "the SMS page never showed selected";
    walk.Settle(kOptionX, 0, 900, 600);
    walk.Click(kSmsRowX, kSmsRowY);
    const auto focused = [&] {
        return walk.Grab(kReplyBorderX, kReplyBorderY - 6, kReplyBorderWidth, 12).Count(kReplyFocusBorder, 8) >=
               kReplyBorderWidth - 20;
    };
    ASSERT_TRUE(walk.ClickUntil(kReplyX, kReplyY, focused)) << "the reply box never showed the focus";
    walk.Type("OK, see you at five");
    ASSERT_TRUE(WaitUntil(
        [&] { return walk.Grab(kReplyTextX, kReplyTextY, kReplyTextWidth, kReplyTextHeight).Count(kReplyText, 0x30) > 40; },
        30s))
        << "the typed reply never showed in the box";
}
class SigtermWalk : public ::testing::TestWithParam<Moment> {};

TEST_P(SigtermWalk, TheProgramEndsBeforeTheCloseWatchdog) {
    const Moment& moment = GetParam();
    ProgramWalk walk;
    ASSERT_TRUE(walk.StartDemo()) << walk.harness().Output();
    const std::vector<pid_t> programs = Processes(walk.harness().programDir() / "KestoPCAssistant");
    ASSERT_EQ(programs.size(), 1u);
    const pid_t program = programs.front();
    LogTail log(walk.harness().programDir() / "kesto.log");
    std::vector<pid_t> phones;
    const auto stopThePhone = [&] {
        phones = NamedInNamespaceOf(program, "phonesim");
        ASSERT_EQ(phones.size(), 1u);
        kill(phones.front(), SIGSTOP);  // the demo's own phone, started by this test
    };
    const bool stopsEarlier = moment.phoneStopsAt && std::string(moment.phoneStopsAt) != moment.after;
    if (stopsEarlier) {
        ASSERT_TRUE(WaitUntil([&] { return log.Saw(moment.phoneStopsAt); }, 120s, 1ms)) << walk.Log();
        stopThePhone();
    }
    ASSERT_TRUE(WaitUntil([&] { return log.Saw(moment.after); }, 120s, 1ms)) << walk.Log();
    if (moment.act == Act::ReplyToASilentPhone) TypeAReply(walk);
    if (HasFatalFailure()) return;
    if (moment.phoneStopsAt && !stopsEarlier) stopThePhone();
    if (HasFatalFailure()) return;
    if (moment.act == Act::ReplyToASilentPhone) walk.Key("ctrl+Return");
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
    EXPECT_EQ(walk.harness().WaitForExit(30s), std::optional<int>(0)) << walk.harness().Output();
    walk.KeepLogOnFailure(std::string("sigterm_walk_") + moment.name + ".log");
}

INSTANTIATE_TEST_SUITE_P(
    Moments, SigtermWalk,
    ::testing::Values(Moment{"Idle", kAppsSyncStarted, 3000ms},
                      Moment{"AtTheSmsSyncsEnd", kSmsSyncEnded, 0ms},
                      Moment{"AFifthOfASecondAfterTheSmsSyncsEnd", kSmsSyncEnded, 200ms},
                      Moment{"ThePhoneSilentFromTheLinksStart", kLinkUp, 500ms, kLinkUp},
                      // The syncs' requests and a reply's wait for the silent phone end at the close.
                      Moment{"ThePhoneSilentInTheContactsSync", kContactsSyncStarted, 300ms, kLinkUp},
                      Moment{"ThePhoneSilentInTheSmsSync", kSmsSyncStarted, 300ms, kContactsSyncEnded},
                      Moment{"AReplySentToTheSilentPhone", kSmsSyncEnded, 500ms, kSmsSyncEnded,
                             Act::ReplyToASilentPhone},
                      // The store page's request for its apps' states ends at the close. The page asks once
                      // it hears the phone connected, so the phone stops as the request goes out.
                      Moment{"TheStoreAsksTheSilentPhone", kStoreAsksThePhone, 200ms, kStoreAsksThePhone, Act::None,
                             kStoreAsksThePhone},
                      Moment{"TheStoreAsksTheSilentPhoneAndTheUserCloses", kStoreAsksThePhone, 200ms,
                             kStoreAsksThePhone, Act::None, kStoreAsksThePhone, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kesto::test
