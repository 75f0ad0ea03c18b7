#pragma once
// The device-node view of the USB tree that the device manager works with: every USB device and
// every interface of a composite device is a node with an instance ID
// ("USB\VID_18D1&PID_4EE7\<serial>", "USB\VID_18D1&PID_4EE7&MI_01\7&1-2&0&0001"), a list of
// compatible IDs ("USB\CLASS_FF&SUBCLASS_42&PROT_01", ...) and a problem flag (the device node
// cannot be opened for reading and writing). Interface names as the change broadcasts carry them
// are "\\?\" + the instance ID with "#" for "\" + "#" + the class GUID.
//
// Nodes seen once stay known as "not present" after they left, so a search that includes absent
// devices still finds a phone that was just unplugged.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/usb/usb_tree.h"

namespace kesto::platform::usb {

inline constexpr const char* kUsbDeviceInterfaceClass = "{A5DCBF10-6530-11D2-901F-00C04FB951ED}";
inline constexpr const char* kAdbInterfaceClass = "{F72FE0D4-CBCB-407D-8814-9ED673D0DD6B}";
inline constexpr const char* kAdbCompatibleId = "USB\\CLASS_FF&SUBCLASS_42&PROT_01";

// Event types of a device-change broadcast.
inline constexpr uint32_t kDeviceTreeChanged = 0x0007;
inline constexpr uint32_t kConfigurationChanged = 0x0018;
inline constexpr uint32_t kDeviceArrival = 0x8000;
inline constexpr uint32_t kDeviceRemovePending = 0x8003;
inline constexpr uint32_t kDeviceRemoveComplete = 0x8004;

// Device types of a broadcast.
inline constexpr uint32_t kBroadcastOem = 0;
inline constexpr uint32_t kBroadcastVolume = 2;
inline constexpr uint32_t kBroadcastPort = 3;
inline constexpr uint32_t kBroadcastDeviceInterface = 5;
inline constexpr uint32_t kBroadcastHandle = 6;

// What a device-change broadcast carries: its device type, and for an interface broadcast the
// interface class GUID and the interface name.
struct DeviceBroadcast {
    uint32_t deviceType = kBroadcastDeviceInterface;
    std::string classGuid;
    std::wstring name;
};

struct UsbDeviceNode {
    std::string instanceId;      // as built, upper-cased for comparisons by the callers
    std::string compatibleIds;   // one per line
    bool present = false;
    bool hasProblem = false;     // the device node is not readable and writable by us
    std::string sysName;         // the kernel name of the USB device the node belongs to
};

// "USB\VID_%04X&PID_%04X\" + the serial when it is a plain token (letters, digits, '.', '_', '-',
// ':', at most 64 bytes), else a generated "6&<kernel name>&0&0".
std::string DeviceInstanceId(const UsbDeviceInfo& device);
// The node of one interface of a composite device.
std::string InterfaceInstanceId(const UsbDeviceInfo& device, const UsbInterfaceInfo& iface);
// "\\?\" + instance ID ('\' as '#') + "#" + class GUID.
std::wstring InterfaceName(const std::string& instanceId, const std::string& classGuid);

// The nodes of one device: the device itself and, when it has more than one interface, one node
// per interface.
std::vector<UsbDeviceNode> NodesOfDevice(const UsbDeviceInfo& device, bool present);

// Nodes whose instance ID starts with `enumerator` (compared without regard to case; "USB" gives
// every node), present ones in tree order, followed (when `presentOnly` is false) by nodes that
// were seen before and are gone now.
std::vector<UsbDeviceNode> ListDeviceNodes(const std::string& enumerator, bool presentOnly);

// Remembers the nodes of a device (the hot-plug monitor calls this on every arrival).
void RememberDeviceNodes(const UsbDeviceInfo& device);
// Forgets every remembered node (tests).
void ForgetDeviceNodes();

std::string ToUpperAscii(std::string text);

}  // namespace kesto::platform::usb
