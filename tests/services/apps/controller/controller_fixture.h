#pragma once
// An apps controller wired to test doubles: a recording bus as the main window, its own download
// manager in a temporary folder, a fixed phone serial and connection type, and recorders for the
// virus-scan list. Posted package payloads are read with PackageOf and freed at the end.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "connection/bus/window_messages.h"
#include "connection/socket/device_connection_manager.h"
#include "phonedata/export/backup_thread.h"
#include "platform/os/encoding.h"
#include "services/apps/apps_manager_controller.h"
#include "services/download/download_manager.h"
#include "support/recording_bus.h"
#include "support/temp_dirs.h"

namespace kesto::test {

// Messages whose payload is a std::string with a package name.
inline bool CarriesPackage(const PostedMessage& m) {
    using namespace kesto::services;
    switch (m.message) {
        case ASYNC_UM_APP_INSTALL_QUEUED:
        case ASYNC_UM_APP_ITEM_REMOVED:
        case ASYNC_UM_APP_PACKAGE_ADDED:
        case ASYNC_UM_APP_UNINSTALL_STARTED:
        case ASYNC_UM_APP_UNINSTALLED:
        case ASYNC_UM_APP_UNINSTALL_FAILED:
        case ASYNC_UM_APP_STATUS_CHANGED:
        case ASYNC_UM_APP_ICON_READY:
            return true;
        case WM_APP_DOWNLOAD_EVENT:
            return m.wParam != APP_DOWNLOAD_APPS_LOADED;
        default:
            return false;
    }
}

inline std::string PackageOf(const PostedMessage& m) {
    const auto* package = m.Payload<std::string>();
    return package ? *package : "<no package payload>";
}

inline std::vector<std::string> PackagesOf(const std::vector<PostedMessage>& messages) {
    std::vector<std::string> packages;
    for (const auto& m : messages) packages.push_back(PackageOf(m));
    return packages;
}

struct ScanListRecorder {
    std::mutex mutex;
    std::vector<kesto::services::ScanAppInfo> added;
    std::vector<std::string> removed;
};

class ControllerHarness {
public:
    // `adjust` changes the download manager's settings before it is made (the phone to install
    // on, for one).
    explicit ControllerHarness(kesto::connection::DeviceConnectionManager& link,
                               const std::function<void(kesto::services::DownloadManagerSettings&)>& adjust = {})
        : uploader_(&link) {
        kesto::services::DownloadManagerSettings downloadSettings;
        downloadSettings.downloadRoot = kesto::platform::WideFromPath(downloads_.path());
        downloadSettings.iconFolder = kesto::platform::WideFromPath(downloads_ / "icons");
        downloadSettings.readyForInstall = [] { return false; };
        downloadSettings.connection = &link;
        if (adjust) adjust(downloadSettings);
        downloadManager = std::make_unique<kesto::services::DownloadManager>(downloadSettings);

        settings.connection = &link;
        settings.downloads = downloadManager.get();
        settings.uploader = &uploader_;
        settings.currentSerial = [] { return std::wstring(L"SIM"); };
        settings.connectType = [] { return 1; };
        settings.downloadManagerShown = [this] { return downloadDialogShown; };
        settings.addToScanList = [this](const kesto::services::ScanAppInfo& app) {
            std::lock_guard guard(scan.mutex);
            scan.added.push_back(app);
        };
        settings.removeFromScanList = [this](const std::string& package) {
            std::lock_guard guard(scan.mutex);
            scan.removed.push_back(package);
        };
        settings.makeRequestor = [](kesto::services::PhoneAppList*) {
            return std::unique_ptr<kesto::services::ApplicationInfoRequestor>();
        };
    }

    kesto::services::AppsManagerController& Start() {
        controller = std::make_unique<kesto::services::AppsManagerController>(settings);
        return *controller;
    }

    // Ends the controller (before the link goes) and frees the posted payloads.
    void Finish(RecordingBus& bus) {
        controller.reset();
        downloadManager.reset();
        bus.Clear();
    }

    TempHome home;
    kesto::services::AppsManagerControllerSettings settings;
    std::unique_ptr<kesto::services::DownloadManager> downloadManager;
    std::unique_ptr<kesto::services::AppsManagerController> controller;
    ScanListRecorder scan;
    bool downloadDialogShown = false;

private:
    TempDir downloads_;
    kesto::phonedata::Upload2PhoneThread uploader_;
};

// A test of an apps controller harness over a connection manager without a phone, with a
// recording bus as the program's main window from SetUp to TearDown.
class PhonelessControllerTest : public ::testing::Test {
protected:
    // Changes the download manager's settings before it is made.
    virtual void AdjustDownloads(kesto::services::DownloadManagerSettings&) {}

    void SetUp() override {
        kesto::connection::SetMainWindowPoster(&bus);
        names.assign(kesto::connection::DataChannelNames().begin(),
                     kesto::connection::DataChannelNames().end());
        link = std::make_unique<kesto::connection::DeviceConnectionManager>(names);
        harness = std::make_unique<ControllerHarness>(
            *link, [this](kesto::services::DownloadManagerSettings& s) { AdjustDownloads(s); });
    }
    // Ends the controller before the link, and the link before the bus goes.
    void TearDown() override {
        harness->Finish(bus);
        harness.reset();
        link.reset();
        kesto::connection::SetMainWindowPoster(nullptr);
    }

    RecordingBus bus;
    std::deque<std::string> names;
    std::unique_ptr<kesto::connection::DeviceConnectionManager> link;
    std::unique_ptr<ControllerHarness> harness;
};

}  // namespace kesto::test
