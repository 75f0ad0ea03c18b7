/*
 * Answers questions about the machine's network from a replaceable source. The free functions at
 * the end ask Current, which gives the replacement if one is set and the getifaddrs source
 * otherwise, then shape the answer for their callers. SystemNetworkInfo takes a new interface list
 * on each call, so its answers follow changes in the network. The mutex guards only the choice of
 * source, not the calls made on it.
 */
#include "platform/os/network_state.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>

#include <algorithm>
#include <climits>
#include <mutex>

namespace kesto::platform {
namespace {

class IfAddrs {
public:
    IfAddrs() {
        // A failed call leaves an empty list, so the loops find nothing: offline, no adapter, no
        // addresses.
        if (getifaddrs(&list_) != 0) list_ = nullptr;
    }
    ~IfAddrs() {
        if (list_) freeifaddrs(list_);
    }
    IfAddrs(const IfAddrs&) = delete;
    IfAddrs& operator=(const IfAddrs&) = delete;
    ifaddrs* begin() const { return list_; }

private:
    ifaddrs* list_ = nullptr;
};

bool IsUsableAddress(const sockaddr* address) {
    // getifaddrs may list an interface without an address.
    if (!address) return false;
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        const std::uint32_t ip = ntohl(in->sin_addr.s_addr);
        return ip != 0 && (ip >> 16) != 0xA9FE;  // not 0.0.0.0, not 169.254/16
    }
    if (address->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        return !IN6_IS_ADDR_LINKLOCAL(&in6->sin6_addr) && !IN6_IS_ADDR_UNSPECIFIED(&in6->sin6_addr);
    }
    return false;
}

bool IsLoopbackText(const std::string& address) { return address.rfind("127.", 0) == 0; }

constexpr std::size_t kMaxLocalAddresses = 10;

std::mutex gInfoMutex;
std::shared_ptr<INetworkInfo> gReplacement;

// The returned shared_ptr keeps the source alive for the caller even if SetNetworkInfo replaces it
// meanwhile, and the query itself runs outside the lock.
std::shared_ptr<INetworkInfo> Current() {
    std::lock_guard lock(gInfoMutex);
    if (gReplacement) return gReplacement;
    static auto system = std::make_shared<SystemNetworkInfo>();
    return system;
}

}  // namespace

bool SystemNetworkInfo::IsOnline() {
    IfAddrs addresses;
    for (ifaddrs* a = addresses.begin(); a; a = a->ifa_next) {
        const unsigned flags = a->ifa_flags;
        if ((flags & IFF_LOOPBACK) || !(flags & IFF_UP) || !(flags & IFF_RUNNING)) continue;
        if (IsUsableAddress(a->ifa_addr)) return true;
    }
    return false;
}

std::optional<MacAddress> SystemNetworkInfo::FirstAdapterMac() {
    IfAddrs addresses;
    std::optional<MacAddress> best;
    int bestIndex = INT_MAX;
    for (ifaddrs* a = addresses.begin(); a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET || (a->ifa_flags & IFF_LOOPBACK)) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
        // The list need not be in index order, so the lowest index so far is kept: after index 3,
        // index 2 takes its place and index 5 is skipped.
        if (link->sll_halen != 6 || link->sll_ifindex >= bestIndex) continue;
        MacAddress mac;
        std::copy_n(link->sll_addr, 6, mac.begin());
        // This test comes before bestIndex is set, so an all-zero address cannot shut out an
        // adapter with a higher index.
        if (std::all_of(mac.begin(), mac.end(), [](std::uint8_t b) { return b == 0; })) continue;
        best = mac;
        bestIndex = link->sll_ifindex;
    }
    return best;
}

std::vector<std::string> SystemNetworkInfo::Ipv4Addresses() {
    IfAddrs addresses;
    std::vector<std::string> out;
    for (ifaddrs* a = addresses.begin(); a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP)) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) out.emplace_back(text);
    }
    return out;
}

std::shared_ptr<INetworkInfo> SetNetworkInfo(std::shared_ptr<INetworkInfo> info) {
    std::lock_guard lock(gInfoMutex);
    // After the swap `info` holds the previous replacement, which a caller can pass back later to
    // restore it.
    std::swap(gReplacement, info);
    return info;
}

bool IsNetworkOnline() { return Current()->IsOnline(); }

std::array<std::uint8_t, 8> GetFirstAdapterMac() {
    std::array<std::uint8_t, 8> out{};
    if (auto mac = Current()->FirstAdapterMac()) std::copy(mac->begin(), mac->end(), out.begin());
    return out;
}

bool GetLocalIpAddresses(std::vector<std::string>& addresses) {
    std::vector<std::string> found = Current()->Ipv4Addresses();
    std::stable_partition(found.begin(), found.end(), [](const std::string& a) { return !IsLoopbackText(a); });
    if (found.size() > kMaxLocalAddresses) found.resize(kMaxLocalAddresses);
    addresses = std::move(found);
    return !addresses.empty();
}

}  // namespace kesto::platform
