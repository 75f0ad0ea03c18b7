// The install queue over USB: Debian's adb server on a private port with phonesim's adb daemon.
#include <gtest/gtest.h>

#include <fstream>

#include "connection/adb/adb_server_port.h"
#include "phonesim/adb/adb_daemon.h"
#include "platform/os/encoding.h"
#include "services/download/download_manager.h"
#include "support/adb_peer.h"
#include "support/install_recorder.h"
#include "support/temp_dirs.h"

namespace kesto::services {
namespace {

// Runs a real DownloadManager against the adb server and the simulated phone, with the install
// events gathered in the recorder. Members are destroyed in reverse order, so phone must stay
// declared before daemon, which is built on it, and recorder before the manager that reports to
// it.
class InstallUsbPeer : public ::testing::Test {
protected:
    void SetUp() override {
        // The port is set before the server starts and before the manager exists, so that adb
        // connections go to this private server.
        kesto::connection::SetAdbServerPort(peer.port());
        ASSERT_TRUE(peer.Start()) << "the adb server did not come up";
        ASSERT_TRUE(peer.Connect(daemon.serial())) << "the adb server did not accept phonesim";
        // Dropping four characters removes the mark that Apk() writes: "APK:com.example.first"
        // resolves to "com.example.first".
        phone.SetPackageResolver([](const std::string& apk) { return std::optional<std::string>(apk.substr(4)); });
        DownloadManagerSettings s;
        s.downloadRoot = platform::WideFromPath(dir / "download");
        s.iconFolder = platform::WideFromPath(dir / "icons");
        s.readyForInstall = [] { return false; };
        s.workers = 1;
        const std::wstring serial = platform::DecodeToWide(daemon.serial(), platform::Charset::Utf8);
        s.currentSerial = [serial] { return serial; };
        s.connectType = [] { return 1; };
        manager = std::make_unique<DownloadManager>(s);
        manager->AddInstallTaskStatusHandler(&recorder);
    }
    // Ends the manager while the recorder it reports to and the phone are still alive.
    void TearDown() override { manager.reset(); }

    // An "APK" whose bytes name its package (the simulated phone reads it so).
    DownloadTaskInfo Apk(const std::string& package) {
        const auto path = dir / (package + ".apk");
        // The temporary stream is closed at the end of this statement, so the bytes are written
        // out before the path is handed on.
        std::ofstream(path, std::ios::binary) << "APK:" << package;
        DownloadTaskInfo task;
        task.id = package;
        task.localPath = platform::WideFromPath(path);
        return task;
    }

    test::AdbPeerServer peer;
    phonesim::AdbPhone phone;
    phonesim::AdbDaemon daemon{phone};
    test::TempDir dir;
    test::InstallRecorder recorder;
    std::unique_ptr<DownloadManager> manager;
};

TEST_F(InstallUsbPeer, APickedApkIsPushedAndInstalled) {
    DownloadTaskInfo task = Apk("com.example.first");
    manager->StartInstall(&task);
    // StartInstall writes the status into the caller's task before it returns, so it is read here
    // without waiting.
    EXPECT_EQ(task.status, 3);
    ASSERT_TRUE(recorder.WaitEnded(1));
    const auto events = recorder.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].event, "started");
    EXPECT_EQ(events[0].status, 3);
    EXPECT_EQ(events[1].event, "succeeded");
    EXPECT_EQ(events[1].status, 1);
    EXPECT_TRUE(phone.HasPackage("com.example.first"));
    ASSERT_EQ(phone.Pushes().size(), 1u);
    // Four bytes of mark and 17 of package name: 21 bytes pushed.
    EXPECT_EQ(phone.Pushes()[0].size, std::string("APK:com.example.first").size());
    EXPECT_FALSE(phone.File(phone.Pushes()[0].path)) << "the pushed copy is removed after the install";
}

// A known answer gets its own result code, here 10; an unfamiliar failure text and an empty answer
// both end as 29.
TEST_F(InstallUsbPeer, RefusedInstallsKeepTheResultOfTheTable) {
    struct Case {
        const char* package;
        const char* answer;
        int resultCode;
    } cases[] = {
        {"com.example.older", "Failure [INSTALL_FAILED_OLDER_SDK]", 10},
        {"com.example.unknown", "Failure [INSTALL_FAILED_SOMETHING_NEW]", 29},
        {"com.example.silent", "", 29},
    };
    for (const auto& c : cases) {
        phone.QueueInstallAnswer(c.answer);  // "pm install -s -r"
        phone.QueueInstallAnswer(c.answer);  // then "pm install -r"
        DownloadTaskInfo task = Apk(c.package);
        manager->StartInstall(&task);
        // The recorder keeps counting across the cases and c refers into the array, so the wait is
        // for 1, 2 and then 3 ended installs.
        ASSERT_TRUE(recorder.WaitEnded(&c - cases + 1)) << c.package;
        const auto last = recorder.Events().back();
        EXPECT_EQ(last.event, "failed") << c.package;
        EXPECT_EQ(last.status, 4) << c.package;
        EXPECT_EQ(last.resultCode, c.resultCode) << c.package;
        EXPECT_FALSE(phone.HasPackage(c.package));
    }
}

}  // namespace
}  // namespace kesto::services
