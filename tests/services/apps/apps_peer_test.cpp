// The apps side of the link and the app status queries against the simulated phone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "connection/link_fixture.h"
#include "connection/socket/request_command.h"
#include "foundation/folders/app_folders.h"
#include "foundation/text/text_convert.h"
#include "phonesim/apps/apps_model.h"
#include "platform/os/encoding.h"
#include "services/apps/package_processors.h"
#include "services/apps/phone_app_list.h"
#include "services/download/download_manager.h"
#include "support/app_download.h"
#include "support/fake_http/fake_http_server.h"
#include "support/temp_dirs.h"

using namespace kesto::services;
namespace fs = std::filesystem;
using kesto::phonesim::SimApp;

namespace {

// The smallest updater that can stand behind the package processors: it puts what they report into
// a real PhoneAppList and ignores install and uninstall replies. The batch counter is atomic
// because the link raises it while the test polls it.
struct Updater : IAppUpdater, IAppUpdaterItem {
    void OnAppListReceived(PkgAllResponse& response) override { list.AddAll(std::move(response.records)); }
    void OnPackageAdded(std::unique_ptr<DownloadTaskInfo> record) override { list.Add(std::move(record)); }
    void OnPackageRemoved(const std::string& package) override { list.RemoveByPackage(package); }
    void OnInstallReply(const std::string&) override {}
    void OnUninstallReply() override {}
    void OnAppIconSaved(const std::string& package, const std::string& path) override { list.SetIconPath(package, path); }
    void RequestNextIconBatch() override { ++batches; }
    PhoneAppList list;
    std::atomic<int> batches{0};
};

SimApp MakeApp(std::string package, std::string label, bool system, std::string versionName,
               int versionCode) {
    SimApp app;
    app.package = std::move(package);
    app.label = std::move(label);
    app.system = system;
    app.versionName = std::move(versionName);
    app.versionCode = versionCode;
    return app;
}

class AppsPeer : public kesto::test::LinkTest {
protected:
    // The apps and the request hook are in place before the link connects, so the phone can answer
    // from the first request on.
    void SetUp() override {
        LinkTest::SetUp();
        apps.Install(MakeApp("com.a.installed", "已安装", false, "7.0", 7));
        apps.Install(MakeApp("com.android.settings", "设置", true, "1", 1));
        server->SetRequestHook(apps.Hook());
        ASSERT_TRUE(ConnectAll());
    }
    kesto::test::TempHome home;
    kesto::phonesim::AppsModel apps;
};

// Version 99 belongs to no app on the simulated phone, so it works as a marker: 7 afterwards means
// the phone's version was written, 0 that it was cleared, and 99 that the record was left alone.
DownloadTaskInfo AppTask(const std::string& package) {
    DownloadTaskInfo task;
    auto app = std::make_shared<AppInfo>();
    app->packageName = package;
    app->versionCode = 99;
    task.app = app;
    return task;
}

}  // namespace

TEST_F(AppsPeer, AppListPackageEventsAndIconsReachTheUpdater) {
    Updater updater;
    manager->AddProcessor(new PkgAllProcessor(&updater), kAppsChannel);
    manager->AddProcessor(new PkgAddedProcessor(&updater), kAppsChannel);
    manager->AddProcessor(new PkgRemovedProcessor(&updater), kAppsChannel);
    // The name given here decides the folder the icons are saved in, so the lookup of the icon
    // file below has to use the same "SIM".
    manager->AddProcessor(new PkgIconProcessor(&updater, [] { return std::wstring(L"SIM"); }), kAppsChannel);

    kesto::connection::CCapGetAppsCommand list;
    manager->ExecuteCommand(&list, kAppsChannel);
    // The command returns before the phone's answer has been handled, so the list is polled until
    // both installed apps are in it.
    ASSERT_TRUE(Eventually([&] { return updater.list.GetCount() == 2; }));
    EXPECT_EQ(updater.list.GetAllPackages(), (std::vector<std::string>{"com.a.installed", "com.android.settings"}));
    EXPECT_EQ(updater.list.GetTaskInfo("com.a.installed").title, L"已安装");

    ASSERT_TRUE(apps.PushInstalled(*server, SimApp{"com.b.added", "新", false, "2", 2, "/x", 1, 1, "d41d8cd9", "PNGDATA"}));
    ASSERT_TRUE(Eventually([&] { return updater.list.Contains("com.b.added"); }));
    EXPECT_EQ(updater.list.GetTaskInfo("com.b.added").checksum, "d41d8cd9");

    // The names are joined by commas in one request.
    kesto::connection::ReqPkgIconCommands icons("com.b.added,com.a.installed");
    manager->ExecuteCommand(&icons, kAppsChannel);
    // The call for the next batch is the signal that this one is done. The icon file is read
    // straight afterwards without a further wait, so it must be on disk by then.
    ASSERT_TRUE(Eventually([&] { return updater.batches.load() == 1; }));
    const fs::path icon = kesto::platform::FsPath(kesto::GetDeviceIconsFolder(std::wstring_view(L"SIM"))) / "com.b.added.png";
    // Binary mode keeps the bytes as they were written, for an exact comparison.
    std::ifstream in(icon, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "PNGDATA");
    EXPECT_EQ(kesto::platform::FsPath(updater.list.GetTaskInfo("com.b.added").localImage), icon);

    ASSERT_TRUE(apps.PushRemoved(*server, "com.b.added"));
    ASSERT_TRUE(Eventually([&] { return !updater.list.Contains("com.b.added"); }));
}

