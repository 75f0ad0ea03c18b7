/*
 * Checks the network queries both against fixed answers and against the real machine.
 * SetNetworkInfo swaps the process-wide source and returns the one before it, which each test that
 * swaps must put back at its end. The tests of SystemNetworkInfo use their own object and assert
 * only what does not depend on the machine's connections.
 */
#include "platform/os/network_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kesto::platform {
namespace {

TEST(NetworkState, ReplacedSourceAnswers) {
    const MacAddress mac{0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    auto previous = SetNetworkInfo(std::make_shared<FixedNetworkInfo>(true, mac));
    EXPECT_TRUE(IsNetworkOnline());
    // The six address bytes come first and the rest of the eight-byte result is zero; without an
    // adapter all eight are zero.
    EXPECT_EQ(GetFirstAdapterMac(), (std::array<std::uint8_t, 8>{0x02, 0x11, 0x22, 0x33, 0x44, 0x55, 0, 0}));

    SetNetworkInfo(std::make_shared<FixedNetworkInfo>(false, std::nullopt));
    EXPECT_FALSE(IsNetworkOnline());
    EXPECT_EQ(GetFirstAdapterMac(), (std::array<std::uint8_t, 8>{}));
    SetNetworkInfo(previous);
}

TEST(NetworkState, SystemAnswersWithoutFailing) {
    SystemNetworkInfo system;
    (void)system.IsOnline();  // depends on the machine; must simply answer
    if (auto mac = system.FirstAdapterMac()) {
        bool allZero = true;
        for (auto b : *mac) allZero = allZero && b == 0;
        EXPECT_FALSE(allZero);
    }
}

TEST(NetworkState, LocalAddressesPutLoopbackLast) {
    struct Case {
        std::vector<std::string> system;
        std::vector<std::string> expected;
    };
    // Every 127.x address moves behind the others, and the order within each group stays. The last
    // case has eleven addresses but only ten come back, so the loopback address, now last, is the
    // one cut off.
    const Case cases[] = {
        {{"127.0.0.1", "192.168.1.5"}, {"192.168.1.5", "127.0.0.1"}},
        {{"127.0.1.1", "127.0.0.1", "10.0.0.8", "172.16.4.1"}, {"10.0.0.8", "172.16.4.1", "127.0.1.1", "127.0.0.1"}},
        {{"127.0.0.1"}, {"127.0.0.1"}},
        {{"1.1.1.1", "1.1.1.2", "1.1.1.3", "1.1.1.4", "1.1.1.5", "1.1.1.6", "1.1.1.7", "1.1.1.8", "1.1.1.9",
          "1.1.1.10", "127.0.0.1"},
         {"1.1.1.1", "1.1.1.2", "1.1.1.3", "1.1.1.4", "1.1.1.5", "1.1.1.6", "1.1.1.7", "1.1.1.8", "1.1.1.9",
          "1.1.1.10"}},
    };
    // This call only fetches the current source for restoring later; the loop installs a fixed one
    // before anything is asked.
    auto previous = SetNetworkInfo(nullptr);
    for (const Case& c : cases) {
        SetNetworkInfo(std::make_shared<FixedNetworkInfo>(true, std::nullopt, c.system));
        std::vector<std::string> addresses;
        EXPECT_TRUE(GetLocalIpAddresses(addresses));
        EXPECT_EQ(addresses, c.expected);
    }
    SetNetworkInfo(std::make_shared<FixedNetworkInfo>(true, std::nullopt, std::vector<std::string>{}));
    std::vector<std::string> none;
    // An empty list is reported as failure.
    EXPECT_FALSE(GetLocalIpAddresses(none));
    SetNetworkInfo(previous);
}

TEST(NetworkState, SystemListsTheLoopbackAddress) {
    const std::vector<std::string> addresses = SystemNetworkInfo().Ipv4Addresses();
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), "127.0.0.1"), addresses.end());
}

}  // namespace
}  // namespace kesto::platform
