// A completed app download that names its package is installed only when its file is that package;
// otherwise the install is reported failed with the unknown-error result and nothing is installed.
// A task without a package takes the file's.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

#include "platform/os/encoding.h"
#include "services/download/download_manager.h"
#include "support/fake_http/fake_http_server.h"
#include "support/install_recorder.h"
#include "support/temp_dirs.h"
#include "support/wait_until.h"

namespace kesto::services {
namespace {

using namespace std::chrono_literals;

bool WaitUntil(const std::function<bool()>& done) { return kesto::test::WaitUntil(done, 20s, 5ms); }

TEST(BadgingCheck, OnlyTheAskedPackageIsInstalled) {
    const struct {
        const char* asked;    // the task's package ("" for none)
        const char* badging;  // what the file is ("" when the badging cannot be read)
        bool installed;       // handed to the install queue
        const char* package;  // the package the task ends with
    } cases[] = {
        {"com.a.one", "com.a.one", true, "com.a.one"},
        {"com.a.one", "com.evil.other", false, "com.a.one"},
        {"com.a.one", "", false, "com.a.one"},
        {"", "com.a.two", true, "com.a.two"},
    };
    kesto::test::FakeHttpServer server;
    server.file("/app.apk", std::string(4096, 'x'));
    for (const auto& c : cases) {
        kesto::test::TempHome home;
        kesto::test::TempDir root;
        std::mutex mutex;
        std::vector<DownloadTaskInfo> installs;
        DownloadManagerSettings settings;
        settings.downloadRoot = platform::WideFromPath(root.path());
        settings.iconFolder = platform::WideFromPath(root / "icons");
        settings.assistantServer = server.url("");
        settings.readyForInstall = [] { return true; };
        settings.startInstall = [&](const DownloadTaskInfo& task) {
            std::lock_guard lock(mutex);
            installs.push_back(task);
        };
        settings.readBadging = [&](const std::wstring&, std::string& package, int& versionCode) {
            package = c.badging;
            versionCode = 3;
            return !package.empty();
        };
        DownloadManager manager(settings);
        kesto::test::InstallRecorder recorder;
        manager.AddInstallTaskStatusHandler(&recorder);

        DownloadTaskInfo task;
        task.title = L"app";
        task.category = "software";
        task.downloadUrl = server.url("/app.apk");
        auto app = std::make_shared<AppInfo>();
        app->packageName = c.asked;
        app->offerVersionCode = 5;
        task.app = app;
        manager.StartDownload(task);
        ASSERT_TRUE(
            WaitUntil([&] { return !manager.GetDownloadedTasksList()->FindTask(task.id).id.empty(); }));
        if (c.installed) {
            ASSERT_TRUE(WaitUntil([&] {
                std::lock_guard lock(mutex);
                return !installs.empty();
            })) << c.asked
                << " / " << c.badging;
            EXPECT_EQ(installs[0].GetAppInfo()->packageName, c.package);
            EXPECT_TRUE(recorder.Events().empty());
        } else {
            ASSERT_TRUE(recorder.WaitEnded(1)) << c.asked << " / " << c.badging;
            const auto events = recorder.Events();
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].event, "failed");
            EXPECT_EQ(events[0].resultCode, 29);
            std::lock_guard lock(mutex);
            EXPECT_TRUE(installs.empty());
        }
        EXPECT_EQ(manager.GetDownloadedTasksList()->FindTask(task.id).GetAppInfo()->packageName, c.package);
        manager.RemoveInstallTaskStatusHandler(&recorder);
    }
}

}  // namespace
}  // namespace kesto::services
