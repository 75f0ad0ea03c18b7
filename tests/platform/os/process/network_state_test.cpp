#include "platform/os/network_state.h"

#include <gtest/gtest.h>

namespace kesto::platform {
namespace {

TEST(NetworkState, ReplacedSourceAnswers) {
    const MacAddress mac{0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    auto previous = SetNetworkInfo(std::make_shared<FixedNetworkInfo>(true, mac));
    EXPECT_TRUE(IsNetworkOnline());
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

}  // namespace
}  // namespace kesto::platform
