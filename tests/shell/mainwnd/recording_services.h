/*
 * Stands in for the services behind the main window, so that its connection, sync, download and
 * update paths can run in a test without a phone. Calls that have an effect end in Record, which
 * appends a string to one mutex-guarded list; tests read that list through copies. Answers flow
 * the other way, from public fields into the overrides' return values and out parameters. Handlers
 * the window passes in are kept in fields too, so a test can call back into the window as the
 * services would.
 */
#pragma once
// A double of the main window's services: it records every call ("HandleUsbIn", "StartSync:sms",
// "SetConnectionType:2", ...) in order and answers from fields a test sets. Detached work runs at
// once on the caller's thread, so a script's effects are all posted before its next step.

#include "foundation/records/download_task_info.h"
#include "shell/mainwnd/main_window_services.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace kesto::test {

class RecordingServices final : public shell::IMainWindowServices {
public:
    // Returns a copy made under the lock, so a caller can walk it while other threads go on
    // recording.
    std::vector<std::string> Calls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    // Compares whole strings, arguments included. After HandleUsbIn with a null device the list
    // holds "HandleUsbIn:null", so Called("HandleUsbIn") is false; use CallsOf to match by the
    // start.
    bool Called(const std::string& call) const {
        const auto calls = Calls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    // The recorded calls that start with one of `prefixes`, in order.
    std::vector<std::string> CallsOf(std::initializer_list<std::string> prefixes) const {
        std::vector<std::string> out;
        // Calls() is evaluated once, so the loop walks one snapshot. A call is added once per
        // matching prefix: with "Start" and "StartSync:" given, "StartSync:sms" appears twice.
        for (const auto& call : Calls())
            for (const auto& prefix : prefixes)
                if (call.rfind(prefix, 0) == 0) out.push_back(call);
        return out;
    }
    // Empties the list only; answers and stored handlers keep their values, so a test can check a
    // later step on its own.
    void ClearCalls() {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.clear();
    }

    // Answers.
    connection::AdbDevicePtr firstDevice;
    connection::AdbDevicePtr pendingDevice;
    // The atomic answers may be changed by a test while another thread reads them. The plain
    // fields have no such protection and should be set before other threads use them.
    std::atomic<bool> adbListsPhone{true};
    std::atomic<bool> allConnected{false};
    bool hasCurrentDevice = true;
    std::atomic<int> connectionType{2};
    std::atomic<bool> switchingToUsb{false};
    std::wstring deviceName = L"Kesto Phone X1";
    connection::IWifiServerLocationRequestHandlerCallback* pairingCallback = nullptr;
    // Called without the mutex held, so the hook may itself read Calls(); this call is not in the
    // list until the hook returns.
    std::function<void()> onHandleUsbIn;  // runs before the call is recorded
    bool companionInstalled = true;
    int companionCheckCode = 0;
    int installResult = 0;
    services::DownloadingTasksList* downloadingTasks = nullptr;
    std::atomic<IDownloadTaskStatusHandler*> downloadHandler{nullptr};
    std::wstring upgradeType = L"1001";
    std::atomic<bool> signedIn{false};
    std::atomic<connection::IWindowsMessageHandler*> handler{nullptr};  // what the managers were given

    // The parameter hides the field of the same name, hence this->. The handler is stored before
    // the call is recorded, so a test that waits for "Register" finds it set. Unregister leaves it
    // in place.
    void Register(connection::IWindowsMessageHandler* handler, connection::IDeviceMessagesListener*) override {
        this->handler = handler;
        Record("Register");
    }
    void Unregister(connection::IDeviceMessagesListener*) override { Record("Unregister"); }
    // pairingCallback is a plain pointer, but it is written before Record takes the lock. A thread
    // that has seen this call in the list therefore also sees the pointer.
    void CreatePairingEndpoint(connection::IWifiServerLocationRequestHandlerCallback* callback) override {
        pairingCallback = callback;
        Record("CreatePairingEndpoint");
    }
    void StartPairingEndpoint() override { Record("StartPairingEndpoint"); }
    void StopPairingEndpoint() override { Record("StopPairingEndpoint"); }
    void DeletePairingEndpoint() override { Record("DeletePairingEndpoint"); }
    void RegisterDeviceNotifications(DuiLib::HWND) override { Record("RegisterDeviceNotifications"); }
    void UnregisterDeviceNotifications() override { Record("UnregisterDeviceNotifications"); }
    // The name is added only when there is a broadcast: event 5 gives "OnDeviceChange:5" without
    // one and "OnDeviceChange:5:name" with one.
    void OnDeviceChange(uint32_t eventType, const platform::usb::DeviceBroadcast* broadcast) override {
        Record("OnDeviceChange:" + std::to_string(eventType) + (broadcast ? ":" + DuiLib::WideToUtf8(broadcast->name) : ""));
    }
    void InitDeviceManager() override { Record("InitDeviceManager"); }
    // Leaves no entry in the list, unlike the setter, so polling it does not disturb a test's
    // expected sequence.
    int ConnectionType() override { return connectionType; }
    // Updates the answer too, so a later ConnectionType() returns what the window last set, not
    // the value the test began with.
    void SetConnectionType(int type) override {
        connectionType = type;
        Record("SetConnectionType:" + std::to_string(type));
    }
    bool IsSwitchingToUsb() override { return switchingToUsb; }
    void SetSwitchingToUsb(bool switching) override {
        switchingToUsb = switching;
        Record(std::string("SetSwitchingToUsb:") + (switching ? "1" : "0"));
    }
    void ResumeAdbConnections() override { Record("ResumeAdbConnections"); }
    void HandleUsbIn(const connection::AdbDevicePtr& device) override {
        if (onHandleUsbIn) onHandleUsbIn();
        Record("HandleUsbIn:" + Serial(device));
    }
    void LoadDeviceShell(const connection::AdbDevicePtr&) override { Record("LoadDeviceShell"); }
    void TryFixConnections() override { Record("TryFixConnections"); }
    void RemoveFirstDevice() override { Record("RemoveFirstDevice"); }
    void WaitDriverReady() override { Record("WaitDriverReady"); }
    // The code and the result come from separate fields, so a test can pair "not installed" with
    // whatever check code it needs.
    bool IsClientApkInstalled(const connection::AdbDevicePtr& device, int& code) override {
        Record("IsClientApkInstalled:" + Serial(device));
        code = companionCheckCode;
        return companionInstalled;
    }
    // Reports success but leaves companionInstalled alone; a test that wants the next check to
    // differ must change that field.
    bool UninstallClientApk(const connection::AdbDevicePtr& device) override {
        Record("UninstallClientApk:" + Serial(device));
        return true;
    }
    // Success is derived from the code: installResult 0 returns true, while 7 returns false with
    // code set to 7.
    bool InstallClientApk(const connection::AdbDevicePtr& device, int& code) override {
        Record("InstallClientApk:" + Serial(device));
        code = installResult;
        return installResult == 0;
    }
    bool StartClientServer(const connection::AdbDevicePtr& device) override {
        Record("StartClientServer:" + Serial(device));
        return true;
    }
    connection::AdbDevicePtr FirstDevice() override { return firstDevice; }
    // Recorded although it is a query, so a test can see that the window asked.
    bool AdbListsPhone() override {
        Record("AdbListsPhone");
        return adbListsPhone;
    }
    bool HasCurrentDevice() override { return hasCurrentDevice; }
    // Ignores the device passed in and gives the same answer for each.
    connection::AdbDevicePtr FindPendingDevice(const connection::AdbDevicePtr&) override { return pendingDevice; }
    void DeleteCurrentDevice() override { Record("DeleteCurrentDevice"); }
    void ClearCurrentDevice() override { Record("ClearCurrentDevice"); }
    std::wstring FirstDeviceName() override { return deviceName; }
    bool AllChannelsConnected() override { return allConnected; }
    void SetAddress(const std::string& host, int port) override { Record("SetAddress:" + host + ":" + std::to_string(port)); }
    void ResetToDefaultAddress() override { Record("ResetToDefaultAddress"); }
    void StartAllConnections() override { Record("StartAllConnections"); }
    void DisconnectAll() override { Record("DisconnectAll"); }
    void DisconnectChannel(const std::string& name) override { Record("DisconnectChannel:" + name); }
    void ReconnectChannel(const std::string& name) override { Record("ReconnectChannel:" + name); }
    void ReconnectAll() override { Record("ReconnectAll"); }
    void ShutdownLink() override { Record("ShutdownLink"); }
    void ReleaseSmsDbOperator() override { Record("ReleaseSmsDbOperator"); }
    void ReleaseDatabase() override { Record("ReleaseDatabase"); }
    void StartSync(const std::string& source) override { Record("StartSync:" + source); }
    void StopAllSync() override { Record("StopAllSync"); }
    void OnPhoneAppAnswer(int type) override { Record("OnPhoneAppAnswer:" + std::to_string(type)); }
    void ReloadDownloadTasks(const std::string& category) override { Record("ReloadDownloadTasks:" + category); }
    void StartUpdateCheck() override { Record("StartUpdateCheck"); }
    services::DownloadingTasksList* DownloadingTasks() override { return downloadingTasks; }
    // There is one slot: a second handler replaces the first, and removal clears it whichever
    // handler is passed.
    void AddDownloadStatusHandler(IDownloadTaskStatusHandler* handler) override {
        downloadHandler = handler;
        Record("AddDownloadStatusHandler");
    }
    void RemoveDownloadStatusHandler(IDownloadTaskStatusHandler*) override {
        downloadHandler = nullptr;
        Record("RemoveDownloadStatusHandler");
    }
    std::wstring UpgradeType() override { return upgradeType; }
    void RunInstaller() override { Record("RunInstaller"); }
    void ReportModuleAction(const std::string& module, const std::string& subtag) override {
        Record("ReportModuleAction:" + module + ":" + subtag);
    }
    bool IsUserSignedIn() override { return signedIn; }
    // "RunDetached" is recorded before the work runs, so it precedes the calls the work makes. The
    // lock is already released by then, which lets the work record calls of its own.
    void RunDetached(std::function<void()> work) override {
        Record("RunDetached");
        work();
    }

private:
    // A null device becomes the text "null", so calls made without a device can still be recorded
    // and matched.
    static std::string Serial(const connection::AdbDevicePtr& device) {
        return device ? DuiLib::WideToUtf8(device->GetSerial()) : "null";
    }
    // The mutex is not recursive, so this must not be called while it is held.
    void Record(std::string call) {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(std::move(call));
    }

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

}  // namespace kesto::test
