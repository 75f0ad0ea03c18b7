/*
 * Registers the APK installer for ".apk" files or has the caller offer it. CheckApkAssociation
 * weighs whether the installer exists, whether it already holds the association and the two flags
 * of the ini file, then registers, runs the callback or does nothing. RegisterApkAssociationAgain
 * registers without asking and rewrites the flags, which steer the next check. Nothing is cached
 * here: the ini file and the desktop's own entry carry the state from one call to the next.
 */
#include "shell/app/apk_association.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "foundation/log.h"
#include "foundation/process/file_association.h"
#include "foundation/text/text_convert.h"
#include "platform/os/files.h"
#include "platform/os/folders.h"
#include "shell/app/app_context.h"

namespace kesto::shell {

namespace fs = std::filesystem;

namespace {

constexpr const char* kConfigName = "apk_link.ini";

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::optional<bool> ParseBool(const std::string& value) {
    // Exact, case-sensitive match: "True" or "yes" gives nullopt, which TakeLine reports as a
    // failure.
    if (value == "true" || value == "1") return true;
    if (value == "false" || value == "0") return false;
    return std::nullopt;
}

// Takes one "key=value" line into `config`; false when a known key holds no boolean.
bool TakeLine(const std::string& line, ApkLinkConfig& config) {
    // Splits at the first "=", so "need_link_apk = 1" sets the flag after trimming. Lines without
    // "=" and unknown keys are skipped as success.
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return true;
    const std::string key = Trimmed(line.substr(0, equals));
    bool* target = key == "do_not_remind" ? &config.doNotRemind : key == "need_link_apk" ? &config.needLinkApk : nullptr;
    if (!target) return true;
    const std::optional<bool> value = ParseBool(Trimmed(line.substr(equals + 1)));
    if (!value) return false;
    *target = *value;
    return true;
}

}  // namespace

ApkAssociationPaths ApkAssociationPaths::OfProgram() {
    // GetInstance builds the context on its first call, so calling this before start-up would run
    // the whole start-up.
    const fs::path folder = fs::path(UnicodeToUtf8(AppContext::GetInstance()->GetAppDirectory()));
    return {folder, platform::ProgramDirectory() / "KestoApkUtils"};
}

ApkLinkConfig ReadApkLinkConfig(const fs::path& programFolder) {
    ApkLinkConfig config;
    const std::optional<std::string> text = platform::ReadRegularFile(
        programFolder / kConfigName, platform::kMaxSettingsFileBytes, platform::LinkAtName::kFollow);
    // A missing file becomes empty text: the loop takes no line and both flags stay false.
    std::istringstream in(text.value_or(std::string()));
    std::string line;
    while (in && std::getline(in, line)) {
        if (!TakeLine(line, config)) {
            KLOG_DEBUG("failed to parseConfigFile.");
            break;
        }
    }
    return config;
}

void WriteApkLinkConfig(const fs::path& programFolder, const ApkLinkConfig& config) {
    std::ofstream out(programFolder / kConfigName, std::ios::trunc);
    out << "do_not_remind=" << (config.doNotRemind ? "true" : "false") << "\n"
        << "need_link_apk=" << (config.needLinkApk ? "true" : "false") << "\n";
    if (!out) KLOG_ERROR("failed to write %s", kConfigName);
}

// The same entry as the installer program writes for itself (foundation/process/file_association.h).
bool IsApkAssociated(const fs::path& installer) { return IsApkFileAssociated(installer); }

void SetApkAssociation(const fs::path& installer) {
    std::error_code ec;
    if (!fs::exists(installer, ec)) return;
    SetApkFileAssociation(installer);
}

void CheckApkAssociation(const ApkAssociationPaths& paths, const std::function<void()>& offer) {
    std::error_code ec;
    if (!fs::exists(paths.installer, ec)) return;
    const bool associated = IsApkAssociated(paths.installer);
    const ApkLinkConfig config = ReadApkLinkConfig(paths.programFolder);
    // With doNotRemind false and needLinkApk true, an association still in place is registered
    // again, while a lost one leads to the offer.
    if (config.doNotRemind || associated) {
        if (config.needLinkApk) SetApkAssociation(paths.installer);
    } else if (offer) {
        offer();
    }
}

void RegisterApkAssociationAgain(const ApkAssociationPaths& paths) {
    SetApkAssociation(paths.installer);
    // Written even when the installer is absent; it also clears an earlier doNotRemind.
    WriteApkLinkConfig(paths.programFolder, ApkLinkConfig{false, true});
}

}  // namespace kesto::shell
