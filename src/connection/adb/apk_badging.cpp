/*
 * Reads an APK's package name, version, label and launcher icon by running the badging tool and
 * parsing its text output. GetApkInfo drives the steps in order: run the tool, parse its lines
 * into ApkInfo, then copy the chosen icon out of the APK into the icon folder. The icon field
 * carries data between the last two steps, first as an entry name inside the APK and then as a
 * file path. JudgeApk and ApkRefusalText turn the outcome into a verdict and a message for the
 * user. Separate functions find and end leftover processes of the aapt tool named in the settings.
 */
#include "connection/adb/apk_badging.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <cstdlib>
#include <cwctype>
#include <map>
#include <thread>

#include "connection/adb/adb_server.h"
#include "connection/adb/adb_shell_text.h"
#include "connection/dev_conn_configuration.h"
#include "foundation/log.h"
#include "foundation/process/process_runner.h"
#include "foundation/zip/zip_extract.h"
#include "platform/os/encoding.h"
#include "platform/os/process_table.h"

namespace kesto::connection {
namespace {

constexpr int kWantedIconDensity = 160;

// The badging tool writes '\\', a line break and '"' inside a value as "\\\\", "\\n" and "\\\"";
// every other character, a quote or a control character included, stands as it is.
std::wstring Unescaped(std::wstring_view value) {
    std::wstring out;
    out.reserve(value.size());
    // One pass from left to right, so an escaped backslash followed by n stays a backslash and an
    // n instead of turning into a line break. A backslash before any other character, or at the
    // very end, is kept.
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == L'\\' && i + 1 < value.size()) {
            const wchar_t next = value[i + 1];
            if (next == L'\\' || next == L'"' || next == L'n') {
                out += next == L'n' ? L'\n' : next;
                ++i;
                continue;
            }
        }
        out += value[i];
    }
    return out;
}

// A name shown on one line: control characters (a line break, a tab, C0 and C1) become spaces.
std::wstring OneLine(std::wstring text) {
    for (wchar_t& c : text)
        if (c < 0x20 || (c >= 0x7f && c < 0xa0)) c = L' ';
    return text;
}

// Whether `rest` starts with " <key>='" (the next attribute of a badging line).
bool StartsNextAttribute(std::wstring_view rest) {
    if (rest.empty() || rest[0] != L' ') return false;
    std::size_t i = 1;
    while (i < rest.size() && (std::iswalnum(rest[i]) || rest[i] == L'_' || rest[i] == L'-')) ++i;
    // At least one key character is needed: " versionCode='" qualifies, a space followed directly
    // by "='" does not.
    return i > 1 && rest.substr(i, 2) == L"='";
}

// The value of key='value' in one badging line. A quote inside the value is not escaped: the value
// ends at the quote that ends the line or starts the next attribute.
bool AttributeValue(std::wstring_view line, std::wstring_view key, std::wstring& value) {
    std::wstring pattern = std::wstring(key) + L"='";
    std::size_t pos = 0;
    while ((pos = line.find(pattern, pos)) != std::wstring_view::npos) {
        // The key must stand on its own, after a space or a colon; otherwise "name" would also
        // match the tail of a longer key.
        if (pos == 0 || line[pos - 1] == L' ' || line[pos - 1] == L':') {
            const std::size_t start = pos + pattern.size();
            for (std::size_t end = line.find(L'\'', start); end != std::wstring_view::npos;
                 end = line.find(L'\'', end + 1)) {
                // For label='Bob's app' the quote after Bob is followed by "s app", which is no
                // attribute, so the search goes on to the quote that ends the line and the value
                // is Bob's app.
                if (end + 1 == line.size() || StartsNextAttribute(line.substr(end + 1))) {
                    value = Unescaped(line.substr(start, end - start));
                    return true;
                }
            }
            return false;
        }
        pos += pattern.size();
    }
    return false;
}

// "prefix'value'" → value.
bool QuotedAfter(std::wstring_view line, std::wstring_view prefix, std::wstring& value) {
    // The two extra characters are the quotes. Without this minimum a single quote would pass as
    // both the opening and the closing one.
    if (line.substr(0, prefix.size()) != prefix || line.size() < prefix.size() + 2) return false;
    std::wstring_view rest = line.substr(prefix.size());
    if (rest.front() != L'\'' || rest.back() != L'\'') return false;
    value = Unescaped(rest.substr(1, rest.size() - 2));
    return true;
}

