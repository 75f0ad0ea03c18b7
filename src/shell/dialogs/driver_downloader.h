#pragma once
// The work behind the driver dialog: asks the assistant server which package fits the phone (or,
// when the server does not answer, takes one downloaded earlier; the answer decides, not which
// network interfaces the PC has), downloads it into the program's driver folder and installs it,
// reporting each step to the dialog's window by posting:
//   2245 query failed (wParam 0 no answer, 1 unusable answer, 2 no driver for the phone),
//   2246 download starts, 2247 progress (percent), 2248 download failed, 2249 package on disk,
//   2250 install result (1 installed, 2 the installer reported failure, 0 no installer ran).
//
// The query, the download and the install run on worker threads that hold the downloader by a
// shared reference: the dialog lets go of its reference when it closes and asks the workers to
// stop, without waiting for the network; a worker that ends after the window has gone posts into
// nothing (PostToWindow drops it). Create the downloader with std::make_shared.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/http/transfer_interfaces.h"
#include "shell/app/post_helpers.h"

namespace kesto::shell {

// Installs one package: (package path, vendor ID, product ID) → 0 done, 1 the installation
// failed, 2 the setup program did not start, 3 the path has no extension.
using DriverPackageInstaller = std::function<int(const std::wstring&, const std::string&, const std::string&)>;

// Replaces the installer (tests); null restores the device manager's InstallDriverPackage.
void SetDriverPackageInstaller(DriverPackageInstaller installer);

class DriverDownloader final : public kesto::IDownloadStatusHandler,
                               public std::enable_shared_from_this<DriverDownloader> {
public:
    DriverDownloader(WindowHandle window, std::wstring vendorId, std::wstring productId);
    ~DriverDownloader() override;
    DriverDownloader(const DriverDownloader&) = delete;
    DriverDownloader& operator=(const DriverDownloader&) = delete;

    bool IsPauseRequested() override { return false; }
    bool IsResumeRequested() override { return false; }
    bool IsCancelRequested() override { return stopRequested_; }
    void OnDownloadStarted() override;
    void OnDownloadProgress(std::int64_t total, std::int64_t downloaded, std::int32_t speed) override;
    void OnDownloadSize(std::int64_t size) override;
    void OnDownloadFailed() override;
    void OnDownloadSuccess() override;
    void OnDownloadFinished() override;
    void OnDownloadPause() override;
    void OnDownloadCancel() override;

    // Runs QueryDriver on a worker.
    void StartQuery(std::string productId, std::string vendorId);
    // The query (worker body): posts 2245, 2246 or 2249; true when a package is known.
    bool QueryDriver(const std::string& productId, const std::string& vendorId);
    // The name of the phone's package in the driver folder, empty when there is none.
    std::string FindLocalDriver(const std::string& productId, const std::string& vendorId) const;
    // Runs DownloadFile on a worker.
    void getUpdateFile();
    // The download (worker body): into "<package>.temp", renamed to the package on success.
    bool DownloadFile();
    // Installs the package on a worker and posts 2250.
    void InstallDriver();
    // Asks the running download to end; returns at once.
    void Stop();

    const std::filesystem::path& DriverFolder() const { return driverFolder_; }
    std::filesystem::path DriverFilePath() const;

    // Workers of all downloaders still running (tests and shutdown wait for 0).
    static int RunningWorkers();

private:
    struct Package {
        std::string url;
        std::string version;
        std::filesystem::path file;
    };
    bool TakeServerAnswer(const std::string& productId, const std::string& vendorId, const std::string& url,
                          const std::string& version);
    bool TakeLocalPackage(const std::string& productId, const std::string& vendorId);
    void SetPackage(Package package);
    Package CurrentPackage() const;
    int TransferPackage(const Package& package, const std::filesystem::path& temp);
    // The download layer's result (0 done, 1 cancelled, 2 paused, else failed) as a callback.
    void OnTransferResult(int result);
    void Post(uint32_t message, int32_t wParam) const;
    // A failed, paused or cancelled download: no package, 2248.
    void DownloadEndedWithout(const char* callback);
    template <class Body>
    void RunWorker(Body body);

    const WindowHandle window_;
    const std::wstring vendorId_;
    const std::wstring productId_;
    const std::filesystem::path driverFolder_;
    std::atomic<bool> downloadSuccess_{false};
    std::atomic<bool> stopRequested_{false};
    mutable std::mutex mutex_;  // guards package_ (the query writes it, the others read it)
    Package package_;
};

}  // namespace kesto::shell
