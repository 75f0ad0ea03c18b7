/*
 * Finds, downloads and installs a phone's USB driver package on worker threads and reports the
 * outcomes to a window by posted messages. A query stores the package it found, from the cloud or
 * from the local driver folder; download and install both work on that stored package, so the
 * query has to come first. During a transfer the download layer calls back into the same object,
 * and downloadSuccess_ carries the outcome to the step that gives the file its final name. Workers
 * hold a shared pointer to the downloader, which keeps it alive until they end.
 */
#include "shell/dialogs/driver_downloader.h"

#include <algorithm>
#include <fstream>

#include "connection/bus/window_messages.h"
#include "connection/driver/cloud_driver_manager.h"
#include "connection/driver/usb_driver_manager.h"
#include "foundation/http/file_download.h"
#include "foundation/log.h"
#include "platform/os/encoding.h"
#include "platform/os/folders.h"
#include "platform/os/threads.h"
#include "shell/dialogs/driver_package_name.h"

namespace fs = std::filesystem;

namespace kesto::shell {
namespace {

std::atomic<int> g_runningWorkers{0};

// Function-local statics are built at first use, so the installer can be set from other static
// initialisers too.
std::mutex& InstallerMutex() {
    static std::mutex mutex;
    return mutex;
}
DriverPackageInstaller& InstallerOverride() {
    static DriverPackageInstaller installer;
    return installer;
}

int RunInstaller(const std::wstring& path, const std::string& vendorId, const std::string& productId) {
    DriverPackageInstaller installer;
    {
        std::lock_guard lock(InstallerMutex());
        // Copied under the lock and called after it, so a long installation does not block
        // SetDriverPackageInstaller.
        installer = InstallerOverride();
    }
    if (installer) return installer(path, vendorId, productId);
    return connection::CUsbAdbDriverManager::getInstance().InstallDriverPackage(path, vendorId, productId);
}

// The installer's answer (0 done, 1 failed, 2 did not start, 3 no extension) as 2250's wParam
// (1 installed, 2 the installer reported failure, 0 no installer ran).
int32_t InstallResultCode(int installed) {
    switch (installed) {
    case 0: return 1;
    case 1: return 2;
    default: return 0;
    }
}

using platform::Utf8;

}  // namespace

void SetDriverPackageInstaller(DriverPackageInstaller installer) {
    std::lock_guard lock(InstallerMutex());
    InstallerOverride() = std::move(installer);
}

DriverDownloader::DriverDownloader(WindowHandle window, std::wstring vendorId, std::wstring productId)
    : window_(window),
      vendorId_(std::move(vendorId)),
      productId_(std::move(productId)),
      driverFolder_(platform::ProgramDirectory() / "driverfile") {
    KLOG_DEBUG("Enter DriverDownloader::DriverDownloader");
}

DriverDownloader::~DriverDownloader() { Stop(); }

int DriverDownloader::RunningWorkers() { return g_runningWorkers.load(); }

template <class Body>
void DriverDownloader::RunWorker(Body body) {
    // Counted before the thread exists, so RunningWorkers never misses one that is just starting.
    // If the start throws, the count is taken back and the caller gets the exception.
    ++g_runningWorkers;
    try {
        // shared_from_this needs the downloader to be owned by a shared_ptr already and throws
        // otherwise, so no worker can be started from the constructor.
        platform::StartLooseThread([self = shared_from_this(), body = std::move(body)]() mutable {
            body(*self);
            self.reset();  // the downloader may end here, before the count says the worker has
            --g_runningWorkers;
        });
    } catch (...) {
        --g_runningWorkers;
        throw;
    }
}

void DriverDownloader::Post(uint32_t message, int32_t wParam) const { PostToWindow(window_, message, wParam, 0); }

void DriverDownloader::SetPackage(Package package) {
    // One worker may store a package while another reads it. Address, version and path change
    // together under the lock, and readers get a copy.
    std::lock_guard lock(mutex_);
    package_ = std::move(package);
}

DriverDownloader::Package DriverDownloader::CurrentPackage() const {
    std::lock_guard lock(mutex_);
    return package_;
}

fs::path DriverDownloader::DriverFilePath() const { return CurrentPackage().file; }

// ---- status callbacks of the download layer ----

void DriverDownloader::OnDownloadStarted() {
    KLOG_DEBUG("DriverDownloader::OnDownloadStarted");
    downloadSuccess_ = true;
    Post(WM_DRIVER_DOWNLOAD_PROGRESS, 0);
}

void DriverDownloader::OnDownloadProgress(std::int64_t total, std::int64_t downloaded, std::int32_t) {
    KLOG_DEBUG("DriverDownloader::OnDownloadProgress");
    if (total <= 0 || downloaded < 0) return;  // an unknown total gives no percentage
    // Multiplied before dividing, since whole-number division would otherwise give 0: 300 of 1200
    // bytes is 30000 / 1200 = 25.
    const std::uint64_t percent = static_cast<std::uint64_t>(downloaded) * 100 / static_cast<std::uint64_t>(total);
    // The limit makes the value fit the message parameter; it does not stop at 100, so 150 bytes
    // of an announced 100 are posted as 150.
    Post(WM_DRIVER_DOWNLOAD_PROGRESS, static_cast<int32_t>(std::min<std::uint64_t>(percent, INT32_MAX)));
}

void DriverDownloader::OnDownloadSize(std::int64_t) { KLOG_DEBUG("DriverDownloader::OnDownloadSize"); }

void DriverDownloader::OnDownloadFailed() { DownloadEndedWithout("DriverDownloader::OnDownloadFailed"); }

void DriverDownloader::OnDownloadSuccess() {
    KLOG_DEBUG("DriverDownloader::OnDownloadSuccess");
    downloadSuccess_ = true;
}

void DriverDownloader::OnDownloadFinished() {
    KLOG_DEBUG("DriverDownloader::OnDownloadFinished");
    // DownloadFile calls this last, so after a success the 100 arrives behind
    // WM_DRIVER_FILE_READY.
    if (downloadSuccess_) Post(WM_DRIVER_DOWNLOAD_PROGRESS, 100);
}

void DriverDownloader::OnDownloadPause() { DownloadEndedWithout("DriverDownloader::OnDownloadPause"); }

void DriverDownloader::OnDownloadCancel() { DownloadEndedWithout("DriverDownloader::OnDownloadCancel"); }

// Failure, pause and cancel all end here, and the window gets the same message for each of them.
void DriverDownloader::DownloadEndedWithout(const char* callback) {
    KLOG_DEBUG("%s", callback);
    downloadSuccess_ = false;
    Post(WM_DRIVER_DOWNLOAD_FAILED, 0);
}

// ---- query ----

void DriverDownloader::StartQuery(std::string productId, std::string vendorId) {
    RunWorker([productId = std::move(productId), vendorId = std::move(vendorId)](DriverDownloader& self) {
        self.QueryDriver(productId, vendorId);
    });
}

bool DriverDownloader::QueryDriver(const std::string& productId, const std::string& vendorId) {
    std::string url, version;
    // FindDriver takes the vendor id first, while the methods of this class take the product id
    // first. Both are strings, so a mix-up would compile.
    const int found = connection::CCloudDriverManager::getInstance().FindDriver(vendorId, productId, url, version);
    if (found == 0) return TakeServerAnswer(productId, vendorId, url, version);
    if (found == 1) return TakeLocalPackage(productId, vendorId);  // the server did not answer
    // An answer of 2 is posted as 1 and any other as 2. The value 0 comes from TakeLocalPackage,
    // when the server gave no answer and no local package exists.
    Post(WM_DRIVER_QUERY_FAILED, found == 1 ? 0 : found == 2 ? 1 : 2);
    return false;
}

bool DriverDownloader::TakeServerAnswer(const std::string& productId, const std::string& vendorId,
                                        const std::string& url, const std::string& version) {
    const std::optional<std::string> name = DriverPackageName(productId, vendorId, version, url);
    const std::optional<fs::path> path = name ? PackagePathInFolder(driverFolder_, *name) : std::nullopt;
    // Name and address come from the server, so both are checked before anything is stored. A
    // refusal leaves the previously stored package as it was.
    if (!path || !IsHttpAddress(url)) {
        KLOG_ERROR("the driver query named a package that is not taken (address or name refused)");
        Post(WM_DRIVER_QUERY_FAILED, 1);
        return false;
    }
    // Stored before the post, because the window may react at once by starting the download or the
    // installation, which read it.
    SetPackage(Package{url, version, *path});
    std::error_code ec;
    // A package already in the folder is not downloaded again. If the existence check itself
    // fails, it counts as absent and the download is offered.
    Post(fs::exists(*path, ec) ? WM_DRIVER_FILE_READY : WM_DRIVER_DOWNLOAD_START, 0);
    return true;
}

bool DriverDownloader::TakeLocalPackage(const std::string& productId, const std::string& vendorId) {
    const std::string name = FindLocalDriver(productId, vendorId);
    if (name.empty()) {
        KLOG_DEBUG("Internet connect failure for driver download.");
        Post(WM_DRIVER_QUERY_FAILED, 0);
        return false;
    }
    const fs::path path = driverFolder_ / name;
    // Address and version stay empty, as the file is already there and goes straight to the ready
    // message.
    SetPackage(Package{{}, {}, path});
    KLOG_DEBUG("Internet connect failure for driver download but find local driver file: %s", path.string().c_str());
    Post(WM_DRIVER_FILE_READY, 0);
    return true;
}

std::string DriverDownloader::FindLocalDriver(const std::string& productId, const std::string& vendorId) const {
    return LastLocalPackage(driverFolder_, productId, vendorId);
}

// ---- download ----

void DriverDownloader::getUpdateFile() {
    KLOG_DEBUG("Enter driver getUpdateFile");
    downloadSuccess_ = true;
    RunWorker([](DriverDownloader& self) { self.DownloadFile(); });
    KLOG_DEBUG("Leave driver getUpdateFile");
}

int DriverDownloader::TransferPackage(const Package& package, const fs::path& temp) {
    std::error_code ec;
    // The error is not looked at here: if the folder is missing, opening the file below fails and
    // gives -1.
    fs::create_directories(driverFolder_, ec);
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return -1;
    const int result = download(package.url, out, this);
    out.close();
    // Buffered data is written by close, so a full disk may show up only then. A transfer that
    // reported 0 becomes -1 in that case.
    return result == 0 && !out ? -1 : result;
}

void DriverDownloader::OnTransferResult(int result) {
    if (result == 0) {
        OnDownloadSuccess();
    } else if (result == 1) {
        OnDownloadCancel();
    } else if (result == 2) {
        OnDownloadPause();
    } else {
        // The value -1 is the failure TransferPackage itself returns, so other codes are logged
        // before they are treated the same way.
        if (result != -1) KLOG_DEBUG("unknown error for download - %ld", static_cast<long>(result));
        OnDownloadFailed();
    }
}

// The ".temp" file is gone before the dialog hears of a failure, and the package has its final
// name before it hears of success.
bool DriverDownloader::DownloadFile() {
    // Works on a copy, so a query that ends during the transfer cannot change the address or the
    // target name halfway.
    const Package package = CurrentPackage();
    fs::path temp = package.file;
    // Appended to the full name, so "a.exe" becomes "a.exe.temp". A broken-off transfer thus never
    // bears the final name, which TakeServerAnswer would take for a finished package.
    temp += ".temp";
    const int result = TransferPackage(package, temp);
    std::error_code ec;
    if (result != 0) fs::remove(temp, ec);
    OnTransferResult(result);
    if (downloadSuccess_) {
        fs::rename(temp, package.file, ec);
        if (!ec) {
            Post(WM_DRIVER_FILE_READY, 0);
        } else {
            fs::remove(temp, ec);
            // A failed rename clears downloadSuccess_ through this call, so no 100 is posted below
            // and the method returns false.
            OnDownloadFailed();
        }
    } else {
        KLOG_DEBUG("DriverDownloader::DownloadFile, m_downloadSuccess is false");
    }
    OnDownloadFinished();
    return downloadSuccess_;
}

// ---- install ----

void DriverDownloader::InstallDriver() {
    RunWorker([](DriverDownloader& self) {
        // The ids are those given to the constructor, not the ones passed to StartQuery.
        const int installed =
            RunInstaller(platform::WideFromPath(self.DriverFilePath()), Utf8(self.vendorId_), Utf8(self.productId_));
        // Each nonzero answer is reported, including an installer that never started, before the
        // window gets its result.
        if (installed != 0) connection::ReportErrorToServer(101, "failed to install driver");
        self.Post(WM_DRIVER_INSTALL_RESULT, InstallResultCode(installed));
    });
}

// Sets the flag and returns at once, without waiting for running workers.
void DriverDownloader::Stop() { stopRequested_ = true; }

}  // namespace kesto::shell
