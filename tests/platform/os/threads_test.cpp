#include "platform/os/threads.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

namespace kesto::platform {
namespace {

TEST(ThreadName, IsCutToFifteenBytesOnACharacterBoundary) {
    const std::pair<std::string, std::string> cases[] = {
        {"io_service_thread", "io_service_thre"},
        {"sync", "sync"},
        {"exactly15bytes!", "exactly15bytes!"},
        // 14 ASCII bytes, then a three-byte character that would straddle the limit.
        {"abcdefghijklmn\xE4\xB8\xAD", "abcdefghijklmn"},
        {"abcdefghijkl\xE4\xB8\xAD" "x", "abcdefghijkl\xE4\xB8\xAD"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ThreadNameFor(in), out) << in;
}

TEST(ThreadName, NamesAnotherThreadAndTheCurrentOne) {
    std::promise<void> done;
    std::thread worker([finished = done.get_future()] { finished.wait(); });
    EXPECT_TRUE(SetThreadName(worker.native_handle(), "io_service_thread"));
    EXPECT_EQ(GetThreadName(worker.native_handle()), "io_service_thre");
    done.set_value();
    worker.join();

    std::thread self([] {
        EXPECT_TRUE(SetCurrentThreadName("backup"));
        EXPECT_EQ(GetThreadName(pthread_self()), "backup");
    });
    self.join();
}

// A loose thread counts until its work has run and what the work held is gone, so that the end,
// once the wait says none runs, finds nothing of theirs left; work dropped unrun counts no more.
TEST(LooseThreads, CountUntilTheirWorkAndWhatItHeldAreGone) {
    ASSERT_EQ(LooseThreadsRunning(), 0);
    std::promise<void> release;
    auto held = std::make_shared<int>(1);
    const std::weak_ptr<int> watch = held;
    StartLooseThread([held = std::move(held), go = release.get_future()] { go.wait(); });
    EXPECT_EQ(LooseThreadsRunning(), 1);
    EXPECT_FALSE(WaitForLooseThreads(std::chrono::milliseconds(50)));
    release.set_value();
    ASSERT_TRUE(WaitForLooseThreads(std::chrono::seconds(10)));
    EXPECT_TRUE(watch.expired()) << "the count ended before what the work held";

    { CountedWork unrun([] {}); }
    std::thread joined(CountedWork([] {}));
    joined.join();
    EXPECT_EQ(LooseThreadsRunning(), 0);
}

// The end returns when none runs; one still running ends the process at once with the code.
TEST(LooseThreadsDeathTest, TheEndWithAThreadStillRunningEndsTheProcessWithItsCode) {
    EndLooseThreads(3, std::chrono::milliseconds(10));  // none runs: it returns
    EXPECT_EXIT(
        {
            StartLooseThread([] { std::this_thread::sleep_for(std::chrono::hours(1)); });
            EndLooseThreads(7, std::chrono::milliseconds(50));
            std::abort();  // never reached
        },
        ::testing::ExitedWithCode(7), "");
}

}  // namespace
}  // namespace kesto::platform
