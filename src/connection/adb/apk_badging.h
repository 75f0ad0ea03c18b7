#pragma once
// Reading an APK file on the PC: package name, version code and name, label and launcher icon,
// from the output of the aapt copy ("aaptbd dump badging <apk>"), and extracting the icon.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kesto::connection {

inline constexpr const wchar_t* kUnrecognizablePackageName = L"unrecognizable_packagename";

struct ApkInfo {
    std::wstring apkPath;
    std::wstring packageName;
    std::wstring label;
    std::wstring versionName;
    std::wstring icon;  // the icon's entry in the APK; after extraction the PC file
    int versionCode = 0;
};

// Fills the record; true when the badging was read. The icon goes to <iconFolder>/<package>.png.
// `stop`, asked every 50 ms while the badging tool runs, ends it and fails the call.
bool GetApkInfo(const std::wstring& apkPath, ApkInfo& info, const std::wstring& iconFolder,
                const std::function<bool()>& stop = {});
// The badging tool's output is outside input: at most kBadgingOutputBytes of it are kept (a real
// APK's badging is a few KiB; the rest is read and dropped), and a tool still running after
// `limit` is ended, which fails the call.
inline constexpr std::size_t kBadgingOutputBytes = 1024 * 1024;
inline constexpr std::chrono::milliseconds kBadgingTimeLimit{30'000};
bool RunAaptBadging(const std::wstring& apkPath, std::wstring& output,
                    std::chrono::milliseconds limit = kBadgingTimeLimit, const std::function<bool()>& stop = {});
// Reads the badging line by line: the "package:" line, "application-label:" and the icon of the
// 160 dpi density (else the nearest other density). False without the package line or the label;
// an APK without a launcher icon is read all the same (no icon).
bool ParseApkBadging(const std::wstring& output, ApkInfo& info);
// Always false; the effect is the icon file and the record's icon field.
bool ExtractApkIcon(const std::wstring& iconFolder, ApkInfo& info, const std::wstring& apkPath);

// What the program's apps page and the APK installer program both make of an APK from its
// badging (`read`: GetApkInfo's answer): installable, or refused with the text shown to the user.
enum class ApkVerdict { kInstallable, kUnreadable, kUnrecognizablePackage };
ApkVerdict JudgeApk(bool read, const ApkInfo& info);
// "安装文件非法或已损坏!", "应用程序包名不可识别!"; empty for an installable APK.
std::wstring ApkRefusalText(ApkVerdict verdict);

// Processes of the aapt copy "aaptd" of the program folder (our own user's only).
void FindAaptProcesses(std::vector<pid_t>& pids);
void KillAaptProcesses();
// The executable those processes run (from the settings).
std::filesystem::path StaleAaptToolPath();

}  // namespace kesto::connection
