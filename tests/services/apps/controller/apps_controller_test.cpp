// The apps controller without a phone: upgrade information, download and install events mirrored
// into the list, upgrades through a real download manager, icons, notices and removals.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "connection/socket/device_connection_manager.h"
#include "apkutils/apk_builder.h"
#include "controller_fixture.h"
#include "foundation/folders/app_folders.h"
#include "foundation/text/text_convert.h"
#include "platform/os/folders.h"
#include "platform/os/network_state.h"
#include "support/fake_http/fake_appinfos.h"
#include "support/fake_http/fake_http_server.h"
#include "support/install_recorder.h"
#include "support/wait_until.h"

using namespace kesto;
using namespace kesto::services;
using kesto::test::PackageOf;
using kesto::test::PackagesOf;
using kesto::test::PostedMessage;
using kesto::test::WaitUntil;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Builds the listed form of an app: the version codes go into a shared AppInfo, while id, status,
// size and paths keep their defaults for a test to fill in before Add takes the record over. With
// the default offer of 0 the app counts as having no update; Record("x", 1, 5) is an app at
// version 1 with version 5 on offer. The fixed title 应用 is the one quoted in the upgrade failure
// texts further down.
std::unique_ptr<DownloadTaskInfo> Record(const std::string& package, int32_t versionCode = 1,
                                         int32_t offer = 0) {
    auto app = std::make_shared<AppInfo>();
    app->packageName = package;
    app->versionCode = versionCode;
    app->offerVersionCode = offer;
    auto record = std::make_unique<DownloadTaskInfo>();
    record->title = L"应用";
    record->app = app;
    return record;
}

// Makes the value that a download or install event carries. The record is copied out of a
// temporary unique_ptr, and the copy keeps the AppInfo alive through its shared_ptr. The id is the
// same for every package and differs from what the listed record holds, so an event made with it
// can reach its row only by package name.
DownloadTaskInfo Task(const std::string& package, int32_t status) {
    DownloadTaskInfo task = *Record(package);
    task.id = "task-1";
    task.status = status;
    return task;
}

using AppsController = kesto::test::PhonelessControllerTest;

}  // namespace

// Neither package is in the app list here, yet both are queued: the queue takes the names as they
// come.
TEST_F(AppsController, UpgradeInformationIsQueuedInOrderAndAnnounced) {
    AppsManagerController& controller = harness->Start();
    controller.OnUpgradeInfoReceived({"com.a.one", "com.b.two"});
    EXPECT_EQ(bus.Messages(ASYNC_UM_APP_UPGRADE_INFO),
              (std::vector<PostedMessage>{{ASYNC_UM_APP_UPGRADE_INFO, 0, 0}}));
    // The last value of this message tells the outcome: 1 after information was received, 0 after
    // a failure, as checked at the end of the test.
    EXPECT_EQ(bus.Messages(ASYNC_UM_APP_UPDATES_CHANGED),
              (std::vector<PostedMessage>{{ASYNC_UM_APP_UPDATES_CHANGED, 0, 1}}));
    EXPECT_FALSE(controller.IsUpgradeQueueEmpty());
    // The queue is first in, first out. Popping an empty queue is allowed and gives an empty
    // string, so a consumer can drain it without asking for the count first.
    EXPECT_EQ(controller.PopUpgradedPackage(), "com.a.one");
    EXPECT_EQ(controller.PopUpgradedPackage(), "com.b.two");
    EXPECT_EQ(controller.PopUpgradedPackage(), "");
    EXPECT_TRUE(controller.IsUpgradeQueueEmpty());

    bus.Clear();
    controller.OnUpgradeInfoFailed(-1);
    // Comparing the whole bus, not one message kind, also proves that a failure does not announce
    // upgrade information.
    EXPECT_EQ(bus.Messages(), (std::vector<PostedMessage>{{ASYNC_UM_APP_UPDATES_CHANGED, 0, 0}}));
}

