// A page destroyed while the download manager's load thread is telling it that a list was loaded:
// the removal of the list-loaded listener returns only once that call has ended.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/os/encoding.h"
#include "services/download/download_manager.h"
#include "support/temp_dirs.h"
#include "support/wait_until.h"

namespace kesto::test {
namespace {

using namespace std::chrono_literals;

struct BlockingListener : kesto::services::ILoadDownLoadedListHandler {
    void OnDownloadedListLoaded(const std::string&) override {
        entered = true;
        while (!release) std::this_thread::sleep_for(1ms);
        left = true;
    }
    std::atomic<bool> entered{false}, release{false}, left{false};
};

TEST(ListLoadedListenerRemoval, WaitsForTheCallInFlight) {
    TempHome home;
    TempDir root;
    kesto::services::DownloadManagerSettings settings;
    settings.downloadRoot = kesto::platform::WideFromPath(root.path());
    settings.iconFolder = kesto::platform::WideFromPath(root / "icons");
    kesto::services::DownloadManager manager(settings);
    BlockingListener listener;
    manager.AddLoadDownLoadedListHandler(&listener);
    manager.LoadTasksAsync("software", false);
    WaitUntil([&] { return listener.entered.load(); }, 10s, 1ms);
    ASSERT_TRUE(listener.entered);

    auto removal = std::async(std::launch::async, [&] { manager.RemoveLoadDownLoadedListHandler(&listener); });
    EXPECT_EQ(removal.wait_for(100ms), std::future_status::timeout);
    listener.release = true;
    removal.get();
    EXPECT_TRUE(listener.left);
    manager.Release();
}

}  // namespace
}  // namespace kesto::test
