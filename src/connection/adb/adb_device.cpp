/*
 * Keeps a lockable record per phone and a process-wide list of these records, whose head is the
 * phone that gets announced. In USB mode an added phone is matched to a record by its vendor and
 * product IDs or appended, then announced if it stands at the head; removal marks or drops the
 * record and reports the loss of the head. Events go out while the list lock is held, so a
 * receiver must not call back into the list on the same thread. Locks nest one way: the list lock
 * first, then a record's field or status mutex.
 */
#include "connection/adb/adb_device.h"

#include <algorithm>
#include <cwctype>

#include "connection/adb/adb_client.h"
#include "connection/adb/adb_server.h"
#include "connection/adb/companion_app.h"
#include "foundation/log.h"
#include "platform/os/encoding.h"

namespace kesto::connection {
namespace {

// The process-wide status mutex, always the inner lock.
std::mutex& StatusMutex() {
    // Built on first use, so it also exists for records made during static initialisation. One
    // mutex serves the status of all records and is not recursive: code that holds it must not
    // call GetStatus or SetStatus.
    static std::mutex mutex;
    return mutex;
}

// The size check comes first because this form of std::equal takes no end for b and would read
// past a shorter one.
bool EqualNoCase(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(x) == std::towlower(y);
           });
}

using platform::Utf8;

}  // namespace

// The name stays empty. The screen rectangle reaches from 7, 19 to 167, 305 inside the picture.
DeviceShellInfo DefaultDeviceShellInfo() {
    DeviceShellInfo info;
    info.path = platform::WideFromPath(ProgramFolder() / "skins" / "green" / "default_shell.png");
    info.x = 7;
    info.y = 19;
    info.width = 160;
    info.height = 286;
    return info;
}

CAdbDevice::CAdbDevice() = default;

// The getters return copies made under the mutex; a reference would let the caller read the string
// while another thread assigns it.
std::wstring CAdbDevice::GetVid() const {
    std::lock_guard lock(fieldsMutex_);
    return vid_;
}
std::wstring CAdbDevice::GetPid() const {
    std::lock_guard lock(fieldsMutex_);
    return pid_;
}
std::wstring CAdbDevice::GetDeviceId() const {
    std::lock_guard lock(fieldsMutex_);
    return deviceId_;
}
std::wstring CAdbDevice::GetName() const {
    std::lock_guard lock(fieldsMutex_);
    return name_;
}
std::wstring CAdbDevice::GetSerial() const {
    std::lock_guard lock(fieldsMutex_);
    return serial_;
}
void CAdbDevice::SetVid(const std::wstring& vid) {
    std::lock_guard lock(fieldsMutex_);
    vid_ = vid;
}
void CAdbDevice::SetPid(const std::wstring& pid) {
    std::lock_guard lock(fieldsMutex_);
    pid_ = pid;
}
void CAdbDevice::SetDeviceId(const std::wstring& id) {
    std::lock_guard lock(fieldsMutex_);
    deviceId_ = id;
}
void CAdbDevice::SetName(const std::wstring& name) {
    std::lock_guard lock(fieldsMutex_);
    name_ = name;
}
void CAdbDevice::SetSerial(const std::wstring& serial) {
    std::lock_guard lock(fieldsMutex_);
    serial_ = serial;
}

// Any value but -1 counts, so a removed record (4) still has a status.
bool CAdbDevice::HasStatus() const { return GetStatus() != DEVICE_STATUS_NEW; }

int CAdbDevice::GetStatus() const {
    std::lock_guard lock(StatusMutex());
    return status_;
}

void CAdbDevice::SetStatus(int status) {
    std::lock_guard lock(StatusMutex());
    // Removal sticks: a thread still busy with an unplugged phone cannot bring its record back to
    // life. At status 4 a SetStatus(5) is ignored, while 0 or -1 starts the record afresh. Test
    // and store share one lock, so no removal can slip in between them.
    if (status == DEVICE_STATUS_NEW || status == DEVICE_STATUS_ARRIVAL || status_ != DEVICE_STATUS_REMOVED)
        status_ = status;
}

int CAdbDevice::GetErrorCause() const {
    std::lock_guard lock(fieldsMutex_);
    return errorCause_;
}
void CAdbDevice::SetErrorCause(int cause) {
    std::lock_guard lock(fieldsMutex_);
    errorCause_ = cause;
}
int CAdbDevice::GetConnectionState() const {
    std::lock_guard lock(fieldsMutex_);
    return connectionState_;
}
void CAdbDevice::SetConnectionState(int state) {
    std::lock_guard lock(fieldsMutex_);
    connectionState_ = state;
}
DeviceShellInfo CAdbDevice::GetShellInfo() const {
    std::lock_guard lock(fieldsMutex_);
    return shell_;
}
void CAdbDevice::SetShellInfo(const DeviceShellInfo& info) {
    std::lock_guard lock(fieldsMutex_);
    shell_ = info;
}

