// An app's state as a user meets it on the demo (scripts/start.sh --demo through the program
// harness, under a window manager, real pointer and key input): 阅读书城 installed from the store of
// 应用中心, which the store's card and the summary page's highlighted app then show installed; the
// app uninstalled again with 卸载 of 应用管理, after which both offer to install it again, also
// after tab switches; and the store's 安装 installs it a second time. Then 下载管理 → 已下载 → 软件:
// the row of the installed download, whose 安装 shows disabled. The demo phone pushes a package's
// removal a second after its uninstall's answer, as the user's phone did. And the summary page's
// own installs: the highlighted app's 一键安装, and the 安装 a recommended app's cell shows under
// the pointer, each ending with the app on the phone. Every step waits for what it acts on; the
// screens are kept in build/test-artifacts as app_state_*.png.
#include <gtest/gtest.h>

#include <memory>

#include "program_walk.h"

namespace kesto::test {
namespace {

using namespace std::chrono_literals;

// Places in the main window (962 × 632), in window coordinates.
constexpr int kAppCentreTab = 1;
// The store page: the first card's 安装 (阅读书城, the summary page's highlighted app too), a strip
// of the button beside its text; enabled it is green, disabled grey-green.
constexpr int kStoreInstallX = 117, kStoreInstallY = 256;
constexpr int kStoreButtonX = 40, kStoreButtonY = 250, kStoreButtonWidth = 20, kStoreButtonHeight = 12;
constexpr uint32_t kStoreEnabled = 0x6FA514, kStoreDisabled = 0xB9C9AD;
// The summary page's recommended apps' grid: the second cell (天气预报; the first is 阅读书城, the highlighted app), its icon and the 安装 it shows in its
// name's place while the pointer is over it.
constexpr int kSecondCellIconX = 817, kSecondCellIconY = 361;
constexpr int kSecondCellInstallX = 817, kSecondCellInstallY = 398;
constexpr int kSecondCellButtonX = 792, kSecondCellButtonY = 390, kSecondCellButtonWidth = 50, kSecondCellButtonHeight = 16;
// A place far from the cells: the status line.
constexpr int kAwayX = 400, kAwayY = 600;
// In the download manager (its window's coordinates, a 16-pixel shadow around it): 已下载.
constexpr int kDownloadedX = 80, kDownloadedY = 101;
constexpr int kDownloadsCloseX = 798, kDownloadsCloseY = 34;
// The title band's 下载管理 icon, around the place clicked.
constexpr int kDownloadsIconX = kDownloadsX - 8, kDownloadsIconY = kDownloadsY - 8, kDownloadsIconSize = 16;
// The first downloaded row's 安装, a strip of it left of its text: grey while disabled.
constexpr int kRowInstallX = 684, kRowInstallY = 146, kRowInstallWidth = 6, kRowInstallHeight = 10;
constexpr uint32_t kRowInstallDisabled = 0xEEF1EA;

constexpr const char* kPackage = "com.kesto.demo.bookcity";

class AppStateWalk : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(walk_.harness().ok());
        windowManager_ = std::make_unique<WindowManager>();  // on the harness's display
        ASSERT_TRUE(windowManager_->ok()) << "the window manager (openbox) did not take the display";
        ASSERT_TRUE(walk_.StartDemo({"KESTO_PHONESIM_OPTIONS=--adb-journal " + shell_.string() +
                                     " --removal-push-after 1000"}))
            << walk_.harness().Output();
        running_ = true;
        ASSERT_TRUE(walk_.WaitForLog("the contacts sync ended: 150 contacts cached", 120s))
            << walk_.harness().Output();
    }
    void TearDown() override {
        if (running_) walk_.End("app_state_walk.log");
    }

    // The my-phone tab, then its option until it shows chosen, and its page held still.
    void OpenOption(int option) {
        walk_.Click(TabX(0), kTabY);
        ASSERT_TRUE(walk_.ClickUntil(kOptionX, OptionY(option), [&] { return walk_.OptionChosen(option); }))
            << "option " << option << " never showed chosen";
        walk_.HoldStill();
    }
    // The store's first card's button: "enabled" (安装), "disabled" (已安装 and the other waits)
    // or "" while the page shows neither.
    std::string StoreButton() {
        const ScreenPart button = walk_.Grab(kStoreButtonX, kStoreButtonY, kStoreButtonWidth, kStoreButtonHeight);
        const int all = kStoreButtonWidth * kStoreButtonHeight;
        if (button.Count(kStoreEnabled, 6) == all) return "enabled";
        if (button.Count(kStoreDisabled, 6) == all) return "disabled";
        return "";
    }
    bool StoreButtonBecomes(const std::string& state, std::chrono::milliseconds limit = 30s) {
        return WaitUntil([&] { return StoreButton() == state; }, limit, 200ms);
    }
    size_t Installs() { return Occurrences(ReadFile(shell_), "pm install"); }

