#include "shell/app/second_instance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>

#include "handover_test_support.h"
#include "platform/os/encoding.h"
#include "support/log_capture.h"
#include "support/temp_dirs.h"

namespace kesto::platform {
void PrintTo(Delivery delivery, std::ostream* out) {
    *out << (delivery == Delivery::Taken ? "Taken" : delivery == Delivery::Refused ? "Refused" : "TimedOut");
}
}  // namespace kesto::platform

namespace kesto::shell {
namespace {

using namespace std::chrono_literals;

// The running program's side: holds the lock, listens, and counts the wake-ups.
class SecondInstanceTest : public ::testing::Test {
protected:
    void BecomeFirst(bool listen = true) {
        ASSERT_EQ(CheckSingleInstance(instance_, {L"prog"}, setup_), HandOverResult::NoFirstInstance);
        if (listen) {
            ASSERT_TRUE(ListenForSecondInstances(*instance_, [this] { Wake(); }, inbox_));
        }
    }
    void Wake() {
        std::lock_guard lock(mutex_);
        ++wakeUps_;
        woken_.notify_all();
    }
    bool WaitForWakeUps(int count, std::chrono::milliseconds bound = 10s) {
        std::unique_lock lock(mutex_);
        return woken_.wait_for(lock, bound, [&] { return wakeUps_ >= count; });
    }
    // Runs a later start with `arguments` to its end; its exit code.
    static int StartAgain(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {}) {
        return test::Probe(arguments, environment).Wait();
    }
    // What the main window does on ASYNC_UM_SECOND_INSTANCE.
    void HandleWakeUp() { OnSecondInstanceMessage([this] { ++presented_; }, downloads_.Starter(), inbox_); }
    // The arguments after the program of each command line waiting in the inbox, oldest first.
    std::vector<std::string> TakeLines() {
        std::vector<std::string> lines;
        for (const auto& arguments : inbox_.TakeAll()) {
            std::wstring line;
            for (std::size_t i = 1; i < arguments.size(); ++i) line += (i > 1 ? L" " : L"") + arguments[i];
            lines.push_back(platform::Utf8(line));
        }
        return lines;
    }

