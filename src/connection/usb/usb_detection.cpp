/*
 * Tells which Android phone came or went by comparing a fresh walk of the USB ports with a stored
 * snapshot, and asks the device nodes whether an interface is adb and whether its driver works.
 * The snapshot belongs to the driver manager and is read and changed here under that manager's
 * device mutex. A change can be found only against an earlier snapshot, so
 * TakeFirstUsbPortSnapshot or ListAdbPortDevices has to run before GetChangedAdbDevice. Port
 * records leave as CAdbDevice objects, which RefreshAdbDevices passes on to AdbDeviceList.
 */
#include "connection/usb/usb_detection.h"

#include <regex>

#include "connection/driver/usb_driver_manager.h"
#include "foundation/log.h"
#include "platform/os/encoding.h"

namespace usb = kesto::platform::usb;

namespace kesto::connection {
namespace {

using platform::Utf8;
std::wstring Wide(const std::string& text) { return platform::DecodeToWide(text, platform::Charset::Utf8); }

bool SameNoCase(const std::string& a, const std::string& b) { return usb::ToUpperAscii(a) == usb::ToUpperAscii(b); }

// A port counts as changed when its occupancy or its Android flag differs; vid, pid and serial are
// not compared.
bool SameRecord(const UsbPortDevice& a, const UsbPortDevice& b) {
    return a.key == b.key && a.connected == b.connected && a.isAndroid == b.isAndroid;
}

// The USB serial number fills both the device ID and the serial. The status is not set here;
// GetChangedAdbDevice sets it for a removal.
AdbDevicePtr DeviceFromRecord(const UsbPortDevice& record) {
    auto device = std::make_shared<CAdbDevice>();
    device->SetVid(Wide(record.vid));
    device->SetPid(Wide(record.pid));
    device->SetDeviceId(Wide(record.serialNumber));
    device->SetSerial(Wide(record.serialNumber));
    return device;
}

}  // namespace

// For example, \\?\USB#VID_18D1&PID_4EE7&MI_01#ABC#{guid} gives enumerator "USB", VID "18D1", PID
// "4EE7", DEVICE_ID "ABC" and CLASS_ID "guid" without its braces.
DeviceNameFields& ParseDeviceName(const std::wstring& name, DeviceNameFields& fields) {
    try {
        // Compiled once, at the first call, and inside the try so that a regex error is logged
        // like a failed match.
        static const std::wregex pattern(
            LR"(\\\\\?\\(.*)#[V|v][I|i][D|d]_(.*)\&[P|p][I|i][D|d]_(.*)\&?.*#(.*)#\{(.*)\})");
        std::wsmatch match;
        if (!std::regex_match(name, match, pattern) || match.size() != 6) {
            KLOG_DEBUG("failed to parse device name!");
            return fields;
        }
        // The third group is greedy and runs up to the "#", so it can hold "4EE7&MI_01"; the cut
        // leaves "4EE7".
        std::wstring pid = match[3].str();
        if (auto amp = pid.find(L'&'); amp != std::wstring::npos) pid.erase(amp);
        fields["enumerator"] = match[1].str();
        fields["VID"] = match[2].str();
        fields["PID"] = pid;
        fields["DEVICE_ID"] = match[4].str();
        fields["CLASS_ID"] = match[5].str();
    } catch (const std::exception& e) {
        KLOG_DEBUG("failed to parse device name! %s", e.what());
    }
    return fields;
}

// Only the node's ID is raised to upper case, so the text must come in upper case already. The
// search covers the first 200 characters of the ID, and an empty text matches every node.
bool MatchesDeviceId(const usb::UsbDeviceNode& node, const std::string& text) {
    const std::string id = usb::ToUpperAscii(node.instanceId.substr(0, 200));
    return id.find(text) != std::string::npos;
}

bool HasCompatibleId(const usb::UsbDeviceNode& node, const std::string& text) {
    return usb::ToUpperAscii(node.compatibleIds).find(text) != std::string::npos;
}

// The interface class settles it at once when it is the adb one. Otherwise the interface name is
// turned back into an instance ID and the compatible IDs of that very node decide; without such a
// node the answer is false.
bool IsAdbInterfaceArrival(const usb::DeviceBroadcast* broadcast, bool presentOnly) {
    if (!broadcast) return false;
    if (usb::ToUpperAscii(broadcast->classGuid) == usb::kAdbInterfaceClass) {
        KLOG_DEBUG("found standard USB ADB device interface.");
        return true;
    }
    std::wstring name = broadcast->name;
    if (name.size() < 4) return false;
    name = name.substr(4);
    // Dropping the class GUID and swapping the separators turns USB#VID_18D1&PID_4EE7#ABC#{guid}
    // into USB\VID_18D1&PID_4EE7\ABC. The part before the last backslash is then the parent to
    // list.
    if (auto hash = name.rfind(L'#'); hash != std::wstring::npos) name.erase(hash);
    for (auto& c : name) {
        if (c == L'#') c = L'\\';
    }
    const std::string instanceId = usb::ToUpperAscii(Utf8(name));
    const auto slash = instanceId.rfind('\\');
    const std::string parent = slash == std::string::npos ? instanceId : instanceId.substr(0, slash);
    for (const auto& node : usb::ListDeviceNodes(parent, presentOnly)) {
        KLOG_DEBUG("The device instance ID is %s", node.instanceId.c_str());
        if (usb::ToUpperAscii(node.instanceId) != instanceId) continue;
        KLOG_DEBUG("The device compatible IDs is:\n %s", node.compatibleIds.c_str());
        return HasCompatibleId(node, usb::kAdbCompatibleId);
    }
    return false;
}

// Several nodes can carry the same VID and PID, such as a composite phone and its interfaces. The
// last one looked at decides: the loop ends at the node with the adb compatible ID, or at the
// first failing node of a listed phone. If a plain node works and the adb node after it has a
// problem, the result goes from true to false. No matching node gives false.
bool IsDeviceDriverReady(const CAdbDevice& device) {
    const std::string text = usb::ToUpperAscii("USB\\VID_" + Utf8(device.GetVid()) + "&PID_" + Utf8(device.GetPid()));
    const bool listed = CUsbAdbDriverManager::IsInSpecialDriverList(Utf8(device.GetVid()), Utf8(device.GetPid()));
    bool result = false;
    for (const auto& node : usb::ListDeviceNodes("USB", true)) {
        if (!MatchesDeviceId(node, text)) continue;
        result = !node.hasProblem;
        if (HasCompatibleId(node, usb::kAdbCompatibleId) || (!result && listed)) break;
    }
    return result;
}

void FreeUsbPortMap(std::unique_ptr<UsbPortMap>& map) { map.reset(); }

// Replaces any earlier snapshot. It becomes null when the host controllers cannot be listed, and
// GetChangedAdbDevice then finds nothing.
void TakeFirstUsbPortSnapshot() {
    auto& manager = CUsbAdbDriverManager::getInstance();
    std::lock_guard lock(manager.deviceMutex());
    manager.portSnapshot() = GetUsbPortMap();
}

// Returns at most one phone per call, or null when nothing relevant changed. Stored records are
// brought up to date as the loop passes them, so a change already handled does not show up again.
AdbDevicePtr GetChangedAdbDevice() {
    auto& manager = CUsbAdbDriverManager::getInstance();
    KLOG_DEBUG("get changed ADB device, lock mDeviceMutex");
    std::unique_lock lock(manager.deviceMutex());
    KLOG_DEBUG("start to get USB devices......");
    auto fresh = GetUsbPortMap();
    if (!fresh) {
        KLOG_DEBUG("don't found USB devices!");
        return nullptr;
    }
    AdbDevicePtr found;
    auto& stored = manager.portSnapshot();
    if (stored) {
        for (auto& [key, record] : *fresh) {
            if (!record) {
                KLOG_DEBUG("USB port object is NULL");
                continue;
            }
            auto it = stored->find(key);
            if (it == stored->end() || !it->second || SameRecord(*record, *it->second)) continue;
            KLOG_DEBUG("DEVICE VID:%s, PID:%s", record->vid.c_str(), record->pid.c_str());
            UsbPortDevice& kept = *it->second;
            if (record->connected) {
                kept.CopyFrom(record.get());
                if (kept.isAndroid) found = DeviceFromRecord(kept);
            } else {
                // The phone that was here left: report it once, then keep the empty port, so the
                // same removal is not found again at every later change.
                if (kept.isAndroid && kept.connected) {
                    // The phone must be built before the CopyFrom below, which overwrites its IDs
                    // and serial with those of the empty port.
                    found = DeviceFromRecord(kept);
                    found->SetStatus(DEVICE_STATUS_REMOVED);
                }
                kept.CopyFrom(record.get());
            }
            // Later ports keep their old records, so their changes are still there to find. If two
            // phones arrive together, this call returns the one with the lower key and the next
            // call the other.
            if (found) break;
        }
    }
    KLOG_DEBUG("start to free USB devices list...");
    fresh.reset();
    KLOG_DEBUG("start to release device mutex...");
    lock.unlock();
    KLOG_DEBUG("getting changed ADB device is end, released device mutex.");
    return found;
}

// VID, PID and serial must all agree, whatever their case. The list must hold no null pointers.
bool ContainsSameDevice(const UsbPortDevice& record, const std::list<AdbDevicePtr>& devices) {
    for (const auto& device : devices) {
        if (SameNoCase(Utf8(device->GetVid()), record.vid) && SameNoCase(Utf8(device->GetPid()), record.pid) &&
            SameNoCase(Utf8(device->GetSerial()), record.serialNumber)) {
            return true;
        }
    }
    return false;
}

// Answers from the stored snapshot and walks the ports only when there is none, so the list is as
// recent as the last update of that snapshot. Whatever the caller had in the list is dropped.
void ListAdbPortDevices(std::list<AdbDevicePtr>& devices) {
    auto& manager = CUsbAdbDriverManager::getInstance();
    KLOG_DEBUG("start to get adb device list, lock mDeviceMutex...");
    std::lock_guard lock(manager.deviceMutex());
    if (!manager.portSnapshot()) manager.portSnapshot() = GetUsbPortMap();
    devices.clear();
    if (manager.portSnapshot()) {
        for (const auto& [key, record] : *manager.portSnapshot()) {
            if (!record || !record->connected || !record->isAndroid || ContainsSameDevice(*record, devices)) continue;
            devices.push_back(DeviceFromRecord(*record));
        }
    }
    KLOG_DEBUG("getting adb device list is end, released mDeviceMutex.");
}

// The device mutex is already released when the phones are handed over. The result counts the
// connected phones found, not those new to the list.
int RefreshAdbDevices() {
    std::list<AdbDevicePtr> devices;
    ListAdbPortDevices(devices);
    for (const auto& device : devices) AdbDeviceList::getInstance().addNewDevice(device.get());
    return static_cast<int>(devices.size());
}

}  // namespace kesto::connection
