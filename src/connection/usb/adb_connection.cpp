/*
 * Takes a phone from its USB arrival to a prepared client, and tries again when a step fails.
 * Worker threads sleep on counting semaphores, and a phone passes from one to the next by its
 * status: a step sets the status and releases a semaphore, and the woken thread looks the phone up
 * by that status. Steps that fail end in onConnectFinished, which tells the window, reports the
 * cause and may restart the pipeline with a growing pause. Two further threads come and go: a
 * watch that looks for a phone given up on, and a repair timer. init must run before the workers
 * can be used, and unInit joins them all.
 */
#include "connection/usb/adb_connection.h"

#include <algorithm>

#include "connection/adb/adb_client.h"
#include "connection/adb/adb_server.h"
#include "connection/driver/usb_driver_manager.h"
#include "connection/socket/device_connection_manager.h"
#include "connection/usb/device_change_notifier.h"
#include "connection/usb/usb_detection.h"
#include "foundation/log.h"
#include "platform/os/encoding.h"

namespace kesto::connection {
namespace {

using platform::Utf8;

// Pipeline depth of this thread: a restart inside a running pipeline step is handed back to the
// outermost step's loop instead of nesting another call.
thread_local int tPipelineDepth = 0;
// Set by restartCurrentPhone and read by runHandleUsbIn further up the same call stack. Being per
// thread, it needs no lock, and a restart asked for on one worker cannot make another one loop.
thread_local bool tRestartRequested = false;

// The operations on the real adb server and phone. The manager reaches them only through ops(), so
// setOps can put another implementation in their place.
class RealOps : public IAdbConnectionOps {
public:
    int ProbeDeviceState(const std::wstring& serial, const std::atomic<bool>* stop) override {
        return ProbeAdbDeviceState(serial, stop);
    }
    void RestartAdbServer() override {
        KillOtherAdbServers();
        KillAdbServer();
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        // Looks again after the pause, because another program may have started a server in the
        // meantime; then that one is used.
        if (!IsAdbServerListening()) StartAdbServer();
    }
    void EnsureAdbServer() override {
        if (!IsAdbServerListening()) StartAdbServer();
    }
    void PrepareClient(const AdbDevicePtr& device, IAdbPreparationHost& host) override { prepareAdbClient(device, host); }
    bool IsClientInstalled(const CAdbDevice& device, int& code) override { return IsClientApkInstalled(device, code); }
    bool StartClientServer(const CAdbDevice& device, int& code) override {
        return kesto::connection::StartClientServer(device, code);
    }
    void ReconnectAll() override { DeviceConnectionManager::getInstance().ReconnectAll(); }
};

}  // namespace

// The device list's own announcements (codes 1 and 3) go straight to the main window.
class AdbConnection::ListEvents final : public IAdbDeviceListEvents {
public:
    explicit ListEvents(AdbConnection& owner) : owner_(owner) {}
    int ConnectionType() const override { return owner_.getConnectType(); }
    void SetConnectionType(int type) override { owner_.setConnectType(type); }
    void SetSwitchingToUsb() override { owner_.setSwitchingToUsb(1); }
    void PostDeviceEvent(int32_t code, AdbDevicePtr device) override {
        // An arrival gives the phone a fresh set of tries. The count is cleared before the window
        // hears of the phone, since the window's answer is to start a new pass.
        if (code == ADB_DEVICE_ATTACHED && device) owner_.forgetRestarts(device->GetSerial());
        PostToMainWindow(WM_ADB_DEVICE_EVENT, code, DevicePayload(std::move(device)));
    }

private:
    AdbConnection& owner_;
};

std::shared_ptr<IAdbConnectionOps> MakeAdbConnectionOps() { return std::make_shared<RealOps>(); }

// The message carries an AdbDevicePtr of its own on the heap, so the payload does not depend on
// the sender's variable. Without a device the payload is empty.
WindowPayload DevicePayload(AdbDevicePtr device) {
    if (!device) return {};
    return std::make_unique<AdbDevicePtr>(std::move(device));
}

// A cause that is not listed, such as the 1 that addAdbDevice passes, gives an empty text and
// never null, so the result can be appended to a string directly.
const char* ConnectErrorText(int cause) {
    switch (cause) {
        case 101: return "failed to query driver";
        case 102: return "the driver not fit";
        case 103: return "failed to get Model Name";
        case 104: return "failed to install apk";
        case 105: return "failed to start client";
        case 106: return "socket error";
        case 201: return "the program crash";
        case 202: return "the program restart";
        case 203: return "not use";
        case 301: return "the user defined error";
        default: return "";
    }
}

// ---- semaphore ----

long CountingSemaphore::Release() {
    std::lock_guard lock(mutex_);
    const long previous = count_;
    // At the maximum a further release is dropped: with a maximum of 50 and 50 permits waiting,
    // the count stays 50 and 50 is returned. The waiting permits still wake the thread.
    if (count_ < maximum_) ++count_;
    available_.notify_one();
    return previous;
}

void CountingSemaphore::Acquire() {
    std::unique_lock lock(mutex_);
    // The count is tested under the lock before sleeping, so a release that came before this call
    // is not missed and a spurious wake-up takes no permit.
    available_.wait(lock, [this] { return count_ > 0; });
    --count_;
}

long CountingSemaphore::Count() const {
    std::lock_guard lock(mutex_);
    return count_;
}

// ---- the manager ----

AdbConnection& AdbConnection::getInstance() {
    static AdbConnection connection;
    return connection;
}

AdbConnection::AdbConnection() : listEvents_(std::make_unique<ListEvents>(*this)), ops_(std::make_shared<RealOps>()) {}

// The threads must be joined before their members go: destroying a std::thread that is still
// joinable ends the program.
AdbConnection::~AdbConnection() { unInit(); }

void AdbConnection::setOps(std::shared_ptr<IAdbConnectionOps> ops) {
    std::lock_guard lock(configMutex_);
    // Null brings the real operations back, so ops_ is never empty and callers use ops() without a
    // check.
    ops_ = ops ? std::move(ops) : std::make_shared<RealOps>();
}

void AdbConnection::setTimings(const AdbConnectionTimings& timings) {
    std::lock_guard lock(configMutex_);
    timings_ = timings;
}

// Returns a shared pointer of its own, so a call in progress keeps its implementation alive even
// when setOps replaces it meanwhile. The lock is held only for the copy, not during the operation.
std::shared_ptr<IAdbConnectionOps> AdbConnection::ops() const {
    std::lock_guard lock(configMutex_);
    return ops_;
}

AdbConnectionTimings AdbConnection::timings() const {
    std::lock_guard lock(configMutex_);
    return timings_;
}

void AdbConnection::init() {
    // A second call does nothing until unInit has cleared the flag; assigning to a running
    // std::thread below would end the program.
    if (initialised_) return;
    initialised_ = true;
    shutdown_ = false;
    stop_ = 0;
    // The semaphores are made before the threads, which use them without a null check as soon as
    // they start.
    usbEventSemaphore_ = std::make_unique<CountingSemaphore>(0, 500);
    addDeviceSemaphore_ = std::make_unique<CountingSemaphore>(0, 50);
    checkClientSemaphore_ = std::make_unique<CountingSemaphore>(0, 50);
    // Starts with one permit, so CheckExistsThread refreshes the device list once right after the
    // start, without waiting for OnConnectDevice.
    checkExistsSemaphore_ = std::make_unique<CountingSemaphore>(1, 50);
    AdbDeviceList::getInstance().setEvents(listEvents_.get());
    TakeFirstUsbPortSnapshot();
    usbEventThread_ = std::thread([this] { UsbEventThread(); });
    checkClientThread_ = std::thread([this] { CheckClientThread(); });
    addDeviceThread_ = std::thread([this] { AddDeviceThread(); });
    checkExistsThread_ = std::thread([this] { CheckExistsThread(); });
}

// Ends the repair thread first, then the error watch, then the workers. The first two are ended
// even when init never ran, because neither needs it to be started. The repair goes before the
// watch since a preparation it runs can still end in onConnectFinished, which may start a watch.
void AdbConnection::unInit() {
    {
        std::lock_guard lock(fixMutex_);
        fixCancelled_ = true;
    }
    fixWake_.notify_all();
    if (fixThread_.joinable()) fixThread_.join();
    fixPending_ = false;
    cancelErrorWatch();
    {
        std::lock_guard lock(watchMutex_);
        if (watchThread_.joinable()) watchThread_.join();
    }
    if (!initialised_) return;
    KLOG_DEBUG("device manager stop");
    // Both flags are raised before the semaphores are released below, so a worker that wakes finds
    // them set and leaves its loop instead of starting another step.
    stop_ = 1;
    shutdown_ = true;
    pauseWake_.notify_all();
    struct Worker {
        std::thread& thread;
        CountingSemaphore* semaphore;
        const char* line;
    } workers[] = {{usbEventThread_, usbEventSemaphore_.get(), "UsbEventThread killed."},
                   {checkClientThread_, checkClientSemaphore_.get(), "CheckClientThread killed."},
                   {addDeviceThread_, addDeviceSemaphore_.get(), "AddDeviceThread killed."},
                   {checkExistsThread_, checkExistsSemaphore_.get(), "CheckExistsThread killed."}};
    for (auto& worker : workers) {
        if (worker.thread.joinable()) {
            // A worker asleep in Acquire looks at no flag, so it gets one permit to wake on. Even
            // at the maximum, where the release adds nothing, the permits already there wake it.
            worker.semaphore->Release();
            worker.thread.join();
        }
        KLOG_DEBUG("%s", worker.line);
    }
    // The list holds a plain pointer to listEvents_, which this object owns; it is taken back once
    // the workers, which also use the list, have ended.
    AdbDeviceList::getInstance().setEvents(nullptr);
    KLOG_DEBUG("unInit(), lock mDeviceMutex~");
    {
        auto& manager = CUsbAdbDriverManager::getInstance();
        std::lock_guard lock(manager.deviceMutex());
        FreeUsbPortMap(manager.portSnapshot());
    }
    initialised_ = false;
}

void AdbConnection::setMessageHandler(IWindowsMessageHandler* handler) { handler_ = handler; }

// Sets only the flag. Steps in progress look at it between their parts, and Post and PostPlain
// drop their messages while it is set.
void AdbConnection::stopAdbConnections() {
    stop_ = 1;
    KLOG_DEBUG("Stop the ADB connections......");
}

void AdbConnection::resumeAdbConnections() {
    stop_ = 0;
    KLOG_DEBUG("Resume the ADB connections......");
}

// Messages for a removed phone are dropped, so the window does not go on with a phone that has
// left; evenRemoved lets through those that must arrive all the same, such as the removal itself.
// The handler is loaded once, so the pointer tested is the one that is called.
void AdbConnection::Post(int32_t code, const AdbDevicePtr& device, bool evenRemoved) {
    IWindowsMessageHandler* handler = handler_.load();
    if (!handler || isStopped()) return;
    if (device && !evenRemoved && device->GetStatus() == DEVICE_STATUS_REMOVED) return;
    handler->PostWindowMessage(WM_ADB_DEVICE_EVENT, code, DevicePayload(device));
}

void AdbConnection::PostPlain(int32_t code) {
    IWindowsMessageHandler* handler = handler_.load();
    if (!handler || isStopped()) return;
    handler->PostWindowMessage(WM_ADB_DEVICE_EVENT, code, 0);
}

void AdbConnection::PostDeviceEvent(int32_t code, AdbDevicePtr device) {
    if (device) Post(code, device);
    else PostPlain(code);
}

void AdbConnection::OnConnectFinished(const AdbDevicePtr& device, int32_t message, int32_t cause) {
    onConnectFinished(device, message, cause);
}

// Sleeps for the given time, or less when the manager is stopped. cancelErrorWatch notifies the
// same condition; the predicate is then still false and the pause goes on for the rest of its
// time.
void AdbConnection::Pause(std::chrono::milliseconds time) {
    std::unique_lock lock(pauseMutex_);
    pauseWake_.wait_for(lock, time, [this] { return shutdown_.load() || isStopped(); });
}

void AdbConnection::OnUsbEvent() {
    // USB activity moves a pending repair back, so that the ordinary pipeline gets its chance
    // first. This happens also before init, when there is no semaphore to release yet.
    postponeFixTimeout();
    if (!usbEventSemaphore_) return;
    const long previous = usbEventSemaphore_->Release();
    KLOG_DEBUG("Add the usb event semaphore count by one! - %ld", previous);
}

void AdbConnection::OnConnectDevice() {
    KLOG_DEBUG("device mgr OnConnectDevice 1");
    // A request that comes while a refresh is running is dropped, not queued: checking_ is set for
    // as long as CheckExistsThread works on one.
    if (checking_.load() || !checkExistsSemaphore_) return;
    KLOG_DEBUG("device mgr OnConnectDevice 2");
    checkExistsSemaphore_->Release();
}

// Takes the current phone away and tells the window. Over Wi-Fi the current device is deleted from
// the list first, so the device fetched next is what remains. When there is none, the window still
// gets the removal, without a device.
void AdbConnection::removeFirstDevice() {
    auto& list = AdbDeviceList::getInstance();
    if (getConnectType() == kConnectionTypeWifi) list.deleteCurrentDevice();
    AdbDevicePtr device = list.getFirstDevice();
    list.clearCurrentDevice();
    if (device) {
        if (device->GetStatus() != DEVICE_STATUS_REMOVED) device->SetStatus(DEVICE_STATUS_REMOVED);
        KLOG_DEBUG("start send ADB_DEVICE_REMOVED message......");
        // The status was set to removed just above, so without evenRemoved this message would be
        // dropped by Post.
        Post(ADB_DEVICE_REMOVED, device, /*evenRemoved=*/true);
    } else {
        PostPlain(ADB_DEVICE_REMOVED);
    }
}

void AdbConnection::loadDeviceShell(const AdbDevicePtr& device) {
    KLOG_DEBUG("start to load device shell...");
    if (!device) return;
    DeviceShellInfo shell = device->GetShellInfo();
    // The position and size belong to the picture, so all five values are replaced together when
    // the phone has no picture of its own. The result is stored in the device, and the next call
    // finds it there.
    if (shell.path.empty()) {
        const DeviceShellInfo fallback = DefaultDeviceShellInfo();
        shell.path = fallback.path;
        shell.x = fallback.x;
        shell.y = fallback.y;
        shell.width = fallback.width;
        shell.height = fallback.height;
        device->SetShellInfo(shell);
    }
    // The path is still empty when there is no default picture either; then nothing is posted.
    if (shell.path.empty() || isStopped() || device->GetStatus() == DEVICE_STATUS_REMOVED) return;
    IWindowsMessageHandler* handler = handler_.load();
    if (!handler) return;
    handler->PostWindowMessage(WM_ADB_DEVICE_EVENT, ADB_DEVICE_SHELL, std::make_unique<DeviceShellInfo>(shell));
}

// ---- threads ----

void AdbConnection::UsbEventThread() {
    // One permit is one look for a changed device. The stop flag is tested after the wait and
    // again after the look, since a stop may come during either; past the second test the device
    // list is changed.
    while (true) {
        KLOG_DEBUG("========================\n");
        KLOG_DEBUG("start the next loop to process usb event.....");
        usbEventSemaphore_->Acquire();
        if (isStopped()) return;
        AdbDevicePtr device = GetChangedAdbDevice();
        if (isStopped()) return;
        if (device) {
            KLOG_DEBUG("+++++++Find ADB device VID: %s  PID: %s +++++++++++++, ConnectState=%d, Status=%d",
                       Utf8(device->GetVid()).c_str(), Utf8(device->GetPid()).c_str(),
                       device->GetConnectionState(), device->GetStatus());
            // The adb interface's own arrival or removal may have reported this change already;
            // whichever comes first announces it, so the window hears of it exactly once.
            if (device->GetStatus() == DEVICE_STATUS_REMOVED) AdbDeviceList::getInstance().removeDevice(device.get());
            else AdbDeviceList::getInstance().addArrivedDevice(device.get());
        }
        // Also after a pass that found nothing: a change that came meanwhile still gets its pass,
        // and the notifier is ready for the next one.
        DeviceChangeNotifier* notifier = DeviceChangeNotifier::getInstance();
        if (notifier->hasPendingChange()) {
            postponeFixTimeout();
            const long previous = usbEventSemaphore_->Release();
            KLOG_DEBUG("Add the usb event semaphore count by one! - %ld", previous);
        }
        notifier->resetFlags();
    }
}

// Its permits come from installDriver, for a phone that is neither a known adb device nor in the
// special list. The permit does not say which phone: addAdbDevice finds it by its status.
void AdbConnection::AddDeviceThread() {
    while (true) {
        KLOG_DEBUG("========================\n");
        KLOG_DEBUG("start the next loop to process the added ADB devices.....");
        addDeviceSemaphore_->Acquire();
        if (isStopped()) return;
        addAdbDevice();
    }
}

// Its permits come from requestClientCheck, which marks the phone DEVICE_DRIVER_READY first;
// checkDeviceClient looks for that status.
void AdbConnection::CheckClientThread() {
    while (true) {
        KLOG_DEBUG("========================\n");
        KLOG_DEBUG("start the next loop to waiting for check ADB client.....");
        checkClientSemaphore_->Acquire();
        if (isStopped()) return;
        checkDeviceClient();
    }
}

// checking_ is cleared before each wait and set after it, so OnConnectDevice can add a permit only
// while no refresh is running. The window is told that the check is done only when
// RefreshAdbDevices returns 0.
void AdbConnection::CheckExistsThread() {
    while (true) {
        KLOG_DEBUG("wait for check current device");
        checking_ = 0;
        checkExistsSemaphore_->Acquire();
        if (isStopped()) return;
        checking_ = 1;
        if (RefreshAdbDevices() == 0) {
            KLOG_DEBUG("start send ADB_DEVICE_CHECK_DONE message when check current device......");
            if (isStopped()) return;
            PostPlain(ADB_DEVICE_CHECK_DONE);
        }
    }
}

// ---- the pipeline ----

void AdbConnection::handleUsbIn(const AdbDevicePtr& device) { runHandleUsbIn(device); }

// Called when the phone arrives, becomes ready or is found again by the error watch. Without it
// the count would only grow, and the phone would get no more tries.
void AdbConnection::forgetRestarts(const std::wstring& serial) {
    std::lock_guard lock(restartMutex_);
    restarts_.erase(serial);
}

// True once the last permitted restart has been counted. If kMaxRestarts were 3, the third restart
// still runs, and a failure after it finds the count at 3 and is final.
bool AdbConnection::restartsSpent(const std::wstring& serial) {
    std::lock_guard lock(restartMutex_);
    const auto it = restarts_.find(serial);
    return it != restarts_.end() && it->second >= kMaxRestarts;
}

// Runs one pass: mark the phone as arrived, look at its driver, then hand it to the client check
// or the driver step. A restart asked for during the pass sets a flag, and the outermost call
// loops on it, so repeated failures do not deepen the stack. Leave the loop by break, never by
// return: the depth would stay raised, and later restarts on this thread would only be noted and
// not run.
void AdbConnection::runHandleUsbIn(AdbDevicePtr device) {
    cancelErrorWatch();  // this pass looks for the phone itself
    ++tPipelineDepth;
    const bool outermost = tPipelineDepth == 1;
    while (true) {
        // Cleared before each pass, so that only a restart asked for during this pass causes
        // another one.
        tRestartRequested = false;
        if (isStopped()) break;
        KLOG_DEBUG("handleUsbIn");
        if (!device) break;
        device->SetStatus(DEVICE_STATUS_ARRIVAL);
        device->SetName(kGenericDeviceName);
        // The phone may be removed by another thread while its first values are set, so the status
        // is read back before the driver is looked at.
        if (isStopped() || device->GetStatus() == DEVICE_STATUS_REMOVED) break;
        if (checkDriverOk(device)) {
            KLOG_DEBUG("+++++++++++++The device driver is OK, ready to check device client.+++++++++++++++++");
            requestClientCheck(device);
        } else {
            KLOG_DEBUG("+++++++++++++The device driver is not OK, ready to install device driver.+++++++++++++++++++");
            installDriver(device);
        }
        // A nested call ends here and leaves the flag as it is, for the outermost one to act on.
        if (!outermost || !tRestartRequested) break;
        // The current phone may have changed during the pause; when there is none, the check at
        // the top of the loop ends the run.
        device = AdbDeviceList::getInstance().getCurrentDevice();
    }
    --tPipelineDepth;
}

// Starts the pipeline again for the current phone, or for `offline` when no phone is current. A
// removed or ready phone is left alone. Tries are counted by serial, and the pause before each
// doubles up to a limit: the first waits once the base pause, the fourth 8 times, the fifth and
// later ones 16 times.
void AdbConnection::restartCurrentPhone(AdbDevicePtr offline) {
    AdbDevicePtr device = AdbDeviceList::getInstance().getCurrentDevice();
    if (!device) device = std::move(offline);
    if (!device || device->GetStatus() == DEVICE_STATUS_REMOVED || device->GetStatus() == DEVICE_STATUS_READY) return;
    int attempt = 0;
    {
        std::lock_guard lock(restartMutex_);
        attempt = ++restarts_[device->GetSerial()];
    }
    // The count goes on rising past the limit, which keeps restartsSpent true until forgetRestarts
    // removes the entry.
    if (attempt > kMaxRestarts) {
        KLOG_DEBUG("the device failed %d times, waiting for its next arrival.", attempt - 1);
        return;
    }
    // Back-off: 1, 2, 4 ... times the base pause.
    Pause(timings().restartBackoff * (1 << std::min(attempt - 1, 4)));
    if (isStopped()) return;
    // Inside a pass the restart is only noted. On a worker such as CheckClientThread the depth is
    // 0, and the new pass runs right there, on that thread.
    if (tPipelineDepth > 0) {
        tRestartRequested = true;  // the outermost step runs it when the current one returns
        return;
    }
    runHandleUsbIn(device);
}

// Looks without pausing between the passes. waitDriverUpdate does not say why it ended, so the
// driver is asked once more for the answer.
bool AdbConnection::checkDriverOk(const AdbDevicePtr& device) {
    KLOG_DEBUG("start send ADB_DEVICE_LOAD_DRIVER message when determin whether driver is ok......");
    Post(ADB_DEVICE_LOAD_DRIVER, device);
    KLOG_DEBUG("waiting for the driver ready......");
    waitDriverUpdate(device, false);
    return IsDeviceDriverReady(*device);
}

// Looks at most 60 times and ends early when the driver is ready, the phone is gone or the manager
// is stopped. With `sleep` the longest wait is 60 times driverSleep. Nothing is returned: the
// caller has to find out for itself whether the driver is ready.
void AdbConnection::waitDriverUpdate(const AdbDevicePtr& device, bool sleep) {
    KLOG_DEBUG("WAIT for usb driver update finished");
    int count = 0;
    for (int pass = 0; pass < 60; ++pass) {
        KLOG_DEBUG("========================\n");
        KLOG_DEBUG("start the next loop to waiting the update driver finished.....");
        if (device->GetConnectionState() == DEVICE_CONNECTION_REMOVED) break;
        ++count;
        KLOG_DEBUG("WAIT for usb driver update finished - times %d", count);
        if (IsDeviceDriverReady(*device)) {
            KLOG_DEBUG("the device driver has been OK! - %d", count);
            break;
        }
        if (isStopped() || device->GetStatus() == DEVICE_STATUS_REMOVED) break;
        // Linux loads no driver for a phone: nothing is ever pending, so only the optional pause
        // separates two looks at the device node.
        if (sleep) {
            KLOG_DEBUG("WAIT for usb driver update finished - sleeping......");
            Pause(timings().driverSleep);
            KLOG_DEBUG("WAIT for usb driver update finished - sleeping is end.");
        }
    }
    KLOG_DEBUG("waiting for usb driver update finished is end - %d", count);
}

// Chooses one of three ways by vendor and product id. A known adb device gets its package from the
// driver folder at once; one in the special list is left to the window, which is told so; any
// other goes to AddDeviceThread. The last needs the status set below, because addAdbDevice looks
// for it.
void AdbConnection::installDriver(const AdbDevicePtr& device) {
    KLOG_DEBUG("start to install device driver...");
    if (device->GetConnectionState() == DEVICE_CONNECTION_REMOVED) {
        onConnectFinished(device, 0, 0);
        return;
    }
    device->SetStatus(DEVICE_STATUS_DRIVER_AWAITED);
    const std::string vid = Utf8(device->GetVid());
    const std::string pid = Utf8(device->GetPid());
    auto& manager = CUsbAdbDriverManager::getInstance();
    if (CUsbAdbDriverManager::IsKnownAdbDevice(vid, pid)) {
        const std::wstring path =
            manager.driverFolder() + L"drv_" + device->GetVid() + L"_" + device->GetPid() + L"/android_winusb.inf";
        // The ids come from the device and form a folder name, as in drv_1234_5678, so both must
        // pass IsHexId before the path is used. InstallDriverFile returns 0 on failure.
        if (IsHexId(vid) && IsHexId(pid) && manager.InstallDriverFile(path) != 0) {
            PostPlain(ADB_DEVICE_DRIVER_INSTALLED);
        } else {
            onConnectFinished(device, ADB_DEVICE_ERROR, 101);
        }
        return;
    }
    if (CUsbAdbDriverManager::IsInSpecialDriverList(vid, pid)) {
        Post(ADB_DEVICE_DRIVER_LISTED, device);
        return;
    }
    if (addDeviceSemaphore_) addDeviceSemaphore_->Release();
}

// The driver step for the phone that waits for one. With a driver it waits for adb to list the
// phone and hands it to the client check; any other outcome is turned into a window message by
// onConnectFinished. When no phone is waiting, for instance because it has left since the permit
// was given, the current phone is started again.
void AdbConnection::addAdbDevice() {
    KLOG_DEBUG("addAdbDevice 1");
    AdbDevicePtr device = AdbDeviceList::getInstance().getADevice(DEVICE_STATUS_DRIVER_AWAITED);
    if (device && device->GetConnectionState() != DEVICE_CONNECTION_REMOVED) {
        if (device->GetStatus() == DEVICE_STATUS_REMOVED) return;
        KLOG_DEBUG("start send ADB_DEVICE_FIND_DRIVER message when add adb device......");
        Post(ADB_DEVICE_FIND_DRIVER, device);
        // The installation is tried only when the driver is not ready already.
        if (IsDeviceDriverReady(*device) || installListedDriver(device)) {
            if (isStopped()) return;
            if (device->GetStatus() == DEVICE_STATUS_REMOVED) return;
            const int result = waitDeviceOnline(device, 8);
            if (result == 1) {
                requestClientCheck(device);
            } else {
                // The codes of the probe: 2 is offline, 4 is unauthorized, 0 is no answer after
                // all tries. Any other value announces the phone again, which makes the window
                // start over.
                const int32_t code = result == 2 ? ADB_DEVICE_OFFLINE
                                     : result == 4 ? ADB_DEVICE_UNAUTHORIZED
                                     : result == 0 ? ADB_DEVICE_ERROR
                                                   : ADB_DEVICE_ATTACHED;
                KLOG_DEBUG("start send %d message when add adb device......", code);
                onConnectFinished(device, code, 1);
            }
        } else {
            // Code 0 posts nothing to the window; the cause is still reported.
            onConnectFinished(device, 0, 1);
        }
        return;
    }
    if (isStopped()) return;
    KLOG_DEBUG("onConnectFinished: before notify to start a new connection.");
    restartCurrentPhone();
}

// Returns false when no package fits, the phone has left or the installation fails. True means
// that the package was installed and the wait is over, not that the driver is ready; the caller's
// wait for adb shows that.
bool AdbConnection::installListedDriver(const AdbDevicePtr& device) {
    auto& manager = CUsbAdbDriverManager::getInstance();
    const std::wstring path = manager.FindDriverPackage(*device);
    if (path.empty()) return false;
    if (isStopped() || device->GetStatus() == DEVICE_STATUS_REMOVED) return false;
    KLOG_DEBUG("start send ADB_DEVICE_INSTALL_DRIVER message when install driver......");
    Post(ADB_DEVICE_INSTALL_DRIVER, device);
    if (manager.InstallDriverFile(path) == 0) return false;
    KLOG_DEBUG("start send ADB_DEVICE_LOAD_DRIVER message when install driver......");
    Post(ADB_DEVICE_LOAD_DRIVER, device);
    KLOG_DEBUG("waiting for the driver ready after install driver with INF.");
    waitDriverUpdate(device, true);
    return true;
}

void AdbConnection::requestClientCheck(const AdbDevicePtr& device) {
    KLOG_DEBUG("start to check device client...");
    // Finishing with code 0 and cause 0 neither posts nor reports anything: it only sets the phone
    // idle and lets the current phone start again.
    if (device->GetConnectionState() == DEVICE_CONNECTION_REMOVED) {
        onConnectFinished(device, 0, 0);
        return;
    }
    // The status comes before the permit, or CheckClientThread could wake and find no phone with
    // it.
    device->SetStatus(DEVICE_DRIVER_READY);
    if (checkClientSemaphore_) checkClientSemaphore_->Release();
}

// The client step for a phone whose driver is ready. Once adb lists it as ready, the preparation
// takes over with this object as its host, and onConnectFinished is not called here. Every other
// result ends the pass here, with cause 102.
void AdbConnection::checkDeviceClient() {
    KLOG_DEBUG("start to getADevice(DEVICE_DRIVER_READY)......");
    AdbDevicePtr device = AdbDeviceList::getInstance().getADevice(DEVICE_DRIVER_READY);
    if (device && device->GetConnectionState() != DEVICE_CONNECTION_REMOVED) {
        KLOG_DEBUG("start send ADB_DEVICE_CHECK_CLIENT message when check adb client......");
        Post(ADB_DEVICE_CHECK_CLIENT, device);
        // The 100 does not mean a hundred looks: waitDeviceReady makes at most five, and a value
        // above 50 selects the longer pause between them.
        const int result = waitDeviceOnline(device, 100);
        int32_t code = 0;
        if (result == 1) {
            ops()->PrepareClient(device, *this);
        } else if (result == 2) {
            code = ADB_DEVICE_OFFLINE;
        } else if (result == 4) {
            code = ADB_DEVICE_UNAUTHORIZED;
        } else {
            KLOG_DEBUG("The device status is unknown. don't do nothing!");
            device->SetErrorCause(1);
            // Announcing the phone again makes the window start a new pass. onConnectFinished ends
            // that cycle once the phone's tries are spent.
            code = ADB_DEVICE_ATTACHED;
        }
        if (result != 1) {
            onConnectFinished(device, code, 102);
            KLOG_DEBUG("start send %d  message when check adb client......", result);
        }
        KLOG_DEBUG("checkDeviceClient end");
        return;
    }
    if (isStopped()) return;
    KLOG_DEBUG("onConnectFinished: before notify to start a new connection.");
    restartCurrentPhone();
}

// Asks adb for the state until it is 1 (ready), 2 (offline) or 4, and restarts the adb server
// after each look that gave none of these. `attempts` is capped at 5: a call with 8 makes up to
// five looks with four pauses, as none follows the last. The result is that of the last look, or 0
// when the phone left before the first.
int AdbConnection::waitDeviceReady(const AdbDevicePtr& device, int attempts) {
    KLOG_DEBUG("start to determine the device is ready......ConnectState=%d, Status=%d", device->GetConnectionState(),
               device->GetStatus());
    const auto t = timings();
    const auto pause = attempts > 50 ? t.readyPauseLong : t.readyPause;
    const int tries = std::min(attempts, 5);
    int result = 0;
    for (int i = 1; i <= tries; ++i) {
        KLOG_DEBUG("start the next loop to determin the device whether is ready......");
        KLOG_DEBUG("determine the device is ready, %d times, ConnectState=%d, Status=%d", i,
                   device->GetConnectionState(), device->GetStatus());
        if (device->GetConnectionState() == DEVICE_CONNECTION_REMOVED) {
            // The phone's end is handled here already; the caller still gets a result and may call
            // onConnectFinished again with its own code.
            onConnectFinished(device, 0, 0);
            break;
        }
        if (isStopped() || device->GetStatus() == DEVICE_STATUS_REMOVED) break;
        result = ops()->ProbeDeviceState();
        KLOG_DEBUG("the device status: %d times, ConnectState=%d, Status=%d", i, device->GetConnectionState(),
                   device->GetStatus());
        if (result == 1 || result == 2 || result == 4) {
            KLOG_DEBUG("the device is %s", result == 1 ? "ready" : result == 2 ? "offline" : "unknown");
            break;
        }
        KLOG_DEBUG("the pDevice serial is %s, List android device failed.", Utf8(device->GetSerial()).c_str());
        ops()->RestartAdbServer();
        if (isStopped() || device->GetStatus() == DEVICE_STATUS_REMOVED) break;
        if (i < tries) Pause(pause);
    }
    return result;
}

// adb lists a phone "offline" until their handshake is done: for a moment while a phone comes up,
// longer behind a busy adb server. Only one still offline after a few looks counts as offline.
int AdbConnection::waitDeviceOnline(const AdbDevicePtr& device, int attempts) {
    // waitDeviceReady returns at once on 2, so the patience for an offline phone lies here. The
    // first call counts as a look: with offlineLooks at 3 there are at most two more, each after a
    // readyPause.
    const auto t = timings();
    int result = waitDeviceReady(device, attempts);
    for (int look = 1; result == 2 && look < t.offlineLooks; ++look) {
        Pause(t.readyPause);
        if (isStopped() || device->GetStatus() == DEVICE_STATUS_REMOVED) break;
        result = waitDeviceReady(device, attempts);
    }
    return result;
}

// The common end of a pass. It sets the phone idle, posts the code (0 posts nothing), reports the
// cause (0 reports nothing), drops a removed phone from the list and finally asks for a restart.
// restartCurrentPhone returns at once for a ready or removed phone, so this can be called after
// success as well. `device` may be null.
void AdbConnection::onConnectFinished(const AdbDevicePtr& device, int32_t code, int32_t cause) {
    if (device) device->SetConnectionState(DEVICE_CONNECTION_IDLE);
    // A phone adb does not find is announced again (code 1), which makes the window start over;
    // once its tries are spent the window hears that the connection failed instead, or the two
    // would go on starting each other's next pass and the connecting dialog would never close.
    if (code == ADB_DEVICE_ATTACHED && device && restartsSpent(device->GetSerial())) {
        KLOG_DEBUG("the device is still not found after its tries: the connection failed.");
        if (device->GetStatus() != DEVICE_STATUS_REMOVED) {
            PostPlain(ADB_DEVICE_CONNECTION_ERROR);
            startErrorWatch(device);
        }
        // With the code cleared, the announcement is not posted below; the window has heard of the
        // failure instead.
        code = 0;
    }
    if (code != 0 && !isStopped()) {
        // These messages go out even when the phone has been removed meanwhile, or when there is
        // no phone at all; the others are of use only while it is there.
        if (code == ADB_DEVICE_CLIENT_INSTALL_FAILED || code == ADB_DEVICE_REMOVED || !device) {
            if (device) Post(code, device, /*evenRemoved=*/true);
            else PostPlain(code);
        } else if (device->GetStatus() != DEVICE_STATUS_REMOVED) {
            Post(code, device);
        }
    }
    if (cause != 0 && device) reportConnectError(cause, device);
    if (device && device->GetStatus() == DEVICE_STATUS_REMOVED) {
        // The phone leaves the list only after its messages and its report have gone out. Clearing
        // the current device keeps the restart below from picking it up again.
        AdbDeviceList::getInstance().deleteDevice(device.get());
        AdbDeviceList::getInstance().clearCurrentDevice();
    }
    if (device && code == ADB_DEVICE_READY) forgetRestarts(device->GetSerial());
    if (isStopped()) return;
    KLOG_DEBUG("onConnectFinished: before notify to start a new connection.");
    // A phone adb still lists offline was never current (a phone is current once its name was
    // read): it is tried again like the current phone, or it would wait for its next arrival.
    restartCurrentPhone(code == ADB_DEVICE_OFFLINE ? device : nullptr);
}

// The cause is kept in the device and also sent as text: 104 gives "error message: failed to
// install apk".
void AdbConnection::reportConnectError(int32_t cause, const AdbDevicePtr& device) {
    device->SetErrorCause(cause);
    const std::string text = std::string("error message: ") + ConnectErrorText(cause);
    ReportErrorToServer(cause, text.c_str());
}

void AdbConnection::waitDriverThenCheckClient() {
    // The driver step leaves the phone waiting for its driver (status 1); look for that status.
    AdbDevicePtr device = AdbDeviceList::getInstance().getADevice(DEVICE_STATUS_DRIVER_AWAITED);
    // The phone may have moved on to the next status before this call; then it is still taken
    // through the wait.
    if (!device) device = AdbDeviceList::getInstance().getADevice(DEVICE_DRIVER_READY);
    if (device) {
        KLOG_DEBUG("waiting the driver ready after it be installed......");
        waitDriverUpdate(device, true);
        // Goes on whether or not the driver became ready within the wait. If it did not, the wait
        // for adb in checkDeviceClient finds that out and reports it.
        requestClientCheck(device);
    } else {
        // With no phone at hand nothing is posted; the call only lets the current phone start
        // again.
        onConnectFinished(nullptr, 0, 0);
    }
}

// ---- the watch after a connection error ----

void AdbConnection::startErrorWatch(const AdbDevicePtr& device) {
    if (isStopped()) return;
    std::lock_guard lock(watchMutex_);
    // Only one watch runs at a time. The old one is cancelled and joined before the flags are
    // reset, or it would miss its cancellation and go on; and assigning to a std::thread that is
    // still joinable would end the program.
    if (watchThread_.joinable()) {
        cancelErrorWatch();
        watchThread_.join();
    }
    {
        std::lock_guard pause(pauseMutex_);
        watchCancelled_ = false;
    }
    watchLookStop_.store(false);
    // The watch holds its own pointer to the phone, so the device stays valid even after it is
    // deleted from the list.
    watchThread_ = std::thread([this, device] { errorWatch(device); });
}

// Asks the watch to end but does not wait for it, so a new pass is not held up. The first flag
// ends its pause, the second is handed to a probe in progress. The thread is joined later, by
// startErrorWatch or unInit.
void AdbConnection::cancelErrorWatch() {
    {
        // The watch tests this flag under the same lock, so the change cannot fall between its
        // test and its sleep and go unnoticed.
        std::lock_guard lock(pauseMutex_);
        watchCancelled_ = true;
    }
    watchLookStop_.store(true);
    pauseWake_.notify_all();
}

void AdbConnection::errorWatch(AdbDevicePtr device) {
    KLOG_DEBUG("after the connection error: looking for the phone every %lld ms",
               static_cast<long long>(timings().errorWatchPause.count()));
    // Each round is a pause and one look. The wait gives true only when the watch is to end;
    // running out of time is the signal to look. The watch ends by itself when the phone is
    // removed or has been announced again.
    while (true) {
        {
            std::unique_lock lock(pauseMutex_);
            if (pauseWake_.wait_for(lock, timings().errorWatchPause,
                                    [this] { return shutdown_.load() || isStopped() || watchCancelled_; }))
                break;
        }
        if (device->GetStatus() == DEVICE_STATUS_REMOVED) break;
        // The phone it lost: another phone adb lists is not this one back.
        if (ops()->ProbeDeviceState(device->GetSerial(), &watchLookStop_) != 1) continue;
        {
            // A new pass may have cancelled the watch during the probe. It is then already looking
            // for the phone, and announcing it here would start a second pass.
            std::lock_guard lock(pauseMutex_);
            if (watchCancelled_ || isStopped()) break;
        }
        KLOG_DEBUG("adb lists the phone again after the connection error: it is announced again.");
        // The tries were spent when the watch began. Cleared before the announcement, they let the
        // new pass fail and restart as after a fresh arrival.
        forgetRestarts(device->GetSerial());
        Post(ADB_DEVICE_ATTACHED, device);
        break;
    }
    KLOG_DEBUG("the watch after the connection error has ended.");
}

// ---- the repair timer ----

void AdbConnection::tryFixConnections() {
    // Plans one repair after repairDelay. While one is pending, a further call only moves its
    // deadline, so a burst of calls ends in a single repair.
    std::lock_guard lock(fixMutex_);
    if (fixPending_) {
        fixDeadline_ = std::chrono::steady_clock::now() + timings().repairDelay;
        fixWake_.notify_all();
        KLOG_DEBUG("The current trying fix thread has been postphone!");
        return;
    }
    if (fixThread_.joinable()) fixThread_.join();  // the last attempt has ended (pending is clear)
    fixPending_ = true;
    fixCancelled_ = false;
    fixDeadline_ = std::chrono::steady_clock::now() + timings().repairDelay;
    fixThread_ = std::thread([this] { repairThread(); });
    KLOG_DEBUG("A new trying fix thread has been started......");
}

// Called on USB activity. Unlike tryFixConnections it never plans a repair, it only delays one
// that is pending.
void AdbConnection::postponeFixTimeout() {
    std::lock_guard lock(fixMutex_);
    if (!fixPending_) return;
    fixDeadline_ = std::chrono::steady_clock::now() + timings().repairDelay;
    fixWake_.notify_all();
    KLOG_DEBUG("the trying fix connections timeout has been postphone!");
}

// Takes effect while the timer is still waiting; a repair that has begun is not interrupted by it.
void AdbConnection::cancelFixConnections() {
    std::lock_guard lock(fixMutex_);
    if (!fixPending_) return;
    fixCancelled_ = true;
    fixWake_.notify_all();
    KLOG_DEBUG("the trying fix connections has been canceled!");
}

void AdbConnection::repairThread() {
    bool run = false;
    {
        std::unique_lock lock(fixMutex_);
        // The wait ends without success only when the deadline passes unmoved, and then the repair
        // runs. With a delay of 10 seconds and a postponement at second 7, the thread wakes, takes
        // the new deadline and runs at second 17.
        while (!fixCancelled_) {
            const auto deadline = fixDeadline_;
            if (fixWake_.wait_until(lock, deadline, [&] { return fixCancelled_ || fixDeadline_ != deadline; })) {
                continue;  // cancelled, or the deadline moved: look again
            }
            run = true;
            break;
        }
    }
    // The repair runs without fixMutex_, which postponeFixTimeout needs on every USB event: its
    // probes and pauses would otherwise block those callers.
    if (run && !fixCancelled_) startFixConnections();
    std::lock_guard lock(fixMutex_);
    // Cleared as the last step under the lock, so whoever sees it clear can join this thread
    // without waiting for a repair.
    fixPending_ = false;
    fixCancelled_ = true;
    KLOG_DEBUG("The trying fix connections thead is end!");
}

// Brings the link back for the first listed phone. If adb finds it ready, a refresh of the device
// list is enough. If there is no answer the phone counts as gone. In between, as when it is
// offline, the adb server and the client are made sure of and the connections are made anew.
void AdbConnection::startFixConnections() {
    KLOG_DEBUG("start try to fix connections...");
    AdbDevicePtr device = AdbDeviceList::getInstance().getFirstDevice();
    if (!device || device->GetStatus() == DEVICE_STATUS_REMOVED) {
        KLOG_DEBUG("don't found devices when try to fix connections!");
        return;
    }
    const int result = waitDeviceReady(device, 5);
    if (result == 0) {
        KLOG_DEBUG("the devices have been removed!");
        return;
    }
    if (result == 1) {
        OnConnectDevice();
        return;
    }
    auto adb = ops();
    adb->EnsureAdbServer();
    int code = 0;
    // Prepares the client only when the query says it is missing and left no code; with a code
    // other than 0 the preparation is skipped.
    if (!adb->IsClientInstalled(*device, code) && code == 0) adb->PrepareClient(device, *this);
    int startCode = 0;
    // The channels are reconnected only after the client's server has been started, since it is
    // what they connect to.
    if (adb->StartClientServer(*device, startCode)) adb->ReconnectAll();
    else KLOG_DEBUG("failed to start adb client when try to fix connections!");
}

}  // namespace kesto::connection
