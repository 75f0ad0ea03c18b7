#pragma once
// The program's self-update: once per start the assistant server is asked whether a newer build
// exists (message 2235 to the main window), the user lets a dialog download the new installer
// (2236 progress to the dialog, then 2237 failure or 2238 done to the main window) and the
// installer is started (WM_CLOSE to the main window, or 2239 when it cannot start).
// Whether the server answers decides, not which network interfaces the PC has: the question
// always goes out, and one the server does not answer offers nothing.
//
// The server's answer is read as JSON. The installer is taken only over https (a setting may
// allow http for loopback tests), is compared with the answer's checksum before it is offered
// and again before it runs, and runs only as the file this manager saved and marked executable,
// started with an argument vector.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "connection/bus/window_messages.h"
#include "foundation/http/transfer_interfaces.h"
#include "services/update/local_version.h"

namespace kesto::services {

inline constexpr uint32_t WM_UPDATE_CLOSE = 0x0010;  // WM_CLOSE

// The "-test" command-line switch: ask for the build offered to everyone and always offer it.
void SetUpdateTestSwitch(bool on);
bool UpdateTestSwitch();

struct UpdateSettings {
    // "scheme://host[:port]" of the assistant server; empty: the configured server address.
    std::string serverAddress;
    // Where the installer is saved; empty: <program folder>/download/KestoPCAssistant.exe.
    std::filesystem::path targetPath;
    // false also accepts an http download address (tests on loopback).
    bool requireHttps = true;
    // PEM file of the certificate authorities trusted for the installer download instead of the
    // system's; empty: the system's.
    std::filesystem::path trustedCaFile;
};

// The program folder's "services.ini", section "Update" (keys "RequireHttps", "TrustedCaFile").
UpdateSettings LoadUpdateSettings(const std::filesystem::path& programFolder);

// Decimal number as the version codes are compared: leading blanks and a sign accepted, digits up
// to the first other character, 0 when there are none.
long VersionNumber(const std::wstring& text);

// The update service's answer: a JSON object of texts (a member missing or of another kind reads
// empty); backslashes are taken out of the address. Nothing for a blank body or one that is no
// JSON object.
struct UpdateAnswer {
    std::wstring versionCode, versionName, checksum, description, os, size, url, upgradeType, ctime;
};
std::optional<UpdateAnswer> ParseUpdateAnswer(const std::string& body);

class UpdateManger : public kesto::IDownloadStatusHandler {
public:
    static UpdateManger* GetInstance();
    static void ReleaseInstance();

    explicit UpdateManger(UpdateSettings settings);
    ~UpdateManger() override;
    UpdateManger(const UpdateManger&) = delete;
    UpdateManger& operator=(const UpdateManger&) = delete;

    bool IsPauseRequested() override { return false; }
    bool IsResumeRequested() override { return false; }
    bool IsCancelRequested() override { return cancelRequested_; }
    void OnDownloadStarted() override;
    void OnDownloadProgress(std::int64_t total, std::int64_t downloaded, std::int32_t speed) override;
    void OnDownloadSize(std::int64_t size) override;
    void OnDownloadFailed() override;
    void OnDownloadSuccess() override;
    void OnDownloadFinished() override;
    void OnDownloadPause() override;
    void OnDownloadCancel() override;

    // Runs the check once on the manager's check thread.
    void StartCheckUpdate();
    bool hasUpdate();
    void QueryServer(VersionInfo& info);
    // Starts the installer download; ignored while one runs. Progress goes to `progressWindow`
    // (not owned; may be null).
    void getUpdateFile(kesto::connection::IWindowsMessageHandler* progressWindow);
    // Starts the verified installer.
    void RunInstaller();

    std::wstring GetVersionName() const;
    std::wstring GetVersionCode() const;
    std::wstring GetDescription() const;
    std::wstring GetUpgradeType() const;
    std::wstring GetChecksum() const;
    std::wstring GetUrl() const;
    const std::filesystem::path& TargetPath() const { return targetPath_; }
    bool IsDownloading() const { return downloading_; }

private:
    using Answer = UpdateAnswer;
    void DownloadThread(std::string url);
    void PostProgress(int32_t percent);
    void CloseProgressWindow();
    void DownloadEnded(bool failed);
    bool InstallerMatches() const;
    std::string ServerAddress() const;

    UpdateSettings settings_;
    mutable std::mutex mutex_;  // guards answer_, progressWindow_ and expectedChecksum_
    Answer answer_;
    std::filesystem::path targetPath_;
    std::atomic<bool> downloading_{false};
    std::atomic<bool> busy_{false};  // a download thread runs
    std::atomic<bool> cancelRequested_{false};
    std::atomic<bool> installerReady_{false};
    kesto::connection::IWindowsMessageHandler* progressWindow_ = nullptr;
    std::string expectedChecksum_;
    std::thread downloadThread_;
    std::thread checkThread_;
};

}  // namespace kesto::services