// Covers the three answers a status query can give: the phone has the app, the download manager is
// fetching it, or neither knows it. The batch query and the single query treat the last case
// differently.
TEST_F(AppsPeer, StatusQueriesGiveInstalledAndDownloadingStates) {
    kesto::test::FakeHttpServer http;
    // The file's 4 MiB are 64 times the throttle's 64 KiB, which keeps the download under way
    // while the queries below run.
    http.file("/slow.apk", 4 * 1024 * 1024, kesto::test::PatternContent);
    http.setThrottle(64 * 1024);
    kesto::test::TempDir root;
    DownloadManagerSettings settings;
    settings.downloadRoot = kesto::platform::WideFromPath(root.path());
    settings.iconFolder = kesto::platform::WideFromPath(root / "icons");
    settings.readyForInstall = [] { return false; };
    settings.connection = manager.get();
    kesto::test::EveryTaskHandler everyTask;  // outlives the manager
    DownloadManager downloads(settings);
    downloads.AddDownloadTaskStatusHandler(kDownloadingCategory, &everyTask);

    DownloadTaskInfo downloading = AppTask("com.c.downloading");
    downloading.title = L"下载中";
    downloading.category = "software";
    downloading.downloadUrl = http.url("/slow.apk");
    downloads.StartDownload(downloading);
    // Waiting for status 5 alone would not do: the progress must have left 0 too, or the check
    // that the queried task shows some progress would depend on timing.
    ASSERT_TRUE(Eventually([&] {
        DownloadTaskInfo listed;
        return downloads.GetDownloadingTasksList()->FindTask(downloading.id, listed) && listed.status == 5 &&
               listed.progress > 0;
    }));

    DownloadTaskInfo installed = AppTask("com.a.installed");
    DownloadTaskInfo asked = AppTask("com.c.downloading");
    DownloadTaskInfo other = AppTask("com.d.other");
    // Set to a value the query would not choose for this app, so that an untouched status can be
    // recognised.
    other.status = 6;
    std::list<DownloadTaskInfo*> tasks{&installed, &asked, &other};
    // The list holds pointers, and the results are written into the tasks themselves, so these
    // must stay alive throughout the call.
    downloads.BatchFetchAppStatus(tasks);
    EXPECT_EQ(installed.status, 1);
    EXPECT_EQ(installed.GetAppInfo()->versionCode, 7);
    EXPECT_EQ(installed.GetAppInfo()->versionName, "7.0");
    EXPECT_EQ(asked.status, 5);
    EXPECT_GT(asked.progress, 0.0f);
    // In a batch, an app that is neither installed nor downloading keeps what it had: status 6 and
    // version 99.
    EXPECT_EQ(other.status, 6);
    EXPECT_EQ(other.GetAppInfo()->versionCode, 99);

    // The same package asked for singly is overwritten instead: the call returns false, the status
    // becomes 2 and the version drops from 99 to 0.
    DownloadTaskInfo absent = AppTask("com.d.other");
    EXPECT_FALSE(downloads.FetchAppStatus(&absent));
    EXPECT_EQ(absent.status, 2);
    EXPECT_EQ(absent.GetAppInfo()->versionCode, 0);
    DownloadTaskInfo present = AppTask("com.a.installed");
    EXPECT_TRUE(downloads.FetchAppStatus(&present));
    EXPECT_EQ(present.status, 1);
    EXPECT_EQ(present.GetAppInfo()->versionCode, 7);
    // The polling above filled a separate copy, so this record's status is set by hand to the
    // downloading value before it is passed to the pause.
    downloading.status = 5;
    downloads.PauseDownload(downloading);
}
