// The apps controller's install and uninstall jobs against the simulated phone: over USB through
// Debian's adb server on a private port and phonesim's adb daemon, over Wi-Fi through the phone
// link and the companion app's answers and device messages. Also completed app downloads, which a
// download manager without stand-ins queues for installation by the program's own view of the
// phone (the USB device manager's connection type and the adb device list).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>

#include "connection/adb/adb_server_port.h"
#include "connection/link_fixture.h"
#include "connection/socket/device_messages.h"
#include "connection/socket/phone_info.h"
#include "connection/socket/request_command.h"
#include "foundation/text/text_convert.h"
#include "phonedata/export/backup_thread.h"
#include "phonesim/adb/adb_daemon.h"
#include "phonesim/apps/apps_model.h"
#include "phonesim/apps/install_phone.h"
#include "platform/os/encoding.h"
#include "platform/os/folders.h"
#include "platform/os/process.h"
#include "services/apps/apps_manager_controller.h"
#include "connection/usb/adb_connection.h"
#include "services/download/download_manager.h"
#include "support/adb_peer.h"
#include "support/app_download.h"
#include "support/fake_http/fake_http_server.h"
#include "support/install_recorder.h"
#include "support/temp_dirs.h"
#include "support/usb_install_phone.h"

namespace kesto::services {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using phonesim::PhoneDecision;

// The same path has to turn up in the delete request, the file push and the install request. It
// lies under the "/storage/sdcard0" root that SetUp hands to SetPhoneSdPaths, so the two have to
// change together.
constexpr const char* kTempApk = "/storage/sdcard0/KestoPhone/tmp.apk";

// Binary mode keeps the bytes as they are on disk, which matters because the result serves as the
// lookup key in apkPackages and is compared with the data pushed to the phone. A file that cannot
// be opened gives an empty string.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The label repeats the package name and the version code keeps its default; a test that needs a
// version sets it on the returned record.
phonesim::SimApp SimAppNamed(const std::string& package) {
    phonesim::SimApp app;
    app.package = package;
    app.label = package;
    return app;
}

// The main window's part: device messages 3, 4 and 5 go to the controller.
struct DeviceMessageRouter : kesto::connection::IDeviceMessagesListener {
    // The pointer is loaded once, so the null check and the calls use the same value even if
    // TearDown clears it in between. Messages of other types, and those that come while no
    // controller is set, are dropped.
    void OnDeviceMessage(const kesto::connection::DeviceMessage& message) override {
        AppsManagerController* c = controller.load();
        if (!c) return;
        if (message.type == 3) c->OnPhoneUninstallCancel();
        if (message.type == 4) c->OnPhoneInstallCancel();
        if (message.type == 5) c->OnPhoneUninstallOk();
    }
    std::atomic<AppsManagerController*> controller{nullptr};
};

// Two simulated phones stand side by side: adbPhone behind the adb server for the USB route, and
// apps with installPhone behind the link server for the Wi-Fi route. They keep separate package
// lists, so a test that needs an app on both adds it to both. connectType picks the route and
// starts at 1, USB; the Wi-Fi tests set it to 0 before their first job.
class AppsJobsPeer : public test::LinkTest {
protected:
    // The order counts: the private port is set before the adb server starts, the request hook is
    // in place before the link connects, and the download manager and uploader exist before the
    // controller that is given raw pointers to them.
    void SetUp() override {
        LinkTest::SetUp();
        platform::SetProgramDirectoryOverride(test::StagedProgramDir());
        kesto::connection::SetAdbServerPort(adb.port());
        ASSERT_TRUE(adb.Start()) << "the adb server did not come up";
        ASSERT_TRUE(adb.Connect(daemon.serial())) << "the adb server did not accept phonesim";
        serial = platform::DecodeToWide(daemon.serial(), platform::Charset::Utf8);
        // An install over adb is announced by the companion app on the link, as on a phone.
        adbPhone.SetPackageResolver([this](const std::string& bytes) -> std::optional<std::string> {
            // Guards apkPackages against BuildApk, which fills it from the test body while the
            // simulated phone may be asking. The lock is still held during the push, so the
            // announcement goes out before the resolver returns the name.
            std::lock_guard lock(apksMutex);
            auto found = apkPackages.find(bytes);
            // Bytes that BuildApk never registered name no package, and nothing is announced for
            // them.
            if (found == apkPackages.end()) return std::nullopt;
            phonesim::SimApp app;
            app.package = found->second;
            app.label = found->second;
            apps.PushInstalled(*server, app);
            return found->second;
        });
        installPhone.Attach(*server);
        // The apps model's hook is passed into the install phone's hook, so the one hook the
        // server holds can serve both the job commands and the app list.
        server->SetRequestHook(installPhone.Hook(apps.Hook()));
        ASSERT_TRUE(ConnectAll());
        kesto::connection::SetPhoneSdPaths("/storage/sdcard0", "");

        DownloadManagerSettings d;
        d.downloadRoot = platform::WideFromPath(dir / "download");
        d.iconFolder = platform::WideFromPath(dir / "icons");
        d.readyForInstall = [] { return false; };
        d.workers = 1;
        d.connection = manager.get();
        // The serial and the connection type are given as callables, so a value changed by a test
        // after SetUp is seen at the next question.
        d.currentSerial = [this] { return CurrentSerial(); };
        d.connectType = [this] { return connectType.load(); };
        // The manager's Wi-Fi route leads back into the controller. The pointer is read when an
        // install runs, not here, because the controller is created further down and needs this
        // manager first.
        d.linkInstall = [this](const std::wstring& apk, int* result) {
            return controller->InstallAppToPhone(apk, result);
        };
        downloads = std::make_unique<DownloadManager>(d);
        downloads->AddInstallTaskStatusHandler(&recorder);
        uploader = std::make_unique<phonedata::Upload2PhoneThread>(manager.get());

        AppsManagerControllerSettings c;
        c.connection = manager.get();
        c.downloads = downloads.get();
        c.uploader = uploader.get();
        c.currentSerial = [this] { return CurrentSerial(); };
        c.connectType = [this] { return connectType.load(); };
        c.downloadManagerShown = [] { return false; };
        // The factory hands back an empty pointer, so the controller gets no information requestor
        // in these tests.
        c.makeRequestor = [](PhoneAppList*) { return std::unique_ptr<ApplicationInfoRequestor>(); };
        controller = std::make_unique<AppsManagerController>(c);
        router.controller = controller.get();
        // Registered last, after the router has its controller, so that a message arriving at once
        // is not dropped.
        kesto::connection::DeviceMessagesSubscriber::getInstance().AddListener(&router);
    }

