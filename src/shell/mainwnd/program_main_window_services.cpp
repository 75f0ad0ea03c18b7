// The main window's services over the program's process-wide managers.

#include <mutex>

#include "cloud/passport/login.h"
#include "connection/adb/adb_client.h"
#include "connection/adb/companion_app.h"
#include "connection/socket/device_connection_manager.h"
#include "connection/socket/device_messages.h"
#include "connection/usb/adb_connection.h"
#include "connection/usb/device_change_notifier.h"
#include "connection/wifi/kesto_http_server.h"
#include "connection/wifi/pairing_port.h"
#include "foundation/log.h"
#include "phonedata/cache/device_database.h"
#include "phonedata/cache/sms_db_operator.h"
#include "phonedata/export/backup_thread.h"
#include "phonedata/sync/sync_manager.h"
#include "platform/os/threads.h"
#include "platform/usb/hotplug_monitor.h"
#include "platform/usb/usb_root_setting.h"
#include "services/apps/apps_manager_controller.h"
#include "services/download/download_manager.h"
#include "services/reports/statistics_report.h"
#include "services/update/update_manger.h"
#include "shell/app/app_context.h"
#include "shell/app/ui_poster.h"
#include "shell/mainwnd/main_window_services.h"

namespace kesto::shell {

namespace {

using connection::AdbDeviceList;
using connection::AdbDeviceManager;
using connection::AdbDevicePtr;
using connection::DeviceConnectionManager;

// Implements the window's services by forwarding to the process-wide managers, which it fetches
// anew at each call and does not own. Its own state is just the pairing endpoint and the hot-plug
// monitor, both empty until their create or register call. Calls run directly on the caller's
// thread, apart from RunDetached, so the interface's thread rules are the caller's to keep.
class ProgramMainWindowServices final : public IMainWindowServices {
public:
    void Register(connection::IWindowsMessageHandler* handler, connection::IDeviceMessagesListener* listener) override {
        connection::DeviceMessagesSubscriber::getInstance().AddListener(listener);
        // Goes last here and is undone first in Unregister, so the listener is in place for the
        // whole time the managers hold the handler.
        SetHandlers(handler);
    }
    // Takes the same listener pointer that Register was given. The handlers are cleared first,
    // then the listener is removed, and last the application context forgets the window.
    void Unregister(connection::IDeviceMessagesListener* listener) override {
        SetHandlers(nullptr);
        connection::DeviceMessagesSubscriber::getInstance().RemoveListener(listener);
        // The window is going: nobody may ask it anything from now on.
        if (auto* window = dynamic_cast<IMainWindowQueries*>(listener)) AppContext::GetInstance()->ForgetMainWindow(window);
    }

    // A second call replaces the endpoint, which destroys the earlier server. The port is asked
    // for here, at creation, and not again at StartPairingEndpoint.
    void CreatePairingEndpoint(connection::IWifiServerLocationRequestHandlerCallback* callback) override {
        pairing_ = std::make_unique<connection::KestoHttpServer>(connection::WifiPairingPort());
        // Set before StartPairingEndpoint can start this server, so the callback is in place by
        // the time requests are served.
        pairing_->SetRequestHandlerCallback(callback);
    }
    void StartPairingEndpoint() override {
        // Does nothing before CreatePairingEndpoint or after DeletePairingEndpoint;
        // StopPairingEndpoint keeps the same rule, so a close that comes early or twice does no
        // harm.
        if (pairing_) pairing_->Start();
    }
    void StopPairingEndpoint() override {
        if (pairing_) pairing_->Stop();
    }
    void DeletePairingEndpoint() override { pairing_.reset(); }

