/*
 * Keeps the adb side's packages and the apps model in step. JoinDemoPackages registers the model's
 * apps with adb, then sets a listener that turns later installs and removals into pushes. An
 * installed APK passes through ReadApkFacts, which runs aapt on a temporary copy, and AppOfApk,
 * which builds the list entry. An APK that cannot be read, or that names another package than the
 * one reported, is not pushed.
 */
#include "phonesim/demo/demo_packages.h"

#include <unistd.h>

#include <chrono>
#include <fstream>

#include "connection/adb/apk_badging.h"
#include "foundation/text/text_convert.h"
#include "phonesim/demo/demo_phone.h"
#include "platform/os/process.h"

namespace kesto::phonesim {

std::optional<ApkFacts> ReadApkFacts(const std::filesystem::path& aapt, const std::string& apkBytes) {
    if (aapt.empty()) return std::nullopt;
    // A writable array, because mkstemp replaces the X's with the name it created.
    char pattern[] = "/tmp/phonesim-apk-XXXXXX";
    const int fd = ::mkstemp(pattern);
    if (fd < 0) return std::nullopt;
    ::close(fd);
    const std::filesystem::path file = pattern;
    {
        // The inner scope closes and flushes the stream before aapt opens the file.
        std::ofstream out(file, std::ios::binary);
        out.write(apkBytes.data(), static_cast<std::streamsize>(apkBytes.size()));
    }
    platform::RunOptions options;
    options.captureOutput = true;
    options.timeout = std::chrono::seconds(30);
    options.keepOutputBytes = 1024 * 1024;
    const auto result = platform::RunChildProcess({aapt.string(), "dump", "badging", file.string()}, options);
    std::error_code ignored;
    // Removed before the result is looked at, so failed and timed-out runs leave no file either;
    // the error_code overload does not throw.
    std::filesystem::remove(file, ignored);
    if (!result || result->exitCode != 0) return std::nullopt;
    connection::ApkInfo info;
    if (!connection::ParseApkBadging(Utf8ToUnicode(result->output), info)) return std::nullopt;
    return ApkFacts{UnicodeToUtf8(info.packageName), UnicodeToUtf8(info.label), UnicodeToUtf8(info.versionName),
                    info.versionCode};
}

SimApp AppOfApk(const ApkFacts& facts, uint64_t apkSize) {
    SimApp app;
    app.package = facts.package;
    app.label = facts.label.empty() ? facts.package : facts.label;
    app.versionName = facts.versionName.empty() ? std::to_string(facts.versionCode) : facts.versionName;
    app.versionCode = facts.versionCode;
    app.location = "/data/app/" + facts.package + "-1/base.apk";
    app.size = static_cast<int64_t>(apkSize);
    app.modified = static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::system_clock::now().time_since_epoch()).count());
    uint32_t hash = 2166136261u;
    // FNV-1a over the package name; unsigned arithmetic wraps, so a package gets the same md5 text
    // and colour every time.
    for (unsigned char c : facts.package) hash = (hash ^ c) * 16777619u;
    app.md5 = std::string(32, '0');
    static const char* const kHex = "0123456789abcdef";
    // Lowest hex digit first: a hash of 0x12345678 starts the text with "87654321", and 24 zeros
    // follow.
    for (int i = 0; i < 8; ++i) app.md5[i] = kHex[(hash >> (4 * i)) & 0xF];
    // The mask and the OR keep each channel between 0x30 and 0x7F, dark enough for the white glyph
    // to show.
    app.icon = DemoAppIcon((hash & 0x7F7F7F) | 0x303030, static_cast<int>(hash % 4));
    return app;
}

void JoinDemoPackages(AdbPhone& adb, AppsModel& apps, LinkServer& server, const std::filesystem::path& aapt,
                      const std::string& ignored) {
    for (const SimApp& app : apps.Apps()) {
        if (app.system) adb.AddSystemPackage(app.package);
        else adb.AddPackage(app.package);
    }
    // The model and the server are captured by reference and must outlive the listener; the path
    // and the ignored name are copied, as the caller's may be gone by then.
    adb.SetPackageListener([&apps, &server, aapt, ignored](const std::string& package, const std::string* apk) {
        if (package == ignored) return;
        // A null APK pointer stands for an uninstall.
        if (!apk) {
            apps.PushRemoved(server, package);
            return;
        }
        const auto facts = ReadApkFacts(aapt, *apk);
        if (!facts || facts->package != package) return;
        SimApp app = AppOfApk(*facts, apk->size());
        for (const SimApp& known : apps.Apps())  // an upgrade keeps the app's face
            if (known.package == package && !known.icon.empty()) app.icon = known.icon;
        apps.PushInstalled(server, app);
    });
}

}  // namespace kesto::phonesim