    // Takes things down against the direction of their use. The listener goes first so no new
    // device message reaches the controller, and the controller goes before the download manager
    // and the uploader because it was given raw pointers to them. The SD paths and the program
    // directory are process-wide settings and are put back for the next test.
    void TearDown() override {
        kesto::connection::DeviceMessagesSubscriber::getInstance().RemoveListener(&router);
        router.controller = nullptr;
        downloads->Release();  // ends a running install before the controller goes
        controller.reset();
        downloads.reset();
        uploader.reset();
        kesto::connection::SetPhoneSdPaths("", "");
        platform::SetProgramDirectoryOverride(std::nullopt);
        LinkTest::TearDown();
    }

    // Returns a copy made under the lock, as the settings' callbacks may ask from a job's thread.
    std::wstring CurrentSerial() {
        std::lock_guard lock(serialMutex);
        return serial;
    }

    // A real APK built with the program's aapt copy; the simulated phones know its package.
    fs::path BuildApk(const std::string& package) {
        // The APK is built before the lock is taken, so a resolver call for another APK does not
        // wait for the build.
        const auto apk = test::BuildTestApk(dir.path(), package);
        std::lock_guard lock(apksMutex);
        // The whole file content is the key because the bytes are what the resolver is given. An
        // APK built past this method would install over USB without a known package.
        apkPackages[ReadAll(apk)] = package;
        return apk;
    }

    // The packages carried by the posted messages of this id.
    std::vector<std::string> Posted(uint32_t message) {
        std::vector<std::string> packages;
        // A message without a string payload adds an empty entry instead of being skipped, so the
        // size of the result equals the number of messages and a missing payload shows up in the
        // comparison.
        for (const auto& m : bus.Messages(message)) packages.push_back(m.Payload<std::string>() ? *m.Payload<std::string>() : "");
        return packages;
    }