TEST_F(AppsController, DownloadAndInstallEventsAreMirroredIntoTheListedRecord) {
    AppsManagerController& controller = harness->Start();
    controller.GetAppItems()->Add(Record("com.a.app"));
    using Event = void (AppsManagerController::*)(const DownloadTaskInfo&);
    // Each row names the handler by member pointer, the status the event carries, and the status
    // and text the listed record must show afterwards.
    struct Case {
        const char* name;
        Event event;
        int32_t taskStatus;
        int32_t listedStatus;
        const wchar_t* text;
    } cases[] = {
        {"download waiting", &AppsManagerController::OnTaskWaiting, STATUS_WAITING_DOWNLOAD,
         STATUS_WAITING_DOWNLOAD, L"等待下载..."},
        {"download progress", &AppsManagerController::OnTaskProgress, STATUS_DOWNLOADING, STATUS_DOWNLOADING,
         L"正在下载..."},
        {"download paused", &AppsManagerController::OnTaskStatusChanged, STATUS_PAUSED, STATUS_PAUSED,
         L"暂停下载..."},
        {"install waiting", &AppsManagerController::OnInstallWaiting, STATUS_WAITING_INSTALL,
         STATUS_WAITING_INSTALL, L"等待安装..."},
        {"install started", &AppsManagerController::OnInstallStarted, STATUS_INSTALLING, STATUS_INSTALLING,
         L"正在安装..."},
        {"install aborted", &AppsManagerController::OnInstallAborted, STATUS_INSTALL_CANCELED,
         STATUS_INSTALL_CANCELED, L"安装取消"},
        {"install failed", &AppsManagerController::OnInstallFailed, STATUS_INSTALL_FAILED,
         STATUS_INSTALL_FAILED, L"安装失败"},
        {"installed", &AppsManagerController::OnInstallSucceeded, STATUS_INSTALLED, STATUS_NONE, L"安装成功"},
    };
    // All rows work on the one record in turn, so each event starts from the status the row before
    // left behind. For example, the install failure is applied to a record that reads as canceled.
    // Clearing the bus keeps the message check to the current event.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bus.Clear();
        (controller.*c.event)(Task("com.a.app", c.taskStatus));
        const DownloadTaskInfo listed = controller.GetAppItems()->GetTaskInfo("com.a.app");
        // Listed and event status are equal in every row but the last: a finished install brings
        // STATUS_INSTALLED, while the record goes back to STATUS_NONE and only its text, 安装成功,
        // still tells of it.
        EXPECT_EQ(listed.status, c.listedStatus);
        // The record keeps its status text in narrow form, so it is converted before the
        // comparison with the wide literal.
        EXPECT_EQ(kesto::AnsiToUnicode(listed.statusText), c.text);
        // The whole vector is compared, so an event that posted its status change twice would fail
        // here.
        EXPECT_EQ(PackagesOf(bus.Messages(ASYNC_UM_APP_STATUS_CHANGED)),
                  std::vector<std::string>{"com.a.app"});
    }

    bus.Clear();
    // Two events that must stay silent: a status event for a package without a row, and a size
    // event even though its package is listed.
    controller.OnInstallStarted(Task("com.z.unlisted", STATUS_INSTALLING));
    controller.OnTaskSize(Task("com.a.app", STATUS_DOWNLOADING));
    EXPECT_TRUE(bus.Messages().empty());
}

TEST_F(AppsController, UpgradeDownloadsThroughTheDownloadManagerAndCancelStopsIt) {
    kesto::test::FakeHttpServer http;
    // The file is 64 times the throttle value, which keeps the download running while the test
    // asks for the same upgrade again and then cancels it.
    http.file("/new.apk", 4 * 1024 * 1024, kesto::test::PatternContent);
    http.setThrottle(64 * 1024);
    AppsManagerController& controller = harness->Start();
    // Version 1 with version 2 on offer makes the record upgradable; the download address is taken
    // from the record itself.
    auto record = Record("com.a.app", 1, 2);
    record->downloadUrl = http.url("/new.apk");
    controller.GetAppItems()->Add(std::move(record));

    controller.UpgradeApp("com.a.app");
    // UpgradeApp only sets the download going. The new status reaches the row later through the
    // download manager's events, so it is polled for.
    ASSERT_TRUE(WaitUntil(
        [&] { return controller.GetAppItems()->GetTaskInfo("com.a.app").status == STATUS_DOWNLOADING; }, 10s,
        5ms));
    const std::string taskId = controller.GetAppItems()->GetTaskInfo("com.a.app").id;
    EXPECT_FALSE(taskId.empty());
    EXPECT_FALSE(bus.Messages(ASYNC_UM_APP_STATUS_CHANGED).empty());

    controller.UpgradeApp("com.a.app");  // already downloading: only logged
    // Still one task: a repeated request for a package that is downloading must not start a second
    // download of the same file.
    EXPECT_EQ(harness->downloadManager->GetDownloadingTasksList()->Records().size(), 1u);

    controller.CancelUpgrade("com.a.app");
    // Cancelling finishes in two places, and each is waited for: the task leaves the download
    // manager's list, and the row loses its task id. The status is compared only after that,
    // because before it the row may still show the running download.
    ASSERT_TRUE(
        WaitUntil([&] { return harness->downloadManager->GetDownloadingTasksList()->Records().size() == 0; },
                  10s, 5ms));
    ASSERT_TRUE(
        WaitUntil([&] { return controller.GetAppItems()->GetTaskInfo("com.a.app").id.empty(); }, 10s, 5ms));
    EXPECT_EQ(controller.GetAppItems()->GetTaskInfo("com.a.app").status, STATUS_NONE);
}

