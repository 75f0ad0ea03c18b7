// The apps controller against the simulated phone: the list loaded through the sync source with
// its icons fetched in batches one after another, and the phone's package pushes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "connection/link_fixture.h"
#include "controller_fixture.h"
#include "foundation/folders/app_folders.h"
#include "phonedata/sync/sync_manager.h"
#include "phonesim/apps/apps_model.h"
#include "phonesim/demo/demo_phone.h"

using namespace kesto;
using namespace kesto::services;
using kesto::phonesim::SimApp;
using kesto::test::PackageOf;
using kesto::test::PackagesOf;
using kesto::test::PostedMessage;
namespace fs = std::filesystem;

namespace {

// The icon's bytes contain the package name, so a file saved under the wrong package would be
// noticed.
SimApp App(const std::string& package, const std::string& label) {
    SimApp app;
    app.package = package;
    app.label = label;
    app.icon = "PNG:" + package;
    return app;
}

// The colon added to the batch flushes the last name, and empty names are dropped. So "a:b" and
// "a:b:" both give two names, and an empty batch gives none. A test that cares about a closing
// colon has to look at the raw string.
std::vector<std::string> Split(const std::string& batch) {
    std::vector<std::string> names;
    std::string name;
    for (char ch : batch + ":") {
        if (ch != ':') {
            name += ch;
        } else if (!name.empty()) {
            names.push_back(name);
            name.clear();
        }
    }
    return names;
}

// Joins a controller harness to the simulated link. The request hook sits between the two: it
// notes each icon request before the apps model answers it, so the tests can check how requests
// follow one another as well as what they bring.
class AppsControllerPeer : public kesto::test::LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        harness = std::make_unique<kesto::test::ControllerHarness>(*manager);
        iconFolder = kesto::platform::FsPath(kesto::GetDeviceIconsFolder(std::wstring_view(L"SIM")));
        // The hook is set before the link connects, so no request slips past it. An icon request
        // is recorded even while the phone is silent; only the answer is withheld.
        server->SetRequestHook([this](const kesto::phonesim::ReceivedPacket& received)
                                   -> std::optional<std::vector<kesto::phonesim::LinkPacket>> {
            if (received.packet.cmd == 0x50 && received.packet.subcmd == 0x90)
                RecordIconRequest(received.packet.content);
            if (silent) return std::nullopt;
            return apps.Handle(received);
        });
        ASSERT_TRUE(ConnectAll());
    }

    // The harness was built on the link's manager, so it is finished and destroyed before the base
    // class takes the link down.
    void TearDown() override {
        harness->Finish(bus);
        harness.reset();
        LinkTest::TearDown();
    }

    // Runs on the phone's side: a batch must come only after every icon of the previous batch
    // has been stored by the PC.
    void RecordIconRequest(const std::string& batch) {
        // Only the batch just before is checked, since each earlier one was checked when its
        // successor came. A missing file sets the flag, which nothing clears, and the test looks
        // at it at the end.
        std::lock_guard guard(iconMutex);
        if (!iconRequests.empty()) {
            for (const std::string& name : Split(iconRequests.back())) {
                if (!fs::exists(iconFolder / (name + ".png"))) requestedEarly = true;
            }
        }
        iconRequests.push_back(batch);
    }

    // A copy made under the lock, because the phone's side may add a request at any moment.
    std::vector<std::string> IconRequests() {
        std::lock_guard guard(iconMutex);
        return iconRequests;
    }

    // Needs a started controller, since the message waited for comes from the PC's handling of the
    // list and not from the source. The source stays alive until the wait is over. False means
    // that the message did not come in time.
    bool LoadList() {
        kesto::phonedata::ApplicationSyncSource source;
        source.startSync(nullptr);
        return bus.WaitForMessage(ASYNC_UM_APP_LIST_LOADED, 0, 0);
    }

    kesto::phonesim::AppsModel apps;
    std::unique_ptr<kesto::test::ControllerHarness> harness;
    fs::path iconFolder;
    std::mutex iconMutex;
    std::vector<std::string> iconRequests;
    bool requestedEarly = false;
    // Atomic because a test changes it while the phone's side may be reading it.
    std::atomic<bool> silent{false};  // the phone answers no apps request
};

}  // namespace