    test::TempHome home;
    test::TempDir dir;
    test::AdbPeerServer adb;
    phonesim::AdbPhone adbPhone;
    phonesim::AdbDaemon daemon{adbPhone};
    // The apps of the phone at the other end of the link, which the controller's list is filled
    // from. Installing here does not put the package on adbPhone.
    phonesim::AppsModel apps;
    phonesim::InstallPhone installPhone{apps};
    std::mutex apksMutex;
    // APK content to package name, guarded by apksMutex.
    std::map<std::string, std::string> apkPackages;
    std::mutex serialMutex;
    std::wstring serial;
    // Shared by the download manager and the controller, so both see the same route. 1 leads
    // installs through adb, 0 through the link.
    std::atomic<int> connectType{1};
    test::InstallRecorder recorder;
    DeviceMessageRouter router;
    std::unique_ptr<DownloadManager> downloads;
    std::unique_ptr<phonedata::Upload2PhoneThread> uploader;
    std::unique_ptr<AppsManagerController> controller;
};

// Follows one install through its three witnesses: the recorder for the queue's reports, adbPhone
// for the package itself, and the bus for what the windows are told.
TEST_F(AppsJobsPeer, APickedApkInstallsOverUsbAndTheListFollowsThePhone) {
    const auto apk = BuildApk("com.example.usb");
    controller->InstallLocalApk(apk.wstring());
    // If the wait times out, the failure text lists the ids of the messages posted so far and the
    // APK's size, which shows how far the install got.
    ASSERT_TRUE(recorder.WaitEnded(1)) << [&] {
        std::string ids;
        for (const auto& m : bus.Messages()) ids += std::to_string(m.message) + " ";
        return ids + " apk " + std::to_string(fs::file_size(apk));
    }();
    // The id is made up during InstallLocalApk, so the expected trace takes it from the first
    // recorded event. Both entries must carry that same id.
    EXPECT_EQ(recorder.Trace(), (std::vector<std::string>{"started:" + recorder.Events()[0].id,
                                                          "succeeded:" + recorder.Events()[0].id}));
    // Status 3 goes with the start of an install and 1 with its success.
    EXPECT_EQ(recorder.Events()[0].status, 3);
    EXPECT_EQ(recorder.Events()[1].status, 1);
    EXPECT_TRUE(adbPhone.HasPackage("com.example.usb"));
    // The companion app's announcement travels over the link, apart from adb's answer, so it may
    // still be on its way when the install has ended.
    ASSERT_TRUE(bus.WaitFor([](const auto& m) {
        return std::any_of(m.begin(), m.end(), [](const auto& p) { return p.message == ASYNC_UM_APP_PACKAGE_ADDED; });
    }));
    EXPECT_EQ(Posted(ASYNC_UM_APP_INSTALL_QUEUED), std::vector<std::string>{"com.example.usb"});
    EXPECT_EQ(Posted(ASYNC_UM_APP_PACKAGE_ADDED), std::vector<std::string>{"com.example.usb"});
    ASSERT_TRUE(controller->GetAppItems()->Contains("com.example.usb"));
    // The item's task status falls back to 0 once the install is over, possibly a little after the
    // package was added, hence the polling.
    EXPECT_TRUE(Eventually([&] { return controller->GetAppItems()->GetTaskInfo("com.example.usb").status == 0; }));
}

TEST_F(AppsJobsPeer, OverWifiTheApkIsPushedAfterTheDeleteAndCancelledOnThePhone) {
    connectType = 0;
    const auto apk = BuildApk("com.example.wifi");
    // The decision is queued before the install starts, so it is there when the phone receives the
    // request.
    installPhone.QueueInstallDecision(PhoneDecision::Cancel);
    controller->InstallLocalApk(apk.wstring());
    ASSERT_TRUE(recorder.WaitEnded(1));
    const auto end = recorder.Events().back();
    // A refusal on the phone is kept apart from a failure: event "aborted" with status 11 and
    // result -1, where a failure has event "failed" and a code such as 29.
    EXPECT_EQ(end.event, "aborted");
    EXPECT_EQ(end.status, 11);
    EXPECT_EQ(end.resultCode, -1);

    EXPECT_EQ(installPhone.DeletedPaths(), std::vector<std::string>{kTempApk});
    EXPECT_EQ(installPhone.InstallRequests(), std::vector<std::string>{kTempApk});
    // Checked with ASSERT before it is dereferenced below, as nothing is returned for a path that
    // was not pushed.
    const auto pushed = model.Pushed(kTempApk);
    ASSERT_TRUE(pushed);
    EXPECT_EQ(pushed->data, ReadAll(apk));
    // Delete, then the push, then the install command.
    std::vector<std::string> order;
    for (const auto& r : server->Received()) {
        if (r.packet.cmd == 0x50 && r.packet.subcmd == 0x202) order.push_back("delete");
        if (r.packet.cmd == 0x100 && r.packet.subcmd == 0x30) order.push_back("install");
        const bool push = r.packet.cmd == 0x50 && r.packet.subcmd == 0x180;
        // A file may arrive in several push packets, so neighbouring ones count as one step.
        // Delete, push, push, install becomes delete, push, install, while a push after the
        // install command would still appear as a fourth entry.
        if (push && (order.empty() || order.back() != "push")) order.push_back("push");
    }
    EXPECT_EQ(order, (std::vector<std::string>{"delete", "push", "install"}));
    // Unlike a success, which returns the item to 0, a cancelled install leaves 11 on the app's
    // item.
    EXPECT_TRUE(Eventually([&] { return controller->GetAppItems()->GetTaskInfo("com.example.wifi").status == 11; }));
}

TEST_F(AppsJobsPeer, OverWifiAnAcceptedInstallEndsWithThePackageAddedPush) {
    connectType = 0;
    const auto apk = BuildApk("com.example.accepted");
    // The install request carries a path and no package name, so the phone has to be told which
    // app comes out of it. No decision is queued in this test; the phone then accepts.
    installPhone.SetInstalledApp([](const std::string&) {
        phonesim::SimApp app;
        app.package = "com.example.accepted";
        app.label = "accepted";
        return app;
    });
    controller->InstallLocalApk(apk.wstring());
    ASSERT_TRUE(recorder.WaitEnded(1));
    EXPECT_EQ(recorder.Events().back().event, "succeeded");
    // The package-added push ends the wait first and is announced after it.
    ASSERT_TRUE(Eventually([&] { return !bus.Messages(ASYNC_UM_APP_PACKAGE_ADDED).empty(); }));
    EXPECT_EQ(Posted(ASYNC_UM_APP_PACKAGE_ADDED), std::vector<std::string>{"com.example.accepted"});
}

// The delete is the first step of the Wi-Fi route, so a bad answer to it must leave no trace of
// the later ones: no pushed file and no install request. The result is 29, the code the queue also
// reports for outcomes it has no own code for.
TEST_F(AppsJobsPeer, AFailedDeleteEndsTheWifiInstallWithoutTheInstallCommand) {
    connectType = 0;
    installPhone.SetDeleteAnswer("failed");
    const auto apk = BuildApk("com.example.nodelete");
    controller->InstallLocalApk(apk.wstring());
    ASSERT_TRUE(recorder.WaitEnded(1));
    EXPECT_EQ(recorder.Events().back().event, "failed");
    EXPECT_EQ(recorder.Events().back().resultCode, 29);
    EXPECT_TRUE(installPhone.InstallRequests().empty());
    EXPECT_FALSE(model.Pushed(kTempApk));
}

TEST_F(AppsJobsPeer, TheSameApkPickedTwiceIsQueuedOnceAndUnpluggingReleasesItsWait) {
    connectType = 0;
    // The phone takes the request and never answers, which holds the install in its wait for as
    // long as the test needs.
    installPhone.QueueInstallDecision(PhoneDecision::Silent);
    const auto apk = BuildApk("com.example.twice");
    controller->InstallLocalApk(apk.wstring());
    // Picks the APK again right after the first time, when the install may not have reached the
    // phone yet; the third pick below comes while the phone is surely being waited for. Both must
    // be refused.
    controller->InstallLocalApk(apk.wstring());
    ASSERT_TRUE(Eventually([&] { return installPhone.InstallRequests().size() == 1; }));
    controller->InstallLocalApk(apk.wstring());
    // A queueing that must not happen cannot be waited for, so a wrong one gets this long to show.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(downloads->GetInstallTaskQueue().Size(), 1u);
    EXPECT_EQ(Posted(ASYNC_UM_APP_INSTALL_QUEUED).size(), 1u);

    const auto started = std::chrono::steady_clock::now();
    server->Stop();  // the phone leaves while the install waits for the user
    ASSERT_TRUE(recorder.WaitEnded(1, 10s));
    // The phone never answers, so the end can come from the lost link alone. It has to be noticed
    // within the limit and not after the full wait for a user's decision.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(recorder.Events().back().event, "aborted");
    EXPECT_EQ(recorder.Events().back().resultCode, -1);
    // One "started" and one "aborted" entry; a second queued copy would have added its own.
    EXPECT_EQ(recorder.Trace().size(), 2u) << "installed once";
}

TEST_F(AppsJobsPeer, ABatchOverWifiGoesOnAfterAnUninstallCancelledOnThePhone) {
    connectType = 0;
    for (const char* p : {"com.example.one", "com.example.two", "com.example.three"}) apps.Install(SimAppNamed(p));
    kesto::connection::CCapGetAppsCommand list;
    // Asks the phone for its apps so the controller's list has records for the packages; the test
    // waits for the count before it starts the batch.
    manager->ExecuteCommand(&list, kAppsChannel);
    ASSERT_TRUE(Eventually([&] { return controller->GetAppItems()->GetCount() == 3; }));
    installPhone.QueueUninstallDecision(PhoneDecision::Accept);
    // Decisions are used up in the order of the requests, so the cancel falls on
    // "com.example.two". The batch must still send the third request, and the list goes from 3
    // apps to 1.
    installPhone.QueueUninstallDecision(PhoneDecision::Cancel);
    installPhone.QueueUninstallDecision(PhoneDecision::Accept);
    controller->BatchUninstallApplications({"com.example.one", "com.example.two", "com.example.three"});
    ASSERT_TRUE(Eventually([&] { return Posted(ASYNC_UM_APP_UNINSTALLED).size() == 2; }));
    EXPECT_EQ(installPhone.UninstallRequests(),
              (std::vector<std::string>{"com.example.one", "com.example.two", "com.example.three"}));
    EXPECT_EQ(Posted(ASYNC_UM_APP_UNINSTALLED), (std::vector<std::string>{"com.example.one", "com.example.three"}));
    ASSERT_TRUE(Eventually([&] { return controller->GetAppItems()->GetCount() == 1; }));
    // The cancelled app goes back to status 0 and does not keep a pending or failed mark.
    EXPECT_EQ(controller->GetAppItems()->GetTaskInfo("com.example.two").status, 0);
    EXPECT_TRUE(controller->IsPendingUninstallEmpty());
}

// "com.example.kept" is in the companion app's list but was never added to adbPhone, so adb has
// nothing to remove and its uninstall fails. "com.example.gone" is on both and succeeds.
TEST_F(AppsJobsPeer, OverUsbAFailedUninstallInABatchShowsTheFailureAndBadNamesNeverReachAdb) {
    for (const char* p : {"com.example.kept", "com.example.gone"}) apps.Install(SimAppNamed(p));
    adbPhone.AddPackage("com.example.gone");
    kesto::connection::CCapGetAppsCommand list;
    manager->ExecuteCommand(&list, kAppsChannel);
    ASSERT_TRUE(Eventually([&] { return controller->GetAppItems()->GetCount() == 2; }));
    // The failing name and the malformed one come before the good one, so the removal of
    // "com.example.gone" shows that the batch goes on past both.
    controller->BatchUninstallApplications({"com.example.kept", "bad;rm -rf /", "com.example.gone"});
    ASSERT_TRUE(Eventually([&] { return controller->IsPendingUninstallEmpty(); }));
    ASSERT_TRUE(Eventually([&] { return Posted(ASYNC_UM_APP_UNINSTALLED).size() == 1; }));
    EXPECT_EQ(Posted(ASYNC_UM_APP_UNINSTALLED), std::vector<std::string>{"com.example.gone"});
    // The malformed name has no entry here: it is dropped without a failure message, while a
    // failed uninstall posts one.
    EXPECT_EQ(Posted(ASYNC_UM_APP_UNINSTALL_FAILED), std::vector<std::string>{"com.example.kept"});
    const auto kept = controller->GetAppItems()->GetTaskInfo("com.example.kept");
    EXPECT_EQ(kept.status, 14);
    // The status text is stored in the ANSI encoding, so the wide literal, "uninstall failed" in
    // Chinese, is converted before the comparison.
    EXPECT_EQ(kept.statusText, kesto::UnicodeToAnsi(L"卸载失败"));
    // Searches the recorded shell commands for the start of the malformed name, so that even a
    // quoted or shortened form of it would be found.
    for (const auto& command : adbPhone.ShellCommands()) EXPECT_EQ(command.find("bad"), std::string::npos) << command;
}

// Every view of an app's state (the store pages, the summary page) hears each change of the phone's
// apps through the install listeners: a single uninstall (whose record may be gone before the
// phone's removal push, which then finds nothing), one of a batch, an install the phone reports by
// itself. (A change may be told twice: by the job and by the phone's push.)
TEST_F(AppsJobsPeer, UninstallsAndAnInstallThePhoneReportsReachTheInstallListeners) {
    connectType = 0;
    for (const char* p : {"com.example.single", "com.example.batched"}) apps.Install(SimAppNamed(p));
    kesto::connection::CCapGetAppsCommand list;
    manager->ExecuteCommand(&list, kAppsChannel);
    ASSERT_TRUE(Eventually([&] { return controller->GetAppItems()->GetCount() == 2; }));
    // Looks for the entry anywhere in the list and ignores how often it occurs. Entries read
    // package, change and version: "com.example.single:2:0" is a removal, "com.example.fresh:1:7"
    // an install of version code 7.
    const auto told = [&](const std::string& change) {
        return Eventually([&] {
            const auto changes = recorder.PhoneApps();
            return std::find(changes.begin(), changes.end(), change) != changes.end();
        });
    };

    installPhone.QueueUninstallDecision(PhoneDecision::Accept);
    controller->UninstallApp("com.example.single");
    EXPECT_TRUE(told("com.example.single:2:0"));

    installPhone.QueueUninstallDecision(PhoneDecision::Accept);
    controller->BatchUninstallApplications({"com.example.batched"});
    EXPECT_TRUE(told("com.example.batched:2:0"));

    phonesim::SimApp fresh = SimAppNamed("com.example.fresh");
    // A version other than 0 shows that the phone's own value reaches the listeners.
    fresh.versionCode = 7;
    ASSERT_TRUE(apps.PushInstalled(*server, fresh));
    EXPECT_TRUE(told("com.example.fresh:1:7"));

    std::vector<std::string> distinct;
    // Drops repeats but keeps the order of first appearance, so the comparison below tolerates a
    // change told twice and still catches an unexpected one or a wrong order.
    for (const std::string& change : recorder.PhoneApps())
        if (std::find(distinct.begin(), distinct.end(), change) == distinct.end()) distinct.push_back(change);
    EXPECT_EQ(distinct, (std::vector<std::string>{"com.example.single:2:0", "com.example.batched:2:0",
                                                  "com.example.fresh:1:7"}));
    // The trace holds the install queue's reports, which are separate from the phone's app
    // changes. An app the phone installed by itself must not look like a job of the queue.
    EXPECT_EQ(recorder.Trace(), std::vector<std::string>{}) << "no install of the queue was reported";
}

// A single uninstall over USB, with the phone's package-removed push on either side of adb's answer
// (half a second apart): the job and the push each tell the listeners, whichever comes first (until
// its push the phone may still answer a status request with the app installed, so the push is told
// even when the job already removed the record). The app leaves the list either way, announced once.
struct RemovalOrderCase {
    const char* name;
    phonesim::AdbPhone::RemovalTold when;
    bool listedAtPush;  // the app's record when the phone pushes its removal
    long told;          // how many times the listeners hear the app gone
};

// GoogleTest finds this by its name and prints the case's name in failures instead of the raw
// bytes of the struct.
void PrintTo(const RemovalOrderCase& c, std::ostream* os) { *os << c.name; }

class RemovalOrderPeer : public AppsJobsPeer, public ::testing::WithParamInterface<RemovalOrderCase> {};

// The app is put on both phones, so adb can remove it and the controller has a record to lose. The
// package listener then plays the companion app and sends the removal push at the moment the case
// asks for.
TEST_P(RemovalOrderPeer, AnUninstallIsToldWhicheverSideOfAdbsAnswerThePhonePushesTheRemoval) {
    const RemovalOrderCase& c = GetParam();
    const std::string package = "com.example.gone";
    apps.Install(SimAppNamed(package));
    adbPhone.AddPackage(package);
    // -1 stands for "no push yet", so a push that never came cannot pass for either expected
    // value.
    std::atomic<int> listedAtPush{-1};
    std::atomic<bool> pushed{false};
    adbPhone.SetPackageListener([&](const std::string& removed, const std::string* apk) {
        // The listener is also given installs, with their APK; a null APK marks a removal.
        if (apk) return;
        // Read before the push is sent, because the push itself can take the record away. The flag
        // is set last, so whoever sees it true also finds this value written.
        listedAtPush = controller->GetAppItems()->Contains(removed) ? 1 : 0;
        apps.PushRemoved(*server, removed);
        pushed = true;
    });
    adbPhone.SetRemovalTold(c.when, 500ms);
    kesto::connection::CCapGetAppsCommand list;
    manager->ExecuteCommand(&list, kAppsChannel);
    ASSERT_TRUE(Eventually([&] { return controller->GetAppItems()->GetCount() == 1; }));

    controller->UninstallApp(package);
    const auto told = [&] {
        const auto changes = recorder.PhoneApps();
        // Counts the exact entry, "com.example.gone:2:0", since this test, unlike the previous
        // one, is about how many times the change is told.
        return std::count(changes.begin(), changes.end(), package + ":2:0");
    };
    // Both conditions are polled together because the job and the push report from different
    // sides, up to half a second apart.
    EXPECT_TRUE(Eventually([&] { return pushed.load() && told() == c.told; })) << "told " << told() << " times";
    EXPECT_EQ(listedAtPush.load(), c.listedAtPush ? 1 : 0);
    EXPECT_FALSE(controller->GetAppItems()->Contains(package));
    EXPECT_EQ(Posted(ASYNC_UM_APP_UNINSTALLED), std::vector<std::string>{package});
}

// Both orders expect two tellings and differ in the record: it is still listed when the push
// precedes adb's answer, and already removed by the job when the push follows. The tests are named
// by index because the case names contain spaces, which GoogleTest does not allow in a test name.
INSTANTIATE_TEST_SUITE_P(
    Orders, RemovalOrderPeer,
    ::testing::Values(RemovalOrderCase{"push before the answer", phonesim::AdbPhone::RemovalTold::BeforeAnswer, true, 2},
                      RemovalOrderCase{"push after the answer", phonesim::AdbPhone::RemovalTold::AfterAnswer, false, 2}),
    [](const ::testing::TestParamInfo<RemovalOrderCase>& info) { return info.index == 0 ? "PushFirst" : "AnswerFirst"; });

// A phone as the program knows it when a download completes: the USB device manager's connection
// type, and a paired Wi-Fi phone as the device list's current record (never listed) or a USB phone
// listed first with its status.
struct AutoInstallCase {
    const char* name;
    // Given both to the program's AdbConnection and to the fixture's connectType, so the second
    // manager and the controller agree on the route.
    int connectionType;
    int listedStatus;  // of the listed USB phone; -1: none listed (a Wi-Fi phone is current)
    // Whether the completed download is expected to be installed without any further call.
    bool installed;
};

void PrintTo(const AutoInstallCase& c, std::ostream* os) { *os << c.name; }

class AutoInstallPeer : public AppsJobsPeer, public ::testing::WithParamInterface<AutoInstallCase> {
protected:
    // The second manager is released before the base class destroys the controller, because its
    // Wi-Fi route calls into it. The device list and the connection type live in singletons, so
    // they are emptied here or the next test would start with this test's phone.
    void TearDown() override {
        if (completing) completing->Release();
        completing.reset();
        auto& list = kesto::connection::AdbDeviceList::getInstance();
        list.clearCurrentDevice();
        list.ClearDevicesList();
        kesto::connection::AdbConnection::getInstance().setConnectType(kesto::connection::kConnectionTypeNone);
        AppsJobsPeer::TearDown();
    }

