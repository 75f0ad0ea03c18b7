/*
 * Turns Windows device-change broadcasts into work for the USB connection. A change of the device
 * tree only wakes the manager's USB-event thread, with flags under `lock_` folding a burst of
 * changes into one running pass plus one mark that more is due. Arrivals and removals of
 * interfaces go further: the device name is split into fields, and the result is an added or
 * removed entry in AdbDeviceList and a show or close message for the connecting dialog. A plain
 * USB arrival is remembered in `lastUsbNode_`, because the ADB interface that follows may take its
 * serial from there.
 */
#include "connection/usb/device_change_notifier.h"

#include <memory>

#include "connection/bus/window_messages.h"
#include "connection/usb/adb_connection.h"
#include "connection/usb/usb_detection.h"
#include "foundation/log.h"
#include "platform/os/encoding.h"

namespace usb = kesto::platform::usb;

namespace kesto::connection {
namespace {

// Function-local statics are built on first use, so the mutex and the instance are ready however
// early another static's constructor asks for them.
std::mutex& InstanceMutex() {
    static std::mutex mutex;
    return mutex;
}
std::unique_ptr<DeviceChangeNotifier>& Instance() {
    static std::unique_ptr<DeviceChangeNotifier> instance;
    return instance;
}

using platform::Utf8;

// A key that the device name did not yield gives an empty string, so callers need no check of
// their own.
std::wstring Field(const DeviceNameFields& fields, const char* key) {
    auto it = fields.find(key);
    return it == fields.end() ? std::wstring() : it->second;
}

bool SameNoCase(const std::wstring& a, const std::wstring& b) {
    return usb::ToUpperAscii(Utf8(a)) == usb::ToUpperAscii(Utf8(b));
}

}  // namespace

DeviceChangeNotifier* DeviceChangeNotifier::getInstance() {
    std::lock_guard lock(InstanceMutex());
    if (!Instance()) Instance().reset(new DeviceChangeNotifier());
    return Instance().get();
}

// The mutex covers creation and release, not the use of a pointer handed out earlier: such a
// pointer dangles after this call. A later getInstance builds a fresh notifier with no remembered
// USB node.
void DeviceChangeNotifier::releaseInstance() {
    std::lock_guard lock(InstanceMutex());
    Instance().reset();
}

// Reading does not clear the mark; it stays until resetFlags.
bool DeviceChangeNotifier::hasPendingChange() {
    std::lock_guard lock(lock_);
    return (flags_ & kPending) != 0;
}

// Ends a pass: processing and pending are both dropped and only the enabled bit survives, if it
// was set. Whoever needs the pending mark has to read it before this call, as it is lost here.
void DeviceChangeNotifier::resetFlags() {
    std::lock_guard lock(lock_);
    flags_ &= kEnabled;
}

uint32_t DeviceChangeNotifier::flags() {
    std::lock_guard lock(lock_);
    return flags_;
}

// `broadcast` may be null: the tree change does not use it, and the arrival and removal handlers
// return at once without it.
void DeviceChangeNotifier::OnDeviceChange(uint32_t eventType, const usb::DeviceBroadcast* broadcast) {
    switch (eventType) {
        case usb::kDeviceTreeChanged:
            onNodesChanged();
            KLOG_DEBUG("A device or piece of media status changed.");
            break;
        case usb::kConfigurationChanged:
            KLOG_DEBUG("The current configuration has changed, due to a dock or undock.");
            break;
        case usb::kDeviceArrival:
            onArrival(broadcast);
            KLOG_DEBUG("A device or piece of media has been inserted and is now available.");
            break;
        case usb::kDeviceRemovePending:
            KLOG_DEBUG("A device or piece of media is about to be removed. Cannot be denied.");
            break;
        case usb::kDeviceRemoveComplete:
            onRemoval(broadcast);
            KLOG_DEBUG("A device or piece of media has been removed.");
            break;
        default:
            break;
    }
}

void DeviceChangeNotifier::onNodesChanged() {
    std::lock_guard lock(lock_);
    // One wake-up at a time: while the USB-event thread processes a change, further changes only
    // mark that another pass is due.
    if ((flags_ & kEnabled) && !(flags_ & kProcessing)) {
        // Called with `lock_` held, so a woken thread that calls resetFlags waits until the
        // processing bit below is set. Otherwise the reset could come first and the bit would then
        // stay on, turning later changes into mere pending marks.
        AdbConnection::getInstance().OnUsbEvent();
        flags_ |= kProcessing;
        KLOG_DEBUG("A new device change message come.");
    } else if (flags_ & kProcessing) {
        // Repeated changes set the same bit: five during one pass still leave a single pending
        // mark.
        flags_ |= kPending;
        KLOG_DEBUG("The new device change message come when message processing.");
    } else {
        KLOG_DEBUG("The new device change message come again.");
    }
}

void DeviceChangeNotifier::onArrival(const usb::DeviceBroadcast* broadcast) {
    if (!broadcast) return;
    switch (broadcast->deviceType) {
        case usb::kBroadcastOem: KLOG_DEBUG("Device arrival: OEM- or IHV-defined device."); break;
        case usb::kBroadcastVolume: KLOG_DEBUG("Device arrival: Logical volume."); break;
        case usb::kBroadcastPort:
            KLOG_DEBUG("Device arrival: Port device (serial or parallel).");
            onPortArrival(*broadcast);
            break;
        case usb::kBroadcastDeviceInterface:
            KLOG_DEBUG("Device arrival: Class of devices.");
            onInterfaceArrival(*broadcast);
            break;
        case usb::kBroadcastHandle: KLOG_DEBUG("Device arrival: File system handle."); break;
        default: KLOG_DEBUG("Device arrival: Unknow."); break;
    }
}

void DeviceChangeNotifier::onRemoval(const usb::DeviceBroadcast* broadcast) {
    // While the connection type is Wi-Fi, removals stop here, so the device list, the repair and
    // the dialog stay as they are. Arrivals have no such check.
    if (!broadcast || AdbConnection::getInstance().getConnectType() == kConnectionTypeWifi) return;
    switch (broadcast->deviceType) {
        case usb::kBroadcastOem: KLOG_DEBUG("Device removed: OEM- or IHV-defined device."); break;
        case usb::kBroadcastVolume: KLOG_DEBUG("Device removed: Logical volume."); break;
        case usb::kBroadcastPort:
            KLOG_DEBUG("Device removed: Port device (serial or parallel).");
            onPortRemoval(*broadcast);
            break;
        case usb::kBroadcastDeviceInterface:
            KLOG_DEBUG("Device removed: Class of devices.");
            onInterfaceRemoval(*broadcast);
            break;
        case usb::kBroadcastHandle: KLOG_DEBUG("Device removed: File system handle."); break;
        default: KLOG_DEBUG("Device removed: Unknow."); break;
    }
}

void DeviceChangeNotifier::onPortArrival(const usb::DeviceBroadcast& broadcast) {
    KLOG_DEBUG("Arrival Port Device Data - The name of the device: %s", Utf8(broadcast.name).c_str());
}

void DeviceChangeNotifier::onPortRemoval(const usb::DeviceBroadcast& broadcast) {
    KLOG_DEBUG("Removed Port Device Data: %s", Utf8(broadcast.name).c_str());
}

// Touches `lastUsbNode_` without `lock_`, so arrivals must be delivered one at a time.
void DeviceChangeNotifier::onInterfaceArrival(const usb::DeviceBroadcast& broadcast) {
    KLOG_DEBUG("Arrival Device Data - The GUID for the interface device class: %s", broadcast.classGuid.c_str());
    KLOG_DEBUG("Arrival Device Data - The name of the device: %s", Utf8(broadcast.name).c_str());
    DeviceNameFields fields;
    ParseDeviceName(broadcast.name, fields);
    const std::wstring vid = Field(fields, "VID");
    const std::wstring pid = Field(fields, "PID");
    const std::wstring did = Field(fields, "DEVICE_ID");
    if (IsAdbInterfaceArrival(&broadcast, true)) {
        KLOG_DEBUG("ADB device has been arrival! - VID:%s, PID:%s, DID:%s", Utf8(vid).c_str(), Utf8(pid).c_str(),
                   Utf8(did).c_str());
        AdbDevicePtr first = AdbDeviceList::getInstance().getFirstDevice();
        // The dialog is shown unless the first listed device is already ready, so plugging in a
        // second phone does not cover a working connection.
        if (!first || first->GetStatus() != DEVICE_STATUS_READY) {
            PostToMainWindow(ASYNC_UM_CONNECTING_DIALOG, CONNECTING_DIALOG_SHOW, 0);
        }
        auto device = std::make_shared<CAdbDevice>();
        device->SetVid(vid);
        device->SetPid(pid);
        device->SetDeviceId(did);
        device->SetSerial(did);
        device->SetStatus(DEVICE_DRIVER_READY);
        device->SetName(kGenericDeviceName);
        // Matching vendor and product ids tie this interface to the USB node seen before it, and
        // the node's serial replaces the interface's own id. For example, a node with VID 1a2b,
        // PID 0001 and id S1, then an ADB interface with VID 1A2B, PID 0001 and id X, gives device
        // id X and serial S1. Without a match the serial stays X.
        if (SameNoCase(lastUsbNode_.GetVid(), vid) && SameNoCase(lastUsbNode_.GetPid(), pid)) {
            device->SetSerial(lastUsbNode_.GetSerial());
        }
        AdbDeviceList::getInstance().addArrivedDevice(device.get());
    } else {
        KLOG_DEBUG("USB device has been arrival! - VID:%s, PID:%s, DID:%s", Utf8(vid).c_str(), Utf8(pid).c_str(),
                   Utf8(did).c_str());
        // Nothing is listed for a plain USB interface. Each such arrival overwrites the one
        // before, so only the latest can lend its serial.
        lastUsbNode_.SetVid(vid);
        lastUsbNode_.SetPid(pid);
        lastUsbNode_.SetDeviceId(did);
        lastUsbNode_.SetSerial(did);
    }
}

void DeviceChangeNotifier::onInterfaceRemoval(const usb::DeviceBroadcast& broadcast) {
    KLOG_DEBUG("Removed Device Data: %s", broadcast.classGuid.c_str());
    KLOG_DEBUG("Removed Device Data: %s", Utf8(broadcast.name).c_str());
    DeviceNameFields fields;
    ParseDeviceName(broadcast.name, fields);
    const std::wstring vid = Field(fields, "VID");
    const std::wstring pid = Field(fields, "PID");
    const std::wstring did = Field(fields, "DEVICE_ID");
    if (IsAdbInterfaceArrival(&broadcast, false)) {
        KLOG_DEBUG("ADB device has been removed! - VID:%s, PID:%s, DID:%s", Utf8(vid).c_str(), Utf8(pid).c_str(),
                   Utf8(did).c_str());
        // Only the loss of an ADB interface calls off the repair and closes the dialog; another
        // USB interface going away leaves both alone.
        AdbConnection::getInstance().cancelFixConnections();
        PostToMainWindow(ASYNC_UM_CONNECTING_DIALOG, CONNECTING_DIALOG_CLOSE, 0);
    } else {
        KLOG_DEBUG("USB device has been removed! - VID:%s, PID:%s, DID:%s", Utf8(vid).c_str(), Utf8(pid).c_str(),
                   Utf8(did).c_str());
    }
    // Runs for both kinds of interface, unlike arrival, which lists ADB ones only. The object is a
    // local description of what left, built from the name's fields, with the device id doubling as
    // the serial.
    CAdbDevice gone;
    gone.SetVid(vid);
    gone.SetPid(pid);
    gone.SetDeviceId(did);
    gone.SetSerial(did);
    gone.SetStatus(DEVICE_STATUS_REMOVED);
    AdbDeviceList::getInstance().removeDevice(&gone);
}

}  // namespace kesto::connection
