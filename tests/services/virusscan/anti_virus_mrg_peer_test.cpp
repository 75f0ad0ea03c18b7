// The scan manager against the simulated phone and a scan service on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "connection/link_fixture.h"
#include "foundation/folders/app_folders.h"
#include "phonesim/apps/apps_model.h"
#include "platform/os/encoding.h"
#include "support/scan_fakes.h"
#include "services/virusscan/anti_virus_mrg.h"
#include "support/temp_dirs.h"

using namespace kesto::services;
using kesto::phonesim::SimApp;
using kesto::test::HandlerCall;
namespace fs = std::filesystem;

namespace {

const std::string kScan = kScanAppMessage;

// The checksum and icon are derived from the package, so a result can be traced to its app:
// "com.example.a1" has the checksum "md5-com.example.a1". Labels are UTF-8.
SimApp App(const std::string& package, const std::string& label, bool system = false) {
    SimApp app;
    app.package = package;
    app.label = label;
    app.system = system;
    app.md5 = "md5-" + package;
    app.icon = "PNG-" + package;
    return app;
}

// SIM1 is also the serial that MakeManager hands to the scan manager; the two must agree, or the
// tests would look in another phone's folder.
fs::path IconFolder() {
    return kesto::platform::FsPath(kesto::GetDeviceIconsFolder(std::wstring_view(L"SIM1")));
}

// Adds a phone with apps, a scan service and a recording handler to the link fixture. Tests
// install the apps first and then create the scan manager, which talks to the phone through the
// link's manager.
class AntiVirusPeer : public kesto::test::LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        // The hook is in place before the connection is made, so app requests are answered from
        // the start.
        server->SetRequestHook(apps.Hook());
        ASSERT_TRUE(ConnectAll());
    }
    void TearDown() override {
        // The scan manager holds a plain pointer to the link's manager and has to go before the
        // link is taken down.
        virus.reset();
        LinkTest::TearDown();
    }

    // Three user apps and a system app; the list is loaded and the handler set.
    void LoadThreeApps() {
        apps.Install(App("com.example.a1", "\xe4\xb8\x80"));
        apps.Install(App("com.example.a2", "two"));
        apps.Install(App("com.example.a3", "three"));
        apps.Install(App("com.android.system", "sys", true));
        MakeManager();
        virus->LoadAppList();
        // The system app is left out, so three of the four remain. A failed ASSERT leaves only
        // this helper; the calling test goes on.
        ASSERT_EQ(virus->ScanList().size(), 3u);
    }
    void MakeManager() {
        virus = std::make_unique<AntiVirusMrg>(AntiVirusSettings{
            {service.address(), kesto::test::kScanKey}, manager.get(), [] { return L"SIM1"; }});
        virus->SetStatusHandler(&handler);
    }
    // Picks the icon requests out of the packets the phone received and checks channel and type of
    // each on the way. The contents are returned as sent: package names joined by colons.
    std::vector<std::string> IconRequests() const {
        std::vector<std::string> requests;
        for (const auto& received : server->Received())
            if (received.packet.cmd == 0x50 && received.packet.subcmd == 0x90) {
                EXPECT_EQ(received.channel, "apps_channel");
                EXPECT_EQ(received.packet.mimetype, 0x1000);
                requests.push_back(received.packet.content);
            }
        return requests;
    }

    kesto::test::TempHome home;
    kesto::phonesim::AppsModel apps;
    kesto::test::FakeScanService service;
    kesto::test::RecordingScanHandler handler;
    std::unique_ptr<AntiVirusMrg> virus;
};

// Of 13 user apps, p101 to p113, p105 already has an icon file, so 12 are asked for: ten in the
// first request and two in the second. The system app is neither listed nor asked for.
TEST_F(AntiVirusPeer, LoadsUserAppsAndAsksForMissingIconsInBatchesOfTen) {
    for (int i = 1; i <= 13; ++i) apps.Install(App("com.example.p" + std::to_string(100 + i), "P"));
    apps.Install(App("com.android.system", "sys", true));
    fs::create_directories(IconFolder());
    std::ofstream(IconFolder() / "com.example.p105.png") << "kept";
    MakeManager();

    virus->LoadAppList();
    const std::vector<ScanAppInfo> list = virus->ScanList();
    ASSERT_EQ(list.size(), 13u);
    EXPECT_EQ(list[0].package, "com.example.p101");
    EXPECT_EQ(list[0].md5, "md5-com.example.p101");
    std::vector<std::string> missing;
    for (int i = 1; i <= 13; ++i)
        if (i != 5) missing.push_back("com.example.p" + std::to_string(100 + i));
    ASSERT_TRUE(Eventually([&] { return IconRequests().size() == 2; }));
    std::string first, second;
    // The first name of a batch gets no colon. The first string runs from p101 to p111 without
    // p105, the second is "com.example.p112:com.example.p113".
    for (size_t i = 0; i < missing.size(); ++i) (i < 10 ? first : second) += (i % 10 ? ":" : "") + missing[i];
    EXPECT_EQ(IconRequests(), (std::vector<std::string>{first, second}));
}

