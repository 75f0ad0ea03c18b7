// An upgrade as a user asks for it on the demo (scripts/start.sh --demo through the program harness,
// under a window manager, real pointer input): 应用管理 → 可更新应用, a row's 升级. The store's offer
// is downloaded and installed on the phone (its adb shell gets the "pm install"), the row leaves the
// list of upgradable apps and the mode's count falls; 应用中心's card of the app, opened before,
// then shows it installed. The screens are kept in build/test-artifacts as
// upgrade_walk_*.png. The summary page's 一键升级 installs every offer.
#include <gtest/gtest.h>

#include "program_walk.h"

namespace kesto::test {
namespace {

using namespace std::chrono_literals;

// Places in the main window (962 × 632), in window coordinates: the apps page's mode drop-down (its
// ▼) and the drop-down's 可更新应用; the mode's text (可更新应用(n)); the first row's 升级 (where the
// other modes show 卸载) and a strip of its green face.
constexpr int kModeDropX = 268, kModeDropY = 115;
constexpr int kModeUpdatableX = 200, kModeUpdatableY = 236;
constexpr int kModeTextX = 140, kModeTextY = 104, kModeTextWidth = 116, kModeTextHeight = 22;
constexpr int kFirstUpgradeX = kFirstUninstallX, kFirstUpgradeY = kFirstUninstallY;
// 应用中心's store page: a strip of the 饭点外卖 card's button (the second card of 手机应用的新版本,
// the offers in package order), beside its text; enabled (升级) it is green, disabled (已安装)
// grey-green.
constexpr int kAppCentreTab = 1;
constexpr int kStoreCardButtonX = 252, kStoreCardButtonY = 403, kStoreCardButtonWidth = 20, kStoreCardButtonHeight = 12;
constexpr uint32_t kStoreEnabled = 0x6FA514, kStoreDisabled = 0xB9C9AD;

// The summary page's upgrade strip: its 一键升级 and its line "N 款应用可升级".
constexpr int kOneKeyUpgradeX = 632, kOneKeyUpgradeY = 348;
constexpr int kStripCountX = 376, kStripCountY = 339, kStripCountWidth = 96, kStripCountHeight = 18;
constexpr size_t kDemoUpgradable = 4;

class UpgradeWalk : public DemoPhoneWalkTest {
protected:
    UpgradeWalk() : DemoPhoneWalkTest("upgrade_walk") {}
    size_t Installs() { return Occurrences(ReadFile(shell_), "pm install"); }
    // The store card's button becomes wholly that colour within the limit.
    bool StoreCardBecomes(uint32_t colour, std::chrono::milliseconds limit) {
        return WaitUntil(
            [&] {
                return walk_.Grab(kStoreCardButtonX, kStoreCardButtonY, kStoreCardButtonWidth, kStoreCardButtonHeight)
                           .Count(colour, 6) == kStoreCardButtonWidth * kStoreCardButtonHeight;
            },
            limit, 200ms);
    }
};

TEST_F(UpgradeWalk, AnUpgradeFromTheAppsPageInstallsTheOfferAndLeavesTheList) {
    StartDemo();
    ASSERT_TRUE(walk_.WaitForLog("AppsManagerController:: Get Upgrade info: OK", 120s)) << walk_.Log();
    // The store page, opened before the upgrade, offers 饭点外卖's new version.
    walk_.Click(TabX(kAppCentreTab), kTabY);
    EXPECT_TRUE(StoreCardBecomes(kStoreEnabled, 60s)) << "the store's card offers no 升级";
    walk_.Keep("upgrade_walk_store.png");
    OpenOption(kAppsOption);
    walk_.Keep("upgrade_walk_apps.png");
    walk_.Click(kModeDropX, kModeDropY);
    walk_.HoldStill(10s);
    walk_.Click(kModeUpdatableX, kModeUpdatableY);
    walk_.HoldStill(10s);
    walk_.Keep("upgrade_walk_updatable.png");
    const ScreenPart count = walk_.Settle(kModeTextX, kModeTextY, kModeTextWidth, kModeTextHeight);

    const size_t before = Installs();
    walk_.Click(kFirstUpgradeX, kFirstUpgradeY);
    ASSERT_TRUE(WaitUntil([&] { return Installs() == before + 1; }, 60s, 200ms))
        << "the upgrade was not installed\n" << ReadFile(shell_) << walk_.Log();
    // The demo lists its upgradable apps in the phone's order: 饭点外卖 (7.3.0, offered 9.0) first.
    EXPECT_TRUE(walk_.WaitForLog("/饭点外卖.apk!", 60s)) << "no \"succeed to install\" of it\n" << walk_.Log();
    EXPECT_TRUE(WaitUntil(
        [&] { return walk_.Grab(kModeTextX, kModeTextY, kModeTextWidth, kModeTextHeight).rgb != count.rgb; }, 30s,
        200ms))
        << "the count of upgradable apps did not change";
    walk_.HoldStill(10s);
    walk_.Keep("upgrade_walk_upgraded.png");

    // The store page, not reloaded, shows the app installed.
    walk_.Click(TabX(kAppCentreTab), kTabY);
    EXPECT_TRUE(StoreCardBecomes(kStoreDisabled, 30s)) << "the store's card still offers 升级";
    walk_.Keep("upgrade_walk_store_upgraded.png");
}

// 我的手机 → 手机首页, the upgrade strip's 一键升级: every upgradable app of the demo phone is
// installed (a "pm install" each) and the strip's count changes.
TEST_F(UpgradeWalk, TheSummaryPagesOneKeyUpgradeInstallsEveryOffer) {
    StartDemo();
    ASSERT_TRUE(walk_.WaitForLog("AppsManagerController:: Get Upgrade info: OK", 120s)) << walk_.Log();
    OpenOption(kSummaryOption);
    walk_.HoldStill(10s);
    walk_.Keep("upgrade_walk_summary.png");
    const ScreenPart count = walk_.Settle(kStripCountX, kStripCountY, kStripCountWidth, kStripCountHeight);

    const size_t before = Installs();
    walk_.Click(kOneKeyUpgradeX, kOneKeyUpgradeY);
    ASSERT_TRUE(WaitUntil([&] { return Installs() == before + kDemoUpgradable; }, 120s, 200ms))
        << "not every upgrade was installed\n" << ReadFile(shell_) << walk_.Log();
    EXPECT_TRUE(WaitUntil(
        [&] { return walk_.Grab(kStripCountX, kStripCountY, kStripCountWidth, kStripCountHeight).rgb != count.rgb; },
        30s, 200ms))
        << "the count of upgradable apps did not change";
    walk_.HoldStill(10s);
    walk_.Keep("upgrade_walk_summary_upgraded.png");
}

}  // namespace
}  // namespace kesto::test
