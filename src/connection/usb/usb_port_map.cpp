/*
 * Walks the USB tree down from the root hub of each host controller and makes one record per port.
 * EnumerateHubPorts and ReadPortDevice call each other: one goes through the ports of a hub, the
 * other records a port or, if a hub sits there, descends into it. The key gains a port number at
 * each level. The caller owns the finished map, and no lock is taken here.
 */
#include "connection/usb/usb_port_map.h"

#include "connection/driver/usb_driver_manager.h"
#include "foundation/log.h"
#include "platform/usb/usb_tree.h"

namespace usb = kesto::platform::usb;

namespace kesto::connection {
namespace {

// Hubs deeper than this are not walked (the USB tree has at most seven tiers).
constexpr int kMaxHubDepth = 7;

void EnumerateHubPorts(UsbPortMap& map, const usb::UsbDeviceInfo& hub, const std::string& prefix, int depth);

void ReadPortDevice(UsbPortMap& map, const std::string& hubName, int port, const std::string& key, int depth) {
    const auto device = usb::ReadUsbDevice(usb::ChildSysName(hubName, port));
    if (device && device->IsHub()) {
        KLOG_DEBUG("device is not a port, it's a hub.");
        // Root ports have depth 0, so a hub met at depth 7 is left out and the recursion stays
        // bounded. A port that holds a hub gets no record of its own.
        if (depth >= kMaxHubDepth) return;
        KLOG_DEBUG("start to get external USB host port list...");
        EnumerateHubPorts(map, *device, key + "_", depth + 1);
        KLOG_DEBUG("getting external USB host port list is end.");
        return;
    }
    // An empty port gets a record too; GetChangedAdbDevice needs one on both sides to notice an
    // arrival or a removal.
    auto record = std::make_unique<UsbPortDevice>();
    record->key = key;
    record->port = port;
    if (device) {
        record->connected = 1;
        record->vid = usb::Hex4(device->vendorId);
        record->pid = usb::Hex4(device->productId);
        record->manufacturer = device->manufacturer;
        record->product = device->product;
        record->serialNumber = device->serial;
        for (const auto& iface : device->interfaces) {
            // One matching interface is enough, and a later one that does not match leaves the
            // flag set.
            if (usb::IsAdbInterface(iface) || CUsbAdbDriverManager::IsInSpecialDriverList(record->vid, record->pid)) {
                record->isAndroid = 1;
            }
        }
    } else {
        record->vid = "0000";
        record->pid = "0000";
    }
    map[key] = std::move(record);
}

void EnumerateHubPorts(UsbPortMap& map, const usb::UsbDeviceInfo& hub, const std::string& prefix, int depth) {
    // Ports count from 1, so a hub with four ports adds the key endings 1 to 4.
    for (int port = 1; port <= hub.portCount; ++port) {
        ReadPortDevice(map, hub.sysName, port, prefix + std::to_string(port), depth);
    }
}

}  // namespace

// Copies every field, the key included; a null source leaves the record as it is.
void UsbPortDevice::CopyFrom(const UsbPortDevice* other) {
    if (other) *this = *other;
}

std::unique_ptr<UsbPortMap> GetUsbPortMap() {
    const auto controllers = usb::ListHostControllers();
    if (!controllers) return nullptr;
    auto map = std::make_unique<UsbPortMap>();
    for (const auto& controller : *controllers) {
        // The PCI device ID starts every key, so a controller without one is passed over, as is
        // one whose root hub cannot be read. The map can therefore be empty without being null.
        if (controller.pciDeviceId.empty()) continue;
        const auto hub = usb::ReadUsbDevice(controller.rootHub);
        if (!hub) continue;
        EnumerateHubPorts(*map, *hub, controller.pciDeviceId + "_", 0);
    }
    KLOG_DEBUG("getting usb devices list is end(%d).", static_cast<int>(map->size()));
    return map;
}

}  // namespace kesto::connection
