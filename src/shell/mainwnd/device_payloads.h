#pragma once
// The payloads of the USB device manager's messages as a window takes them: a phone's record
// travels as an owned AdbDevicePtr (WM_ADB_DEVICE_EVENT, WM_SHOW_DRIVER_DIALOG).

#include "connection/adb/adb_device.h"
#include "platform/ui/ui_bus.h"

namespace kesto::shell {

// The phone record of the message being dispatched; null when lParam carries none.
inline connection::AdbDevicePtr TakeDeviceFromLParam(DuiLib::LPARAM lParam) {
    std::unique_ptr<connection::AdbDevicePtr> device = DuiLib::TakePayload<connection::AdbDevicePtr>(lParam);
    return device ? std::move(*device) : nullptr;
}

}  // namespace kesto::shell
