// The demo phone pulled out and plugged in again ("unplug" and "plug" written to phonesim's control
// FIFO, which start.sh passes on; the demo runs in a PID namespace of its own, so no process id of
// it means anything here): the program sees the phone go, shows the no-phone state, and has the
// same phone back, its link connected again, within 20 s. The screens are kept in
// build/test-artifacts as demo_phone_*.png.
#include <gtest/gtest.h>

#include "program_walk.h"

namespace kesto::test {
namespace {

using namespace std::chrono_literals;

// The title band's phone name / connection text, in window coordinates.
constexpr int kTitleX = 520, kTitleY = 50, kTitleWidth = 340, kTitleHeight = 40;

TEST(DemoPhoneWalk, AnUnplugShowsNoPhoneAndTheSamePhoneComesBackWithin20Seconds) {
    TempDir scratch{"kesto-demo-phone"};
    const std::filesystem::path control = scratch.path() / "phonesim.control";
    ProgramWalk walk;
    ASSERT_TRUE(walk.StartDemo({"KESTO_PHONESIM_CONTROL=" + control.string()})) << walk.harness().Output();
    ASSERT_TRUE(walk.WaitForLog("the contacts sync ended: 150 contacts cached", 90s)) << walk.harness().Output();
    const size_t connected = walk.CountInLog("all sockets have been connected successfully");
    ASSERT_GE(connected, 1u);
    ASSERT_TRUE(std::filesystem::is_fifo(control));
    const ScreenPart before = walk.Settle(kTitleX, kTitleY, kTitleWidth, kTitleHeight);
    walk.Keep("demo_phone_connected.png");

    ASSERT_TRUE(Tell(control, "unplug"));
    EXPECT_TRUE(walk.WaitForLog("start to disconnect device when receive device removed message", 20s))
        << walk.Log();
    const ScreenPart gone = walk.WaitForChange(before);
    EXPECT_GT(gone.Differing(before), 0);
    walk.Keep("demo_phone_unplugged.png");

    const auto plugged = std::chrono::steady_clock::now();
    ASSERT_TRUE(Tell(control, "plug"));
    EXPECT_TRUE(walk.WaitForLog("all sockets have been connected successfully", 20s, connected + 1)) << walk.Log();
    EXPECT_LT(std::chrono::steady_clock::now() - plugged, 20s);
    walk.Settle(kTitleX, kTitleY, kTitleWidth, kTitleHeight);
    walk.Keep("demo_phone_plugged_again.png");
    walk.End("demo_phone_walk.log");
}

}  // namespace
}  // namespace kesto::test