TEST_F(AppsControllerPeer, LoadingTheListPostsAndSendsIconBatchesOneAfterAnother) {
    // Starting at 100 gives every name three digits, from n100 to n124.
    for (int i = 0; i < 25; ++i)
        apps.Install(App("com.app.n" + std::to_string(100 + i), "应用" + std::to_string(i)));
    apps.Install(App("com.has.icon", "有图标"));
    fs::create_directories(iconFolder);
    // This icon is on disk before the list is loaded, so of the 26 apps only 25 have to be asked
    // for.
    std::ofstream(iconFolder / "com.has.icon.png") << "old";
    AppsManagerController& controller = harness->Start();

    ASSERT_TRUE(LoadList());
    EXPECT_TRUE(controller.IsAppsLoaded());
    EXPECT_TRUE(bus.WaitForMessage(WM_APP_DOWNLOAD_EVENT, APP_DOWNLOAD_APPS_LOADED, 0));
    EXPECT_TRUE(bus.WaitForMessage(ASYNC_UM_APP_UPDATES_CHANGED, 0, 0));  // no server to ask
    // Waiting for all 25 icons first means that every batch has been sent by the time the requests
    // are read below.
    ASSERT_TRUE(bus.WaitFor([](const auto& messages) {
        return std::count_if(messages.begin(), messages.end(), [](const PostedMessage& m) {
                   return m.message == ASYNC_UM_APP_ICON_READY;
               }) == 25;
    }));

    const std::vector<std::string> batches = IconRequests();
    ASSERT_EQ(batches.size(), 3u);
    // At most ten names go into one request, so 25 missing icons make batches of 10, 10 and 5.
    EXPECT_EQ(Split(batches[0]).size(), 10u);
    EXPECT_EQ(Split(batches[1]).size(), 10u);
    EXPECT_EQ(Split(batches[2]).size(), 5u);
    // Only the last batch ends with a colon; the ones with more to follow do not.
    EXPECT_NE(batches[0].back(), ':');
    EXPECT_NE(batches[1].back(), ':');
    EXPECT_EQ(batches[2].back(), ':');
    EXPECT_FALSE(requestedEarly);
    for (const std::string& batch : batches) EXPECT_EQ(batch.find("com.has.icon"), std::string::npos);

    PhoneAppList& list = *controller.GetAppItems();
    EXPECT_EQ(list.GetCount(), 26);
    // The app that was never asked for still gets its picture, from the file that was already
    // there.
    EXPECT_EQ(kesto::platform::FsPath(list.GetTaskInfo("com.has.icon").localImage),
              iconFolder / "com.has.icon.png");
    // The last of the 25 apps (100 + 24), so its icon came with the third batch.
    std::ifstream icon(iconFolder / "com.app.n124.png", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(icon), {}), "PNG:com.app.n124");
    EXPECT_EQ(kesto::platform::FsPath(list.GetTaskInfo("com.app.n124").localImage),
              iconFolder / "com.app.n124.png");
}

TEST_F(AppsControllerPeer, PackagePushesUpdateTheListAndPost) {
    apps.Install(App("com.a.first", "第一"));
    harness->downloadDialogShown = true;
    AppsManagerController& controller = harness->Start();
    ASSERT_TRUE(LoadList());
    // The icon of the app already installed has to arrive before the bus is cleared. Coming later,
    // its message would be counted with those of the push.
    ASSERT_TRUE(bus.WaitFor([](const auto& messages) {
        return std::any_of(messages.begin(), messages.end(),
                           [](const PostedMessage& m) { return m.message == ASYNC_UM_APP_ICON_READY; });
    }));
    bus.Clear();

    SimApp added = App("com.b.added", "新应用");
    added.md5 = "d41d8cd98f00b204e9800998ecf8427e";
    ASSERT_TRUE(apps.PushInstalled(*server, added));
    // The icon is the last step of a push. The messages and records checked after this line are
    // read without a wait, because they must already be there.
    ASSERT_TRUE(bus.WaitForMessage(ASYNC_UM_APP_ICON_READY, 0));
    EXPECT_EQ(PackagesOf(bus.Messages(ASYNC_UM_APP_PACKAGE_ADDED)), std::vector<std::string>{"com.b.added"});
    EXPECT_EQ(PackagesOf(bus.Messages(ASYNC_UM_APP_ICON_READY)), std::vector<std::string>{"com.b.added"});
    const auto dialog = bus.Messages(WM_APP_DOWNLOAD_EVENT);
    ASSERT_EQ(dialog.size(), 2u);
    EXPECT_EQ(dialog[0].wParam, APP_DOWNLOAD_PACKAGE_ADDED);
    EXPECT_EQ(dialog[1].wParam, APP_DOWNLOAD_PACKAGE_ADDED_ITEM);
    // Both dialog events carry the package, the general one first and then the one for the item.
    EXPECT_EQ(PackagesOf(dialog), (std::vector<std::string>{"com.b.added", "com.b.added"}));
    EXPECT_NE(dialog[0].lParam, dialog[1].lParam);  // one copy each
    EXPECT_TRUE(controller.GetAppItems()->Contains("com.b.added"));
    // A pushed app is asked for alone, and its request has no closing colon, unlike the last batch
    // of a list.
    EXPECT_EQ(IconRequests().back(), "com.b.added");
    {
        // The block ends the lock before the next push, so that whatever records the next scan is
        // not kept waiting.
        std::lock_guard guard(harness->scan.mutex);
        ASSERT_EQ(harness->scan.added.size(), 1u);
        EXPECT_EQ(harness->scan.added[0].package, "com.b.added");
        EXPECT_EQ(harness->scan.added[0].label, "新应用");
        EXPECT_EQ(harness->scan.added[0].md5, "d41d8cd98f00b204e9800998ecf8427e");
    }

    // The same package again (an upgrade) replaces the record without a removal message.
    added.versionCode = 3;
    ASSERT_TRUE(apps.PushInstalled(*server, added));
    // The bus was not cleared after the first push, so the second message for this package brings
    // the count to 2.
    ASSERT_TRUE(bus.WaitFor([](const auto& messages) {
        return std::count_if(messages.begin(), messages.end(), [](const PostedMessage& m) {
                   return m.message == ASYNC_UM_APP_PACKAGE_ADDED;
               }) == 2;
    }));
    EXPECT_EQ(controller.GetAppItems()->GetTaskInfo("com.b.added").GetAppInfo()->versionCode, 3);
    // The first app and the upgraded one: the upgrade took the old record's place and did not add
    // a third.
    EXPECT_EQ(controller.GetAppItems()->GetCount(), 2);
    EXPECT_TRUE(bus.Messages(ASYNC_UM_APP_ITEM_REMOVED).empty());

    ASSERT_TRUE(apps.PushRemoved(*server, "com.b.added"));
    ASSERT_TRUE(bus.WaitForMessage(ASYNC_UM_APP_ITEM_REMOVED, 0));
    // Neither the list nor the icon file is polled, so both must be gone by the time the removal
    // message is posted.
    EXPECT_FALSE(controller.GetAppItems()->Contains("com.b.added"));
    EXPECT_FALSE(fs::exists(iconFolder / "com.b.added.png"));
    EXPECT_TRUE(bus.WaitForMessage(ASYNC_UM_APP_UPDATES_CHANGED, 0, 1));
    // Polled, unlike the checks above, since the scan may hear of the removal after the message is
    // out.
    EXPECT_TRUE(Eventually([&] {
        std::lock_guard guard(harness->scan.mutex);
        return harness->scan.removed == std::vector<std::string>{"com.b.added"};
    }));
}

