#pragma once
// One list of apps behind both faces of the demo phone: the packages of the apps model (the link's
// app list, its icons and its package pushes) are the adb side's packages, user and system apps
// alike; a "pm install" over adb puts the APK's app in the list and pushes its arrival on
// "apps_channel" (an upgrade replaces the older version), a "pm uninstall" takes it out and pushes
// its removal; system apps cannot be uninstalled.

#include <filesystem>
#include <optional>
#include <string>

#include "phonesim/adb/adb_phone.h"
#include "phonesim/apps/apps_model.h"
#include "phonesim/link/link_server.h"

namespace kesto::phonesim {

// What the APK says of itself, read with aapt's "dump badging".
struct ApkFacts {
    std::string package;
    std::string label;  // UTF-8
    std::string versionName;
    int versionCode = 0;
};
std::optional<ApkFacts> ReadApkFacts(const std::filesystem::path& aapt, const std::string& apkBytes);

// Joins the adb side to the apps model; `aapt` reads installed APKs. Packages in `ignored` (the
// companion app) are the adb side's alone.
void JoinDemoPackages(AdbPhone& adb, AppsModel& apps, LinkServer& server, const std::filesystem::path& aapt,
                      const std::string& ignored);
// The app an APK installs (its icon drawn in a colour of its own).
SimApp AppOfApk(const ApkFacts& facts, uint64_t apkSize);

}  // namespace kesto::phonesim
