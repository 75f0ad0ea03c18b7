#pragma once
// The USB device manager: takes a phone from its appearance on USB to the moment the companion
// app's server runs and is forwarded. Four worker threads wait on counting semaphores (USB events,
// added devices, client checks, the existence check); a repair thread retries a broken link. What
// happens is told to the main window as message 2525 (WM_ADB_DEVICE_EVENT) with a state code.
//
// A message that carries a device has an owned `AdbDevicePtr` payload; code 30 carries an owned
// DeviceShellInfo.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "connection/adb/adb_device.h"
#include "connection/adb/companion_app.h"
#include "connection/bus/window_messages.h"

namespace kesto::connection {

inline constexpr int32_t ADB_DEVICE_FIND_DRIVER = 6;
inline constexpr int32_t ADB_DEVICE_INSTALL_DRIVER = 7;
inline constexpr int32_t ADB_DEVICE_CHECK_DONE = 8;
inline constexpr int32_t ADB_DEVICE_CHECK_CLIENT = 9;
inline constexpr int32_t ADB_DEVICE_LOAD_DRIVER = 10;
inline constexpr int32_t ADB_DEVICE_OFFLINE = 11;
// The connection failed: a phone adb no longer finds has used up its tries.
inline constexpr int32_t ADB_DEVICE_CONNECTION_ERROR = 12;
inline constexpr int32_t ADB_DEVICE_SHELL = 30;
inline constexpr int32_t ADB_DEVICE_DRIVER_INSTALLED = 50;
inline constexpr int32_t ADB_DEVICE_DRIVER_LISTED = 60;
inline constexpr int kConnectionTypeNone = 2;

// The payload of a message about `device` (none for a null device: lParam 0).
WindowPayload DevicePayload(AdbDevicePtr device);

// The text reported to the assistant server for a failure cause ("" for 1, 3, 4 and unknown ones).
const char* ConnectErrorText(int cause);

// A counting semaphore with a maximum whose release tells the count before it.
class CountingSemaphore {
public:
    CountingSemaphore(long initial, long maximum) : count_(initial), maximum_(maximum) {}
    // Adds one unless at the maximum; returns the previous count.
    long Release();
    // Waits for a count above zero and takes one.
    void Acquire();
    long Count() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable available_;
    long count_;
    long maximum_;
};

// What the manager asks of adb and the phone link; tests install their own.
class IAdbConnectionOps {
public:
    virtual ~IAdbConnectionOps() = default;
    // The phone of `serial` in adb's list, or the first phone for an empty serial: 0 not listed,
    // 1 ready, 2 offline, 4 unauthorised. Ends soon after `*stop` becomes true (when given).
    virtual int ProbeDeviceState(const std::wstring& serial = {}, const std::atomic<bool>* stop = nullptr) = 0;
    // Stops other tools' and our adb server, pauses, starts ours unless it listens.
    virtual void RestartAdbServer() = 0;
    virtual void EnsureAdbServer() = 0;
    virtual void PrepareClient(const AdbDevicePtr& device, IAdbPreparationHost& host) = 0;
    virtual bool IsClientInstalled(const CAdbDevice& device, int& code) = 0;
    virtual bool StartClientServer(const CAdbDevice& device, int& code) = 0;
    virtual void ReconnectAll() = 0;
};

// The program's own adb side (adb client, adb server, companion preparation, phone link).
std::shared_ptr<IAdbConnectionOps> MakeAdbConnectionOps();

// Pauses of the manager (the defaults are the program's; tests shorten them).
struct AdbConnectionTimings {
    std::chrono::milliseconds readyPause{1000};
    std::chrono::milliseconds readyPauseLong{1500};
    std::chrono::milliseconds driverSleep{1000};
    std::chrono::milliseconds repairDelay{3000};
    std::chrono::milliseconds restartBackoff{1000};
    // Readiness looks, `readyPause` apart, before a phone adb lists as offline counts as offline.
    int offlineLooks = 5;
    // After a connection error: the pause between two looks at adb's list for the phone.
    std::chrono::milliseconds errorWatchPause{2000};
};

class AdbConnection : public IAdbPreparationHost {
public:
    static AdbConnection& getInstance();
    ~AdbConnection();
    AdbConnection(const AdbConnection&) = delete;
    AdbConnection& operator=(const AdbConnection&) = delete;

    void init();
    void unInit();
    void setMessageHandler(IWindowsMessageHandler* handler);
    void stopAdbConnections();
    void resumeAdbConnections();
    int getConnectType() const { return connectType_.load(); }
    void setConnectType(int type) { connectType_ = type; }
    bool isSwitchingToUsb() const { return switchingToUsb_.load() != 0; }
    void setSwitchingToUsb(int value) { switchingToUsb_ = value; }
    bool isStopped() const { return stop_.load() != 0; }

    void OnUsbEvent();
    void OnConnectDevice();
    void removeFirstDevice();
    void loadDeviceShell(const AdbDevicePtr& device);

