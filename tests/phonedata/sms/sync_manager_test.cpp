// The sync thread: order, coalescing, states and the stop.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "phonedata/sync/sync_manager.h"
#include "support/recording_bus.h"
#include "support/wait_until.h"

namespace kesto::phonedata {
namespace {

// Records the order of runs; "contacts" can be held until released, and "boom" throws.
struct Journal {
    // Guards runs, hold and holding, which the sync thread and the test thread share.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> runs;
    // The test sets hold to ask for a stop; the source sets holding once it is really waiting
    // there.
    bool hold = false;
    bool holding = false;
};

// Keeps only a reference to the journal, which therefore has to outlive every source.
class RecordingSource : public SyncSource {
public:
    RecordingSource(const std::wstring& name, Journal& journal) : SyncSource(name), journal_(journal) {}
    int32_t startSync(SyncArgument*) override {
        std::unique_lock<std::mutex> g(journal_.mutex);
        journal_.runs.push_back(GetName());
        journal_.changed.notify_all();
        if (GetName() == "contacts" && journal_.hold) {
            journal_.holding = true;
            journal_.changed.notify_all();
            // The wait gives up the mutex, so Runs and Release can get in while the source is
            // held.
            journal_.changed.wait(g, [&] { return !journal_.hold; });
            journal_.holding = false;
        }
        // Thrown after the run has been recorded; unwinding releases the lock.
        if (GetName() == "boom") throw std::runtime_error("source failed");
        return 3;
    }
    bool matchCommand(int32_t, int32_t, int32_t) override { return false; }

private:
    Journal& journal_;
};

bool SyncEventually(const std::function<bool()>& done) {
    return test::WaitUntil(done, std::chrono::seconds(10), std::chrono::milliseconds(5));
}

class SyncManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const wchar_t* name : {L"contacts", L"sms", L"applications", L"boom"})
            manager.AddSource(new RecordingSource(name, journal));
        // A null source is passed as well, so every test of this fixture also relies on AddSource
        // putting up with one.
        manager.AddSource(nullptr);
    }
    std::vector<std::string> Runs() {
        std::lock_guard<std::mutex> g(journal.mutex);
        return journal.runs;
    }
    void Release() {
        std::lock_guard<std::mutex> g(journal.mutex);
        // Cleared under the mutex before the notify, so the waiting source cannot miss the change.
        journal.hold = false;
        journal.changed.notify_all();
    }
    // Declared before the manager and so destroyed after it, since the sources refer to the
    // journal.
    Journal journal;
    SyncManager manager;
};

TEST_F(SyncManagerTest, QueueRunsInOrderAndCoalescesRepeats) {
    journal.hold = true;
    manager.StartSyncThread();
    // The second call must not add another runner: with contacts held, a second thread would take
    // names from the queue that is checked below.
    manager.StartSyncThread();
    manager.StartSync("contacts");
    // Once contacts is held it has left the queue and blocks the thread, so the queue stays still
    // for inspection.
    ASSERT_TRUE(SyncEventually([&] {
        std::lock_guard<std::mutex> g(journal.mutex);
        return journal.holding;
    }));
    // The repeated sms gives up its first place and goes behind applications. The empty name is
    // dropped, while nobody is queued although no source has that name.
    for (const char* name : {"sms", "applications", "sms", "", "nobody"}) manager.StartSync(name);
    EXPECT_EQ(manager.QueuedNames(), (std::vector<std::string>{"applications", "sms", "nobody"}));
    EXPECT_EQ(manager.GetSourceState("contacts"), 0);  // running
    Release();
    ASSERT_TRUE(SyncEventually([&] { return manager.GetSourceState("sms") == 3; }));
    // nobody is taken from the queue without a run, and the thread still gets back to idle.
    EXPECT_EQ(Runs(), (std::vector<std::string>{"contacts", "applications", "sms"}));
    EXPECT_EQ(manager.GetSourceState("contacts"), 3);
    EXPECT_EQ(manager.GetSourceState("nobody"), 0);
    ASSERT_TRUE(SyncEventually([&] { return manager.GetState() == SyncManager::kIdle; }));
}