int LeadingNumber(const std::wstring& text) {
    long long value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') break;
        value = value * 10 + (c - L'0');
        // Clamping at each digit keeps the sum far from overflow: "3000000000" gives INT_MAX. Text
        // without a leading digit gives 0.
        if (value > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(value);
}

}  // namespace

bool ParseApkBadging(const std::wstring& output, ApkInfo& info) {
    if (output.empty()) return false;
    bool havePackage = false, haveLabel = false;
    std::wstring package, versionCode, versionName, label;
    std::map<int, std::wstring> icons;
    std::size_t pos = 0;
    while (pos < output.size()) {
        std::size_t eol = output.find(L'\n', pos);
        std::wstring_view line(output.data() + pos, (eol == std::wstring::npos ? output.size() : eol) - pos);
        pos = eol == std::wstring::npos ? output.size() : eol + 1;
        // The closing quote has to be the last character for the value parsers to accept it, so a
        // carriage return must go first.
        if (!line.empty() && line.back() == L'\r') line.remove_suffix(1);

        // Only the first package line and the first plain label count. Labels for a single
        // language carry a suffix before the colon and so do not match the label prefix.
        if (!havePackage && line.substr(0, 9) == L"package: ") {
            havePackage = true;
            AttributeValue(line, L"name", package);
            AttributeValue(line, L"versionCode", versionCode);
            AttributeValue(line, L"versionName", versionName);
        } else if (!haveLabel && QuotedAfter(line, L"application-label:", label)) {
            haveLabel = true;
        } else if (line.substr(0, 17) == L"application-icon-") {
            std::size_t colon = line.find(L':');
            std::wstring value;
            if (colon == std::wstring_view::npos || !QuotedAfter(line, line.substr(0, colon + 1), value))
                continue;
            std::wstring density(line.substr(17, colon - 17));
            // Only an all-digit density can be compared with the wanted one; other icon lines are
            // passed over.
            if (density.empty() || density.find_first_not_of(L"0123456789") != std::wstring::npos) continue;
            // emplace keeps the first icon when a density appears twice.
            icons.emplace(LeadingNumber(density), value);
        }
    }
    // Returning before any field is written leaves the caller's info untouched by a failed parse.
    if (!havePackage || !haveLabel) {
        KLOG_DEBUG("failed to parse command line content!");
        return false;
    }
    // The 160 dpi icon, else the nearest density (the larger one on a tie); none without a launcher
    // icon (a valid APK, installed like any other).
    auto best = icons.begin();
    // With icons at 120 and 200 both are 40 away, and 200 wins. With no icons the loop does not
    // run and best stays at end(), which gives an empty icon below.
    for (auto it = icons.begin(); it != icons.end(); ++it) {
        int distance = std::abs(it->first - kWantedIconDensity);
        int bestDistance = std::abs(best->first - kWantedIconDensity);
        if (distance < bestDistance || (distance == bestDistance && it->first > best->first)) best = it;
    }
    // The placeholder marks a package line without a usable name; JudgeApk looks for the same
    // value later.
    info.packageName = package.empty() ? kUnrecognizablePackageName : package;
    info.versionCode = LeadingNumber(versionCode);
    info.versionName = OneLine(versionName);
    info.label = OneLine(label);
    info.icon = best == icons.end() ? std::wstring() : best->second;
    return true;
}

bool RunAaptBadging(const std::wstring& apkPath, std::wstring& output, std::chrono::milliseconds limit,
                    const std::function<bool()>& stop) {
    CommandLine command = {platform::WideFromPath(AaptToolPath("aaptbd")), L"dump", L"badging", apkPath};
    return RunProcessAndReadOutput(command, output, limit, kBadgingOutputBytes, stop);
}

