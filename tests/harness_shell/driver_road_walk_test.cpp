// The driver road of a USB phone through the staged program on the demo phone: the phone's vendor
// and product IDs are those of a phone the program ships a driver package for, and its device node
// is missing at first (adb cannot use the phone yet). The program finds the driver not ready,
// installs the shipped package, hears 2577 and waits on a worker for the driver; once the node
// appears (as the installed driver would make it), the phone goes on to the companion check and
// the link.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "program_walk.h"

namespace kesto::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kDriverConnected = "the device sockets have been connected!";
constexpr const char* kWaitingForTheDriver = "waiting the driver ready after it be installed......";

// The node of the USB device `sysName` below the demo's tree, as its uevent names it.
fs::path DeviceNode(const fs::path& tree, const std::string& sysName) {
    std::ifstream uevent(tree / "sys" / "bus" / "usb" / "devices" / sysName / "uevent");
    for (std::string line; std::getline(uevent, line);) {
        if (line.rfind("DEVNAME=", 0) == 0) return tree / "dev" / line.substr(8);
    }
    return {};
}

// The demo's USB tree: the one folder start.sh made below `scratch` (its TMPDIR).
fs::path DemoTree(const fs::path& scratch) {
    for (const auto& entry : fs::directory_iterator(scratch)) {
        if (entry.path().filename().string().rfind("kesto-demo.", 0) == 0) return entry.path();
    }
    return {};
}

TEST(DriverRoadWalk, APhoneWithoutAUsableNodeGetsItsDriverAndIsLinkedAfterTheWait) {
    ProgramWalk walk;
    const TempDir scratch("kesto-driver-road");
    // The driver package the program ships for 18D1:DDDD.
    const fs::path package = walk.harness().programDir() / "driverfile" / "drv_18D1_DDDD" / "android_winusb.inf";
    fs::create_directories(package.parent_path());
    std::ofstream(package, std::ios::binary)
        << "[Manufacturer]\n%V%=Phones,NTamd64\n[Phones.NTamd64]\n%A%=Inst,USB\\VID_18D1&PID_DDDD&MI_01\n";

    ASSERT_TRUE(walk.StartDemo({"KESTO_PHONESIM_OPTIONS=--usb-id 18d1:dddd --usb-no-node", "TMPDIR=" + scratch.path().string()}))
        << walk.harness().Output();
    ASSERT_TRUE(walk.WaitForLog(kWaitingForTheDriver, 60s)) << "nobody waits for the installed driver";
    EXPECT_EQ(walk.CountInLog("The device driver is not OK, ready to install device driver."), 1u);
    EXPECT_EQ(walk.CountInLog("Start to install the driver "), 1u);
    EXPECT_NE(walk.Log().find("/driverfile/drv_18D1_DDDD/android_winusb.inf"), std::string::npos);
    // The wait looks at the phone a few times before the node is there.
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(walk.CountInLog(kDriverConnected), 0u);
    EXPECT_EQ(walk.CountInLog("start to check device client..."), 0u);

    const fs::path node = DeviceNode(DemoTree(scratch.path()), "1-2");
    ASSERT_FALSE(node.empty());
    ASSERT_FALSE(fs::exists(node));
    std::ofstream(node, std::ios::binary) << "\n";
    ASSERT_TRUE(walk.WaitForLog("the device driver has been OK!", 10s));
    ASSERT_TRUE(walk.WaitForLog(kDriverConnected, 60s)) << "the phone never got linked after its driver";
    EXPECT_EQ(walk.CountInLog(kWaitingForTheDriver), 1u);
    walk.Settle(0, 0, walk.main().width, 70);
    walk.Keep("program_driver_road_linked.png");
    walk.End("driver_road.log");
}

}  // namespace
}  // namespace kesto::test