    test::FakeHttpServer http;
    // A recorder of its own keeps this manager's reports apart from those of the fixture's first
    // manager.
    test::InstallRecorder completedInstalls;
    std::unique_ptr<DownloadManager> completing;
};

// The phone is described first, through the program's singletons, since the manager consults them
// when the download completes. One download is then served and its fate observed on both simulated
// phones.
TEST_P(AutoInstallPeer, ACompletedAppIsQueuedForInstallationWhenThePhoneCanTakeIt) {
    const AutoInstallCase& c = GetParam();
    auto& list = kesto::connection::AdbDeviceList::getInstance();
    kesto::connection::AdbConnection::getInstance().setConnectType(c.connectionType);
    connectType = c.connectionType;  // the controller's view, for the Wi-Fi install's wait
    if (c.listedStatus < 0) {
        list.createCurrentDevice(L"wifi-phone", L"Phonesim X1");  // as the my-phone page does over Wi-Fi
    } else {
        auto usb = std::make_shared<kesto::connection::CAdbDevice>();
        // The serial is the simulated daemon's, so an install for the current device reaches
        // adbPhone through the adb server.
        usb->SetSerial(serial);
        list.addNewDevice(usb.get());
        auto listed = list.getFirstDevice();
        ASSERT_NE(listed, nullptr);
        // The status is set on the record the list returns, which is also the one made current,
        // and not on the local object that was passed in.
        listed->SetStatus(c.listedStatus);
        list.setCurrentDevice(listed);
    }
    const std::string package = "com.example.completed";
    installPhone.SetInstalledApp([package](const std::string&) { return SimAppNamed(package); });

    // No readiness, serial or connection stand-ins: the program's defaults decide.
    DownloadManagerSettings d;
    d.downloadRoot = platform::WideFromPath(dir / "completing");
    d.iconFolder = platform::WideFromPath(dir / "icons");
    d.workers = 1;
    d.connection = manager.get();
    // The route itself is still supplied, because it has to end in this fixture's controller.
    d.linkInstall = [this](const std::wstring& apk, int* result) { return controller->InstallAppToPhone(apk, result); };
    completing = std::make_unique<DownloadManager>(d);
    completing->AddInstallTaskStatusHandler(&completedInstalls);

    // BuildApk also registers the bytes with the USB phone, so the same file can be installed on
    // either route.
    http.file("/app.apk", ReadAll(BuildApk(package)));
    DownloadTaskInfo task = test::AppDownload(L"completed", http.url("/app.apk"), package);
    completing->StartDownload(task);
    // FindTask answers with an empty id while the task is not in the list. Waiting for the
    // finished download first means the checks below concern the installation alone.
    ASSERT_TRUE(Eventually([&] { return !completing->GetDownloadedTasksList()->FindTask(task.id).id.empty(); }));

    if (!c.installed) {
        // Gives a wrongly queued install time to appear before its absence is checked on the
        // queue, the recorder and both phones.
        std::this_thread::sleep_for(500ms);
        EXPECT_TRUE(completedInstalls.Events().empty());
        EXPECT_EQ(completing->GetInstallTaskQueue().Size(), 0u);
        EXPECT_FALSE(adbPhone.HasPackage(package));
        EXPECT_TRUE(installPhone.InstallRequests().empty());
        return;
    }
    ASSERT_TRUE(completedInstalls.WaitEnded(1)) << "the completed app's install never ended: "
                                                << testing::PrintToString(completedInstalls.Trace());
    EXPECT_EQ(completedInstalls.Trace(), (std::vector<std::string>{"started:" + task.id, "succeeded:" + task.id}));
    // The route is proved by which phone saw the app: over Wi-Fi the link phone has the request
    // and adbPhone has no package, over USB the reverse.
    if (c.connectionType == kesto::connection::kConnectionTypeWifi) {
        EXPECT_EQ(installPhone.InstallRequests(), std::vector<std::string>{kTempApk});
        EXPECT_FALSE(adbPhone.HasPackage(package));
    } else {
        EXPECT_TRUE(adbPhone.HasPackage(package));
        EXPECT_TRUE(installPhone.InstallRequests().empty());
    }
}

// The two USB cases differ in the listed status alone: with 6 the app is installed, with 2 it
// stays downloaded. The Wi-Fi case has -1 and so lists no USB device.
INSTANTIATE_TEST_SUITE_P(
    Phones, AutoInstallPeer,
    ::testing::Values(AutoInstallCase{"WifiPaired", kesto::connection::kConnectionTypeWifi, -1, true},
                      AutoInstallCase{"UsbReady", kesto::connection::kConnectionTypeUsb, 6, true},
                      AutoInstallCase{"UsbStillConnecting", kesto::connection::kConnectionTypeUsb, 2, false}),
    [](const ::testing::TestParamInfo<AutoInstallCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kesto::services