    TempDir work_{"kesto-app-state-walk"};
    std::filesystem::path shell_ = work_.path() / "adb-shell.txt";
    ProgramWalk walk_;
    std::unique_ptr<WindowManager> windowManager_;
    bool running_ = false;
};

TEST_F(AppStateWalk, AnAppUninstalledFromTheAppsPageCanBeInstalledAgainFromTheStore) {
    // Installed from the store: the card and the summary page's highlighted app show it installed.
    walk_.Click(TabX(kAppCentreTab), kTabY);
    ASSERT_TRUE(StoreButtonBecomes("enabled", 60s)) << "the store's first card offers no 安装";
    walk_.Keep("app_state_store.png");
    const size_t before = Installs();  // the companion app's
    walk_.Click(kStoreInstallX, kStoreInstallY);
    ASSERT_TRUE(WaitUntil([&] { return Installs() == before + 1; }, 60s, 200ms)) << ReadFile(shell_);
    EXPECT_TRUE(walk_.WaitForLog("succeed to install", 60s)) << walk_.Log();
    EXPECT_TRUE(StoreButtonBecomes("disabled")) << "the card does not show the app installed";
    walk_.Keep("app_state_store_installed.png");
    OpenOption(kSummaryOption);
    const ScreenPart theOneInstalled = walk_.TheOneButton();
    walk_.Keep("app_state_summary_installed.png");

    // 卸载 of the app's row in 应用管理 (a package the phone reports installed is listed on top),
    // 确定: the phone removes it.
    OpenOption(kAppsOption);
    walk_.Keep("app_state_apps.png");
    walk_.Click(kFirstUninstallX, kFirstUninstallY);
    ASSERT_TRUE(walk_.Answer(kQuestionOkX, kQuestionOkY, "app_state_uninstall_question.png"))
        << "no question, or it stayed";
    ASSERT_TRUE(walk_.WaitForLog(std::string("succeed to uninstall ") + kPackage + " application!", 60s))
        << "the first row was not the app installed from the store\n"
        << walk_.Log();

    // The summary page's highlighted app offers its install again, and so does the store's card,
    // after tab switches too.
    OpenOption(kSummaryOption);
    EXPECT_TRUE(WaitUntil(
        [&] { return walk_.TheOneButton().rgb != theOneInstalled.rgb; }, 30s,
        200ms))
        << "the highlighted app still shows 已安装";
    walk_.Keep("app_state_summary_uninstalled.png");
    for (int visit = 1; visit <= 2; ++visit) {
        walk_.Click(TabX(kAppCentreTab), kTabY);
        EXPECT_TRUE(StoreButtonBecomes("enabled")) << "visit " << visit << ": the card still shows 已安装";
        walk_.Keep("app_state_store_uninstalled_" + std::to_string(visit) + ".png");
        if (visit == 1) OpenOption(kAppsOption);
    }

    // The store's 安装 installs it once more.
    walk_.Click(kStoreInstallX, kStoreInstallY);
    EXPECT_TRUE(WaitUntil([&] { return Installs() == before + 2; }, 60s, 200ms)) << "no second install\n"
                                                                        << ReadFile(shell_);
    EXPECT_TRUE(StoreButtonBecomes("disabled", 60s));
    walk_.Keep("app_state_store_installed_again.png");

    // 下载管理 → 已下载 → 软件: the downloaded row of the installed app.
    walk_.Hover(kAwayX, kAwayY);
    const ScreenPart icon = walk_.Settle(kDownloadsIconX, kDownloadsIconY, kDownloadsIconSize, kDownloadsIconSize);
    walk_.Click(kDownloadsX, kDownloadsY);
    const X11Window downloads = walk_.WaitForWindow("DownloadManagerDialog");
    ASSERT_NE(downloads.id, 0u);
    walk_.SettleWindow(downloads.id, 10s);
    walk_.Keep("app_state_download_manager.png");
    walk_.ClickIn(downloads, kDownloadedX, kDownloadedY);
    walk_.SettleWindow(downloads.id, 10s);
    walk_.Keep("app_state_downloaded.png");
    // Its row reads 已安装, and its 安装 (the download is the phone's version) shows disabled.
    const auto rowInstall = [&] {
        return walk_.Grab(downloads.x - walk_.main().x + kRowInstallX, downloads.y - walk_.main().y + kRowInstallY,
                          kRowInstallWidth, kRowInstallHeight);
    };
    EXPECT_TRUE(WaitUntil([&] { return rowInstall().Count(kRowInstallDisabled, 4) == kRowInstallWidth * kRowInstallHeight; },
                          15s, 200ms))
        << "the installed row's 安装 does not look disabled";
    // Closed with its ✕, the pointer over the main window away from 下载管理: the icon is back.
    walk_.ClickIn(downloads, kDownloadsCloseX, kDownloadsCloseY);
    EXPECT_TRUE(walk_.WaitForNoWindow("DownloadManagerDialog"));
    EXPECT_TRUE(WaitUntil(
        [&] { return walk_.Grab(kDownloadsIconX, kDownloadsIconY, kDownloadsIconSize, kDownloadsIconSize).rgb == icon.rgb; },
        10s, 200ms))
        << "the 下载管理 icon does not show as before the download manager";
    walk_.Keep("app_state_download_manager_closed.png");
}

