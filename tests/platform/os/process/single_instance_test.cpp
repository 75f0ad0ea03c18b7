#include "platform/os/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

#include "support/temp_dirs.h"

namespace kesto::platform {

void PrintTo(Delivery delivery, std::ostream* out) {
    *out << (delivery == Delivery::Taken ? "Taken" : delivery == Delivery::Refused ? "Refused" : "TimedOut");
}

namespace {

namespace fs = std::filesystem;

// A later start of `name` that hands `message` over: true when the first took it.
bool HandOver(std::string_view name, const std::string& message,
              std::chrono::milliseconds patience = std::chrono::seconds(3)) {
    std::unique_ptr<SingleInstance> instance;
    Delivery delivery = Delivery::Refused;
    const Claim claim = ClaimInstance(name, instance, patience, [&](InstanceLink& link, std::chrono::milliseconds left) {
        delivery = link.Send(message, left);
        return delivery != Delivery::Refused;
    });
    return claim == Claim::HandedOver && delivery == Delivery::Taken;
}

// Points XDG_RUNTIME_DIR and XDG_CACHE_HOME (the locks' folder is in it) at private temporary
// folders.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        mkdir(runtime().c_str(), 0700);
        mkdir(cacheHome().c_str(), 0700);
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        if (old) saved_ = old;
        if (const char* oldCache = std::getenv("XDG_CACHE_HOME")) savedCache_ = oldCache;
        setenv("XDG_RUNTIME_DIR", runtime().c_str(), 1);
        setenv("XDG_CACHE_HOME", cacheHome().c_str(), 1);
    }
    void TearDown() override {
        if (saved_) setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        else unsetenv("XDG_RUNTIME_DIR");
        if (savedCache_)
            setenv("XDG_CACHE_HOME", savedCache_->c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
    }
    fs::path runtime() const { return dir_.path() / "run"; }
    fs::path cacheHome() const { return dir_.path() / "cache"; }
    // Where the locks and marks are, whatever XDG_RUNTIME_DIR says.
    fs::path lockFolder() const { return cacheHome() / "kesto-runtime"; }

    // Messages the first instance received, waited for with a bound.
    std::vector<std::string> received(std::size_t count) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return messages_.size() >= count; });
        return messages_;
    }
    SingleInstance::MessageHandler collector() {
        return [this](const std::string& message, SingleInstance::Receipt& receipt) {
            if (!receipt.Send()) return;
            std::lock_guard lock(mutex_);
            messages_.push_back(message);
            arrived_.notify_all();
        };
    }

private:
    test::TempDir dir_;
    std::optional<std::string> saved_;
    std::optional<std::string> savedCache_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::string> messages_;
};

TEST_F(SingleInstanceTest, SecondStartHandsOverToTheFirst) {
    SingleInstance first("/home/u/Downloads/a.apk");
    ASSERT_TRUE(first.IsFirst());
    ASSERT_TRUE(first.Listen(collector()));
    EXPECT_EQ(fs::status(runtime() / ("kesto-" + InstanceKey("/home/u/Downloads/a.apk") + ".sock")).permissions() &
                  fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    SingleInstance second("/home/u/Downloads/a.apk");
    EXPECT_FALSE(second.IsFirst());
    EXPECT_FALSE(second.Listen(collector()));
    EXPECT_TRUE(HandOver("/home/u/Downloads/a.apk", "present"));
    EXPECT_EQ(received(1), std::vector<std::string>{"present"});

    SingleInstance other("/home/u/Downloads/b.apk");  // another name is another instance
    EXPECT_TRUE(other.IsFirst());
}

TEST_F(SingleInstanceTest, TheLockGoesWithTheFirstInstance) {
    {
        SingleInstance first("x");
        ASSERT_TRUE(first.Listen(collector()));
    }
    SingleInstance next("x");
    EXPECT_TRUE(next.IsFirst());
    EXPECT_FALSE(fs::exists(runtime() / ("kesto-" + InstanceKey("x") + ".sock")));
}

TEST_F(SingleInstanceTest, HandOverWaitsForAFirstThatIsNotListeningYet) {
    SingleInstance first("late");
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        first.Listen(collector());
    });
    EXPECT_TRUE(HandOver("late", "hello", std::chrono::seconds(10)));
    later.join();
    EXPECT_EQ(received(1), std::vector<std::string>{"hello"});
}

