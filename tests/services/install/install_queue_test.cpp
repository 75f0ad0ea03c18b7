// The install queue with the phone routes replaced: order, threads, duplicates, outcomes, a phone
// that goes away and a manager destroyed during an install.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/thread/thread.hpp>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "platform/os/encoding.h"
#include "services/download/download_manager.h"
#include "support/temp_dirs.h"
#include "support/install_recorder.h"
#include "support/wait_until.h"

namespace kesto::services {
namespace {

using namespace std::chrono_literals;

// The Wi-Fi route: each APK's scripted outcome; installs wait while the gate is closed.
struct ScriptedLink {
    // The defaults describe a successful install, so a test scripts just the packages that should
    // end otherwise.
    struct Outcome {
        bool installed = true;
        int code = 0;
        bool throws = false;
    };
    // The call is recorded before the gate is checked, which lets WaitCalls tell a test that an
    // install has reached the route and is held there. The gate is polled, not waited on, with the
    // mutex free during each pause so that Open can get in.
    bool Install(const std::wstring& apk, int* result) {
        std::unique_lock lock(mutex);
        calls.push_back(apk);
        changed.notify_all();
        while (!open) {
            lock.unlock();
            boost::this_thread::interruption_point();  // the manager's destruction stops the wait
            std::this_thread::sleep_for(2ms);
            lock.lock();
        }
        // An APK without a script gets a default entry from the map, which means success with code
        // 0.
        const Outcome outcome = outcomes[apk];
        // Thrown before the result is written, so the manager has to find a code for this case by
        // itself.
        if (outcome.throws) throw std::runtime_error("link broke");
        *result = outcome.code;
        return outcome.installed;
    }
    // No notification is needed, as a waiting Install looks at the flag again about every 2 ms.
    void Open() {
        std::lock_guard lock(mutex);
        open = true;
    }
    // Returns false if fewer than n installs have reached the route after 10 seconds. The count
    // covers the whole test, not the time since the last call.
    bool WaitCalls(size_t n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return calls.size() >= n; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool open = true;
    std::map<std::wstring, Outcome> outcomes;
    std::vector<std::wstring> calls;
};

class InstallQueueTest : public ::testing::Test {
protected:
    // Type 0 sends installs through the scripted link. The manager keeps pointers into the
    // fixture, which is fine as long as it is a local of the test body and so ends before the
    // recorder and the link.
    std::unique_ptr<DownloadManager> Make(int connectType = 0) {
        DownloadManagerSettings s;
        s.downloadRoot = platform::WideFromPath(root.path());
        s.iconFolder = platform::WideFromPath(root / "icons");
        // Installs start just from the tests' own StartInstall calls, not from completed
        // downloads.
        s.readyForInstall = [] { return false; };
        s.workers = 1;
        s.currentSerial = [this] {
            std::lock_guard lock(serialMutex);
            return serial;
        };
        s.connectType = [connectType] { return connectType; };
        s.linkInstall = [this](const std::wstring& apk, int* result) { return link.Install(apk, result); };
        auto manager = std::make_unique<DownloadManager>(s);
        manager->AddInstallTaskStatusHandler(&recorder);
        return manager;
    }
    // The path is derived from the id, so "a" becomes /apks/a.apk, the key under which the link
    // finds its outcome and records the call. No such file has to exist, since the link never
    // opens it.
    static DownloadTaskInfo Task(const std::string& id, const std::string& contentId = "") {
        DownloadTaskInfo task;
        task.id = id;
        task.contentId = contentId;
        task.localPath = L"/apks/" + platform::DecodeToWide(id, platform::Charset::Utf8) + L".apk";
        task.category = "software";
        return task;
    }