// 手机首页: the highlighted app's 一键安装, then a recommended app's 安装 (the pointer over its cell
// first, as a user's): each app is downloaded and installed on the phone, and its button reads so.
TEST_F(AppStateWalk, TheSummaryPagesHighlightedAndRecommendedAppsInstallOnThePhone) {
    OpenOption(kSummaryOption);
    ASSERT_TRUE(WaitUntil([&] { return walk_.TheOneOffered(); }, 60s, 200ms))
        << "the highlighted app offers no 一键安装";
    const ScreenPart offered = walk_.Settle(kTheOneX, kTheOneY, kTheOneWidth, kTheOneHeight);
    walk_.Keep("app_state_summary_offer.png");
    const size_t before = Installs();  // the companion app's
    walk_.Click(kTheOneX + kTheOneWidth / 2, kTheOneY + kTheOneHeight / 2);
    ASSERT_TRUE(WaitUntil([&] { return Installs() == before + 1; }, 60s, 200ms))
        << "the highlighted app was not installed\n" << ReadFile(shell_) << walk_.Log();
    EXPECT_TRUE(walk_.WaitForLog("/阅读书城.apk!", 60s)) << "no \"succeed to install\" of it\n" << walk_.Log();
    EXPECT_TRUE(WaitUntil([&] { return walk_.TheOneButton().rgb != offered.rgb; }, 30s, 200ms)) << "the button still offers the install";
    walk_.Keep("app_state_summary_one_installed.png");

    const auto cellButton = [&] {
        return walk_.Grab(kSecondCellButtonX, kSecondCellButtonY, kSecondCellButtonWidth, kSecondCellButtonHeight);
    };
    const ScreenPart named = walk_.Settle(kSecondCellButtonX, kSecondCellButtonY, kSecondCellButtonWidth,
                                          kSecondCellButtonHeight);  // the app's name, no pointer over it
    walk_.Hover(kSecondCellIconX, kSecondCellIconY);
    ASSERT_TRUE(WaitUntil([&] { return cellButton().Count(kStoreEnabled, 40) > 200; }, 10s, 200ms))
        << "the cell shows no 安装 under the pointer";
    const ScreenPart install = walk_.Settle(kSecondCellButtonX, kSecondCellButtonY, kSecondCellButtonWidth,
                                            kSecondCellButtonHeight);
    walk_.Keep("app_state_summary_hover.png");
    walk_.Click(kSecondCellInstallX, kSecondCellInstallY);
    ASSERT_TRUE(WaitUntil([&] { return Installs() == before + 2; }, 60s, 200ms))
        << "the recommended app was not installed\n" << ReadFile(shell_) << walk_.Log();
    EXPECT_TRUE(walk_.WaitForLog("/天气预报.apk!", 60s)) << "no \"succeed to install\" of it\n" << walk_.Log();
    EXPECT_TRUE(WaitUntil([&] { return cellButton().rgb != install.rgb; }, 30s, 200ms)) << "the cell still offers 安装";
    walk_.Keep("app_state_summary_cell_installed.png");
    walk_.Hover(kAwayX, kAwayY);  // straight from the button, far from the cell
    EXPECT_TRUE(WaitUntil([&] { return cellButton().rgb == named.rgb; }, 10s, 200ms))
        << "the cell keeps its hover look with the pointer away";
    walk_.Keep("app_state_summary_cell_left.png");
}

}  // namespace
}  // namespace kesto::test