    test::PrivateRuntime runtime_;
    HandOverSetup setup_;
    CommandLineInbox inbox_;
    std::unique_ptr<platform::SingleInstance> instance_;
    test::RecordingDownloads downloads_;
    int presented_ = 0;

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    int wakeUps_ = 0;
};

std::vector<std::vector<std::string>> Starts(int count) {
    std::vector<std::vector<std::string>> starts;
    for (int i = 0; i < count; ++i) starts.push_back({"from=start-" + std::to_string(i)});
    return starts;
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::string> LinesOf(const std::vector<std::vector<std::string>>& starts) {
    std::vector<std::string> lines;
    for (const auto& start : starts) lines.push_back(start[0]);
    return lines;
}

TEST_F(SecondInstanceTest, ALaterStartHandsItsInstallOverAndEnds) {
    BecomeFirst();
    const std::wstring url = test::OneKeyArgument("x/y?package=a.b&vcode=12&name=%E5%BE%AE");
    EXPECT_EQ(StartAgain({"from=webstore", std::string(url.begin(), url.end())}), 0);
    ASSERT_TRUE(WaitForWakeUps(1));
    HandleWakeUp();
    ASSERT_EQ(downloads_.tasks.size(), 1u);
    EXPECT_EQ(downloads_.tasks[0].GetAppInfo()->packageName, "a.b");
    EXPECT_EQ(downloads_.tasks[0].GetAppInfo()->versionCode, 12);
    EXPECT_EQ(downloads_.tasks[0].title, L"微");
    EXPECT_EQ(downloads_.tasks[0].origin, "webstore");
    EXPECT_EQ(presented_, 1);
    EXPECT_TRUE(inbox_.TakeAll().empty());
}

TEST_F(SecondInstanceTest, ALaterStartWithoutArgumentsOnlyBringsTheWindowForward) {
    // Before the listener's thread starts: the thread logs, and the logger's set-up is ordered
    // before it only by the thread's start (the later start reaches it through a socket).
    kesto::test::LogCapture log;
    BecomeFirst();
    EXPECT_EQ(StartAgain({}), 0);
    ASSERT_TRUE(WaitForWakeUps(1));
    EXPECT_TRUE(log.Contains("the later start handed over no command line"));
    HandleWakeUp();
    EXPECT_TRUE(downloads_.tasks.empty());
    EXPECT_EQ(presented_, 1);
}

TEST_F(SecondInstanceTest, ACommandLineTooLongToHandOverFailsTheStartButStillWakesTheFirst) {
    BecomeFirst();
    EXPECT_EQ(StartAgain({"from=" + std::string(1100, 'w')}), 1);
    ASSERT_TRUE(WaitForWakeUps(1));
    EXPECT_TRUE(inbox_.TakeAll().empty());
}

TEST_F(SecondInstanceTest, WhoIsFirstDecidesTheExitCode) {
    EXPECT_EQ(StartAgain({"-test"}), 4);  // nobody there: it would run as the first
    BecomeFirst(false);
    // The first never gets to listening: the start waits for it, within its patience, and fails.
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(StartAgain({"-test"}, {"KESTO_TEST_PATIENCE_MS=500"}), 1);
    EXPECT_GE(std::chrono::steady_clock::now() - began, 500ms);
}

// One program per user whatever a start's environment: a start whose XDG_RUNTIME_DIR names
// another folder (another session, an ssh login) or none at all (a cron job) finds the first by
// its lock and hands its command line over.
TEST_F(SecondInstanceTest, AStartWithAnotherRuntimeFolderOrNoneReachesTheFirst) {
    BecomeFirst();
    kesto::test::TempDir other("kesto-runtime");
    chmod(other.path().c_str(), 0700);
    EXPECT_EQ(StartAgain({"from=elsewhere"}, {"XDG_RUNTIME_DIR=" + other.path().string()}), 0);
    EXPECT_TRUE(WaitForWakeUps(1));
    EXPECT_EQ(StartAgain({"from=cron"}, {"XDG_RUNTIME_DIR="}), 0);
    EXPECT_TRUE(WaitForWakeUps(2));
}

TEST_F(SecondInstanceTest, EveryLaterStartsCommandLineArrives) {
    BecomeFirst();
    // One after another: in the order they were started.
    const auto inTurn = Starts(3);
    for (const auto& start : inTurn) EXPECT_EQ(StartAgain(start), 0);
    ASSERT_TRUE(WaitForWakeUps(3));
    EXPECT_EQ(TakeLines(), LinesOf(inTurn));
    // Twenty at once.
    const auto atOnce = Starts(20);
    EXPECT_EQ(test::StartAllAtOnce(atOnce), std::vector<int>(20, 0));
    ASSERT_TRUE(WaitForWakeUps(23));
    EXPECT_EQ(Sorted(TakeLines()), Sorted(LinesOf(atOnce)));
}

TEST_F(SecondInstanceTest, StartsWhileTheFirstIsStoppedArriveOnceItGoesOn) {
    test::Probe first({}, {"KESTO_PROBE_SERVE=0,5"});
    ASSERT_TRUE(first.WaitForLine("listening"));
    ASSERT_EQ(kill(first.pid(), SIGSTOP), 0);
    const auto starts = Starts(5);
    std::vector<std::unique_ptr<test::Probe>> later;
    for (const auto& start : starts) later.push_back(std::make_unique<test::Probe>(start));
    std::this_thread::sleep_for(2s);  // the first does not answer for two seconds
    ASSERT_EQ(kill(first.pid(), SIGCONT), 0);
    for (auto& probe : later) EXPECT_EQ(probe->Wait(), 0);
    EXPECT_EQ(first.Wait(), 4);
    auto lines = first.Lines();
    lines.erase(lines.begin());  // "listening"
    EXPECT_EQ(Sorted(lines), Sorted(LinesOf(starts)));
}

// A start that stops waiting for the stopped first says so; its command line is then not acted on
// when the first goes on.
TEST_F(SecondInstanceTest, AStartThatGaveUpOnAStoppedFirstFailsAndItsLineIsDropped) {
    test::Probe first({}, {"KESTO_PROBE_SERVE=0,1"});
    ASSERT_TRUE(first.WaitForLine("listening"));
    ASSERT_EQ(kill(first.pid(), SIGSTOP), 0);
    EXPECT_EQ(StartAgain({"from=gave-up"}, {"KESTO_TEST_PATIENCE_MS=300"}), 1);
    ASSERT_EQ(kill(first.pid(), SIGCONT), 0);
    EXPECT_EQ(StartAgain({"from=waited"}), 0);
    EXPECT_EQ(first.Wait(), 4);
    EXPECT_EQ(first.Lines(), (std::vector<std::string>{"listening", "from=waited"}));
}

// Starts at once with nobody running: one becomes the first; the others wait for it to finish
// starting and hand their command lines over.
TEST_F(SecondInstanceTest, StartsAtOnceWithNobodyRunningAllArriveAtTheOneThatRuns) {
    const auto starts = Starts(3);
    std::vector<std::unique_ptr<test::Probe>> probes;
    for (const auto& start : starts) probes.push_back(std::make_unique<test::Probe>(start, std::vector<std::string>{"KESTO_PROBE_SERVE=500,2"}));
    std::vector<std::string> arrived, expected;
    int runs = 0;
    for (std::size_t i = 0; i < probes.size(); ++i) {
        const int code = probes[i]->Wait();
        if (code == 4) {
            ++runs;
            const auto lines = probes[i]->Lines();
            arrived.assign(lines.begin() + 1, lines.end());
        } else {
            EXPECT_EQ(code, 0) << starts[i][0];
            expected.push_back(starts[i][0]);
        }
    }
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(Sorted(arrived), Sorted(expected));
}

// Another user takes, before this user's program runs, every name in shared places the hand-over
// might use: the names of shared memory and named mutexes a hand-over through /dev/shm would have,
// and the socket's name. The runtime folder is this user's alone, so every line still arrives.
TEST_F(SecondInstanceTest, NamesTakenByAnotherUserDoNotStopTheHandOver) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const std::string owner =
        std::to_string(geteuid()) + "-" + platform::InstanceKey(runtime_.folder());
    const std::string socketPath = runtime_.folder() + "/kesto-" + platform::InstanceKey(setup_.instance) + ".sock";
    const std::vector<std::string> squatted = {"/dev/shm/OneKeyInstallSharedMemory-" + owner,
                                               "/dev/shm/sem.fstream_named_mutex-" + owner};
    const pid_t pid = fork();
    if (pid == 0) {
        if (setuid(65534) != 0) _exit(2);
        for (const auto& path : squatted) {
            const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
            if (fd < 0) _exit(3);
            close(fd);
        }
        _exit(open(socketPath.c_str(), O_RDWR | O_CREAT, 0666) >= 0 ? 4 : 0);  // the folder is closed to it
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    BecomeFirst();
    const auto starts = Starts(3);
    EXPECT_EQ(test::StartAllAtOnce(starts), std::vector<int>(3, 0));
    ASSERT_TRUE(WaitForWakeUps(3));
    EXPECT_EQ(Sorted(TakeLines()), Sorted(LinesOf(starts)));
    for (const auto& path : squatted) unlink(path.c_str());
}

// What is not a hand-over of a later start gets no receipt: the link is closed without one.
TEST_F(SecondInstanceTest, AMessageThatIsNoHandOverIsRefused) {
    BecomeFirst();
    const std::string wakeUp = kSecondInstanceWakeUp;
    const std::string cases[] = {"", "garbage", wakeUp + std::string(40, 'x'), wakeUp.substr(1)};
    for (const std::string& message : cases) {
        auto link = platform::InstanceLink::Open(setup_.instance);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->Send(message, 5s), platform::Delivery::Refused) << "\"" << message << "\"";
    }
    EXPECT_FALSE(WaitForWakeUps(1, 200ms));
    auto link = platform::InstanceLink::Open(setup_.instance);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->Send(wakeUp, 5s), platform::Delivery::Taken);
    EXPECT_TRUE(WaitForWakeUps(1));
}

// What the main window's close took before it closed is processed by the close, wake-up handled
// or not: the later start was told it was taken.
TEST_F(SecondInstanceTest, CommandLinesTakenBeforeTheCloseAreProcessedByIt) {
    BecomeFirst();
    const std::wstring url = test::OneKeyArgument("x/y?package=a.b");
    EXPECT_EQ(StartAgain({"from=before-close", std::string(url.begin(), url.end())}), 0);
    ASSERT_TRUE(WaitForWakeUps(1));
    StopTakingSecondInstances(*instance_, downloads_.Starter(), inbox_);
    ASSERT_EQ(downloads_.tasks.size(), 1u);
    EXPECT_EQ(downloads_.tasks[0].GetAppInfo()->packageName, "a.b");
    EXPECT_FALSE(std::filesystem::exists(runtime_.folder() + "/kesto-" + platform::InstanceKey(setup_.instance) + ".sock"));
    EXPECT_EQ(presented_, 0);
}

// A start once the close began is not taken: it waits for the program to end and then runs as the
// first with its own command line, or, when the program does not end within its patience, says
// so and fails.
TEST_F(SecondInstanceTest, AStartDuringTheCloseWaitsForTheProgramToEnd) {
    struct Case {
        const char* what;
        bool endsInTime;  // the closing program ends (its lock goes) half a second after the start
        std::chrono::milliseconds patience;
        int exitCode;
    };
    const Case cases[] = {{"the program ends in time", true, 30s, 4}, {"it does not", false, 300ms, 1}};
    for (const Case& c : cases) {
        ASSERT_EQ(CheckSingleInstance(instance_, {L"prog"}, setup_), HandOverResult::NoFirstInstance);
        CommandLineInbox inbox;
        ASSERT_TRUE(ListenForSecondInstances(*instance_, [this] { Wake(); }, inbox));
        StopTakingSecondInstances(*instance_, downloads_.Starter(), inbox);
        const auto began = std::chrono::steady_clock::now();
        test::Probe start({"from=during-close"}, {"KESTO_TEST_PATIENCE_MS=" + std::to_string(c.patience.count())});
        if (c.endsInTime) {
            std::this_thread::sleep_for(500ms);
            instance_.reset();
        }
        EXPECT_EQ(start.Wait(), c.exitCode) << c.what;
        EXPECT_GE(std::chrono::steady_clock::now() - began, c.endsInTime ? 500ms : c.patience) << c.what;
        if (!c.endsInTime) EXPECT_NE(start.Errors().find("was not handed over"), std::string::npos) << start.Errors();
        instance_.reset();
        EXPECT_TRUE(inbox.TakeAll().empty()) << c.what;
    }
    EXPECT_TRUE(downloads_.tasks.empty());
    EXPECT_FALSE(WaitForWakeUps(1, 0ms));
}

// Later starts 50 ms apart while the running program closes: each start is either taken and its
// command line processed (by a wake-up or by the close), or runs as the next first once the
// program has ended, never told "taken" with its command line dropped. The first five are taken
// before the close; of the next seven, three start just before it and four after it.
TEST_F(SecondInstanceTest, StartsWhileTheProgramClosesAreEachProcessedOrRunAsTheFirst) {
    BecomeFirst();
    constexpr int kBefore = 5, kStarts = 12, kCloseAfter = 7;  // the close follows the eighth start
    std::vector<std::unique_ptr<test::Probe>> starts;
    const auto startNext = [&] {
        const std::wstring url = test::OneKeyArgument("x/y?package=p.n" + std::to_string(starts.size()));
        starts.push_back(std::make_unique<test::Probe>(std::vector<std::string>{std::string(url.begin(), url.end())}));
        std::this_thread::sleep_for(50ms);
    };
    while (starts.size() < kBefore) {
        startNext();
        HandleWakeUp();
    }
    ASSERT_TRUE(WaitForWakeUps(kBefore));
    HandleWakeUp();
    while (starts.size() < kStarts) {
        startNext();
        if (starts.size() == kCloseAfter + 1) StopTakingSecondInstances(*instance_, downloads_.Starter(), inbox_);
    }
    std::this_thread::sleep_for(300ms);  // the rest of the program's shutdown
    instance_.reset();
    std::vector<std::string> processed;
    for (const auto& task : downloads_.tasks) processed.push_back(task.GetAppInfo()->packageName);
    int taken = 0, ranAsFirst = 0;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::string package = "p.n" + std::to_string(i);
        const int code = starts[i]->Wait();
        if (code == 0) {
            ++taken;
            EXPECT_NE(std::find(processed.begin(), processed.end(), package), processed.end())
                << package << " was told it was taken, and nothing processed it";
        } else {
            EXPECT_EQ(code, 4) << package << ": " << starts[i]->Errors();
            ++ranAsFirst;
        }
    }
    EXPECT_EQ(static_cast<int>(processed.size()), taken);
    EXPECT_GE(taken, kBefore);
    EXPECT_GE(ranAsFirst, kStarts - kCloseAfter - 1);
}