// The program closes while the phone keeps the list request waiting: Close ends the request at
// once (the page thread running the load is joined before the link goes), and no later load asks.
TEST_F(AntiVirusPeer, CloseEndsAListRequestThePhoneKeepsWaiting) {
    apps.Install(App("com.example.a1", "one"));
    // Replaces the hook of the apps model. An empty packet list, unlike nullopt, is an answer that
    // sends nothing, so LoadAppList is left waiting.
    server->SetRequestHook([](const auto& received) -> std::optional<std::vector<kesto::phonesim::LinkPacket>> {
        if (received.packet.cmd == 0x100 && received.packet.subcmd == 0x50) return std::vector<kesto::phonesim::LinkPacket>{};
        return std::nullopt;  // the list request goes unanswered
    });
    MakeManager();
    std::atomic<bool> loaded{false};
    std::thread loader([&] {
        virus->LoadAppList();
        loaded = true;
    });
    const auto listRequests = [&] {
        size_t count = 0;
        for (const auto& received : server->Received())
            count += received.packet.cmd == 0x100 && received.packet.subcmd == 0x50;
        return count;
    };
    // Close must meet a request already on its way, so the test first waits until the phone has
    // received it.
    ASSERT_TRUE(Eventually([&] { return listRequests() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the request waits for the phone
    virus->Close();
    EXPECT_TRUE(Eventually([&] { return loaded.load(); }, std::chrono::seconds(2))) << "the load did not end";
    loader.join();  // without the close, once the phone's silence passes the request's limit
    EXPECT_TRUE(virus->ScanList().empty());
    // After Close a load returns without asking the phone, so the count of list requests stays at
    // 1.
    virus->LoadAppList();
    EXPECT_EQ(listRequests(), 1u);
}

// Progress after each app is its position divided by the number of apps: 1/3, 2/3 and 1. A
// malicious app is flagged in its own call, and the closing call names only the malicious ones.
TEST_F(AntiVirusPeer, ScanReportsEveryAppAndFinishesWithTheMaliciousOne) {
    LoadThreeApps();
    service.MarkMalicious("com.example.a2");
    virus->SetPhoneInfo("4.4.2", "861234", "M1");
    virus->StartScan();
    ASSERT_TRUE(handler.WaitForCall("finished"));
    virus->StopScan();  // the scan has ended: nothing more is reported
    EXPECT_EQ(handler.Calls(), (std::vector<HandlerCall>{
                                   {"start", kScan, 0.0f, {}, false, 0},
                                   {"success", kScan, 1.0f / 3, {"com.example.a1"}, false, 0},
                                   {"success", kScan, 2.0f / 3, {"com.example.a2"}, true, 0},
                                   {"success", kScan, 1.0f, {"com.example.a3"}, false, 0},
                                   {"finished", kScan, 1.0f, {"com.example.a2"}, false, 0},
                               }));
    const auto items = handler.Items();
    ASSERT_EQ(items.size(), 4u);
    // The second item belongs to com.example.a1: its label arrives as the same UTF-8 bytes, and
    // its picture is the path in the phone's icon folder.
    EXPECT_EQ(items[1].name, "\xe4\xb8\x80");
    EXPECT_EQ(kesto::platform::FsPath(items[1].pic), IconFolder() / "com.example.a1.png");
}

// Four kinds of bad answer, from an empty body to one that decrypts properly but holds no XML.
// Each ends the scan at the first app, so progress stops at 1/3 and neither a success nor a finish
// is reported.
TEST_F(AntiVirusPeer, UnusableServiceAnswerEndsTheScanAsANetworkFailure) {
    LoadThreeApps();
    struct Case {
        const char* what;
        std::string body;
    };
    for (const Case& c : std::vector<Case>{{"empty", ""},
                                           {"shorter than an IV", "0123456789"},
                                           {"not decryptable", std::string(48, 'x')},
                                           {"decrypts to no XML", kesto::test::Sealed("busy")}}) {
        // A fresh handler for each case, so the calls compared belong to this scan alone.
        kesto::test::RecordingScanHandler failing;
        virus->SetStatusHandler(&failing);
        service.AnswerRaw(c.body);
        virus->StartScan();
        ASSERT_TRUE(failing.WaitForCall("failure")) << c.what;
        virus->StopScan();
        EXPECT_EQ(failing.Calls(),
                  (std::vector<HandlerCall>{
                      {"start", kScan, 0.0f, {}, false, 0},
                      {"failure", kScanFailedMessage, 1.0f / 3, {"com.example.a1"}, false, 0},
                  }))
            << c.what;
    }
}

// The scan is stopped while the answer for a2 is held back: a1 is still reported as malicious, and
// a3 is never sent to the service.
TEST_F(AntiVirusPeer, StopReportsTheMaliciousAppsFoundSoFarAndListChangesDoNotWait) {
    LoadThreeApps();
    service.MarkMalicious("com.example.a1");
    service.HoldAnswerFor("com.example.a2");
    virus->StartScan();
    ASSERT_TRUE(service.WaitUntilScanned("com.example.a2"));

    // The scan works on its own copy: a package added now does not wait for it.
    auto added = std::async(std::launch::async, [&] {
        virus->AddToScanList({"com.example.a4", "four", "m4"});
    });
    ASSERT_EQ(added.wait_for(std::chrono::seconds(10)), std::future_status::ready);

    std::atomic<bool> stopping{false};
    // StopScan gets its own thread because this one still has to release the held answer.
    std::thread stopper([&] {
        stopping = true;
        virus->StopScan();
    });
    ASSERT_TRUE(Eventually([&] { return stopping.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the stop flag be set first
    service.Release();
    stopper.join();

    const auto calls = handler.Calls();
    ASSERT_FALSE(calls.empty());
    // A stopped scan also closes with "finished" and progress 1.0, listing what was found up to
    // then.
    EXPECT_EQ(calls.back(), (HandlerCall{"finished", kScan, 1.0f, {"com.example.a1"}, false, 0}));
    EXPECT_EQ(service.Scanned(), (std::vector<std::string>{"com.example.a1", "com.example.a2"}));

    // The next scan takes the added package.
    kesto::test::RecordingScanHandler next;
    virus->SetStatusHandler(&next);
    virus->StartScan();
    ASSERT_TRUE(next.WaitForCall("finished"));
    virus->StopScan();
    EXPECT_EQ(next.Calls().back(), (HandlerCall{"finished", kScan, 1.0f, {"com.example.a1"}, false, 0}));
    // AddToScanList put the package behind the three loaded ones, so it is the last to be scanned.
    EXPECT_EQ(service.Scanned().back(), "com.example.a4");
}

// Removing the handler has to wait for a call in progress, but once the removal returns, the
// handler may be given up. The test blocks the handler inside the call for a1 and removes it from
// another thread.
TEST_F(AntiVirusPeer, HandlerRemovedDuringACallGetsNoFurtherCall) {
    LoadThreeApps();
    // Holding a3 keeps the scan from finishing before the handler has been removed.
    service.HoldAnswerFor("com.example.a3");
    std::promise<void> inCall;
    std::promise<void> leave;
    std::shared_future<void> leaveFuture = leave.get_future().share();
    handler.onSuccess = [&](const VirusScanItem& item) {
        // Other packages return at once; setting the promise a second time would throw.
        if (item.package != "com.example.a1") return;
        inCall.set_value();
        // The wait is bounded so that a failing test does not block the scan for good.
        leaveFuture.wait_for(std::chrono::seconds(20));
    };
    virus->StartScan();
    inCall.get_future().wait();

    auto removed = std::async(std::launch::async, [&] { virus->SetStatusHandler(nullptr); });
    // The page's handler stays in use until its call returns.
    EXPECT_EQ(removed.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    leave.set_value();
    ASSERT_EQ(removed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // Once removed, the rest of the scan (the held third app and the end) reaches no handler.
    service.Release();
    // All three apps reach the service, so the scan itself goes on without a handler.
    ASSERT_TRUE(Eventually([&] { return service.Scanned().size() == 3; }));
    virus->StopScan();
    const std::vector<HandlerCall> calls = handler.Calls();
    ASSERT_GE(calls.size(), 2u);
    ASSERT_LE(calls.size(), 3u);  // the second app may have been reported before the removal
    EXPECT_EQ(calls[0], (HandlerCall{"start", kScan, 0.0f, {}, false, 0}));
    EXPECT_EQ(calls[1], (HandlerCall{"success", kScan, 1.0f / 3, {"com.example.a1"}, false, 0}));
    for (const HandlerCall& call : calls) EXPECT_NE(call.op, "finished");
}

// The check needs no app list. The result goes to the handler as a status call with the value 1,
// and nothing is posted to the bus as message 19043.
TEST_F(AntiVirusPeer, ConnectionCheckAnswersConnected) {
    MakeManager();
    virus->CheckConnectionStatus();
    EXPECT_EQ(handler.Calls(),
              (std::vector<HandlerCall>{{"status", kCheckConnectionMessage, 0, {}, false, 1}}));
    EXPECT_TRUE(bus.Messages(19043).empty());
}

}  // namespace