TEST_F(SingleInstanceTest, AnotherUserCannotHandOver) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    SingleInstance first("guarded");
    ASSERT_TRUE(first.Listen(collector()));
    // Even with the folder and the socket opened to everybody, the peer's user id is checked.
    chmod(runtime().parent_path().c_str(), 0711);
    chmod(runtime().c_str(), 0711);
    chmod((runtime() / ("kesto-" + InstanceKey("guarded") + ".sock")).c_str(), 0666);
    const fs::path socketPath = runtime() / ("kesto-" + InstanceKey("guarded") + ".sock");
    pid_t pid = fork();
    if (pid == 0) {
        if (setuid(65534) != 0) _exit(2);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(3);
        (void)!send(fd, "steal", 5, MSG_NOSIGNAL);  // the first may have closed already
        shutdown(fd, SHUT_WR);
        char receipt;
        _exit(read(fd, &receipt, 1) == 1 ? 1 : 0);  // no receipt: refused
    }
    int status = 0;
    waitpid(pid, &status, 0);
    chmod(runtime().c_str(), 0700);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(received(0).empty());
}

TEST_F(SingleInstanceTest, ALinkReachesOnlyAListeningFirst) {
    EXPECT_EQ(InstanceLink::Open("linked"), nullptr);  // nobody there
    SingleInstance first("linked");
    EXPECT_EQ(InstanceLink::Open("linked"), nullptr);  // holds the lock, not listening yet
    ASSERT_TRUE(first.Listen(collector()));
    auto link = InstanceLink::Open("linked");
    ASSERT_NE(link, nullptr);
    EXPECT_FALSE(SingleInstance("linked").IsFirst());  // the link took no lock
    EXPECT_EQ(link->Send("18132"), Delivery::Taken);
    EXPECT_EQ(link->Send("again"), Delivery::Refused);  // one message per link
    EXPECT_EQ(received(1), std::vector<std::string>{"18132"});
}

// A message the first leaves without a receipt (one it does not understand, or it is closing) is
// refused at once: the later start does not wait out its patience for it.
TEST_F(SingleInstanceTest, AMessageLeftWithoutAReceiptIsRefusedAtOnce) {
    SingleInstance first("refusing");
    ASSERT_TRUE(first.Listen([](const std::string&, SingleInstance::Receipt&) {}));
    auto link = InstanceLink::Open("refusing");
    ASSERT_NE(link, nullptr);
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(link->Send("garbage", std::chrono::seconds(10)), Delivery::Refused);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
    EXPECT_FALSE(HandOver("refusing", "", std::chrono::milliseconds(300)));
}

// The first answers each message after a delay, some shorter and some longer than the later
// start's patience: the later start reports its message taken exactly when the first's receipt
// got through, so that a start which gave up is never acted on and one told "taken" always is.
TEST_F(SingleInstanceTest, AMessageIsTakenOnBothSidesOrOnNeither) {
    constexpr int kMessages = 28;
    constexpr auto kPatience = std::chrono::milliseconds(100);
    std::mutex mutex;
    std::condition_variable answered;
    std::vector<std::optional<bool>> receiptSent(kMessages);
    SingleInstance first("both-or-neither");
    ASSERT_TRUE(first.Listen([&](const std::string& message, SingleInstance::Receipt& receipt) {
        const int index = std::stoi(message);
        std::this_thread::sleep_for(std::chrono::milliseconds(30 * (index % 7)));  // 0 to 180 ms
        const bool sent = receipt.Send();
        std::lock_guard lock(mutex);
        receiptSent[static_cast<std::size_t>(index)] = sent;
        answered.notify_all();
    }));
    int taken = 0, notTaken = 0;
    for (int i = 0; i < kMessages; ++i) {
        auto link = InstanceLink::Open("both-or-neither");
        ASSERT_NE(link, nullptr);
        const Delivery delivery = link->Send(std::to_string(i), kPatience);
        EXPECT_NE(delivery, Delivery::Refused) << i;
        std::unique_lock lock(mutex);
        ASSERT_TRUE(answered.wait_for(lock, std::chrono::seconds(5), [&] { return receiptSent[i].has_value(); })) << i;
        EXPECT_EQ(*receiptSent[i], delivery == Delivery::Taken) << "message " << i << " answered after "
                                                                 << 30 * (i % 7) << " ms";
        ++(delivery == Delivery::Taken ? taken : notTaken);
    }
    EXPECT_GT(taken, 0);
    EXPECT_GT(notTaken, 0);
}