    void RegisterDeviceNotifications(DuiLib::HWND window) override {
        // Captures the window handle by value and not this object, so the monitor holds no pointer
        // back to its owner.
        auto sink = [window](const platform::usb::DeviceChange& change) {
            // The change is only lent to the sink by reference, while the post is handled later on
            // the UI thread; the message therefore owns a copy. The event type also travels as
            // wParam.
            PostToUiWindow(window, DuiLib::WM_DEVICECHANGE, static_cast<int32_t>(change.eventType),
                           std::make_unique<platform::usb::DeviceChange>(change));
        };
        // A fixed tree (KESTO_USB_ROOT) sends no kernel events: its changes are read from it.
        std::unique_ptr<platform::usb::IUsbEventSource> source;
        // The source is picked once per registration; a setting changed later counts only from the
        // next RegisterDeviceNotifications.
        if (platform::usb::UsbRootSetting()) source = std::make_unique<platform::usb::SysfsPollEventSource>();
        else source = std::make_unique<platform::usb::UdevEventSource>();
        hotplug_ = std::make_unique<platform::usb::UsbHotplugMonitor>(std::move(source), std::move(sink));
        // A failed start is only logged: the caller gets no result, and the window runs on without
        // hot-plug events. The monitor object stays until UnregisterDeviceNotifications or the
        // next registration.
        if (!hotplug_->Start()) KLOG_ERROR("failed to watch the USB devices!");
    }
    void UnregisterDeviceNotifications() override { hotplug_.reset(); }
    void OnDeviceChange(uint32_t eventType, const platform::usb::DeviceBroadcast* broadcast) override {
        // Without a notifier instance the event is dropped. The broadcast pointer is passed on as
        // it came, so the caller must keep the record alive for the whole call.
        if (auto* notifier = connection::DeviceChangeNotifier::getInstance()) notifier->OnDeviceChange(eventType, broadcast);
    }

    void InitDeviceManager() override { Devices().init(); }
    int ConnectionType() override { return Devices().getConnectType(); }
    void SetConnectionType(int type) override { Devices().setConnectType(type); }
    bool IsSwitchingToUsb() override { return Devices().isSwitchingToUsb(); }
    // The manager takes a number here, so the flag is turned into exactly 1 or 0.
    void SetSwitchingToUsb(bool switching) override { Devices().setSwitchingToUsb(switching ? 1 : 0); }
    void ResumeAdbConnections() override { Devices().resumeAdbConnections(); }
    void HandleUsbIn(const AdbDevicePtr& device) override { Devices().handleUsbIn(device); }
    void LoadDeviceShell(const AdbDevicePtr& device) override { Devices().loadDeviceShell(device); }
    void TryFixConnections() override { Devices().tryFixConnections(); }
    void RemoveFirstDevice() override { Devices().removeFirstDevice(); }
    void WaitDriverReady() override { Devices().waitDriverThenCheckClient(); }
    // The null test comes first and short-circuits: a null device answers false without being
    // dereferenced, and code keeps the value the caller gave it. InstallClientApk follows the same
    // pattern, so callers should set code beforehand.
    bool IsClientApkInstalled(const AdbDevicePtr& device, int& code) override {
        return device && connection::IsClientApkInstalled(*device, code);
    }
    bool UninstallClientApk(const AdbDevicePtr& device) override { return device && connection::UninstallClientApk(*device); }
    bool InstallClientApk(const AdbDevicePtr& device, int& code) override {
        return device && connection::InstallClientApk(*device, code);
    }
    // The error code is dropped here: the interface tells callers only whether the start
    // succeeded, and a null device counts as a failure.
    bool StartClientServer(const AdbDevicePtr& device) override {
        int code = 0;
        return device && connection::StartClientServer(*device, code);
    }

    AdbDevicePtr FirstDevice() override { return AdbDeviceList::getInstance().getFirstDevice(); }
    // State 1 alone counts as a phone ready to use; whatever else the probe returns answers false.
    bool AdbListsPhone() override { return connection::ProbeAdbDeviceState() == 1; }
    bool HasCurrentDevice() override { return AdbDeviceList::getInstance().hasCurrentDevice(); }
    AdbDevicePtr FindPendingDevice(const AdbDevicePtr& device) override {
        // Lends the raw pointer for the search only; ownership stays with the caller's device.
        return AdbDeviceList::getInstance().findPendingDevice(device.get());
    }
    void DeleteCurrentDevice() override { AdbDeviceList::getInstance().deleteCurrentDevice(); }
    void ClearCurrentDevice() override { AdbDeviceList::getInstance().clearCurrentDevice(); }
    std::wstring FirstDeviceName() override { return connection::GetFirstAdbDeviceName(); }

    bool AllChannelsConnected() override { return Link().IsConnected(); }
    void SetAddress(const std::string& host, int port) override { Link().SetAddress(host, port); }
    void ResetToDefaultAddress() override { Link().ResetToDefaultAddress(); }
    void StartAllConnections() override { Link().StartAllConnections(); }
    void DisconnectAll() override { Link().DisconnectAll(); }
    void DisconnectChannel(const std::string& name) override { Link().DisconnectChannel(name); }
    void ReconnectChannel(const std::string& name) override { Link().ReconnectChannel(name); }
    void ReconnectAll() override { Link().ReconnectAll(); }
    void ShutdownLink() override { Link().Shutdown(); }