// The copy starts out idle and without a device ID, since CopyFrom leaves both out; a clone put
// into the list therefore counts as not yet announced.
std::shared_ptr<CAdbDevice> CAdbDevice::Clone() const {
    auto copy = std::make_shared<CAdbDevice>();
    copy->CopyFrom(this);
    return copy;
}

void CAdbDevice::CopyFrom(const CAdbDevice* other) {
    // The self check is needed for more than speed: the scoped_lock below would otherwise lock the
    // same mutex twice.
    if (other == nullptr || other == this) return;
    // The status is read before the field locks are taken and stored after they are released, so
    // the status mutex is never held together with them here.
    int status = other->GetStatus();
    {
        // Taking both mutexes in one scoped_lock avoids a deadlock when two threads copy a pair of
        // records in opposite directions.
        std::scoped_lock lock(fieldsMutex_, other->fieldsMutex_);
        errorCause_ = other->errorCause_;
        vid_ = other->vid_;
        pid_ = other->pid_;
        name_ = other->name_;
        serial_ = other->serial_;
        shell_ = other->shell_;
    }
    std::lock_guard lock(StatusMutex());
    // Stored directly, past the rule of SetStatus: a removed record (4) takes over whatever status
    // the other has, such as -1 of a phone plugged in again.
    status_ = status;
}

bool CAdbDevice::IsSameUsbDevice(const CAdbDevice* other) const {
    if (other == nullptr) return false;
    if (other == this) return true;
    // The serial plays no part, so two phones with equal IDs count as one. Each getter locks and
    // unlocks by itself; the two records are never locked at the same time.
    return EqualNoCase(GetPid(), other->GetPid()) && EqualNoCase(GetVid(), other->GetVid());
}

// False for a null record, an empty name and the generic placeholder; GetFirstAdbDeviceName then
// asks the phone.
bool HasRealDeviceName(const CAdbDevice* device) {
    if (device == nullptr) return false;
    std::wstring name = device->GetName();
    return !name.empty() && name != kGenericDeviceName;
}

AdbDeviceList& AdbDeviceList::getInstance() {
    static AdbDeviceList instance;
    return instance;
}

AdbDeviceList::AdbDeviceList() { ClearDevicesList(); }

AdbDeviceList::~AdbDeviceList() {
    KLOG_DEBUG("AdbDeviceList::~AdbDeviceList");
    ClearDevicesList();
}

void AdbDeviceList::setEvents(IAdbDeviceListEvents* events) {
    // Adding and removing use events_ under this lock, so once this returns they no longer call
    // the former receiver.
    std::lock_guard lock(lock_);
    events_ = events;
}

AdbDevicePtr AdbDeviceList::getFirstDevice() {
    std::lock_guard lock(lock_);
    return devices_.empty() ? nullptr : devices_.front();
}

AdbDevicePtr AdbDeviceList::getCurrentDevice() {
    std::lock_guard lock(lock_);
    return current_;
}

bool AdbDeviceList::hasCurrentDevice() {
    std::lock_guard lock(lock_);
    return current_ != nullptr;
}

bool AdbDeviceList::hasCurrentSerial() {
    std::lock_guard lock(lock_);
    return current_ != nullptr && !current_->GetSerial().empty();
}

std::wstring AdbDeviceList::getCurrentSerial() {
    std::lock_guard lock(lock_);
    return current_ ? current_->GetSerial() : std::wstring();
}

// The record need not be in devices_, and a null pointer clears the current device.
void AdbDeviceList::setCurrentDevice(AdbDevicePtr device) {
    std::lock_guard lock(lock_);
    current_ = std::move(device);
}

void AdbDeviceList::clearCurrentDevice() {
    // Lets go of the reference only; the record stays in devices_ if it is listed there.
    std::lock_guard lock(lock_);
    current_.reset();
}

void AdbDeviceList::deleteCurrentDevice() {
    std::lock_guard lock(lock_);
    current_.reset();
}

// The new record becomes current without entering devices_, so size() and the searches don't see
// it.
AdbDevicePtr AdbDeviceList::createCurrentDevice(const std::wstring& serial, const std::wstring& name) {
    auto device = std::make_shared<CAdbDevice>();
    device->SetSerial(serial);
    device->SetName(name);
    std::lock_guard lock(lock_);
    current_ = device;
    return device;
}

// The caller holds lock_. The first match in list order wins; a null device matches nothing and
// gives null.
AdbDevicePtr AdbDeviceList::findDeviceLocked(const CAdbDevice* device) {
    for (const auto& record : devices_) {
        if (record->IsSameUsbDevice(device)) return record;
    }
    return nullptr;
}