// An upgrade downloads the store's offer: the file the offer names, of the offer's size (measured
// when the offer gave none), never the size of the app installed on the phone.
TEST_F(AppsController, AnUpgradeDownloadsWhatTheOfferNames) {
    // Small enough to download at once, and far from the installed size below, so the two cannot
    // be mistaken for each other.
    constexpr std::int64_t kOffered = 1705;
    kesto::test::FakeHttpServer http;
    http.file("/offer.apk", kOffered, kesto::test::PatternContent);
    AppsManagerController& controller = harness->Start();
    struct Case {
        const char* package;
        std::int64_t offerSize;
    } cases[] = {{"com.a.sized", kOffered}, {"com.b.unsized", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.package);
        auto record = Record(c.package, 1, 2);
        // 40 MiB against an offer of 1705 bytes: if the installed size were used for the download,
        // the size check below would show 41943040.
        record->size = 41943040;  // the installed app's
        record->offerSize = c.offerSize;
        record->downloadUrl = http.url("/offer.apk");
        controller.GetAppItems()->Add(std::move(record));
        controller.UpgradeApp(c.package);
        std::string id;
        // The condition also stores the id it reads, since the later lookups need it. The id may
        // not be in the row yet when UpgradeApp returns.
        ASSERT_TRUE(WaitUntil([&] { return !(id = controller.GetAppItems()->GetTaskInfo(c.package).id).empty(); }, 10s, 5ms));
        DownloadTaskInfo listed;
        // Either outcome ends the wait: the task has moved to the downloaded list, or it is still
        // in the downloading list with a failed status. Without the second half a failed download
        // would be noticed only after the full ten seconds. The one-argument FindTask reports a
        // missing task by an empty id, the other one by returning false.
        const auto done = [&] {
            return !harness->downloadManager->GetDownloadedTasksList()->FindTask(id).id.empty() ||
                   (harness->downloadManager->GetDownloadingTasksList()->FindTask(id, listed) &&
                    listed.status == STATUS_DOWNLOAD_FAILED);
        };
        ASSERT_TRUE(WaitUntil(done, 10s, 5ms));
        const DownloadTaskInfo downloaded = harness->downloadManager->GetDownloadedTasksList()->FindTask(id);
        ASSERT_FALSE(downloaded.id.empty()) << "the download failed";
        // The size is checked twice, in the task's record and on the disk. For the unsized case
        // the record began with an offer size of 0, so 1705 must have been found out during the
        // download.
        EXPECT_EQ(downloaded.size, kOffered);
        EXPECT_EQ(fs::file_size(kesto::platform::FsPath(downloaded.localPath)), static_cast<std::uintmax_t>(kOffered));
    }
}

