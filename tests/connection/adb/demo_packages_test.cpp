// The demo phone's one app list: what its adb side installs and uninstalls is what the link's app
// list holds, system apps cannot be uninstalled, and "pm list packages -3" lists the user apps.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "apkutils/apk_builder.h"
#include "phonesim/adb/adb_phone.h"
#include "phonesim/apps/apps_model.h"
#include "phonesim/demo/demo_packages.h"
#include "phonesim/link/link_server.h"
#include "phonesim/model/phone_model.h"
#include "support/temp_dirs.h"

namespace kesto::test {
namespace {

// Checks that the demo phone's adb shell and its app model work on one app list. The test fills an
// AppsModel with a user app and a system app, ties it to an AdbPhone through JoinDemoPackages,
// then runs pm commands on the phone and looks for their effect in the model. The commands share
// state and build on each other, from listing through uninstalling to a new install from an APK.
bool Listed(const phonesim::AppsModel& apps, const std::string& package) {
    for (const auto& app : apps.Apps())
        if (app.package == package) return true;
    return false;
}

// The other fields keep their defaults, so the result is a user app unless the caller sets system.
phonesim::SimApp App(std::string package, std::string label) {
    phonesim::SimApp app;
    app.package = std::move(package);
    app.label = std::move(label);
    return app;
}

TEST(DemoPackages, AdbInstallsUninstallsAndListsChangeTheOneAppList) {
    phonesim::PhoneModel model;
    phonesim::LinkServer server(model);
    phonesim::AppsModel apps;
    apps.Install(App("com.kesto.demo.chess", "象棋大师"));
    phonesim::SimApp settings = App("com.android.settings", "设置");
    settings.system = true;
    apps.Install(settings);
    phonesim::AdbPhone phone;
    const auto aapt = StagedProgramDir() / "AndroidInterface" / "aaptbd";
    // Gives the package name for an APK's bytes, or nullopt when no facts can be read from them.
    // The tool path is captured by copy, so the function does not depend on the local variable.
    phone.SetPackageResolver([aapt](const std::string& bytes) -> std::optional<std::string> {
        if (auto facts = phonesim::ReadApkFacts(aapt, bytes)) return facts->package;
        return std::nullopt;
    });
    phonesim::JoinDemoPackages(phone, apps, server, aapt, "com.zorvik.kesto");

    struct Case {
        std::string command;
        std::string answer;
    } cases[] = {
        {"pm list packages -3", "package:com.kesto.demo.chess\n"},
        {"pm list packages -s", "package:com.android.settings\n"},
        {"pm uninstall com.android.settings", "Failure [DELETE_FAILED_INTERNAL_ERROR]\n"},
        {"pm uninstall -k com.kesto.demo.chess", "Success\n"},
        {"pm uninstall com.kesto.demo.chess", "Failure [DELETE_FAILED_INTERNAL_ERROR]\n"},
        {"pm list packages -3", ""},
    };
    // The order matters: the first uninstall of the chess app removes it, so the second fails with
    // the same text as the refused system app, and the last listing is empty.
    for (const Case& c : cases) EXPECT_EQ(phone.RunShell(c.command), c.answer) << c.command;
    EXPECT_FALSE(Listed(apps, "com.kesto.demo.chess"));
    EXPECT_TRUE(Listed(apps, "com.android.settings"));

    // Installed again from its APK: in the list with the APK's label and version.
    TempDir dir;
    const auto apk = apkutils::BuildTestApk(dir.path(), "com.kesto.demo.chess", "2.1", "象棋大师");
    ASSERT_FALSE(apk.empty());
    std::ifstream in(apk, std::ios::binary);
    // pm install takes a path on the phone, so the APK's bytes have to be there first.
    phone.PutFile("/data/local/tmp/chess.apk", std::string(std::istreambuf_iterator<char>(in), {}));
    EXPECT_NE(phone.RunShell("pm install -r /data/local/tmp/chess.apk").find("Success"), std::string::npos);
    EXPECT_EQ(phone.RunShell("pm list packages -3"), "package:com.kesto.demo.chess\n");
    // Without this check the loop below would pass even if the app were missing.
    ASSERT_TRUE(Listed(apps, "com.kesto.demo.chess"));
    for (const auto& app : apps.Apps()) {
        if (app.package != "com.kesto.demo.chess") continue;
        EXPECT_EQ(app.label, "象棋大师");
        EXPECT_EQ(app.versionName, "2.1");
        EXPECT_EQ(app.versionCode, 3);
        EXPECT_FALSE(app.system);
    }
}

}  // namespace
}  // namespace kesto::test