    void ReleaseSmsDbOperator() override { phonedata::SmsDBOperator::ReleaseInstance(); }
    void ReleaseDatabase() override { phonedata::ReleaseDatabase(); }
    void StartSync(const std::string& source) override { phonedata::SyncManager::GetInstance()->StartSync(source); }
    void StopAllSync() override { phonedata::SyncManager::GetInstance()->StopAllSync(); }
    // Types 3, 4 and 5 each reach one controller call; another type is ignored without a log line,
    // so a new answer type needs its own branch here.
    void OnPhoneAppAnswer(int type) override {
        auto* apps = services::AppsManagerController::GetInstance();
        if (type == 3) apps->OnPhoneUninstallCancel();
        else if (type == 4) apps->OnPhoneInstallCancel();
        else if (type == 5) apps->OnPhoneUninstallOk();
    }
    void ReloadDownloadTasks(const std::string& category) override {
        services::DownloadManager::GetInstance()->LoadTasksAsync(category, true);
    }
    void StartUpdateCheck() override { services::UpdateManger::GetInstance()->StartCheckUpdate(); }
    services::DownloadingTasksList* DownloadingTasks() override {
        auto* manager = services::DownloadManager::GetInstance();
        return manager ? manager->GetDownloadingTasksList() : nullptr;
    }
    void AddDownloadStatusHandler(IDownloadTaskStatusHandler* handler) override {
        // The handler is filed under "downloading", but removal names the handler alone, so
        // RemoveDownloadStatusHandler must get the same pointer that was added.
        services::DownloadManager::GetInstance()->AddDownloadTaskStatusHandler("downloading", handler);
    }
    void RemoveDownloadStatusHandler(IDownloadTaskStatusHandler* handler) override {
        services::DownloadManager::GetInstance()->RemoveDownloadTaskStatusHandler(handler);
    }
    std::wstring UpgradeType() override { return services::UpdateManger::GetInstance()->GetUpgradeType(); }
    void RunInstaller() override { services::UpdateManger::GetInstance()->RunInstaller(); }
    void ReportModuleAction(const std::string& module, const std::string& subtag) override {
        services::StatisticsReport::GetInstance().ReportModuleAction(module, subtag);
    }
    bool IsUserSignedIn() override { return cloud::CLogin::GetInstance().IsLoggedIn(); }

    // The work is moved into a thread nobody joins, so it may outlast the window: it has to own,
    // or share, whatever it uses.
    void RunDetached(std::function<void()> work) override { platform::StartLooseThread(std::move(work)); }

private:
    static AdbDeviceManager& Devices() { return AdbDeviceManager::getInstance(); }
    static DeviceConnectionManager& Link() { return DeviceConnectionManager::getInstance(); }
    // The one list of managers that post to the window, used with a handler by Register and with
    // null by Unregister. A manager added here is both connected and cleared; one connected
    // elsewhere would keep its handler after Unregister.
    static void SetHandlers(connection::IWindowsMessageHandler* handler) {
        Devices().setMessageHandler(handler);
        Link().SetMessageHandler(handler);
        phonedata::BackupThread::GetInstance()->SetMessageHandler(handler);
        phonedata::SyncManager::GetInstance()->SetMessageHandler(handler);
    }

    // Null outside the span from CreatePairingEndpoint to DeletePairingEndpoint, which is what the
    // start and stop calls test.
    std::unique_ptr<connection::KestoHttpServer> pairing_;
    // Declared after pairing_, so it is destroyed first if both still exist when this object goes.
    std::unique_ptr<platform::usb::UsbHotplugMonitor> hotplug_;
};

}  // namespace

// Each call makes a separate object with its own endpoint and monitor, though the managers behind
// them are shared; paired calls such as register and unregister must therefore go to the same
// object. Shared ownership lets a worker that holds a copy keep it alive.
std::shared_ptr<IMainWindowServices> MakeProgramMainWindowServices() {
    return std::make_shared<ProgramMainWindowServices>();
}

}  // namespace kesto::shell
