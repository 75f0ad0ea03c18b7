#pragma once
// What the main window asks of the rest of the program: the USB device manager and its device
// list, the phone link, the phone-data and download managers, the Wi-Fi pairing endpoint, the USB
// hot-plug events and the threads it starts. The program passes ProgramMainWindowServices (the
// process-wide managers); tests pass a recording double, so the window's reactions can be played
// from a script.
//
// Every call returns at once except where a worker thread is said to call it (HandleUsbIn,
// StartAllConnections, ReconnectAll, ...); the window makes those only from its worker threads.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "connection/adb/adb_device.h"
#include "connection/bus/window_messages.h"
#include "platform/ui/ui_types.h"
#include "platform/usb/device_nodes.h"

namespace kesto::connection {
class IDeviceMessagesListener;
class IWifiServerLocationRequestHandlerCallback;
}  // namespace kesto::connection

class IDownloadTaskStatusHandler;
namespace kesto::services {
class DownloadingTasksList;
}  // namespace kesto::services

namespace kesto::shell {

class IMainWindowServices {
public:
    virtual ~IMainWindowServices() = default;

    // The managers' message handlers (device manager, link, backup thread, sync manager) and the
    // pushed device messages' listener; Unregister clears the handlers and removes the listener.
    virtual void Register(connection::IWindowsMessageHandler* handler, connection::IDeviceMessagesListener* listener) = 0;
    virtual void Unregister(connection::IDeviceMessagesListener* listener) = 0;

    // The Wi-Fi pairing endpoint, made by the window's constructor and deleted by its destructor.
    virtual void CreatePairingEndpoint(connection::IWifiServerLocationRequestHandlerCallback* callback) = 0;
    virtual void StartPairingEndpoint() = 0;
    virtual void StopPairingEndpoint() = 0;
    virtual void DeletePairingEndpoint() = 0;

    // USB hot-plug events: posted to `window` as WM_DEVICECHANGE with an owned
    // platform::usb::DeviceChange, then handed back here on the UI thread.
    virtual void RegisterDeviceNotifications(DuiLib::HWND window) = 0;
    virtual void UnregisterDeviceNotifications() = 0;
    virtual void OnDeviceChange(uint32_t eventType, const platform::usb::DeviceBroadcast* broadcast) = 0;

    // The USB device manager.
    virtual void InitDeviceManager() = 0;
    virtual int ConnectionType() = 0;  // 0 Wi-Fi, 1 USB, 2 none
    virtual void SetConnectionType(int type) = 0;
    virtual bool IsSwitchingToUsb() = 0;
    virtual void SetSwitchingToUsb(bool switching) = 0;
    virtual void ResumeAdbConnections() = 0;
    virtual void HandleUsbIn(const connection::AdbDevicePtr& device) = 0;  // worker threads
    virtual void LoadDeviceShell(const connection::AdbDevicePtr& device) = 0;
    virtual void TryFixConnections() = 0;
    virtual void RemoveFirstDevice() = 0;
    // A driver was installed for the phone that waits for one: waits until the phone's device
    // node is usable and goes on with the companion check (worker threads).
    virtual void WaitDriverReady() = 0;
    // The companion app on the phone (worker threads): installed (with the adb error code),
    // uninstalled, installed from the program folder (with the install result code), started.
    virtual bool IsClientApkInstalled(const connection::AdbDevicePtr& device, int& code) = 0;
    virtual bool UninstallClientApk(const connection::AdbDevicePtr& device) = 0;
    virtual bool InstallClientApk(const connection::AdbDevicePtr& device, int& code) = 0;
    virtual bool StartClientServer(const connection::AdbDevicePtr& device) = 0;

    // The device list.
    virtual connection::AdbDevicePtr FirstDevice() = 0;
    // Whether adb lists a phone ready to use (asks adb: worker threads).
    virtual bool AdbListsPhone() = 0;
    virtual bool HasCurrentDevice() = 0;
    virtual connection::AdbDevicePtr FindPendingDevice(const connection::AdbDevicePtr& device) = 0;
    virtual void DeleteCurrentDevice() = 0;
    virtual void ClearCurrentDevice() = 0;
    // The first phone's display name (read from the phone when it has none yet).
    virtual std::wstring FirstDeviceName() = 0;

    // The phone link.
    virtual bool AllChannelsConnected() = 0;
    virtual void SetAddress(const std::string& host, int port) = 0;
    virtual void ResetToDefaultAddress() = 0;
    virtual void StartAllConnections() = 0;  // worker threads
    virtual void DisconnectAll() = 0;
    virtual void DisconnectChannel(const std::string& name) = 0;
    virtual void ReconnectChannel(const std::string& name) = 0;
    virtual void ReconnectAll() = 0;  // worker threads
    // The close: every request to the phone still in flight fails at once (a page's send, a sync's
    // request, a transfer), and so does every later one; then the channels go.
    virtual void ShutdownLink() = 0;

    // Phone data, apps and downloads.
    virtual void ReleaseSmsDbOperator() = 0;
    virtual void ReleaseDatabase() = 0;
    virtual void StartSync(const std::string& source) = 0;
    virtual void StopAllSync() = 0;
    // The phone answered an app request: 3 uninstall cancelled, 4 install cancelled, 5 uninstalled.
    virtual void OnPhoneAppAnswer(int type) = 0;
    virtual void ReloadDownloadTasks(const std::string& category) = 0;
    virtual void StartUpdateCheck() = 0;
    // The download manager's unfinished tasks (null without a manager) and its status handlers.
    virtual services::DownloadingTasksList* DownloadingTasks() = 0;
    virtual void AddDownloadStatusHandler(IDownloadTaskStatusHandler* handler) = 0;
    virtual void RemoveDownloadStatusHandler(IDownloadTaskStatusHandler* handler) = 0;

    // The self-update's offer: its type ("1001" optional, "1002" forced) and the verified installer.
    virtual std::wstring UpgradeType() = 0;
    virtual void RunInstaller() = 0;
    // Usage statistics: queues a report of a page the user opened.
    virtual void ReportModuleAction(const std::string& module, const std::string& subtag) = 0;
    // The passport: a user is signed in.
    virtual bool IsUserSignedIn() = 0;

    // Runs `work` on a detached thread.
    virtual void RunDetached(std::function<void()> work) = 0;
};

// The process-wide managers; USB events from libudev.
std::shared_ptr<IMainWindowServices> MakeProgramMainWindowServices();

}  // namespace kesto::shell
