#pragma once
// A picture of every port of every USB host controller: what is connected there, its IDs and
// strings, and whether it offers an adb interface (or is a phone by the cloud driver list). Keys
// are the controller's PCI device ID, "_" and the root port number, with one more "_" and port
// number for each hub on the way ("1E31_3", "1E31_2_4").

#include <map>
#include <memory>
#include <string>

namespace kesto::connection {

struct UsbPortDevice {
    std::string key;
    int port = -1;
    int connected = 0;
    int isAndroid = 0;
    std::string vid;  // "%04X"; "0000" for an empty port
    std::string pid;
    std::string spare;
    std::string manufacturer;
    std::string product;
    std::string serialNumber;

    void CopyFrom(const UsbPortDevice* other);
};

using UsbPortMap = std::map<std::string, std::unique_ptr<UsbPortDevice>>;

// The whole walk; null only when the host controllers cannot be listed.
std::unique_ptr<UsbPortMap> GetUsbPortMap();

}  // namespace kesto::connection
