#pragma once
// The work of KestoApkUtils with the APK and the adb tool: the phones the tool sees, a private
// copy of the APK installed on one of them, the APK's name, version, icon and size for display,
// and the end of the tool run on request. Its long operations are worker bodies; they report only
// through the status sink (the window's message queue in the program).

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "connection/adb/apk_badging.h"
#include "platform/os/running_child.h"

namespace kesto::apkutils {

// Installation states posted while an install runs.
enum ApkInstallStatus : int {
    kApkInstalling = 2,
    kApkInstallFailed = 3,
    kApkInstalled = 4,
    kApkNoDevice = 5,
};

// The APK's badging record and its size text, posted together once the APK has been read.
struct ApkInfoReady {
    connection::ApkInfo info;
    std::wstring sizeText;
    // The main program's verdict on the same file: a refused APK is not offered for installing.
    connection::ApkVerdict verdict = connection::ApkVerdict::kUnreadable;
};

class IApkStatusSink {
public:
    virtual ~IApkStatusSink() = default;
    virtual void OnApkInfoReady(std::unique_ptr<ApkInfoReady> info) = 0;
    // `reason` is the tool's reason for kApkInstallFailed, empty otherwise.
    virtual void OnInstallStatus(int status, const std::wstring& reason) = 0;
};

class CApkImpl {
public:
    // `apkPath` is the command-line argument as given (empty without one).
    CApkImpl(std::wstring apkPath, IApkStatusSink& sink);
    ~CApkImpl();  // Close()
    CApkImpl(const CApkImpl&) = delete;
    CApkImpl& operator=(const CApkImpl&) = delete;

    // Runs the adb tool with "-P <port>" and `args`; its output (at most 4095 bytes, UTF-8).
    // False when the tool could not start.
    bool ExecAdbCmd(const std::vector<std::string>& args, std::wstring& output);
    bool AdbDevice(std::vector<std::wstring>& serials);
    // A fresh private copy of the APK in <data root>/tmp/file/; nullopt when it cannot be made.
    std::optional<std::filesystem::path> CopyApkToTemp(const std::wstring& apkPath);
    bool AdbInstall(const std::wstring& serial, const std::wstring& apkPath, std::wstring& reason);

    // Worker bodies.
    bool InstallApk(const std::wstring& serial);  // false at once while another install runs
    bool LoadApkInfo();

    // Ends the tool run in progress, if any. Always true.
    bool Cancel();
    // Ends the tool run in progress and deletes the temporary copies this object made; no copy is
    // made afterwards (an install still on its way then fails). For every way the program ends:
    // a worker may outlive the window, and the process does not wait for it.
    void Close();
    bool IsInstalling() const { return installing_; }
    const std::wstring& apkPath() const { return apkPath_; }

private:
    bool RunInstall(const std::wstring& serial);
    std::wstring Package() const;

    const std::wstring apkPath_;
    IApkStatusSink& sink_;
    mutable std::mutex mutex_;  // guards the fields below
    std::wstring package_;
    std::shared_ptr<platform::RunningChild> running_;
    std::vector<std::filesystem::path> copies_;
    bool closed_ = false;
    std::atomic<bool> installing_{false};
};

}  // namespace kesto::apkutils
