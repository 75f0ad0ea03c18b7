#include "shell/app/second_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "handover_test_support.h"
#include "platform/os/process.h"
#include "support/log_capture.h"

namespace kesto::shell {
namespace {

// The running program's side: holds the lock, listens, and counts the wake-ups.
class SecondInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        names_.block = block_.names();
        setenv("KESTO_TEST_BLOCK", block_.suffix().c_str(), 1);
    }
    void TearDown() override { unsetenv("KESTO_TEST_BLOCK"); }

    void BecomeFirst(bool listen = true) {
        ASSERT_FALSE(CheckSingleInstance(instance_, names_));
        if (listen) {
            ASSERT_TRUE(ListenForSecondInstances(*instance_, [this] { Wake(); }));
        }
    }
    void Wake() {
        std::lock_guard lock(mutex_);
        ++wakeUps_;
        woken_.notify_all();
    }
    bool WaitForWakeUps(int count, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return woken_.wait_for(lock, bound, [&] { return wakeUps_ >= count; });
    }
    int WakeUps() {
        std::lock_guard lock(mutex_);
        return wakeUps_;
    }
    // Runs the probe (a later start) with `arguments`; its exit code.
    int StartAgain(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {KESTO_HANDOVER_PROBE};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        platform::RunOptions options;
        options.timeout = std::chrono::seconds(20);
        const auto result = platform::RunChildProcess(argv, options);
        return result && !result->timedOut ? result->exitCode : -1;
    }
    // What the main window does on ASYNC_UM_SECOND_INSTANCE.
    void HandleWakeUp() {
        OnSecondInstanceMessage([this] { ++presented_; }, downloads_.Starter(), names_.block);
    }

    test::PrivateRuntime runtime_;
    test::PrivateBlock block_;
    HandOverNames names_;
    std::unique_ptr<platform::SingleInstance> instance_;
    test::RecordingDownloads downloads_;
    int presented_ = 0;

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    int wakeUps_ = 0;
};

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
    EXPECT_FALSE(block_.Bytes());
}

TEST_F(SecondInstanceTest, ALaterStartWithoutArgumentsOnlyBringsTheWindowForward) {
    BecomeFirst();
    EXPECT_EQ(StartAgain({}), 0);
    ASSERT_TRUE(WaitForWakeUps(1));
    kesto::test::LogCapture log;
    HandleWakeUp();
    EXPECT_TRUE(log.Contains("failed to read command line from shared memory!"));
    EXPECT_TRUE(downloads_.tasks.empty());
    EXPECT_EQ(presented_, 1);
}

TEST_F(SecondInstanceTest, ACommandLineTooLongForTheBlockStillWakesTheFirst) {
    BecomeFirst();
    EXPECT_EQ(StartAgain({"from=" + std::string(1100, 'w')}), 0);
    ASSERT_TRUE(WaitForWakeUps(1));
    EXPECT_FALSE(block_.Bytes());
    HandleWakeUp();
    EXPECT_EQ(presented_, 1);
}

TEST_F(SecondInstanceTest, WhoIsFirstDecidesTheExitCode) {
    EXPECT_EQ(StartAgain({"-test"}), 4);  // nobody there: it would run as the first
    BecomeFirst(false);
    EXPECT_EQ(StartAgain({"-test"}), 3);  // the first is still starting: this start just ends
    EXPECT_FALSE(block_.Bytes());
}

TEST_F(SecondInstanceTest, ABadInstallThroughTheWakeUpIsLoggedAndStartsNothing) {
    ASSERT_TRUE(WriteCommandLineToSharedMemory({L"prog", test::OneKeyArgument("x/y?package=a.b&vcode=1x")},
                                               names_.block));
    kesto::test::LogCapture log;
    HandleWakeUp();
    EXPECT_TRUE(log.Contains("the one-key installation URI is not valid!"));
    EXPECT_TRUE(downloads_.tasks.empty());
    EXPECT_EQ(presented_, 1);
}

TEST_F(SecondInstanceTest, AFailureWhileProcessingIsCaughtAndLogged) {
    ASSERT_TRUE(WriteCommandLineToSharedMemory({L"prog", test::OneKeyArgument("x/y?package=a.b")}, names_.block));
    kesto::test::LogCapture log;
    OnSecondInstanceMessage([this] { ++presented_; },
                            [](DownloadTaskInfo&) { throw std::runtime_error("manager gone"); }, names_.block);
    EXPECT_TRUE(log.Contains("failed to process command line!"));
    EXPECT_EQ(presented_, 1);
}

TEST_F(SecondInstanceTest, AWakeUpFromAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    BecomeFirst();
    // Even with the folder and the socket opened to everybody, the peer's user id is checked.
    const std::string socketPath = runtime_.folder() + "/kesto-" + platform::InstanceKey(names_.instance) + ".sock";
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
    EXPECT_FALSE(WaitForWakeUps(1, std::chrono::milliseconds(200)));
}

}  // namespace
}  // namespace kesto::shell
