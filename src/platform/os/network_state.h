#pragma once
// Whether the PC is online, the hardware address of its first network adapter and its IPv4
// addresses. "Online" means a non-loopback interface is up and running with an address (link-local
// addresses do not count). The first adapter is the non-loopback interface with the lowest index
// that has a non-zero 6-byte hardware address. Tests replace the source with SetNetworkInfo.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kesto::platform {

using MacAddress = std::array<std::uint8_t, 6>;

class INetworkInfo {
public:
    virtual ~INetworkInfo() = default;
    virtual bool IsOnline() = 0;
    virtual std::optional<MacAddress> FirstAdapterMac() = 0;
    // The IPv4 addresses of the interfaces that are up, dotted, in the system's order (loopback
    // included). A source that knows none answers none.
    virtual std::vector<std::string> Ipv4Addresses() { return {}; }
};

// The machine's interfaces (getifaddrs).
class SystemNetworkInfo : public INetworkInfo {
public:
    bool IsOnline() override;
    std::optional<MacAddress> FirstAdapterMac() override;
    std::vector<std::string> Ipv4Addresses() override;
};

// A fixed answer, for tests on loopback (the only address 127.0.0.1 unless told otherwise).
class FixedNetworkInfo : public INetworkInfo {
public:
    FixedNetworkInfo(bool online, std::optional<MacAddress> mac, std::vector<std::string> addresses = {"127.0.0.1"})
        : online_(online), mac_(mac), addresses_(std::move(addresses)) {}
    bool IsOnline() override { return online_; }
    std::optional<MacAddress> FirstAdapterMac() override { return mac_; }
    std::vector<std::string> Ipv4Addresses() override { return addresses_; }

private:
    bool online_;
    std::optional<MacAddress> mac_;
    std::vector<std::string> addresses_;
};

// Replaces the process-wide source (null restores the system's); returns the previous replacement.
std::shared_ptr<INetworkInfo> SetNetworkInfo(std::shared_ptr<INetworkInfo> info);

bool IsNetworkOnline();
// The first adapter's address in 8 bytes (the first six used, the rest zero); all zero when none.
std::array<std::uint8_t, 8> GetFirstAdapterMac();
// The PC's IPv4 addresses for peers to reach it (at most ten): the source's addresses in their
// order, those of the loopback range 127/8 (127.0.1.1, which Debian gives the host name, among
// them) after all others. False when there is none.
bool GetLocalIpAddresses(std::vector<std::string>& addresses);

}  // namespace kesto::platform