TEST_F(SecondInstanceTest, ABadInstallThroughTheWakeUpIsLoggedAndStartsNothing) {
    ASSERT_TRUE(inbox_.PutConfirmed({L"prog", test::OneKeyArgument("x/y?package=a.b&vcode=1x")}, [] { return true; }));
    kesto::test::LogCapture log;
    HandleWakeUp();
    EXPECT_TRUE(log.Contains("the one-key installation URI is not valid!"));
    EXPECT_TRUE(downloads_.tasks.empty());
    EXPECT_EQ(presented_, 1);
}

TEST_F(SecondInstanceTest, AFailureWhileProcessingIsCaughtAndLoggedAndTheNextLineStillRuns) {
    ASSERT_TRUE(inbox_.PutConfirmed({L"prog", test::OneKeyArgument("x/y?package=a.b")}, [] { return true; }));
    ASSERT_TRUE(inbox_.PutConfirmed({L"prog", test::OneKeyArgument("x/y?package=c.d")}, [] { return true; }));
    kesto::test::LogCapture log;
    int calls = 0;
    std::string second;
    OnSecondInstanceMessage([this] { ++presented_; },
                            [&](DownloadTaskInfo& task) {
                                if (++calls == 1) throw std::runtime_error("manager gone");
                                second = task.GetAppInfo()->packageName;
                            },
                            inbox_);
    EXPECT_TRUE(log.Contains("failed to process command line!"));
    EXPECT_EQ(second, "c.d");
    EXPECT_EQ(presented_, 1);
}

