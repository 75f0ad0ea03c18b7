#pragma once
// A fixed USB tree for the program instead of the machine's: when KESTO_USB_ROOT names a folder at
// start-up, the USB layer reads <folder>/sys and <folder>/dev, and the hot-plug monitor reads the
// tree's changes from it (SysfsPollEventSource) instead of the kernel's events. The simulated phone
// of the demo writes such a tree, and takes its phone out of it and puts it back when told.

#include <filesystem>
#include <optional>

namespace kesto::platform::usb {

// The folder KESTO_USB_ROOT named when it was first asked (read once); none when unset or empty.
const std::optional<std::filesystem::path>& UsbRootSetting();
// Points the USB layer at the fixed tree when there is one; true when it did.
bool ApplyUsbRootSetting();

}  // namespace kesto::platform::usb
