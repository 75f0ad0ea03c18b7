#pragma once
// The ".apk" file association with the program's APK installer: registered silently, or offered
// to the user once, as "apk_link.ini" in the program folder says. The association itself is the
// desktop's (an XDG desktop entry and the mimeapps default, foundation/process/file_association.h).

#include <filesystem>
#include <functional>

namespace kesto::shell {

struct ApkLinkConfig {
    bool doNotRemind = false;  // the user asked not to be offered the association again
    bool needLinkApk = false;  // the user accepted it: register it again at every start
    bool operator==(const ApkLinkConfig&) const = default;
};

struct ApkAssociationPaths {
    std::filesystem::path programFolder;  // holds "apk_link.ini"
    std::filesystem::path installer;      // the APK installer program
    // The running program's: its folder and the installer program beside it.
    static ApkAssociationPaths OfProgram();
};

// "apk_link.ini" in `programFolder`: a missing file or key reads as false; an unreadable value is
// logged and leaves the keys read so far.
ApkLinkConfig ReadApkLinkConfig(const std::filesystem::path& programFolder);
// Writes both keys, one line each, replacing the file.
void WriteApkLinkConfig(const std::filesystem::path& programFolder, const ApkLinkConfig& config);

// Registers the association with the installer program when the program is present.
void SetApkAssociation(const std::filesystem::path& installer);
bool IsApkAssociated(const std::filesystem::path& installer);

// The start-up check: nothing without the installer program; declined or in place: registered
// again when the user accepted it once; otherwise `offer` runs (the offer dialog, modal).
void CheckApkAssociation(const ApkAssociationPaths& paths, const std::function<void()>& offer);
// The main menu's command: registers the association (when the program is present) and records
// that the user wants it.
void RegisterApkAssociationAgain(const ApkAssociationPaths& paths);

}  // namespace kesto::shell