// Another user made /tmp/kesto-runtime-<uid> before this user's first start (XDG_RUNTIME_DIR
// unset), and removes it while the program runs. The folder of the lock does not follow: later
// starts all reach the running one. When no private folder can be had at all, no start runs as the
// first.
TEST_F(SecondInstanceTest, AnotherUsersFolderInTmpDoesNotSwitchTheSingleInstanceOff) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    const uid_t user = test::UnusedUser();
    const std::filesystem::path shared = "/tmp/kesto-runtime-" + std::to_string(user);
    struct Case {
        const char* what;
        bool homeIsTheUsers;  // else the other user's, closed to writing
    };
    for (const Case c : {Case{"the user's cache home takes the lock", true}, Case{"no folder can be had", false}}) {
        std::filesystem::remove_all(shared);
        ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);  // the other user's, open to all
        chmod(shared.c_str(), 0777);
        kesto::test::TempDir base("kesto-runtime-home");
        chmod(base.path().c_str(), 0711);
        const std::filesystem::path home = base.path() / "home";
        std::filesystem::create_directory(home);
        if (c.homeIsTheUsers) ASSERT_EQ(chown(home.c_str(), user, user), 0);
        const std::vector<std::string> environment = {"XDG_RUNTIME_DIR=", "XDG_CACHE_HOME=", "HOME=" + home.string(),
                                                      "KESTO_PROBE_SERVE=0,2"};
        test::Probe first({"from=first"}, environment, user);
        if (!c.homeIsTheUsers) {
            EXPECT_EQ(first.Wait(), 1) << c.what;
            EXPECT_NE(first.Errors().find("no private runtime folder"), std::string::npos) << first.Errors();
            continue;
        }
        ASSERT_TRUE(first.WaitForLine("listening")) << first.Errors();
        std::filesystem::remove_all(shared);  // the other user's folder goes
        const auto starts = Starts(2);
        for (const auto& start : starts) EXPECT_EQ(test::Probe(start, environment, user).Wait(), 0) << c.what;
        EXPECT_EQ(first.Wait(), 4) << c.what;
        const auto lines = first.Lines();
        EXPECT_EQ(std::vector<std::string>(lines.begin() + std::min<std::size_t>(1, lines.size()), lines.end()),
                  LinesOf(starts))
            << c.what;
        EXPECT_TRUE(std::filesystem::exists(home / ".cache" / "kesto-runtime")) << c.what;
    }
    std::filesystem::remove_all(shared);
}