bool ExtractApkIcon(const std::wstring& iconFolder, ApkInfo& info, const std::wstring& apkPath) {
    if (info.icon.empty() || apkPath.empty()) return false;
    // The package name comes from the APK: it names a file only when it is one.
    if (info.packageName != kUnrecognizablePackageName && !IsValidAndroidPackageName(info.packageName)) {
        KLOG_DEBUG("the APK names no valid package; icon not extracted");
        return false;
    }
    // The entry name is set aside because info.icon is reused for the path of the extracted file.
    std::wstring entry = info.icon;
    const std::filesystem::path targetPath = platform::FsPath(iconFolder) / platform::FsPath(info.packageName + L".png");
    info.icon = platform::WideFromPath(targetPath);
    // This APK's icon replaces an earlier one of the package: taken out under a name of its own in
    // the same folder, then renamed over it, so that a reader sees the old icon or the new one.
    static std::atomic<unsigned> serial{0};
    // The process id keeps two running programs apart and the serial keeps calls within one apart,
    // giving names such as "com.a.b.png.4321-0.part".
    std::filesystem::path part = targetPath;
    part += "." + std::to_string(getpid()) + "-" + std::to_string(serial++) + ".part";
    std::error_code ignored;
    std::filesystem::remove(part, ignored);
    if (ExtractZipEntry(apkPath, entry, platform::WideFromPath(part)) &&
        std::filesystem::exists(part, ignored)) {
        std::filesystem::rename(part, targetPath, ignored);
        if (ignored) KLOG_DEBUG("the APK's icon could not replace the earlier one");
    }
    // After a successful rename there is nothing left under this name; after a failure this clears
    // the partial file.
    std::filesystem::remove(part, ignored);
    return false;
}

bool GetApkInfo(const std::wstring& apkPath, ApkInfo& info, const std::wstring& iconFolder,
                const std::function<bool()>& stop) {
    info.apkPath = apkPath;
    std::wstring output;
    if (!RunAaptBadging(apkPath, output, kBadgingTimeLimit, stop)) {
        KLOG_DEBUG("failed to execute aapt command!");
        return false;
    }
    if (output.empty()) {
        KLOG_DEBUG("failed to get command line content!");
        return false;
    }
    // The parser alone decides the return value, so an APK whose icon cannot be extracted still
    // counts as read.
    bool parsed = ParseApkBadging(output, info);
    ExtractApkIcon(iconFolder, info, apkPath);
    return parsed;
}

ApkVerdict JudgeApk(bool read, const ApkInfo& info) {
    // Tested first, because after a failed read the fields of info need not describe this APK.
    if (!read) return ApkVerdict::kUnreadable;
    if (info.packageName == kUnrecognizablePackageName || !IsValidAndroidPackageName(info.packageName))
        return ApkVerdict::kUnrecognizablePackage;
    return ApkVerdict::kInstallable;
}

std::wstring ApkRefusalText(ApkVerdict verdict) {
    switch (verdict) {
        case ApkVerdict::kUnreadable: return L"安装文件非法或已损坏!";
        case ApkVerdict::kUnrecognizablePackage: return L"应用程序包名不可识别!";
        case ApkVerdict::kInstallable: break;
    }
    // An installable APK has no refusal, so its text is empty.
    return {};
}

// This name comes from the settings, while RunAaptBadging starts the fixed "aaptbd"; the two need
// not be the same tool.
std::filesystem::path StaleAaptToolPath() {
    return AaptToolPath(
        platform::EncodeFromWide(DevConnConfiguration::getInstance().aaptToolName, platform::Charset::Utf8));
}

void FindAaptProcesses(std::vector<pid_t>& pids) {
    pids.clear();
    for (const auto& process :
         platform::FindProcessesByExecutable(platform::ProcessTable(), StaleAaptToolPath()))
        pids.push_back(process.pid);
}

void KillAaptProcesses() {
    auto& table = platform::ProcessTable();
    // Matched by the full executable path, so an aapt of the same name in another folder is left
    // alone.
    for (const auto& process : platform::FindProcessesByExecutable(table, StaleAaptToolPath())) {
        if (process.pid == 0) continue;
        KLOG_DEBUG("... CapkInfo Process PID %d ...", static_cast<int>(process.pid));
        KLOG_DEBUG("...Terminate aaptd process PID %d ...", static_cast<int>(process.pid));
        if (!table.Terminate(process)) KLOG_DEBUG("...Terminate Process Error: %s ...", "gone or not ours");
        // The pause blocks the caller after each process, so three leftovers take about 0.9
        // seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
}

}  // namespace kesto::connection
