// The application context with recording steps: the exact order of start-up and shutdown, and
// the context's own small answers.

#include "shell/app/app_context.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "connection/driver/cloud_driver_manager.h"
#include "connection/socket/device_connection_manager.h"
#include "platform/os/encoding.h"
#include "services/download/download_manager.h"
#include "shell/app/app_context_steps.h"
#include "support/temp_dirs.h"

namespace kesto::shell {
namespace {

// Each override appends one fixed label to calls and does nothing else, so a test can compare the
// whole vector and catch a step that is dropped, repeated or moved. No real manager, process or
// library is touched.
class RecordingSteps : public AppContextSteps {
public:
    std::vector<std::string> calls;
    // Kinds put here make AddSyncSource return false. The set starts empty, so every source
    // succeeds unless a test says otherwise, and it has to be filled before the context is
    // constructed.
    std::set<SyncSourceKind> failingSources;

    void InstallAssistantServerAddress() override { calls.push_back("assistant server address"); }
    void InstallErrorReporter() override { calls.push_back("error reporter"); }
    void AppendChannelNames() override { calls.push_back("channel names"); }
    void ObtainConnectionManager() override { calls.push_back("connection manager"); }
    void ObtainDownloadManager() override { calls.push_back("download manager"); }
    void KillOtherAdbServers() override { calls.push_back("kill other adb servers"); }
    void KillAaptProcesses() override { calls.push_back("kill aapt"); }
    void EnsureAdbServerStarted() override { calls.push_back("adb server"); }
    void ObtainSyncManager() override { calls.push_back("sync manager"); }
    // A refused source is recorded too, with " failed" after its name, so the log tells a source
    // that was tried and refused from one that was never asked for.
    bool AddSyncSource(SyncSourceKind kind) override {
        // The enum's numeric value is the index, so the names must stand in the order of
        // SyncSourceKind, and a further kind needs its own entry here.
        static const char* names[] = {"contacts", "sms", "applications"};
        const bool created = failingSources.count(kind) == 0;
        calls.push_back(std::string("sync source ") + names[static_cast<int>(kind)] +
                        (created ? "" : " failed"));
        return created;
    }
    void StartSyncThread() override { calls.push_back("sync thread"); }
    void ObtainContactsManager() override { calls.push_back("contacts manager"); }
    void ObtainAppsController() override { calls.push_back("apps controller"); }