    test::TempDir root;
    test::InstallRecorder recorder;
    ScriptedLink link;
    std::mutex serialMutex;
    // A non-empty serial means a phone is there; clearing it is how a test unplugs the phone.
    std::wstring serial = L"SIM-1";
};

// The gate holds "a" in the route while "b" and "c" are added, which makes the order of the
// reports predictable.
TEST_F(InstallQueueTest, PackagesInstallOneAtATimeInQueueOrderEachOnANewThread) {
    auto manager = Make();
    link.open = false;
    DownloadTaskInfo a = Task("a"), b = Task("b"), c = Task("c");
    manager->StartInstall(&a);
    // Without this wait "a" might not have reached the link yet when the others are queued.
    ASSERT_TRUE(link.WaitCalls(1));
    manager->StartInstall(&b);
    manager->StartInstall(&c);
    // StartInstall writes the outcome into the caller's task: 3 when the install starts at once,
    // 12 when it has to wait.
    EXPECT_EQ(a.status, 3);
    EXPECT_EQ(b.status, 12);
    EXPECT_EQ(c.status, 12);
    link.Open();
    ASSERT_TRUE(recorder.WaitEnded(3));

    // "b" starts after the success of "a" has been reported, so an end and the next start never
    // swap places.
    EXPECT_EQ(recorder.Trace(), (std::vector<std::string>{"started:a", "waiting:b", "waiting:c", "succeeded:a",
                                                          "started:b", "succeeded:b", "started:c", "succeeded:c"}));
    std::map<std::string, std::set<std::thread::id>> threads;
    for (const auto& e : recorder.Events()) {
        if (e.event == "waiting") {
            // Waiting is reported from inside StartInstall, on the caller's thread; the other
            // events come from the install's thread.
            EXPECT_EQ(e.threadId, std::this_thread::get_id());
            EXPECT_EQ(e.status, 12);
            continue;
        }
        EXPECT_EQ(e.thread, "download_manage");  // the system keeps 15 bytes of the name
        threads[e.id].insert(e.threadId);
    }
    // One thread per install, started while the one before it still runs (ids of ended threads
    // may come back, so only neighbours are compared).
    for (const char* id : {"a", "b", "c"}) EXPECT_EQ(threads[id].size(), 1u) << id;
    EXPECT_NE(*threads["a"].begin(), *threads["b"].begin());
    EXPECT_NE(*threads["b"].begin(), *threads["c"].begin());
    EXPECT_EQ(link.calls, (std::vector<std::wstring>{L"/apks/a.apk", L"/apks/b.apk", L"/apks/c.apk"}));
    // after the last report
    EXPECT_TRUE(kesto::test::WaitUntil([&] { return manager->GetInstallTaskQueue().Empty(); }, 10s, 2ms));
}

// One package is held installing and one waiting, then five tasks are offered that match them by
// id or content id, or that carry a busy status of their own.
TEST_F(InstallQueueTest, APackageAlreadyQueuedOrInstallingIsNotQueuedAgain) {
    auto manager = Make();
    link.open = false;
    DownloadTaskInfo first = Task("first", "content-1");
    manager->StartInstall(&first);
    ASSERT_TRUE(link.WaitCalls(1));
    DownloadTaskInfo waiting = Task("second");
    manager->StartInstall(&waiting);

    struct Case {
        const char* name;
        DownloadTaskInfo task;
    } cases[] = {
        {"same id as the installing one", Task("first")},
        {"same content id as the installing one", Task("other", "content-1")},
        {"same id as the waiting one", Task("second")},
        {"own status installing", [] { auto t = Task("x"); t.status = 3; return t; }()},
        {"own status waiting", [] { auto t = Task("y"); t.status = 12; return t; }()},
    };
    for (auto& c : cases) {
        const int before = c.task.status;
        manager->StartInstall(&c.task);
        // A refused task is left untouched, so an unchanged status is the sign that it was not
        // queued.
        EXPECT_EQ(c.task.status, before) << c.name;
    }
    // The running install counts as well: "first" at the gate and "second" behind it make 2.
    EXPECT_EQ(manager->GetInstallTaskQueue().Size(), 2u);
    int status = 0;
    // IsInstalling also answers true for a package that is still waiting, and the status tells the
    // two apart. The task passed is a different object with the same id.
    EXPECT_TRUE(manager->GetInstallTaskQueue().IsInstalling(&cases[2].task, &status));
    EXPECT_EQ(status, 12);
    link.Open();
    ASSERT_TRUE(recorder.WaitEnded(2));
    EXPECT_EQ(link.calls.size(), 2u);
}

TEST_F(InstallQueueTest, OutcomesGiveTheirStatusAndResultCodeAndTheNextPackageStarts) {
    // The columns run from what the link answers to what the listeners hear. Code 10 is passed on,
    // -1 turns the end into an abort, and 0 without success, 31 and an exception all come out as
    // 29.
    struct Case {
        const char* id;
        ScriptedLink::Outcome outcome;
        const char* event;
        int status;
        int resultCode;
    } cases[] = {
        {"installed", {true, 0, false}, "succeeded", 1, 0},
        {"cancelled-on-phone", {false, -1, false}, "aborted", 11, -1},
        {"older-sdk", {false, 10, false}, "failed", 4, 10},
        {"unknown-answer", {false, 0, false}, "failed", 4, 29},
        {"code-past-the-table", {false, 31, false}, "failed", 4, 29},
        {"exception", {true, 0, true}, "failed", 4, 29},
    };
    auto manager = Make();
    for (auto& c : cases) {
        link.outcomes[L"/apks/" + platform::DecodeToWide(c.id, platform::Charset::Utf8) + L".apk"] = c.outcome;
    }
    // Closed until all six tasks are queued, so each end but the last has a next package to start.
    link.open = false;
    for (auto& c : cases) {
        // The task ends with its loop turn while its install may still be waiting, so the queue
        // must not need the caller's object after StartInstall returns.
        DownloadTaskInfo task = Task(c.id);
        manager->StartInstall(&task);
    }
    link.Open();
    ASSERT_TRUE(recorder.WaitEnded(std::size(cases)));
    std::map<std::string, test::InstallEvent> ends;
    for (const auto& e : recorder.Events()) {
        // Keeps the final report of each package. One that never ended would be missing, and the
        // lookup below would then give an empty event that fails the comparison.
        if (e.event != "waiting" && e.event != "started") ends[e.id] = e;
    }
    for (auto& c : cases) {
        EXPECT_EQ(ends[c.id].event, c.event) << c.id;
        EXPECT_EQ(ends[c.id].status, c.status) << c.id;
        EXPECT_EQ(ends[c.id].resultCode, c.resultCode) << c.id;
    }
}

// Type 2 belongs to neither route, so the install starts and ends as a failure with 29 without the
// link being called.
TEST_F(InstallQueueTest, NoRouteForTheConnectionTypeIsAFailure) {
    auto manager = Make(/*connectType=*/2);
    DownloadTaskInfo task = Task("nowhere");
    manager->StartInstall(&task);
    ASSERT_TRUE(recorder.WaitEnded(1));
    const auto events = recorder.Events();
    EXPECT_EQ(events.back().event, "failed");
    EXPECT_EQ(events.back().status, 4);
    EXPECT_EQ(events.back().resultCode, 29);
    EXPECT_TRUE(link.calls.empty());
}

// Each package gets its own report, even those that never started: "b" and "c" go from waiting to
// aborted with no "started" between.
TEST_F(InstallQueueTest, WithoutAPhoneEveryQueuedPackageIsReportedAborted) {
    auto manager = Make();
    link.open = false;
    DownloadTaskInfo a = Task("a"), b = Task("b"), c = Task("c");
    manager->StartInstall(&a);
    ASSERT_TRUE(link.WaitCalls(1));
    manager->StartInstall(&b);
    manager->StartInstall(&c);
    {
        std::lock_guard lock(serialMutex);
        serial.clear();  // unplugged while "a" installs
    }
    // The link's answer for "a" when its phone has gone. The empty serial is then found before "b"
    // would start.
    link.outcomes[L"/apks/a.apk"] = {false, -1, false};
    link.Open();
    ASSERT_TRUE(recorder.WaitEnded(3));
    EXPECT_EQ(recorder.Trace(), (std::vector<std::string>{"started:a", "waiting:b", "waiting:c", "aborted:a",
                                                          "aborted:b", "aborted:c"}));
    for (const auto& e : recorder.Events()) {
        if (e.event == "aborted") {
            EXPECT_EQ(e.resultCode, -1) << e.id;
        }
    }
    // Just "a" reached the route; the other two were ended by the queue itself.
    EXPECT_EQ(link.calls.size(), 1u);
    EXPECT_TRUE(manager->GetInstallTaskQueue().Empty());

    // The queue takes packages again once a phone is back.
    {
        std::lock_guard lock(serialMutex);
        serial = L"SIM-2";
    }
    // A new task under another serial shows that the abort emptied the queue without closing it.
    DownloadTaskInfo d = Task("d");
    manager->StartInstall(&d);
    ASSERT_TRUE(recorder.WaitEnded(4));
    EXPECT_EQ(recorder.Trace().back(), "succeeded:d");
}

TEST_F(InstallQueueTest, DestroyingTheManagerStopsTheRunningInstallWithoutReports) {
    auto manager = Make();
    // The gate stays closed to the end, so "a" can leave the route by interruption alone.
    link.open = false;
    DownloadTaskInfo a = Task("a"), b = Task("b");
    manager->StartInstall(&a);
    ASSERT_TRUE(link.WaitCalls(1));
    manager->StartInstall(&b);
    manager.reset();  // interrupts the waiting install and joins it
    // Neither package gets an "aborted" entry, unlike when the phone is unplugged: destruction is
    // silent, and "b" is dropped without reaching the link.
    EXPECT_EQ(recorder.Trace(), (std::vector<std::string>{"started:a", "waiting:b"}));
    EXPECT_EQ(link.calls.size(), 1u);
}

}  // namespace
}  // namespace kesto::services
