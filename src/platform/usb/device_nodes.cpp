/*
 * Describes USB devices as Windows-style device nodes, with instance and compatible IDs, and lists
 * them even after they are unplugged. NodesOfDevice builds a node for the device and, when it has
 * several interfaces, one for each of them. ListDeviceNodes scans the devices present, remembers
 * their nodes, and can add remembered nodes that are no longer there. The memory is one
 * process-wide list behind a mutex, and IDs are compared in upper case.
 */
#include "platform/usb/device_nodes.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

namespace kesto::platform::usb {
namespace {

std::mutex& KnownMutex() {
    static std::mutex mutex;
    return mutex;
}
// Instance ID (upper case) -> node, in the order first seen.
std::vector<UsbDeviceNode>& KnownNodes() {
    // Callers hold KnownMutex for as long as they use the returned reference.
    static std::vector<UsbDeviceNode> nodes;
    return nodes;
}

// Accepts 1 to 64 ASCII letters, digits and . _ - : characters. Backslashes and ampersands
// separate the parts of an instance ID, so a serial that contains them cannot be used as it is.
bool PlainToken(const std::string& text) {
    if (text.empty() || text.size() > 64) return false;
    return std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
               c == '_' || c == '-' || c == ':';
    });
}

std::string IdPrefix(const UsbDeviceInfo& device) {
    return "USB\\VID_" + Hex4(device.vendorId) + "&PID_" + Hex4(device.productId);
}

// The mask keeps the low byte, so the result has two digits for any int: 8 gives "08" and 255
// gives "FF".
std::string Hex2(int value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02X", static_cast<unsigned>(value) & 0xffu);
    return buffer;
}

// Lists the IDs from the most to the least specific, split by newlines. Class 8, subclass 6,
// protocol 80 gives USB\CLASS_08&SUBCLASS_06&PROT_50, then the same without the protocol, then
// USB\CLASS_08.
std::string ClassIds(const UsbInterfaceInfo& iface) {
    const std::string c = "USB\\CLASS_" + Hex2(iface.interfaceClass);
    return c + "&SUBCLASS_" + Hex2(iface.subClass) + "&PROT_" + Hex2(iface.protocol) + "\n" + c +
           "&SUBCLASS_" + Hex2(iface.subClass) + "\n" + c;
}

}  // namespace