AdbDevicePtr AdbDeviceList::getADevice(int status) {
    std::lock_guard lock(lock_);
    for (const auto& record : devices_) {
        if (record->GetStatus() == status) return record;
    }
    return nullptr;
}

AdbDevicePtr AdbDeviceList::findPendingDevice(const CAdbDevice* device) {
    std::lock_guard lock(lock_);
    for (const auto& record : devices_) {
        // Skips the given phone, so the caller gets another one that still waits for its turn:
        // status -1 or 2. With a null device no record is skipped.
        if (record->IsSameUsbDevice(device)) continue;
        int status = record->GetStatus();
        if (status == DEVICE_STATUS_NEW || status == DEVICE_DRIVER_READY) return record;
    }
    return nullptr;
}

void AdbDeviceList::postEvent(int32_t code, AdbDevicePtr device) {
    if (events_) events_->PostDeviceEvent(code, std::move(device));
}

void AdbDeviceList::notify2Connect(const AdbDevicePtr& device) {
    // The switch has to be signalled before the next line overwrites the connection type it is
    // judged by.
    if (events_ && events_->ConnectionType() == kConnectionTypeWifi) events_->SetSwitchingToUsb();
    if (events_) events_->SetConnectionType(kConnectionTypeUsb);
    // Marked before the event goes out, so that a receiver on another thread finds the record
    // announced already.
    device->SetConnectionState(DEVICE_CONNECTION_ANNOUNCED);
    postEvent(ADB_DEVICE_ATTACHED, device);
    KLOG_DEBUG("AdbDeviceList: notify2Connect pDevice: pid %s, vid %s, serial %s",
               Utf8(device->GetPid()).c_str(), Utf8(device->GetVid()).c_str(),
               Utf8(device->GetSerial()).c_str());
}

void AdbDeviceList::addNewDevice(const CAdbDevice* device) {
    // Checked here because addNewDeviceLocked dereferences the pointer at once.
    if (device == nullptr) return;
    std::lock_guard lock(lock_);
    addNewDeviceLocked(device);
}

bool AdbDeviceList::addArrivedDevice(const CAdbDevice* device) {
    if (device == nullptr) return false;
    std::lock_guard lock(lock_);
    // One plug is seen twice: by the adb interface's arrival and by the next look at the USB
    // ports. A phone already listed (and not gone) was announced by the first of the two.
    const bool onUsb = !events_ || events_->ConnectionType() != kConnectionTypeWifi;
    // Without an events receiver the list behaves as on USB. On Wi-Fi the duplicate check is left
    // out and every arrival is added.
    if (onUsb) {
        if (AdbDevicePtr record = findDeviceLocked(device); record && record->GetStatus() != DEVICE_STATUS_REMOVED) {
            KLOG_DEBUG("AdbDeviceList: the arrived device is already listed, status %d", record->GetStatus());
            return false;
        }
    }
    addNewDeviceLocked(device);
    return true;
}

// The caller holds lock_ and passes a device that is not null.
void AdbDeviceList::addNewDeviceLocked(const CAdbDevice* device) {
    KLOG_DEBUG("AdbDeviceList: addNewDevice pDevice: pid %s, vid %s, serial %s",
               Utf8(device->GetPid()).c_str(), Utf8(device->GetVid()).c_str(),
               Utf8(device->GetSerial()).c_str());
    try {
        if (events_ && events_->ConnectionType() == kConnectionTypeWifi) {
            // On Wi-Fi the phone is only noted at the end of the list: no matching, no
            // announcement and no change of connection type.
            devices_.push_back(device->Clone());
            return;
        }
        if (!devices_.empty()) {
            AdbDevicePtr record = findDeviceLocked(device);
            if (!record) {
                record = device->Clone();
                devices_.push_back(record);
            } else if (record->GetConnectionState() != DEVICE_CONNECTION_ANNOUNCED) {
                // An announced record keeps its own fields, so a second report does not throw its
                // status back to that of the fresh one.
                record->CopyFrom(device);
            }
            const AdbDevicePtr& head = devices_.front();
            // Only the head is announced, and once per plug. A replugged head has connection state
            // 3 and has just taken status -1 from the arrival, so it passes and moves to state 2;
            // a further report then stops at that state.
            if (head->IsSameUsbDevice(device) &&
                record->GetConnectionState() != DEVICE_CONNECTION_ANNOUNCED &&
                record->GetStatus() != DEVICE_STATUS_READY) {
                KLOG_DEBUG("AdbDeviceList: addNewDevice Device status is %d", record->GetStatus());
                notify2Connect(head);
            }
        } else {
            KLOG_DEBUG("AdbDeviceList: addNewDevice to the head");
            devices_.push_front(device->Clone());
            notify2Connect(devices_.front());
        }
    } catch (const std::exception&) {
        KLOG_DEBUG("AdbDeviceList: addNewDevice catch exception");
    }
}

