#pragma once
// The USB questions of the device manager and the device-change notifier: is a device interface an
// adb interface, is a phone's device node usable, which Android phone changed since the last look
// at the USB ports, which are connected now; and the split of an interface name into its IDs.

#include <list>
#include <map>
#include <memory>
#include <string>

#include "connection/adb/adb_device.h"
#include "connection/usb/usb_port_map.h"
#include "platform/usb/device_nodes.h"

namespace kesto::connection {

using DeviceNameFields = std::map<std::string, std::wstring>;

// Keys "enumerator", "VID", "PID" (cut at its first "&"), "DEVICE_ID", "CLASS_ID"; the map is left
// as it was when the name does not match.
DeviceNameFields& ParseDeviceName(const std::wstring& name, DeviceNameFields& fields);
bool IsAdbInterfaceArrival(const platform::usb::DeviceBroadcast* broadcast, bool presentOnly);
bool IsDeviceDriverReady(const CAdbDevice& device);
bool MatchesDeviceId(const platform::usb::UsbDeviceNode& node, const std::string& text);
bool HasCompatibleId(const platform::usb::UsbDeviceNode& node, const std::string& text);

// The port snapshot held by the driver manager under its device mutex.
void TakeFirstUsbPortSnapshot();
AdbDevicePtr GetChangedAdbDevice();
void ListAdbPortDevices(std::list<AdbDevicePtr>& devices);
int RefreshAdbDevices();
bool ContainsSameDevice(const UsbPortDevice& record, const std::list<AdbDevicePtr>& devices);
void FreeUsbPortMap(std::unique_ptr<UsbPortMap>& map);

}  // namespace kesto::connection