TEST_F(SyncManagerTest, StopAllSyncResetsStatesAndAFailingSourceStillFinishes) {
    manager.StartSyncThread();
    manager.StartSync("boom");
    manager.StartSync("sms");
    // sms was queued after boom, so its finish shows that the exception did not end the thread.
    ASSERT_TRUE(SyncEventually([&] { return manager.GetSourceState("sms") == 3; }));
    EXPECT_EQ(manager.GetSourceState("boom"), 3);
    manager.StopAllSync();
    for (const char* name : {"boom", "sms", "contacts"}) EXPECT_EQ(manager.GetSourceState(name), 0) << name;
    // No new StartSyncThread is needed: after the stop the manager still accepts and runs a sync.
    manager.StartSync("sms");
    ASSERT_TRUE(SyncEventually([&] { return manager.GetSourceState("sms") == 3; }));
    EXPECT_EQ(manager.GetSourceState("boom"), 0);
}

TEST(SyncManagerMessages, ForwardedOnlyWithAHandler) {
    SyncManager manager;
    kesto::test::RecordingBus bus;
    // Without a handler the message is dropped and not kept: it does not turn up once the bus is
    // set.
    manager.PostWindowMessage(2744, 1, 2);
    manager.SetMessageHandler(&bus);
    manager.PostWindowMessage(2744, 3, 4);
    EXPECT_EQ(bus.Messages(), (std::vector<kesto::test::PostedMessage>{{2744, 3, 4}}));
}

TEST(SyncSources, ApplicationSourceAsksForTheAppList) {
    SyncManager manager;
    kesto::test::RecordingBus bus;
    manager.SetMessageHandler(&bus);
    auto* source = new ApplicationSyncSource;
    manager.AddSource(source);
    // The counter is shared by the whole process, so only its growth is compared.
    const int before = AppListRequestsWithoutRequester();
    EXPECT_EQ(source->startSync(nullptr), 3);
    EXPECT_EQ(AppListRequestsWithoutRequester(), before + 1);
    int calls = 0;
    SetAppListRequester([&] { ++calls; });
    source->startSync(nullptr);
    // The requester is global and refers to the local calls, so it must be removed before the test
    // returns.
    SetAppListRequester(nullptr);
    EXPECT_EQ(calls, 1);
    // One post for each run, whether or not a requester was set.
    EXPECT_EQ(bus.Messages(), (std::vector<kesto::test::PostedMessage>{{2734, 18140, 0}, {2734, 18140, 0}}));
    EXPECT_TRUE(source->matchCommand(1, 2, 3));
}

// The pages poll a source's state from the UI thread while the sync thread runs it; the sources
// mark themselves finished from inside their run (a ThreadSanitizer build checks the sharing).
TEST(SyncSources, StatePolledWhileSourcesRunAndFinish) {
    SyncManager manager;
    manager.AddSource(new ApplicationSyncSource);
    std::atomic<int> requests{0};
    SetAppListRequester([&] {
        ++requests;
        // Stretches each run, so that the polling below overlaps it.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    manager.StartSyncThread();
    constexpr int kRounds = 20;
    for (int round = 1; round <= kRounds; ++round) {
        manager.StartSync("applications");
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool finished = false;
        while (!finished && std::chrono::steady_clock::now() < limit) {
            // The state can still be 3 from the round before, so the request count has to show
            // that this round has run.
            finished = manager.GetSourceState("applications") == 3 && requests.load() >= round;
            std::this_thread::yield();
        }
        ASSERT_TRUE(finished) << "round " << round;
    }
    // Idle is awaited before the requester is removed, so the sync thread is no longer inside it.
    ASSERT_TRUE(SyncEventually([&] { return manager.GetState() == SyncManager::kIdle; }));
    SetAppListRequester(nullptr);
    EXPECT_EQ(requests.load(), kRounds);
}

}  // namespace
}  // namespace kesto::phonedata
