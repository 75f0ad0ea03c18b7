#pragma once
// Whether the PC is online, and the hardware address of its first network adapter.
// "Online" means a non-loopback interface is up and running with an address (link-local
// addresses do not count). The first adapter is the non-loopback interface with the lowest index
// that has a non-zero 6-byte hardware address. Tests replace the source with SetNetworkInfo.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace kesto::platform {

using MacAddress = std::array<std::uint8_t, 6>;

class INetworkInfo {
public:
    virtual ~INetworkInfo() = default;
    virtual bool IsOnline() = 0;
    virtual std::optional<MacAddress> FirstAdapterMac() = 0;
};

// The machine's interfaces (getifaddrs).
class SystemNetworkInfo : public INetworkInfo {
public:
    bool IsOnline() override;
    std::optional<MacAddress> FirstAdapterMac() override;
};

// A fixed answer, for tests on loopback.
class FixedNetworkInfo : public INetworkInfo {
public:
    FixedNetworkInfo(bool online, std::optional<MacAddress> mac) : online_(online), mac_(mac) {}
    bool IsOnline() override { return online_; }
    std::optional<MacAddress> FirstAdapterMac() override { return mac_; }

private:
    bool online_;
    std::optional<MacAddress> mac_;
};

// Replaces the process-wide source (null restores the system's); returns the previous replacement.
std::shared_ptr<INetworkInfo> SetNetworkInfo(std::shared_ptr<INetworkInfo> info);

bool IsNetworkOnline();
// The first adapter's address in 8 bytes (the first six used, the rest zero); all zero when none.
std::array<std::uint8_t, 8> GetFirstAdapterMac();

}  // namespace kesto::platform