    void JoinSignInWorkers() override { calls.push_back("join sign-in workers"); }
    void JoinAdbServerRestarts() override { calls.push_back("join adb server restarts"); }
    void StopUsbDeviceManager() override { calls.push_back("stop usb device manager"); }
    void ReleaseDeviceChangeNotifier() override { calls.push_back("release device-change notifier"); }
    void TerminateAdbServer() override { calls.push_back("terminate adb server"); }
    void WaitForLooseThreads() override { calls.push_back("wait for loose threads"); }
    void ReleaseAppsController() override { calls.push_back("release apps controller"); }
    void ReleaseDownloadManager() override { calls.push_back("release download manager"); }
    void ReleaseConnectionManager() override { calls.push_back("release connection manager"); }
    void StopReportSender() override { calls.push_back("stop report sender"); }
    void ShutdownProtobuf() override { calls.push_back("protobuf shutdown"); }
    void ShutdownBrowser() override { calls.push_back("browser shutdown"); }
    void ReleaseUpdateManager() override { calls.push_back("release update manager"); }
    void ReleaseSyncManager() override { calls.push_back("release sync manager"); }
    void ReleaseContactsManager() override { calls.push_back("release contacts manager"); }
    void ReleaseDatabase() override { calls.push_back("release database"); }
    void ShutdownLogger() override { calls.push_back("logger shutdown"); }
};

// Constructing the AppContext is the whole start-up: the test calls nothing else on it before
// comparing the recorded steps.
TEST(AppContextTest, StartUpRunsTheStepsInOrder) {
    struct Case {
        std::set<SyncSourceKind> failing;
        std::vector<std::string> expected;
    };
    // The steps around the sync sources are the same in both cases. Only the three source entries
    // between before and after vary, so each case lists just those.
    const std::vector<std::string> before = {"assistant server address",
                                             "error reporter",
                                             "channel names",
                                             "connection manager",
                                             "download manager",
                                             "kill other adb servers",
                                             "kill aapt",
                                             "adb server",
                                             "sync manager"};
    const std::vector<std::string> after = {"sync thread", "contacts manager", "apps controller"};
    const Case cases[] = {
        {{}, {"sync source contacts", "sync source sms", "sync source applications"}},
        // A source that cannot be created is skipped; the others and the later steps still run.
        {{SyncSourceKind::Sms},
         {"sync source contacts", "sync source sms failed", "sync source applications"}},
    };
    for (const Case& c : cases) {
        RecordingSteps steps;
        // This has to come before the next line, because the constructor already asks for the sync
        // sources.
        steps.failingSources = c.failing;
        AppContext context(steps);
        std::vector<std::string> expected = before;
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        expected.insert(expected.end(), after.begin(), after.end());
        // The comparison happens while the context is still alive, so the list holds the start-up
        // steps alone and nothing its destruction might add.
        EXPECT_EQ(steps.calls, expected);
    }
}

// Shutdown is a free function over the steps. No context is built here, so the recorder holds
// shutdown steps only. Workers and restarts are joined before anything is released, the database
// goes after the managers, and the logger goes last, so it is still up during every other step.
TEST(AppContextTest, ShutdownReleasesTheManagersBeforeTheLibrariesTheyUse) {
    RecordingSteps steps;
    AppContextShutdown(steps);
    const std::vector<std::string> expected = {"join sign-in workers",     "join adb server restarts",
                                               "stop usb device manager",  "release device-change notifier",
                                               "terminate adb server",     "wait for loose threads",
                                               "release apps controller",
                                               "release download manager", "release connection manager",
                                               "stop report sender",       "protobuf shutdown",
                                               "browser shutdown",         "release update manager",
                                               "release sync manager",     "release contacts manager",
                                               "release database",         "logger shutdown"};
    EXPECT_EQ(steps.calls, expected);
}

TEST(AppContextTest, NameFolderAndMainWindow) {
    RecordingSteps steps;
    AppContext context(steps);
    EXPECT_EQ(context.GetAppName(), L"Kesto手机助手");
    const std::wstring folder = context.GetAppDirectory();
    // Calling back() on an empty string is undefined, so the test has to stop here when there is
    // no folder.
    ASSERT_FALSE(folder.empty());
    // The folder ends with its separator, so a file name can be appended to it directly.
    EXPECT_EQ(folder.back(), L'/');
    EXPECT_EQ(context.GetInstanceHandle(), kProgramInstance);

    // A main window reduced to the one question the context asks; its answer follows the field.
    struct Window : IMainWindowQueries {
        bool visible = false;
        bool IsDownloadManagerDialogVisible() const override { return visible; }
    } window;
    // Before a window is set the pointer is null, and the download manager question is answered
    // with false instead of being passed on.
    EXPECT_EQ(context.GetMainWindow(), nullptr);
    EXPECT_FALSE(context.IsDownloadManagerShown());
    context.SetMainWindow(&window);
    EXPECT_EQ(context.GetMainWindow(), &window);
    // The flag changes after SetMainWindow, so both values come out right only if the context asks
    // the window on each call and keeps no earlier answer.
    for (bool visible : {false, true}) {
        window.visible = visible;
        EXPECT_EQ(context.IsDownloadManagerShown(), visible);
    }
}

TEST(AppContextTest, AssistantServerAddressComesFromTheSettingsFile) {
    struct Case {
        const char* file;  // null: no services.ini
        std::string expected;
    };
    const Case cases[] = {
        {"[Server]\nAssistantServer = http://127.0.0.1:8123/\n", "http://127.0.0.1:8123"},
        {"[Reports]\nSigningConstant=x\n", ""},
        {nullptr, ""},
    };
    for (const Case& c : cases) {
        kesto::test::TempDir folder;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the step reads it.
        if (c.file) std::ofstream(folder / "services.ini") << c.file;
        // The address is shared by the whole process. Planting an old value shows that the step
        // overwrites it even when the result is empty; without this line the last two cases could
        // pass with a step that did nothing.
        kesto::connection::SetAssistantServerAddress("http://stale");
        ProgramSteps steps({folder.path()});
        steps.InstallAssistantServerAddress();
        EXPECT_EQ(kesto::connection::AssistantServerAddress(), c.expected) << (c.file ? c.file : "(none)");
    }
    // Leaves no address behind for the tests that run later in the same process.
    kesto::connection::SetAssistantServerAddress("");
}

// The explicit releases leave the managers unable to start new threads or channels, and their
// destruction at exit does nothing more.
TEST(AppContextTest, ReleasedManagersStartNothing) {
    kesto::test::TempHome home;
    std::deque<std::string> names(kesto::connection::DataChannelNames().begin(),
                                  kesto::connection::DataChannelNames().end());
    kesto::connection::DeviceConnectionManager link(names);
    link.SetAddress("127.0.0.1", 1);
    link.Release();
    // Starting after a release must open nothing, which the channel check on the next line
    // confirms.
    link.StartAllConnections();
    EXPECT_FALSE(link.HasChannel("default"));
    // A second release has to be harmless, since the destructor still runs on an already released
    // manager at the end of the test.
    link.Release();

    kesto::test::TempDir root;
    kesto::services::DownloadManagerSettings settings;
    // The slash is added by hand because a path from TempDir does not end with one, while the
    // download root is given here with its separator.
    settings.downloadRoot = kesto::platform::WideFromPath(root.path()) + L"/";
    settings.connection = &link;
    // Declared after link, so it is destroyed first and the connection pointer in its settings
    // stays valid for its whole life.
    kesto::services::DownloadManager downloads(settings);
    downloads.Release();
    // Nothing is asserted after this call: the test passes when the late load, the second release
    // and both destructors return without a crash or a hang.
    downloads.LoadTasksAsync("software", false);
    downloads.Release();
}

}  // namespace
}  // namespace kesto::shell
