#include "platform/os/threads.h"

#include <gtest/gtest.h>

#include <future>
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

}  // namespace
}  // namespace kesto::platform