// An upgrade's failed download or install is told on the page it was asked from (the apps page's
// 升级, the summary page's 一键升级), once; an upgrade that ended, and an install that was no
// upgrade, tell nothing.
TEST_F(AppsController, AFailedUpgradeIsToldOnThePageThatAskedForIt) {
    using Asker = AppsManagerController::UpgradeAsker;
    kesto::test::FakeHttpServer http;
    http.file("/slow.apk", 4 * 1024 * 1024, kesto::test::PatternContent);
    http.setThrottle(64 * 1024);
    AppsManagerController& controller = harness->Start();
    // Collects the texts posted under one message, in order. A message without a text payload
    // becomes a visible marker, so the comparison fails with a readable difference instead of
    // dereferencing null.
    const auto told = [&](uint32_t message) {
        std::vector<std::wstring> texts;
        for (const PostedMessage& m : bus.Messages(message))
            texts.push_back(m.Payload<std::wstring>() ? *m.Payload<std::wstring>() : L"<no text>");
        return texts;
    };
    // The message depends only on who asked, the text only on what failed: two askers times two
    // kinds of failure give the four rows. Result 5 of an install is worded as too little storage
    // space.
    struct Case {
        const char* name;
        Asker asker;
        bool downloadFails;  // else the install fails (with result 5) while the download runs
        uint32_t message;
        const wchar_t* text;
    } cases[] = {
        {"apps page, download", Asker::kAppsPage, true, ASYNC_UM_APP_ERROR,
         L"“应用”升级失败：下载失败，请检查网络和下载目录后重试。"},
        {"summary page, download", Asker::kSummaryPage, true, ASYNC_UM_APP_UPGRADE_FAILED,
         L"“应用”升级失败：下载失败，请检查网络和下载目录后重试。"},
        {"apps page, install", Asker::kAppsPage, false, ASYNC_UM_APP_ERROR,
         L"“应用”升级失败：安装失败（没有足够的存储空间），请重试。"},
        {"summary page, install", Asker::kSummaryPage, false, ASYNC_UM_APP_UPGRADE_FAILED,
         L"“应用”升级失败：安装失败（没有足够的存储空间），请重试。"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bus.Clear();
        // The counter gives com.up.app1 to com.up.app4, so no case meets the row or the remembered
        // asker of an earlier one.
        const std::string package = "com.up.app" + std::to_string(++n);
        auto record = Record(package, 1, 2);
        // The server has no /missing.apk, so that download fails by itself; /slow.apk keeps
        // running until it is cancelled.
        record->downloadUrl = http.url(c.downloadFails ? "/missing.apk" : "/slow.apk");
        controller.GetAppItems()->Add(std::move(record));
        controller.UpgradeApp(package, c.asker);
        // The install failure is handed in directly while the real download is still under way.
        // Its second copy must add no text, and the cancel that ends the download must not be told
        // as a failure either.
        if (!c.downloadFails) {
            DownloadTaskInfo failed = Task(package, STATUS_INSTALL_FAILED);
            failed.failureReason = 5;
            controller.OnInstallFailed(failed);
            controller.OnInstallFailed(failed);  // told once
            controller.CancelUpgrade(package);
        }
        // A download failure is reported from the download's own course, at no fixed time, so the
        // test waits for the first message of the expected kind.
        ASSERT_TRUE(bus.WaitFor(
            [&](const std::vector<PostedMessage>& m) {
                return std::any_of(m.begin(), m.end(), [&](const PostedMessage& p) { return p.message == c.message; });
            },
            10s));
        // The wait ends at the first message. The pause gives a duplicate, or a message meant for
        // the other page, time to arrive before the texts are counted.
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(told(c.message), std::vector<std::wstring>{c.text});
        // The page that did not ask must hear nothing.
        const uint32_t other = c.message == ASYNC_UM_APP_ERROR ? ASYNC_UM_APP_UPGRADE_FAILED : ASYNC_UM_APP_ERROR;
        EXPECT_TRUE(told(other).empty());
    }

    // Success ends the upgrade, so the install failure that follows for the same package is no
    // longer an upgrade's failure. The package com.up.never was never upgraded at all.
    bus.Clear();
    auto done = Record("com.up.done", 1, 2);
    done->downloadUrl = http.url("/slow.apk");
    controller.GetAppItems()->Add(std::move(done));
    controller.UpgradeApp("com.up.done", Asker::kSummaryPage);
    controller.OnInstallSucceeded(Task("com.up.done", STATUS_INSTALLED));
    controller.OnInstallFailed(Task("com.up.done", STATUS_INSTALL_FAILED));
    controller.OnInstallFailed(Task("com.up.never", STATUS_INSTALL_FAILED));
    controller.CancelUpgrade("com.up.done");
    // Silence cannot be waited for by a condition, so a fixed pause precedes the checks that
    // nothing was told.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(told(ASYNC_UM_APP_ERROR).empty());
    EXPECT_TRUE(told(ASYNC_UM_APP_UPGRADE_FAILED).empty());
}

TEST_F(AppsController, UpgradeAndCancelOfOtherRecords) {
    AppsManagerController& controller = harness->Start();
    // For a package without a row both calls do nothing; the empty bus below covers them together
    // with the upgrade of the installing app.
    controller.UpgradeApp("com.z.unlisted");
    controller.CancelUpgrade("com.z.unlisted");
    auto installing = Record("com.b.installing", 1, 2);
    // The record has an offer, but an app that is being installed must not start a download as
    // well.
    installing->status = STATUS_INSTALLING;
    controller.GetAppItems()->Add(std::move(installing));
    controller.UpgradeApp("com.b.installing");
    EXPECT_EQ(harness->downloadManager->GetDownloadingTasksList()->Records().size(), 0u);
    EXPECT_TRUE(bus.Messages().empty());

    auto failed = Record("com.c.failed", 1, 2);
    failed->status = STATUS_INSTALL_FAILED;
    controller.GetAppItems()->Add(std::move(failed));
    // Cancelling a failed install drops the row altogether, unlike cancelling a download, which
    // resets the row's status. As the dropped app had an update on offer, the updates are
    // announced as changed too.
    controller.CancelUpgrade("com.c.failed");
    EXPECT_FALSE(controller.GetAppItems()->Contains("com.c.failed"));
    EXPECT_EQ(PackagesOf(bus.Messages(ASYNC_UM_APP_ITEM_REMOVED)), std::vector<std::string>{"com.c.failed"});
    EXPECT_EQ(bus.Messages(ASYNC_UM_APP_UPDATES_CHANGED),
              (std::vector<PostedMessage>{{ASYNC_UM_APP_UPDATES_CHANGED, 0, 1}}));
}

TEST_F(AppsController, SavedIconsAreRecordedForListedPackagesOnly) {
    AppsManagerController& controller = harness->Start();
    controller.GetAppItems()->Add(Record("com.a.plain"));
    controller.GetAppItems()->Add(Record("com.b.upgradable", 1, 5));
    controller.OnAppIconSaved("com.z.unlisted", "/tmp/x.png");
    EXPECT_TRUE(bus.Messages().empty());

    controller.OnAppIconSaved("com.a.plain", "/icons/com.a.plain.png");
    controller.OnAppIconSaved("com.b.upgradable", "/icons/com.b.upgradable.png");
    // The path is stored as given, converted to wide text; no file exists there in this test.
    EXPECT_EQ(controller.GetAppItems()->GetTaskInfo("com.a.plain").localImage, L"/icons/com.a.plain.png");
    EXPECT_EQ(PackagesOf(bus.Messages(ASYNC_UM_APP_ICON_READY)),
              (std::vector<std::string>{"com.a.plain", "com.b.upgradable"}));
    // Two icons were saved but the updates changed once: only com.b.upgradable, at version 1 with
    // 5 on offer, belongs to the updates.
    EXPECT_EQ(bus.Messages(ASYNC_UM_APP_UPDATES_CHANGED),
              (std::vector<PostedMessage>{{ASYNC_UM_APP_UPDATES_CHANGED, 0, 1}}));
}

TEST_F(AppsController, PhoneAnswersShowTheNoticeAndRefreshPostsTheList) {
    AppsManagerController& controller = harness->Start();
    controller.OnInstallReply("ok");
    controller.OnUninstallReply();
    controller.OnUninstallReply();
    controller.RefreshAppList();
    // One install reply and two uninstall replies give three notices, so repeated answers are not
    // merged. The refresh then posts the list although no list was ever received. The comparison
    // covers the order and excludes other messages.
    EXPECT_EQ(bus.Messages(), (std::vector<PostedMessage>{{ASYNC_UM_APP_SHOW_NOTICE, 0, 0},
                                                          {ASYNC_UM_APP_SHOW_NOTICE, 0, 0},
                                                          {ASYNC_UM_APP_SHOW_NOTICE, 0, 0},
                                                          {ASYNC_UM_APP_LIST_LOADED, 0, 0}}));
}

TEST_F(AppsController, RemovalDeletesIconsOnlyInsideTheDataFolder) {
    AppsManagerController& controller = harness->Start();
    // A folder apart from the program's data, holding a file that must survive.
    kesto::test::TempDir outside;
    const fs::path foreign = outside / "keep.png";
    std::ofstream(foreign) << "x";
    const fs::path iconFolder =
        kesto::platform::FsPath(kesto::GetDeviceIconsFolder(std::wstring_view(L"SIM")));
    // Nothing has saved an icon for this device yet, so the folder may not exist and the file
    // below could not be written.
    fs::create_directories(iconFolder);
    const fs::path own = iconFolder / "com.a.own.png";
    std::ofstream(own) << "x";
    fs::path climb = iconFolder;
    // Forty steps up are more than the folder is deep, and further steps at the root stay there.
    // With the path of keep.png appended, the result begins with the icon folder as text but leads
    // to the file outside. Comparing path prefixes without resolving the dots would take it for an
    // icon of our own.
    for (int i = 0; i < 40; ++i) climb /= "..";
    climb /= foreign.relative_path();
    struct Case {
        const char* package;
        fs::path icon;
        bool deleted;
    } cases[] = {{"com.a.own", own, true}, {"com.b.foreign", foreign, false}, {"com.c.climb", climb, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.package);
        auto record = Record(c.package);
        record->localImage = kesto::platform::WideFromPath(c.icon);
        controller.GetAppItems()->Add(std::move(record));
        controller.OnPackageRemoved(c.package);
        EXPECT_FALSE(controller.GetAppItems()->Contains(c.package));
        // The second and third cases name the same file on disk, so the third is a real test only
        // because the second left it in place.
        EXPECT_EQ(fs::exists(c.icon), !c.deleted);
    }
    EXPECT_EQ(PackagesOf(bus.Messages(ASYNC_UM_APP_ITEM_REMOVED)),
              (std::vector<std::string>{"com.a.own", "com.b.foreign", "com.c.climb"}));
    // The scan hears of every removed package, whether or not its icon was deleted.
    EXPECT_EQ(harness->scan.removed, (std::vector<std::string>{"com.a.own", "com.b.foreign", "com.c.climb"}));

    bus.Clear();
    controller.OnPackageRemoved("com.z.unlisted");
    EXPECT_TRUE(bus.Messages().empty());
}

// The phone's removal push reaches every view of the app, also when our own uninstall took its
// row already: the phone may have answered a status request with the app installed until then.
TEST_F(AppsController, ThePhonesRemovalPushIsToldEvenWhenTheRowIsGone) {
    AppsManagerController& controller = harness->Start();
    kesto::test::InstallRecorder views;
    // The recorder is registered by address and lives on this stack, so it is unregistered at the
    // end of the test. The checks in between are EXPECTs, which do not leave the function early.
    harness->downloadManager->AddInstallTaskStatusHandler(&views);
    controller.GetAppItems()->Add(Record("com.a.listed"));
    controller.OnPackageRemoved("com.a.listed");
    controller.OnPackageRemoved("com.z.unlisted");
    // The recorder writes an entry as package, status and a number joined by colons, so both
    // entries share this ending.
    const std::string gone = ":" + std::to_string(kesto::services::STATUS_NOT_INSTALLED) + ":0";
    EXPECT_EQ(views.PhoneApps(), (std::vector<std::string>{"com.a.listed" + gone, "com.z.unlisted" + gone}));
    // The views hear of both packages, but the message about a removed row is posted only for the
    // package that had one.
    EXPECT_EQ(PackagesOf(bus.Messages(ASYNC_UM_APP_ITEM_REMOVED)), (std::vector<std::string>{"com.a.listed"}));
    harness->downloadManager->RemoveInstallTaskStatusHandler(&views);
}

TEST_F(AppsController, ClearAppsForgetsTheList) {
    AppsManagerController& controller = harness->Start();
    PkgAllResponse response;
    response.records.push_back(Record("com.a.one"));
    controller.OnAppListReceived(response);
    // Receiving a list is what marks the apps as loaded; clearing must reset this mark as well as
    // the rows, or an empty list would pass for a phone without apps.
    EXPECT_TRUE(controller.IsAppsLoaded());
    controller.ClearApps();
    EXPECT_FALSE(controller.IsAppsLoaded());
    EXPECT_EQ(controller.GetAppItems()->GetCount(), 0);
}

// A download left failed when the program closed (offering version 5) is restored; the app was
// installed meanwhile. Once the phone's app list is loaded, with the app at the offered version or
// a newer one, the download goes with its files, whether the list came before the unfinished
// downloads were loaded or after. An older version leaves it pending, and so does a list of a
// phone that went before the load.
TEST_F(AppsController, TheAppListTakesRestoredDownloadsOfAppsThePhoneHas) {
    struct Case {
        int32_t phoneVersion;
        bool listFirst;
        bool phoneWent;
        bool pending;
    };
    AppsManagerController& controller = harness->Start();
    DownloadManager& downloads = *harness->downloadManager;
    const fs::path folder = platform::FsPath(downloads.GetStorageFolder("software"));
    fs::create_directories(folder);
    int number = 0;
    // The offer is version 5 throughout. Version 4 leaves the download pending in both orders,
    // while 5 (equal is enough) and 6 remove it. The last case lists version 5 first, but the
    // phone goes before the load, so the forgotten list must not count and the download stays.
    for (const Case& c : {Case{4, false, false, true}, Case{5, false, false, false}, Case{6, false, false, false},
                          Case{4, true, false, true}, Case{5, true, false, false}, Case{5, true, true, true}}) {
        SCOPED_TRACE(::testing::Message() << c.phoneVersion << (c.listFirst ? " list first" : " load first")
                                          << (c.phoneWent ? ", phone went" : ""));
        DownloadTaskInfo task = *Record("com.a.one", 0, 5);
        // A fresh id for every case gives it its own files, so files kept by an earlier case
        // cannot decide a later check.
        task.id = "restored-" + std::to_string(++number);
        task.category = "software";
        task.status = STATUS_DOWNLOAD_FAILED;
        task.size = 4096;
        task.downloadUrl = "http://127.0.0.1:9/one.apk";
        const fs::path file = folder / (task.id + ".apk");
        std::ofstream(file) << "part";
        task.localPath = platform::WideFromPath(file);
        task.taskFilePath = task.localPath + L".kestodownload";
        // The task is written to disk without going through the download list, which is the state
        // a closed program leaves behind: a partly written package and a task file beside it,
        // found again by the load below.
        downloads.WriteTaskFile(task);

        const auto listApps = [&] {
            PkgAllResponse response;
            response.records.push_back(Record("com.a.one", c.phoneVersion));
            response.records.push_back(Record("com.b.other", 9));
            controller.OnAppListReceived(response);
        };
        // The order matters: list, then disconnect, then load. ClearApps has to come before the
        // load for the last case to test that a departed phone's versions are no longer used.
        if (c.listFirst) listApps();
        if (c.phoneWent) controller.ClearApps();
        // The flag is atomic because the load runs asynchronously while the test polls it. The
        // handler is unregistered within the same round, before it goes out of scope.
        struct Loaded : ILoadDownloadingListHandler {
            void OnDownloadingListLoaded() override { done = true; }
            std::atomic<bool> done{false};
        } loaded;
        downloads.AddLoadDownloadingListHandler(&loaded);
        downloads.LoadTasksAsync(kLoadNotFinishedTasks, false);
        ASSERT_TRUE(WaitUntil([&] { return loaded.done.load(); }, 10s));
        downloads.RemoveLoadDownloadingListHandler(&loaded);
        downloads.CancelLoadTask(kLoadNotFinishedTasks);
        if (!c.listFirst) {
            // Before any list has come the restored task must be there, so that its absence later
            // can only be the list's doing.
            ASSERT_TRUE(downloads.GetDownloadingTasksList()->Contains(task.id));
            listApps();
        }
        const auto listed = [&] { return downloads.GetDownloadingTasksList()->Contains(task.id); };
        // There is no wait here: the task, the package and the task file must already be gone, or
        // all three kept. Removing the entry but leaving its files would fail.
        EXPECT_EQ(listed(), c.pending);
        EXPECT_EQ(fs::exists(file), c.pending);
        EXPECT_EQ(fs::exists(platform::FsPath(task.taskFilePath)), c.pending);
        if (listed()) {  // the next case starts from an empty list
            DownloadTaskInfo restored;
            ASSERT_TRUE(downloads.GetDownloadingTasksList()->FindTask(task.id, restored));
            downloads.StopDownload(restored);
            // Stopping takes effect later, so the round ends only when the entry has left the
            // list.
            ASSERT_TRUE(WaitUntil([&] { return !listed(); }, 10s));
        }
        // Without this the next load would still know this round's versions. After the second case
        // com.a.one would stay listed at version 5, and the third case's task would be taken
        // during the load, before its own list arrived.
        controller.ClearApps();
    }
}

TEST_F(AppsController, UpgradeInformationFromTheServerMarksTheListedApps) {
    kesto::test::FakeHttpServer http;
    kesto::test::FakeAppInfosService store(http);
    kesto::test::StoreOfferEntry offer;
    offer.name = "新版";
    offer.package = "COM.B.NEWER";  // the store's letter case differs from the phone's
    offer.versionCode = 9;
    offer.versionName = "9.0";
    offer.contentId = "c-9";
    offer.detailUrl = "store.example/9";
    store.addOffer(offer);
    // The PC's interfaces do not decide: the server on loopback is asked all the same.
    const auto network = kesto::platform::SetNetworkInfo(
        std::make_shared<kesto::platform::FixedNetworkInfo>(false, std::nullopt, std::vector<std::string>{}));
    // Set before Start, so that the controller asks the fake server instead of the configured one.
    harness->settings.makeRequestor = [&http](PhoneAppList* list) {
        ApplicationInfoRequestorSettings settings;
        settings.serverAddress = http.url("");
        return std::make_unique<ApplicationInfoRequestor>(list, settings);
    };
    AppsManagerController& controller = harness->Start();

    PkgAllResponse response;
    response.records.push_back(Record("com.a.same", 4));
    response.records.push_back(Record("com.b.newer", 4));
    // Nothing else asks for upgrades here: the arrival of the app list is what sends the request.
    controller.OnAppListReceived(response);
    ASSERT_TRUE(bus.WaitForMessage(ASYNC_UM_APP_UPGRADE_INFO, 0, 0));
    EXPECT_TRUE(bus.WaitForMessage(ASYNC_UM_APP_UPDATES_CHANGED, 0, 1));
    // Both apps travel in one request, each under the phone's own spelling of its name.
    ASSERT_EQ(store.posts().size(), 1u);
    EXPECT_EQ(store.posts()[0].packages, (std::vector<std::string>{"com.b.newer", "com.a.same"}));
    // Only the app with an offer is queued. The server answered COM.B.NEWER, but the queue gives
    // com.b.newer, the name under which the row can be found.
    EXPECT_EQ(controller.PopUpgradedPackage(), "com.b.newer");
    EXPECT_TRUE(controller.IsUpgradeQueueEmpty());
    EXPECT_EQ(controller.GetAppItems()->GetUpdatablePackages(), std::vector<std::string>{"com.b.newer"});
    const DownloadTaskInfo marked = controller.GetAppItems()->GetTaskInfo("com.b.newer");
    EXPECT_EQ(marked.GetAppInfo()->offerVersionCode, 9);
    EXPECT_EQ(marked.contentId, "c-9");
    EXPECT_EQ(marked.detailUrl, "http://store.example/9");
    // The provider is global to the process, so later tests would otherwise keep seeing a PC
    // without a network.
    kesto::platform::SetNetworkInfo(network);
}

// An APK picked on the PC is judged by its badging as KestoApkUtils judges it: one without a
// launcher icon is listed with its label and version (and no icon); a file that is no APK is
// refused with the page's message and never listed.
TEST_F(AppsController, PickedApksAreJudgedByTheirBadging) {
    platform::SetProgramDirectoryOverride(test::StagedProgramDir());
    AppsManagerController& controller = harness->Start();
    test::TempDir dir;
    const fs::path noIcon = apkutils::BuildTestApk(dir.path(), "com.example.noicon", "5.1", "无图标", false);
    // An empty path means the APK could not be built, and then the checks below would say nothing
    // about the controller.
    ASSERT_FALSE(noIcon.empty());
    const fs::path broken = dir / "broken.apk";
    std::ofstream(broken) << "not a zip";

    controller.InstallLocalApk(noIcon.wstring());
    // The verdict comes later as a message. Waiting for either answer makes a wrong refusal show
    // at once in the next check, not as a timeout.
    ASSERT_TRUE(bus.WaitFor([](const auto& m) {
        return std::any_of(m.begin(), m.end(), [](const PostedMessage& p) {
            return p.message == ASYNC_UM_APP_INSTALL_QUEUED || p.message == ASYNC_UM_APP_ERROR;
        });
    }));
    EXPECT_TRUE(bus.Messages(ASYNC_UM_APP_ERROR).empty());
    ASSERT_EQ(PackagesOf(bus.Messages(ASYNC_UM_APP_INSTALL_QUEUED)), std::vector<std::string>{"com.example.noicon"});
    const DownloadTaskInfo listed = controller.GetAppItems()->GetTaskInfo("com.example.noicon");
    EXPECT_EQ(listed.title, L"无图标");
    ASSERT_TRUE(listed.GetAppInfo());
    EXPECT_EQ(listed.GetAppInfo()->versionName, "5.1");
    // The test sets no version code; 3 comes from the built APK itself, so it shows that the
    // badging was really read.
    EXPECT_EQ(listed.GetAppInfo()->versionCode, 3);
    EXPECT_TRUE(listed.localImage.empty());

    // The first APK's queued message would otherwise satisfy the second wait immediately.
    bus.Clear();
    controller.InstallLocalApk(broken.wstring());
    ASSERT_TRUE(bus.WaitFor([](const auto& m) {
        return std::any_of(m.begin(), m.end(), [](const PostedMessage& p) {
            return p.message == ASYNC_UM_APP_INSTALL_QUEUED || p.message == ASYNC_UM_APP_ERROR;
        });
    }));
    const auto errors = bus.Messages(ASYNC_UM_APP_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    // The payload is checked before it is dereferenced, so a message without text fails the test
    // rather than crashing it.
    ASSERT_TRUE(errors[0].Payload<std::wstring>());
    EXPECT_EQ(*errors[0].Payload<std::wstring>(), L"安装文件非法或已损坏!");
    EXPECT_TRUE(bus.Messages(ASYNC_UM_APP_INSTALL_QUEUED).empty());
    // Ends the process-wide override, so later tests find the program directory in the usual way.
    platform::SetProgramDirectoryOverride(std::nullopt);
}
