// CApkImpl against Debian's adb server on a private port and phonesim's adb daemons.
#include <gtest/gtest.h>

#include <algorithm>

#include "apkutils/apk_impl.h"
#include "apkutils/phone_peers.h"
#include "apkutils/status_recorder.h"
#include "platform/os/encoding.h"

namespace kesto::apkutils {
namespace {

namespace fs = std::filesystem;
using Statuses = std::vector<std::pair<int, std::wstring>>;
// Whole sequences are compared with this, so a missing, repeated or extra report fails a test.
const Statuses kInstalled = {{kApkInstalling, L""}, {kApkInstalled, L""}};

std::wstring Wide(const std::string& utf8) { return platform::DecodeToWide(utf8, platform::Charset::Utf8); }

// The CApkImpl objects are locals of the tests, so they are gone before the recorder they report
// to, and the recorder goes before the PhonePeers base.
class ApkImplPeer : public ::testing::Test, protected PhonePeers {
protected:
    void SetUp() override { ASSERT_TRUE(Start()) << "the adb server did not come up"; }

    StatusRecorder recorder;
};

TEST_F(ApkImplPeer, ReadsTheApksInformation) {
    // The second round checks that an empty version name reads back as empty text and does not
    // make loading fail.
    for (const std::string version : {"3.0", ""}) {
        const fs::path apk = BuildApk("com.example.info", version);
        CApkImpl impl(platform::WideFromPath(apk), recorder);
        ASSERT_TRUE(impl.LoadApkInfo());
        auto ready = recorder.TakeInfo();
        ASSERT_TRUE(ready);
        EXPECT_EQ(ready->info.apkPath, platform::WideFromPath(apk));
        EXPECT_EQ(ready->info.packageName, L"com.example.info");
        EXPECT_EQ(ready->info.label, L"应用安装");
        EXPECT_EQ(ready->info.versionName, Wide(version));
        EXPECT_EQ(ready->info.versionCode, 3);
        EXPECT_TRUE(fs::exists(platform::FsPath(ready->info.icon))) << platform::FsPath(ready->info.icon);
        // The exact size depends on the packaging tool, so only its form is checked. KB, MB and GB
        // end in B but "Bytes" ends in s, so the APK must be large enough for one of the bigger
        // units.
        EXPECT_EQ(ready->sizeText.back(), L'B');
        EXPECT_NE(ready->sizeText, L"0 Bytes");
    }
}

TEST_F(ApkImplPeer, OnePhoneInstallsWithoutASerial) {
    auto& phone = AddPhone();
    const fs::path apk = BuildApk("com.example.one", "1.0");
    CApkImpl impl(platform::WideFromPath(apk), recorder);
    ASSERT_TRUE(impl.LoadApkInfo());
    // With an empty serial adb picks the device itself, which works only while a single one is
    // attached.
    ASSERT_TRUE(impl.InstallApk(L""));
    EXPECT_EQ(recorder.Statuses(), kInstalled);
    EXPECT_TRUE(phone.HasPackage("com.example.one"));
    ASSERT_EQ(phone.Pushes().size(), 1u);
    EXPECT_EQ(phone.Pushes()[0].sha256, phonesim::Sha256Hex(ReadAll(apk)));
    // The file name must begin with the package: in /data/local/tmp/com.example.one-7.apk the last
    // slash is at 15 and the package at 16. A path without the package gives npos and fails.
    EXPECT_EQ(phone.Pushes()[0].path.find("com.example.one-"), phone.Pushes()[0].path.rfind('/') + 1)
        << "the copy is named after the package: " << phone.Pushes()[0].path;
}

TEST_F(ApkImplPeer, ThreePhonesInstallOnTheChosenOne) {
    for (int i = 0; i < 3; ++i) AddPhone();
    const fs::path apk = BuildApk("com.example.three", "1.0");
    CApkImpl impl(platform::WideFromPath(apk), recorder);
    std::vector<std::wstring> serials;
    ASSERT_TRUE(impl.AdbDevice(serials));
    ASSERT_EQ(serials.size(), 3u);
    // Serials are searched for, not compared by position, so the test does not depend on the order
    // in which adb lists the phones.
    for (const auto& daemon : daemons)
        EXPECT_NE(std::find(serials.begin(), serials.end(), Wide(daemon->serial())), serials.end());
    ASSERT_TRUE(impl.InstallApk(Wide(daemons[1]->serial())));
    EXPECT_EQ(recorder.Statuses(), kInstalled);
    // The zeros matter as much as the one: they prove that the phones not chosen received nothing.
    EXPECT_EQ(PushCounts(), (std::vector<std::size_t>{0, 1, 0}));
    EXPECT_TRUE(phones[1]->HasPackage("com.example.three"));
    EXPECT_EQ(phones[1]->Pushes()[0].sha256, phonesim::Sha256Hex(ReadAll(apk)));
}

TEST_F(ApkImplPeer, NoPhoneGivesStatusFive) {
    const fs::path apk = BuildApk("com.example.none", "1.0");
    CApkImpl impl(platform::WideFromPath(apk), recorder);
    EXPECT_FALSE(impl.InstallApk(L""));
    // No kApkInstalling comes first, because the phones are looked up before an install is
    // announced.
    EXPECT_EQ(recorder.Statuses(), (Statuses{{kApkNoDevice, L""}}));
}

TEST_F(ApkImplPeer, AnOlderVersionIsReplacedAndARefusalGivesTheReason) {
    auto& phone = AddPhone();
    // The package is already on the phone, so this install has something to replace.
    phone.AddPackage("com.example.update");
    CApkImpl impl(platform::WideFromPath(BuildApk("com.example.update", "2.0")), recorder);
    ASSERT_TRUE(impl.InstallApk(L""));
    EXPECT_EQ(recorder.Statuses(), kInstalled);
    const auto commands = phone.ShellCommands();
    EXPECT_TRUE(std::any_of(commands.begin(), commands.end(),
                            [](const std::string& c) { return c.starts_with("pm 'install' '-r' "); }))
        << ::testing::PrintToString(commands);

    phone.QueueInstallAnswer("Failure [INSTALL_FAILED_VERSION_DOWNGRADE]");
    EXPECT_FALSE(impl.InstallApk(L""));
    // Each of the two installs reports twice, so the refusal is the fourth entry.
    EXPECT_EQ(recorder.Statuses(4).back(),
              std::make_pair(int(kApkInstallFailed), std::wstring(L"[INSTALL_FAILED_VERSION_DOWNGRADE]")));
}

}  // namespace
}  // namespace kesto::apkutils
