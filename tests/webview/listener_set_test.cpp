// The download manager's listeners: a removal waits for a call in flight on another thread, a
// removed listener is never called again, and a listener may remove itself from its own call.
#include "services/download/listener_set.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace kesto::services {
namespace {

using namespace std::chrono_literals;

struct Listener {
    std::atomic<int> calls{0};
};

TEST(ListenerSet, RemovalWaitsForTheCallInFlight) {
    ListenerSet<Listener> set;
    Listener listener;
    set.Add(&listener);
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> callEnded{false};
    std::thread reporter([&] {
        set.ForEach([&](Listener* l) {
            entered.set_value();
            released.wait();
            ++l->calls;
            callEnded = true;
        });
    });
    entered.get_future().wait();
    std::atomic<bool> removed{false};
    std::thread remover([&] {
        set.Remove(&listener);
        removed = true;
        EXPECT_TRUE(callEnded);  // the listener may be destroyed now
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(removed);
    release.set_value();
    remover.join();
    reporter.join();
    EXPECT_TRUE(removed);
    set.ForEach([](Listener* l) { ++l->calls; });
    EXPECT_EQ(listener.calls, 1);
}

TEST(ListenerSet, AListenerRemovedDuringAReportIsSkippedAndMayRemoveItself) {
    ListenerSet<Listener> set;
    Listener first, second;
    set.Add(&first);
    set.Add(&second);
    Listener* later = &first < &second ? &second : &first;
    Listener* earlier = later == &first ? &second : &first;
    set.ForEach([&](Listener* l) {
        ++l->calls;
        if (l == earlier) {
            set.Remove(earlier);  // itself, inside its own call: no wait
            set.Remove(later);    // not yet called: skipped
        }
    });
    EXPECT_EQ(earlier->calls, 1);
    EXPECT_EQ(later->calls, 0);
    EXPECT_TRUE(set.Snapshot().empty());
}

}  // namespace
}  // namespace kesto::services