// Stopping ends at once even while a peer is connected and has sent nothing yet; that peer is
// refused, the socket is gone and the lock is still held.
TEST_F(SingleInstanceTest, StoppingRemovesTheSocketAndRefusesAPeerStillConnected) {
    SingleInstance first("stopping");
    ASSERT_TRUE(first.Listen(collector()));
    const fs::path socket = runtime() / ("kesto-" + InstanceKey("stopping") + ".sock");
    auto waiting = InstanceLink::Open("stopping");
    ASSERT_NE(waiting, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the listener has accepted it
    const auto began = std::chrono::steady_clock::now();
    first.StopListening();
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(1000));
    EXPECT_FALSE(fs::exists(socket));
    EXPECT_EQ(waiting->Send("late", std::chrono::seconds(5)), Delivery::Refused);
    EXPECT_EQ(InstanceLink::Open("stopping"), nullptr);
    EXPECT_TRUE(first.IsFirst());
    EXPECT_FALSE(SingleInstance("stopping").IsFirst());
    EXPECT_TRUE(received(0).empty());
}

// A first that cannot listen (its socket's path is too long for a socket, or taken by a folder)
// says so: a later start learns at once that nothing can be handed over, rather than at the end
// of its patience, and once that first has gone the next start is the first.
TEST_F(SingleInstanceTest, AFirstThatCannotListenIsKnownAtOnce) {
    struct Case {
        const char* what;
        fs::path runtime;
        std::function<void(const fs::path& socket)> block;
    };
    const fs::path deep = runtime() / std::string(100, 'd');
    const Case cases[] = {
        {"the socket's path is too long", deep, [](const fs::path&) {}},
        {"a folder stands where the socket goes", runtime(), [](const fs::path& socket) { fs::create_directory(socket); }},
    };
    for (const Case& c : cases) {
        fs::create_directories(c.runtime);
        chmod(c.runtime.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", c.runtime.c_str(), 1);
        c.block(c.runtime / ("kesto-" + InstanceKey("deaf") + ".sock"));
        {
            SingleInstance first("deaf");
            ASSERT_TRUE(first.IsFirst()) << c.what;
            ASSERT_FALSE(first.Listen(collector())) << c.what;
            std::unique_ptr<SingleInstance> later;
            const auto began = std::chrono::steady_clock::now();
            EXPECT_EQ(ClaimInstance("deaf", later, std::chrono::seconds(10),
                                    [](InstanceLink&, std::chrono::milliseconds) { return true; }),
                      Claim::Unreachable)
                << c.what;
            EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2)) << c.what;
        }
        EXPECT_TRUE(SingleInstance("deaf").IsFirst()) << c.what;
        std::unique_ptr<SingleInstance> next;
        EXPECT_EQ(ClaimInstance("deaf", next, std::chrono::seconds(1),
                                [](InstanceLink&, std::chrono::milliseconds) { return true; }),
                  Claim::First)
            << c.what << ": the mark went with the first";
    }
}

