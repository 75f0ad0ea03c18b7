/*
 * Reads the KESTO_USB_ROOT choice once per process and, when it is set, moves the sysfs and device
 * roots to that folder together.
 */
#include "platform/usb/usb_root_setting.h"

#include <cstdlib>

#include "platform/usb/device_nodes.h"
#include "platform/usb/usb_tree.h"

namespace kesto::platform::usb {

const std::optional<std::filesystem::path>& UsbRootSetting() {
    static const std::optional<std::filesystem::path> root = []() -> std::optional<std::filesystem::path> {
        const char* text = std::getenv("KESTO_USB_ROOT");
        if (!text || !*text) return std::nullopt;
        return std::filesystem::path(text);
    }();
    return root;
}

bool ApplyUsbRootSetting() {
    const auto& root = UsbRootSetting();
    if (!root) return false;
    SetSysfsRoot(*root / "sys");
    SetDevRoot(*root / "dev");
    // Nodes remembered so far belong to the previous tree and would otherwise be listed as absent
    // devices.
    ForgetDeviceNodes();
    return true;
}

}  // namespace kesto::platform::usb