    // The pipeline.
    void handleUsbIn(const AdbDevicePtr& device);
    bool checkDriverOk(const AdbDevicePtr& device);
    void waitDriverUpdate(const AdbDevicePtr& device, bool sleep);
    void installDriver(const AdbDevicePtr& device);
    bool installListedDriver(const AdbDevicePtr& device);
    void requestClientCheck(const AdbDevicePtr& device);
    int waitDeviceReady(const AdbDevicePtr& device, int attempts);
    // waitDeviceReady, looked at again while the phone is listed offline (`offlineLooks`).
    int waitDeviceOnline(const AdbDevicePtr& device, int attempts);
    void onConnectFinished(const AdbDevicePtr& device, int32_t code, int32_t cause);
    void reportConnectError(int32_t cause, const AdbDevicePtr& device);
    void waitDriverThenCheckClient();

    // The repair timer.
    void tryFixConnections();
    void postponeFixTimeout();
    void cancelFixConnections();
    void startFixConnections();
    bool isFixPending() const { return fixPending_.load(); }

    // IAdbPreparationHost
    bool IsStopped() const override { return isStopped(); }
    void PostDeviceEvent(int32_t code, AdbDevicePtr device) override;
    void OnConnectFinished(const AdbDevicePtr& device, int32_t message, int32_t cause) override;

    // Tests: the adb side, the pauses, and the number of tries before a phone that keeps failing
    // is left alone until its next arrival.
    void setOps(std::shared_ptr<IAdbConnectionOps> ops);
    void setTimings(const AdbConnectionTimings& timings);
    static constexpr int kMaxRestarts = 3;

private:
    AdbConnection();
    class ListEvents;

    void UsbEventThread();
    void AddDeviceThread();
    void CheckClientThread();
    void CheckExistsThread();
    void addAdbDevice();
    void checkDeviceClient();

    // Posting code n: skipped while stopped, and for a removed device unless `evenRemoved`.
    void Post(int32_t code, const AdbDevicePtr& device, bool evenRemoved = false);
    void PostPlain(int32_t code);
    // Waits the time unless the manager is shut down meanwhile.
    void Pause(std::chrono::milliseconds time);
    // Runs the pipeline again for the current phone, or for `offline` when no phone is current.
    void restartCurrentPhone(AdbDevicePtr offline = nullptr);
    void forgetRestarts(const std::wstring& serial);
    bool restartsSpent(const std::wstring& serial);
    void runHandleUsbIn(AdbDevicePtr device);
    std::shared_ptr<IAdbConnectionOps> ops() const;
    AdbConnectionTimings timings() const;
    void repairThread();
    // After a connection error the manager goes on looking for the phone: adb's list is looked at
    // every `errorWatchPause` until it lists the phone (announced again, code 1, as at its arrival:
    // the window runs a pass and closes its wizards), the phone goes, the manager stops or another
    // pass starts. One watch at a time; joined before the next and at unInit.
    void startErrorWatch(const AdbDevicePtr& device);
    void cancelErrorWatch();
    void errorWatch(AdbDevicePtr device);

    std::atomic<int> connectType_{0};
    std::atomic<int> stop_{0};
    std::atomic<int> checking_{0};
    std::atomic<int> switchingToUsb_{0};
    std::atomic<bool> shutdown_{false};
    std::mutex pauseMutex_;
    std::condition_variable pauseWake_;

    std::unique_ptr<CountingSemaphore> usbEventSemaphore_;
    std::unique_ptr<CountingSemaphore> addDeviceSemaphore_;
    std::unique_ptr<CountingSemaphore> checkClientSemaphore_;
    std::unique_ptr<CountingSemaphore> checkExistsSemaphore_;
    std::thread usbEventThread_;
    std::thread addDeviceThread_;
    std::thread checkClientThread_;
    std::thread checkExistsThread_;
    bool initialised_ = false;

    std::atomic<IWindowsMessageHandler*> handler_{nullptr};
    std::unique_ptr<ListEvents> listEvents_;

    mutable std::mutex configMutex_;
    std::shared_ptr<IAdbConnectionOps> ops_;
    AdbConnectionTimings timings_;

    // Restarts of the current phone since its last arrival or success, by serial.
    std::mutex restartMutex_;
    std::map<std::wstring, int> restarts_;

    // Repair: the deadline under its mutex, the flags, the thread.
    std::mutex fixMutex_;
    std::condition_variable fixWake_;
    std::chrono::steady_clock::time_point fixDeadline_;
    std::atomic<bool> fixPending_{false};
    std::atomic<bool> fixCancelled_{false};
    std::thread fixThread_;

    // The watch after a connection error: its thread (started and joined under watchMutex_) and
    // its cancel flag (under pauseMutex_, which its pauses wait on).
    std::mutex watchMutex_;
    std::thread watchThread_;
    bool watchCancelled_ = false;
    // Set with watchCancelled_: ends the watch's look at adb's list under way.
    std::atomic<bool> watchLookStop_{false};
};

using AdbDeviceManager = AdbConnection;

}  // namespace kesto::connection