// The runtime folder is there, but the lock file cannot be made in it (a folder stands in its
// place): the start says that, not that there is no runtime folder, and does not start.
TEST_F(SecondInstanceTest, ALockFileThatCannotBeMadeIsToldAsSuch) {
    const std::string locks = runtime_.cacheHome() + "/kesto-runtime";
    ASSERT_EQ(mkdir(locks.c_str(), 0700), 0);
    const std::string lock = locks + "/kesto-" + platform::InstanceKey(setup_.instance) + ".lock";
    ASSERT_EQ(mkdir(lock.c_str(), 0700), 0);
    test::Probe start({"from=no-lock"});
    EXPECT_EQ(start.Wait(), 1);
    EXPECT_NE(start.Errors().find("the single-instance lock file " + lock + " cannot be made"), std::string::npos)
        << start.Errors();
    EXPECT_EQ(start.Errors().find("no private runtime folder"), std::string::npos) << start.Errors();
}

// The running program could not listen (a folder stands where its socket goes): a later start
// is told at once that its command line cannot be handed over, and fails.
TEST_F(SecondInstanceTest, AStartToAProgramThatCouldNotListenFailsAtOnce) {
    const std::string socket = runtime_.folder() + "/kesto-" + platform::InstanceKey(setup_.instance) + ".sock";
    ASSERT_EQ(mkdir(socket.c_str(), 0700), 0);
    BecomeFirst(false);
    kesto::test::LogCapture log;
    EXPECT_FALSE(ListenForSecondInstances(*instance_, [this] { Wake(); }, inbox_));
    EXPECT_TRUE(log.Contains("cannot listen on " + socket));
    const auto began = std::chrono::steady_clock::now();
    test::Probe start({"from=unheard"});
    EXPECT_EQ(start.Wait(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 10s) << "the start waited out its patience";
    EXPECT_NE(start.Errors().find("could not listen"), std::string::npos) << start.Errors();
}

TEST_F(SecondInstanceTest, AWakeUpFromAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    BecomeFirst();
    // Even with the folder and the socket opened to everybody, the peer's user id is checked.
    const std::string socketPath = runtime_.folder() + "/kesto-" + platform::InstanceKey(setup_.instance) + ".sock";
    chmod(runtime_.folder().c_str(), 0711);
    chmod(std::filesystem::path(runtime_.folder()).parent_path().c_str(), 0711);
    chmod(socketPath.c_str(), 0666);
    const pid_t pid = fork();
    if (pid == 0) {
        if (setuid(65534) != 0) _exit(2);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(3);
        (void)!send(fd, kSecondInstanceWakeUp, 5, MSG_NOSIGNAL);
        shutdown(fd, SHUT_WR);
        char receipt;
        _exit(read(fd, &receipt, 1) == 1 ? 1 : 0);  // no receipt: refused
    }
    int status = 0;
    waitpid(pid, &status, 0);
    chmod(runtime_.folder().c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(WaitForWakeUps(1, 200ms));
}

}  // namespace
}  // namespace kesto::shell