bool AdbDeviceList::removeDevice(const CAdbDevice* device) {
    std::lock_guard lock(lock_);
    if (device == nullptr) return false;
    KLOG_DEBUG("AdbDeviceList: removeDevice pDevice: pid %s, vid %s, serial %s",
               Utf8(device->GetPid()).c_str(), Utf8(device->GetVid()).c_str(),
               Utf8(device->GetSerial()).c_str());
    if (devices_.empty()) {
        KLOG_DEBUG("AdbDeviceList: devices list is empty!");
        return false;
    }
    try {
        // A reference of its own keeps the record alive after pop_front below.
        AdbDevicePtr head = devices_.front();
        if (head->IsSameUsbDevice(device)) {
            int status = head->GetStatus();
            // Both detection paths report one unplug; the second finds the removal announced.
            const bool announced = head->GetConnectionState() == DEVICE_CONNECTION_REMOVED;
            AdbDevicePtr kept;
            // A phone unplugged midway (say status 5) stays listed as removed, and the event
            // carries its record. A second report finds status 4, drops the record and posts
            // nothing. A ready phone (6) is dropped at once and its event carries null.
            if (status != DEVICE_STATUS_READY && status != DEVICE_STATUS_REMOVED) {
                head->SetStatus(DEVICE_STATUS_REMOVED);
                kept = head;
                KLOG_DEBUG("AdbDeviceList: removeDevice, not real delete the pdevice");
            } else {
                if (current_ == head) current_.reset();
                devices_.pop_front();
                KLOG_DEBUG("AdbDeviceList: removeDevice, real delete the pdevice");
            }
            if (!announced) postEvent(ADB_DEVICE_REMOVED, kept);
            // Set only after the announced flag was read above; it silences the second report
            // until notify2Connect sets state 2 again.
            if (kept) kept->SetConnectionState(DEVICE_CONNECTION_REMOVED);
            KLOG_DEBUG("AdbDeviceList: notify2Disconnect");
            return true;
        }
        // The head was handled above, so this finds phones further back; no event is posted for
        // them.
        for (auto it = devices_.begin(); it != devices_.end(); ++it) {
            if ((*it)->IsSameUsbDevice(device)) {
                // A step may still work on it: it sees the removal and lets go of its reference.
                (*it)->SetStatus(DEVICE_STATUS_REMOVED);
                devices_.erase(it);
                return true;
            }
        }
        return false;
    } catch (const std::exception&) {
        KLOG_DEBUG("AdbDeviceList: removeDevice catch exception");
        return false;
    }
}

// Unlike removeDevice this neither marks the record as removed nor posts an event.
void AdbDeviceList::deleteDevice(const CAdbDevice* device) {
    std::lock_guard lock(lock_);
    KLOG_DEBUG("AdbDeviceList: deleteDevice");
    for (auto it = devices_.begin(); it != devices_.end(); ++it) {
        if ((*it)->IsSameUsbDevice(device)) {
            if (current_ == *it) current_.reset();
            devices_.erase(it);
            return;
        }
    }
}

void AdbDeviceList::removeHeadIfSame(const CAdbDevice* device) {
    std::lock_guard lock(lock_);
    // A null device matches no record, so the list is then left as it is.
    if (devices_.empty() || !devices_.front()->IsSameUsbDevice(device)) return;
    if (current_ == devices_.front()) current_.reset();
    devices_.pop_front();
}

void AdbDeviceList::ClearDevicesList() {
    std::lock_guard lock(lock_);
    while (!devices_.empty()) {
        // A current device that is not in devices_, as createCurrentDevice makes it, survives the
        // clearing. No removal events are posted.
        if (current_ == devices_.front()) current_.reset();
        devices_.pop_front();
    }
    KLOG_DEBUG("AdbDeviceList: ClearDevicesList");
}

std::size_t AdbDeviceList::size() {
    std::lock_guard lock(lock_);
    return devices_.size();
}

AdbDevicePtr GetFirstAdbDevice() { return AdbDeviceList::getInstance().getFirstDevice(); }

std::wstring GetFirstAdbDeviceName() {
    AdbDevicePtr device = GetFirstAdbDevice();
    if (!device) return {};
    // Runs after getFirstDevice has released the list lock, so other threads can use the list
    // meanwhile; the shared pointer keeps the record valid even if it is removed.
    if (!HasRealDeviceName(device.get())) ReadDeviceModelName(*device);
    return device->GetName();
}

}  // namespace kesto::connection
