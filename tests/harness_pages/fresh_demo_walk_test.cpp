// A newcomer's first demo (scripts/start.sh --demo from a program folder holding nothing but the
// staged files, in a fresh home): the .apk association offer is answered, then every main tab and
// every page of the my-phone tab is opened with real clicks. Each holds still within 30 s (no
// loading animation left running) and shows what the demo phone or the demo services serve; 安装
// on the store page of 应用中心 installs the app on the demo phone. Every step's screen is kept in
// build/test-artifacts as fresh_walk_*.png.
#include <gtest/gtest.h>

#include <cstdlib>

#include "program_walk.h"
#include "support/window_manager.h"

namespace kesto::test {
namespace {

using namespace std::chrono_literals;

// Places in the main window (962 × 632), in window coordinates: the .apk offer's 暂不.
constexpr int kOfferLaterX = 355, kOfferLaterY = 201;
// The store page's 安装 of its first app the phone lacks, in 应用中心.
constexpr int kStoreInstallX = 541, kStoreInstallY = 256;  // 记账本, not on the demo phone

// Whether the page below the title band holds still within 30 s of being opened (a generous
// bound for a busy machine).
bool HoldsStill(ProgramWalk& walk) { return walk.HoldStill(30s); }

TEST(FreshDemoWalk, TheOfferIsAnsweredAndEveryTabAndPageShowsTheDemoAndTheStoreInstallsOnThePhone) {
    TempDir journal{"kesto-fresh-walk"};
    const std::filesystem::path shell = journal.path() / "adb-shell.txt";
    ProgramWalk walk(ProgramHarness::Settings::None);
    ASSERT_TRUE(walk.harness().ok());
    const WindowManager windowManager;  // places the main window as a desktop does, after the program asked
    ASSERT_TRUE(windowManager.ok()) << "the window manager (openbox) did not take the display";
    ASSERT_TRUE(walk.StartDemo({"KESTO_PHONESIM_OPTIONS=--adb-journal " + shell.string()}))
        << walk.harness().Output();

    // The offer in front of the drawn main window: 暂不.
    ASSERT_NE(walk.WaitForWindow("ApkLinkDialog", 30s).id, 0u) << walk.Log();
    walk.harness().display().WaitUntilDrawn(walk.WaitForWindow("ApkLinkDialog"), 60s);
    const X11Window offer = walk.WaitForWindow("ApkLinkDialog");  // placed over the main window by now
    walk.Settle(offer);
    walk.Keep("fresh_walk_offer.png");
    // Centred over the main window where the window manager put it (the offer follows the main
    // window's late placement, which a busy machine may bring after the offer held still).
    X11Window mainWindow, placed;
    const auto centred = [&] {
        mainWindow = walk.WaitForWindow("KestoPhoneHelperWnd");
        placed = walk.WaitForWindow("ApkLinkDialog");
        return std::abs((placed.x + placed.width / 2) - (mainWindow.x + mainWindow.width / 2)) <= 2 &&
               std::abs((placed.y + placed.height / 2) - (mainWindow.y + mainWindow.height / 2)) <= 2;
    };
    WaitUntil(centred, 10s, 100ms);
    EXPECT_NEAR(placed.x + placed.width / 2, mainWindow.x + mainWindow.width / 2, 2) << "the offer is off the main window's centre";
    EXPECT_NEAR(placed.y + placed.height / 2, mainWindow.y + mainWindow.height / 2, 2) << "the offer is off the main window's centre";
    // The connecting dialog can come over the offer while the demo phone connects: 暂不 is clicked
    // once nothing covers it, and again when a dialog came over it meanwhile.
    const bool answered = WaitUntil(
        [&] {
            if (!walk.WaitForNoWindow("ConnectingDialog", 60s)) return false;
            const X11Window now = walk.WaitForWindow("ApkLinkDialog", 1s);
            if (now.id == 0) return true;
            walk.ClickIn(now, kOfferLaterX, kOfferLaterY);
            return walk.WaitForNoWindow("ApkLinkDialog", 5s);
        },
        120s, 100ms);
    EXPECT_TRUE(answered) << "暂不 did not close the offer";
    ASSERT_TRUE(walk.WaitForLog("the contacts sync ended: 150 contacts cached", 90s)) << walk.harness().Output();
    // The walk's network has nothing but loopback, where the demo's server answers: the program asks
    // it which of the phone's apps have upgrades.
    EXPECT_TRUE(walk.WaitForLog("AppsManagerController:: Get Upgrade info: OK", 60s))
        << "the demo's server was never asked for upgrades";

    // The my-phone tab's seven pages.
    const char* pages[] = {"summary", "apps", "pictures", "music", "videos", "sms", "contacts"};
    for (int option = 0; option < 7; ++option) {
        // Clicked again when the busy program let a click pass (the options of pictures, music
        // and videos come once the phone's details arrived).
        EXPECT_TRUE(walk.ClickUntil(kOptionX, OptionY(option), [&] { return walk.OptionChosen(option); }))
            << pages[option] << " never showed selected";
        EXPECT_TRUE(HoldsStill(walk)) << pages[option] << " still moves after 30 s";
        walk.Keep(std::string("fresh_walk_myphone_") + pages[option] + ".png");
    }

    // The other four tabs, 应用中心 last, where 安装 on the store's first app installs it.
    const char* tabs[] = {"", "appcenter", "musiccenter", "im", "security"};
    for (int tab : {2, 3, 4, 1}) {
        walk.Click(TabX(tab), kTabY);
        EXPECT_TRUE(HoldsStill(walk)) << tabs[tab] << " still moves after 30 s";
        walk.Keep(std::string("fresh_walk_") + tabs[tab] + ".png");
    }
    walk.Click(kStoreInstallX, kStoreInstallY);
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(shell).find("pm install") != std::string::npos; }, 30s, 200ms))
        << ReadFile(shell);
    walk.Keep("fresh_walk_appcenter_installed.png");
    walk.End("fresh_walk.log");
}

}  // namespace
}  // namespace kesto::test