// The demo phone's list, as `phonesim --demo` serves it, reaches the controller whole: user and
// system apps with versions and sizes, and an icon file for every one of them.
TEST_F(AppsControllerPeer, TheDemoPhonesAppsLoadWithTheirIcons) {
    kesto::phonesim::FillDemoApps(apps);
    AppsManagerController& controller = harness->Start();
    ASSERT_TRUE(LoadList());
    PhoneAppList& list = *controller.GetAppItems();
    int total = 0, system = 0, updatable = 0;
    list.GetCounts(total, system, updatable);
    // The total includes the system apps, so ten of the twenty are the user's.
    EXPECT_EQ(total, 20);
    EXPECT_EQ(system, 10);
    const DownloadTaskInfo weather = list.GetTaskInfo("com.kesto.demo.weather");
    // Ends the test here if the package is missing, before the lines below read through the
    // pointer.
    ASSERT_NE(weather.GetAppInfo(), nullptr);
    EXPECT_EQ(weather.title, L"晴雨天气");
    EXPECT_EQ(weather.GetAppInfo()->versionName, "5.2.1");
    EXPECT_EQ(weather.size, 18874368);
    // Every app must have its icon message, system apps too, before the files are opened.
    ASSERT_TRUE(bus.WaitFor([](const auto& messages) {
        return std::count_if(messages.begin(), messages.end(), [](const PostedMessage& m) {
                   return m.message == ASYNC_UM_APP_ICON_READY;
               }) == 20;
    }));
    for (const std::string& package : list.GetAllPackages()) {
        SCOPED_TRACE(package);
        std::ifstream icon(iconFolder / (package + ".png"), std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(icon), {});
        // These eight bytes are the signature that every PNG file starts with. The check shows
        // that image data reached the disk, not that the picture can be decoded.
        EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
    }
}

// A phone that never sends its list: once the time is up the pages are told, so that neither the
// apps page nor the summary page's upgrade strip waits for ever; a later list clears the failure.
TEST_F(AppsControllerPeer, AListThePhoneNeverSendsFailsAfterTheTimeout) {
    apps.Install(App("com.a.first", "第一"));
    silent = true;
    // Set before Start, like the silence, so that the controller works with the short limit from
    // the beginning.
    harness->settings.appListTimeout = std::chrono::milliseconds(300);
    AppsManagerController& controller = harness->Start();
    // LoadList is no use here: it waits for the message that the list has loaded, which must not
    // come.
    kesto::phonedata::ApplicationSyncSource source;
    source.startSync(nullptr);
    ASSERT_TRUE(bus.WaitForMessage(ASYNC_UM_APP_UPGRADE_QUERY_FAILED, 0, 0));
    // A failure also tells the pages that the updates have changed, as a loaded list does, so they
    // need no separate path to stop waiting.
    EXPECT_TRUE(bus.WaitForMessage(ASYNC_UM_APP_UPDATES_CHANGED, 0, 0));
    EXPECT_TRUE(controller.AppListFailed());
    EXPECT_FALSE(controller.IsAppsLoaded());

    silent = false;
    // The request made during the silence is never answered later, so a new sync has to ask again.
    // Its list must both clear the failure and mark the apps as loaded.
    ASSERT_TRUE(LoadList());
    EXPECT_FALSE(controller.AppListFailed());
    EXPECT_TRUE(controller.IsAppsLoaded());
}
