/*
 * Installs an APK on a phone through the adb tool and reports the stages to a sink. InstallApk
 * lists the devices, copies the APK into a private folder and installs the copy; LoadApkInfo reads
 * the package details separately, and a package name it has found goes into the copy's name. Each
 * tool run is a child process held in running_, so that Cancel can end it from another thread.
 * mutex_ guards that child, the list of copies, the package name and the closed mark; Close ends
 * the child and deletes the copies.
 */
#include "apkutils/apk_impl.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "apkutils/adb_output.h"
#include "connection/adb/adb_server_port.h"
#include "foundation/folders/app_folders.h"
#include "foundation/log.h"
#include "platform/os/encoding.h"
#include "platform/os/files.h"
#include "platform/os/folders.h"
#include "services/apps/package_name.h"

namespace kesto::apkutils {
namespace {

namespace fs = std::filesystem;

using platform::Utf8;

fs::path AdbToolPath() { return platform::ProgramDirectory() / "AndroidInterface" / "kestotool"; }

// Copies every byte of `from` into the open file `to`.
bool CopyInto(const fs::path& from, int to) {
    const int in = platform::OpenRegularFile(from, platform::LinkAtName::kFollow);
    if (in < 0) return false;
    struct stat info {};
    bool ok = fstat(in, &info) == 0;
    off_t left = ok ? info.st_size : 0;
    // sendfile may move fewer bytes than asked, so it repeats until the size from fstat is used
    // up. A 0 before that means the source became shorter, and the copy fails. An empty file needs
    // no call.
    while (ok && left > 0) {
        const ssize_t n = sendfile(to, in, nullptr, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        left -= n > 0 ? n : 0;
    }
    close(in);
    return ok;
}

// A new 0600 file "<prefix>XXXXXX.apk" in `folder`, opened; nullopt when none can be made.
std::optional<std::pair<fs::path, int>> NewPrivateApk(const fs::path& folder, const std::string& prefix) {
    std::string pattern = (folder / (prefix + "XXXXXX.apk")).string();
    // The 4 is the length of ".apk", which must follow the six X's. mkostemps writes the real name
    // into `pattern`, so the path is made from it afterwards.
    const int fd = mkostemps(pattern.data(), 4, O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    return std::make_pair(fs::path(pattern), fd);
}

std::int64_t FileSize(const std::wstring& path) {
    std::error_code error;
    const auto size = fs::file_size(platform::FsPath(path), error);
    return error ? 0 : static_cast<std::int64_t>(size);
}

}  // namespace

CApkImpl::CApkImpl(std::wstring apkPath, IApkStatusSink& sink) : apkPath_(std::move(apkPath)), sink_(sink) {}

CApkImpl::~CApkImpl() { Close(); }

void CApkImpl::Close() {
    // Before the lock, because Cancel takes mutex_ itself. Setting closed_ under the same lock as
    // the deletion means no later CopyApkToTemp can add a copy that nobody deletes.
    Cancel();
    std::lock_guard lock(mutex_);
    closed_ = true;
    std::error_code ignored;
    for (const fs::path& copy : copies_) fs::remove(copy, ignored);
    copies_.clear();
}

std::wstring CApkImpl::Package() const {
    std::lock_guard lock(mutex_);
    return package_;
}

// True means the tool ran, not that the command worked: a non-zero exit code is only logged, and
// the callers judge the output text.
bool CApkImpl::ExecAdbCmd(const std::vector<std::string>& args, std::wstring& output) {
    std::vector<std::string> argv{AdbToolPath().string(), "-P", std::to_string(connection::AdbServerPort())};
    argv.insert(argv.end(), args.begin(), args.end());
    std::shared_ptr<platform::RunningChild> child = platform::RunningChild::Start(argv);
    if (!child) {
        KLOG_ERROR("CApkImpl::ExecAdbCmd, the tool did not start: %s", argv[0].c_str());
        return false;
    }
    KLOG_INFO("CApkImpl::ExecAdbCmd, ProcessId:%x, Command:%s", static_cast<unsigned>(child->pid()),
              args.empty() ? "" : args.back().c_str());
    {
        std::lock_guard lock(mutex_);
        running_ = child;
    }
    // Waits without the lock; holding it would keep Cancel from reaching the child until it had
    // ended by itself.
    platform::ChildOutcome outcome = child->Wait();
    {
        std::lock_guard lock(mutex_);
        // Another call may have put its own child here meanwhile, and that one must stay.
        if (running_ == child) running_.reset();
    }
    if (outcome.exitCode != 0)
        KLOG_INFO("CApkImpl::ExecAdbCmd, command return %d.", outcome.exitCode);
    else
        KLOG_INFO("CApkImpl::ExecAdbCmd, command complete.");
    output = platform::DecodeToWide(outcome.output, platform::Charset::Utf8);
    return true;
}

bool CApkImpl::AdbDevice(std::vector<std::wstring>& serials) {
    std::wstring output;
    if (!ExecAdbCmd({"devices"}, output)) return false;
    KLOG_INFO("CApkImpl::AdbDevice, result text:\n%s", Utf8(output).c_str());
    serials = ParseDeviceSerials(output);
    return true;
}

std::optional<fs::path> CApkImpl::CopyApkToTemp(const std::wstring& apkPath) {
    const fs::path folder = platform::FsPath(GetDataRootFolder()) / "tmp" / "file";
    if (!platform::EnsurePrivateFolder(folder)) return std::nullopt;
    const std::string package = Utf8(Package());
    std::optional<std::pair<fs::path, int>> created;
    {
        // Made and recorded at once, so that Close either deletes it or sees no copy made.
        std::lock_guard lock(mutex_);
        if (closed_) return std::nullopt;
        created = NewPrivateApk(folder, services::IsValidPackageName(package) ? package + "-" : "apk-");
        if (!created) return std::nullopt;
        copies_.push_back(created->first);
    }
    const bool copied = CopyInto(platform::FsPath(apkPath), created->second);
    close(created->second);
    // A half-written copy is already in copies_, so Close removes it.
    if (!copied) return std::nullopt;
    return created->first;
}

bool CApkImpl::AdbInstall(const std::wstring& serial, const std::wstring& apkPath, std::wstring& reason) {
    reason.clear();
    if (apkPath.empty()) {
        KLOG_INFO("CApkImpl::AdbInstall, path is null or length=0");
        return false;
    }
    const auto copy = CopyApkToTemp(apkPath);
    if (!copy) {
        KLOG_ERROR("CApkImpl::AdbInstall, the APK could not be copied");
        return false;
    }
    std::vector<std::string> args;
    // Without a serial adb chooses the device itself, which works only when a single one is
    // connected.
    if (!serial.empty()) args = {"-s", Utf8(serial)};
    args.insert(args.end(), {"install", "-r", copy->string()});
    std::wstring output;
    if (!ExecAdbCmd(args, output)) return false;
    KLOG_INFO("CApkImpl::AdbInstall, result text:\n%s", Utf8(output).c_str());
    return ParseInstallResult(output, reason);
}

bool CApkImpl::InstallApk(const std::wstring& serial) {
    // exchange tests and sets in one step, so of two calls at once just one goes on; the other
    // returns false without a word to the sink.
    if (installing_.exchange(true)) {
        KLOG_INFO("CApkImpl::InstallApk, an install is running already");
        return false;
    }
    const bool result = RunInstall(serial);
    installing_ = false;
    return result;
}

bool CApkImpl::RunInstall(const std::wstring& serial) {
    std::vector<std::wstring> serials;
    if (!AdbDevice(serials)) return false;
    if (serials.empty()) {
        KLOG_INFO("CApkImpl::InstallApk, No device connected.");
        sink_.OnInstallStatus(kApkNoDevice, L"");
        return false;
    }
    for (const std::wstring& found : serials) KLOG_INFO("CApkImpl::InstallApk, found device:%s", Utf8(found).c_str());
    // From here the sink gets one closing status, installed or failed. The reason is empty when
    // the copy could not be made or the tool did not start.
    sink_.OnInstallStatus(kApkInstalling, L"");
    std::wstring reason;
    if (!AdbInstall(serial, apkPath_, reason)) {
        KLOG_INFO("CApkImpl::InstallApk, failure: %s", Utf8(reason).c_str());
        sink_.OnInstallStatus(kApkInstallFailed, reason);
        return false;
    }
    KLOG_INFO("CApkImpl::InstallApk, success: %s", Utf8(apkPath_).c_str());
    sink_.OnInstallStatus(kApkInstalled, L"");
    return true;
}

bool CApkImpl::LoadApkInfo() {
    auto ready = std::make_unique<ApkInfoReady>();
    const std::wstring iconFolder = GetPublicAppIconsFolder();
    platform::EnsurePrivateFolder(platform::FsPath(iconFolder));
    ready->verdict = connection::JudgeApk(connection::GetApkInfo(apkPath_, ready->info, iconFolder), ready->info);
    ready->sizeText = FormatApkSize(FileSize(apkPath_));
    {
        // Stored before the sink is told, while `ready` still owns the info, and unlocked before
        // the call, so the sink may call Package.
        std::lock_guard lock(mutex_);
        package_ = ready->info.packageName;
    }
    sink_.OnApkInfoReady(std::move(ready));
    return true;
}

bool CApkImpl::Cancel() {
    std::shared_ptr<platform::RunningChild> child;
    {
        std::lock_guard lock(mutex_);
        // The shared pointer keeps the child alive for the calls below even if ExecAdbCmd drops
        // running_ meanwhile.
        child = running_;
    }
    KLOG_INFO("CApkImpl::Cancel, ProcessId:%x", child ? static_cast<unsigned>(child->pid()) : 0u);
    if (child) KLOG_INFO(child->Cancel() ? "CApkImpl::~CApkImpl(), terminate true" : "CApkImpl::~CApkImpl(), terminate false");
    return true;
}

}  // namespace kesto::apkutils