// Changes a to z only, whatever the locale, and leaves bytes outside ASCII alone.
std::string ToUpperAscii(std::string text) {
    for (auto& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// Uses the serial when it is a plain token and otherwise builds the last part from sysName.
// Without a serial, vendor 0x1234 and product 0x5678 at "1-2" give
// USB\VID_1234&PID_5678\6&1-2&0&0.
std::string DeviceInstanceId(const UsbDeviceInfo& device) {
    const std::string part = PlainToken(device.serial) ? device.serial : "6&" + device.sysName + "&0&0";
    return IdPrefix(device) + "\\" + part;
}

// The last part counts from one while MI_ keeps the interface's own number, so interface 2 has
// &MI_02 and ends in 0003.
std::string InterfaceInstanceId(const UsbDeviceInfo& device, const UsbInterfaceInfo& iface) {
    char number[8];
    std::snprintf(number, sizeof number, "%04X", static_cast<unsigned>(iface.number + 1) & 0xffffu);
    return IdPrefix(device) + "&MI_" + Hex2(iface.number) + "\\7&" + device.sysName + "&0&" + number;
}

// Each backslash of the ID turns into #, so USB\VID_1234&PID_5678\AB12 becomes
// \\?\USB#VID_1234&PID_5678#AB12# followed by the class GUID. The cast through unsigned char keeps
// bytes above 127 from being sign-extended.
std::wstring InterfaceName(const std::string& instanceId, const std::string& classGuid) {
    std::wstring name = L"\\\\?\\";
    for (char c : instanceId) name.push_back(c == '\\' ? L'#' : static_cast<wchar_t>(static_cast<unsigned char>(c)));
    name.push_back(L'#');
    for (char c : classGuid) name.push_back(static_cast<wchar_t>(c));
    return name;
}

std::vector<UsbDeviceNode> NodesOfDevice(const UsbDeviceInfo& device, bool present) {
    std::vector<UsbDeviceNode> nodes;
    UsbDeviceNode self;
    self.instanceId = DeviceInstanceId(device);
    self.present = present;
    self.sysName = device.sysName;
    // Only a present device that is not a hub can have a problem, namely that its device node is
    // not accessible.
    self.hasProblem = present && !device.IsHub() && !IsDeviceNodeAccessible(device);
    // A device with a single interface gets no interface node, so its own node carries that
    // interface's class IDs.
    if (device.interfaces.size() == 1) {
        self.compatibleIds = ClassIds(device.interfaces.front());
    } else {
        const std::string c = "USB\\DEVCLASS_" + Hex2(device.deviceClass);
        self.compatibleIds = c + "&SUBCLASS_00&PROT_00\n" + c + "\nUSB\\COMPOSITE";
    }
    nodes.push_back(self);
    if (device.interfaces.size() > 1) {
        for (const auto& iface : device.interfaces) {
            UsbDeviceNode node;
            node.instanceId = InterfaceInstanceId(device, iface);
            node.compatibleIds = ClassIds(iface);
            node.present = present;
            // The device's problem is passed on to its ADB interfaces only; the other interface
            // nodes stay clear of it.
            node.hasProblem = self.hasProblem && IsAdbInterface(iface);
            node.sysName = device.sysName;
            nodes.push_back(node);
        }
    }
    return nodes;
}

// Stores the nodes as absent and without a problem, the state in which ListDeviceNodes later
// reports an unplugged device. A known ID is overwritten in place, which keeps the first-seen
// order and avoids duplicates.
void RememberDeviceNodes(const UsbDeviceInfo& device) {
    auto nodes = NodesOfDevice(device, false);
    std::lock_guard lock(KnownMutex());
    auto& known = KnownNodes();
    for (auto& node : nodes) {
        node.hasProblem = false;
        const std::string id = ToUpperAscii(node.instanceId);
        auto it = std::find_if(known.begin(), known.end(),
                               [&](const UsbDeviceNode& k) { return ToUpperAscii(k.instanceId) == id; });
        if (it == known.end()) known.push_back(node);
        else *it = node;
    }
}

void ForgetDeviceNodes() {
    std::lock_guard lock(KnownMutex());
    KnownNodes().clear();
}

// Matches the enumerator as a prefix of the instance ID, ignoring ASCII case; an empty one matches
// every node. Present nodes come first, then the remembered ones unless presentOnly is set. The
// scan updates the memory in both cases.
std::vector<UsbDeviceNode> ListDeviceNodes(const std::string& enumerator, bool presentOnly) {
    const std::string prefix = ToUpperAscii(enumerator);
    auto matches = [&](const UsbDeviceNode& node) { return ToUpperAscii(node.instanceId).rfind(prefix, 0) == 0; };
    std::vector<UsbDeviceNode> result;
    std::vector<std::string> presentIds;
    // When the scan gives no list, presentIds stays empty, so every remembered node that matches
    // is reported as absent.
    if (auto devices = ListUsbDevices()) {
        for (const auto& device : *devices) {
            if (device.sysName.rfind("usb", 0) == 0) continue;  // root hubs are not USB\ nodes
            // Takes KnownMutex itself, so the lock must not be held here: a std::mutex cannot be
            // locked twice by one thread.
            RememberDeviceNodes(device);
            for (auto& node : NodesOfDevice(device, true)) {
                // The ID is taken before the node may be moved into the result.
                presentIds.push_back(ToUpperAscii(node.instanceId));
                if (matches(node)) result.push_back(std::move(node));
            }
        }
    }
    if (!presentOnly) {
        std::lock_guard lock(KnownMutex());
        for (const auto& node : KnownNodes()) {
            const std::string id = ToUpperAscii(node.instanceId);
            // Present devices were remembered just above, so without this check they would be
            // listed twice.
            if (std::find(presentIds.begin(), presentIds.end(), id) != presentIds.end()) continue;
            if (matches(node)) result.push_back(node);
        }
    }
    return result;
}

}  // namespace kesto::platform::usb