// A start's XDG_RUNTIME_DIR (set, another, or none: a terminal, an ssh login, a cron job) changes
// neither which process is the first nor whether a later start reaches it.
TEST_F(SingleInstanceTest, StartsWithDifferentRuntimeFoldersShareOneFirst) {
    const fs::path other = runtime().parent_path() / "other-run";
    mkdir(other.c_str(), 0700);
    struct Case {
        const char* what;
        std::optional<fs::path> firstRuntime, laterRuntime;
    };
    const Case cases[] = {
        {"the first has XDG_RUNTIME_DIR, the later none", runtime(), std::nullopt},
        {"the first has none, the later XDG_RUNTIME_DIR", std::nullopt, runtime()},
        {"each its own XDG_RUNTIME_DIR", runtime(), other},
    };
    auto useRuntime = [](const std::optional<fs::path>& folder) {
        if (folder)
            setenv("XDG_RUNTIME_DIR", folder->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    };
    std::size_t handed = 0;
    for (const Case& c : cases) {
        useRuntime(c.firstRuntime);
        SingleInstance first("sessions");
        ASSERT_TRUE(first.IsFirst()) << c.what;
        ASSERT_TRUE(first.Listen(collector())) << c.what;
        useRuntime(c.laterRuntime);
        EXPECT_FALSE(SingleInstance("sessions").IsFirst()) << c.what;
        EXPECT_TRUE(HandOver("sessions", c.what)) << c.what;
        EXPECT_EQ(received(++handed).size(), handed) << c.what;
    }
}

// A lock or mark file another user made in this user's folder (a start under sudo that kept the
// home) is never taken as this user's own: the start says so rather than trusting it.
TEST_F(SingleInstanceTest, LockAndMarkFilesOfAnotherUserAreRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make another user's files";
    const uid_t other = 1700000000u + static_cast<uid_t>(getpid());
    ASSERT_TRUE(SingleInstance("foreign").IsFirst());  // makes the lock folder
    const fs::path lock = lockFolder() / ("kesto-" + InstanceKey("foreign") + ".lock");
    ASSERT_EQ(chown(lock.c_str(), other, other), 0);
    ASSERT_EQ(chmod(lock.c_str(), 0666), 0);
    {
        SingleInstance start("foreign");
        EXPECT_FALSE(start.Available());
        EXPECT_FALSE(start.IsFirst());
        EXPECT_NE(start.Problem().find("not this user's"), std::string::npos) << start.Problem();
    }

    // A first of this user that does not listen, and another user's mark beside it, locked.
    SingleInstance first("marked");
    ASSERT_TRUE(first.IsFirst());
    const fs::path mark = lockFolder() / ("kesto-" + InstanceKey("marked") + ".unreachable");
    const int markFd = open(mark.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(markFd, 0);
    ASSERT_EQ(fchown(markFd, other, other), 0);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(markFd, F_OFD_SETLK, &whole), 0);
    std::unique_ptr<SingleInstance> later;
    EXPECT_EQ(ClaimInstance("marked", later, std::chrono::milliseconds(300),
                            [](InstanceLink&, std::chrono::milliseconds) { return true; }),
              Claim::OutOfTime);
    EXPECT_FALSE(later->FirstIsUnreachable());
    close(markFd);
}

// What a later start that stops waiting relies on: once it shut its reading side, a receipt can no
// longer be sent to it, and one sent before is still there to read.
TEST(UnixStreamSocket, ARecipientThatShutItsReadingSideTakesOnlyWhatCameBefore) {
    int before[2], after[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, before), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, after), 0);
    char byte = 0;
    EXPECT_EQ(send(before[0], "1", 1, MSG_NOSIGNAL | MSG_DONTWAIT), 1);
    ASSERT_EQ(shutdown(before[1], SHUT_RD), 0);
    EXPECT_EQ(recv(before[1], &byte, 1, MSG_DONTWAIT), 1);
    EXPECT_EQ(byte, '1');
    ASSERT_EQ(shutdown(after[1], SHUT_RD), 0);
    EXPECT_EQ(send(after[0], "1", 1, MSG_NOSIGNAL | MSG_DONTWAIT), -1);
    EXPECT_EQ(errno, EPIPE);
    EXPECT_EQ(recv(after[1], &byte, 1, MSG_DONTWAIT), 0);
    for (int fd : {before[0], before[1], after[0], after[1]}) close(fd);
}

TEST(InstanceKey, IsStableAndDistinct) {
    EXPECT_EQ(InstanceKey(""), "cbf29ce484222325");
    EXPECT_EQ(InstanceKey("a"), "af63dc4c8601ec8c");
    EXPECT_NE(InstanceKey("C:/a.apk"), InstanceKey("C:/b.apk"));
}

}  // namespace
}  // namespace kesto::platform
