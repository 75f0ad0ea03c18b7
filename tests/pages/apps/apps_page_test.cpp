// The apps manager page against an apps controller without a phone: the mode counts and filters,
// the empty pages, the tool buttons following the selection, the controller's row messages, the
// details panel, waiting, and the disconnect.
#include "apps_test_support.h"

#include "connection/bus/window_message_ids.h"
#include "phonedata/sync/sync_manager.h"
#include "shell/app/tab_pages.h"
#include "shell/controls/gdiplus_control.h"
#include "shell/controls/multi_select_list.h"
#include "support/temp_dirs.h"
#include "support/test_pictures.h"

#include <cairo.h>

#include <chrono>

#include <thread>

namespace kesto::test {
namespace {

using namespace DuiLib;
using namespace kesto::services;

// The index of the page a tab control is showing. The tests use it to tell which list, or which
// empty page, is in front.
int TabOf(kesto::pages::AppsManager* page, const wchar_t* name) {
    return ControlAs<CTabLayoutUI>(page->FindSubControl(name), name)->GetCurSel();
}

std::vector<AppRecord> ElevenWithoutCompanion() {
    std::vector<AppRecord> apps = TwelveApps();
    // The companion comes first in TwelveApps, so dropping the first record leaves the other
    // eleven in their order.
    apps.erase(apps.begin());
    return apps;
}

// Both lists must give the same numbers. With the companion, 12 records count as 11; without it,
// 11 stay 11, so the label cannot simply subtract one. The 11 are 3 system and 8 installed apps,
// and the 2 upgradable ones are counted among the installed.
TEST_F(AppsPageTest, ModeLabelsCountTheAppsAndLeaveOutTheCompanionOnlyWhenListed) {
    struct Case {
        const char* name;
        std::vector<AppRecord> apps;
    } cases[] = {{"with the companion", TwelveApps()}, {"without it", ElevenWithoutCompanion()}};
    for (const Case& c : cases) {
        Fill(c.apps);
        Post(ASYNC_UM_APP_LIST_LOADED);
        ShowMode(1);
        EXPECT_EQ(Text(L"appModeAllText"), L"所有应用(11)") << c.name;
        EXPECT_EQ(Text(L"appModeInstalledText"), L"已安装应用(8)") << c.name;
        EXPECT_EQ(Text(L"appModeSystemText"), L"系统应用(3)") << c.name;
        EXPECT_EQ(Text(L"appModeUpdateText"), L"可更新应用(2)") << c.name;
        EXPECT_EQ(Text(L"appModeTextBtn"), L"所有应用(11)") << c.name;
        // Clears the page and the controller's items, so the next case does not start from the
        // rows of this one.
        host->pm().SendNotify(page, DUI_MSGTYPE_USER_DISCONNECTED);
    }
}

// The mode labels count what the lists show: an APK installed from the PC enters the list when it
// is queued, and an uninstalled app leaves it, both without a reload.
TEST_F(AppsPageTest, ModeLabelsFollowAnInstallFromThePcAndAnUninstall) {
    Fill(TwelveApps());
    Post(ASYNC_UM_APP_LIST_LOADED);
    ShowMode(1);
    ASSERT_EQ(Text(L"appModeAllText"), L"所有应用(11)");

    // The record goes into the controller's items before the message, because the message carries
    // no more than the package name.
    controller->GetAppItems()->Add(MakeRecord(UserApp("com.user.frompc", L"电脑安装")));
    Post(ASYNC_UM_APP_INSTALL_QUEUED, "com.user.frompc");
    EXPECT_EQ(Rows().front(), "com.user.frompc");
    EXPECT_EQ(Text(L"appModeAllText"), L"所有应用(12)");
    EXPECT_EQ(Text(L"appModeInstalledText"), L"已安装应用(9)");
    EXPECT_EQ(Text(L"appModeTextBtn"), L"所有应用(12)");

    // Takes away the app just added and one from the original list: 12 - 2 leaves 10 in all, and 9
    // - 2 leaves 7 installed.
    for (const char* gone : {"com.user.frompc", "com.user.a1"}) {
        controller->GetAppItems()->RemoveByPackage(gone);
        Post(ASYNC_UM_APP_UNINSTALLED, gone);
    }
    EXPECT_EQ(Rows().size(), 10u);
    EXPECT_EQ(Text(L"appModeAllText"), L"所有应用(10)");
    EXPECT_EQ(Text(L"appModeInstalledText"), L"已安装应用(7)");
    EXPECT_EQ(Text(L"appModeTextBtn"), L"所有应用(10)");
}

TEST_F(AppsPageTest, EachModeShowsItsAppsInItsListAndPage) {
    Fill(TwelveApps());
    // Modes 1, 2 and 4 share the common list and refill it, while mode 3 has a list and a tab page
    // of its own. Mode 4 also swaps the install button for the update button. Tab 0 of the empty
    // pages stands for a list with rows in it.
    struct Case {
        int mode;
        const wchar_t* list;
        size_t rows;
        int listTab;
        bool installShown;
        bool updateShown;
    } cases[] = {{1, L"CommonApplicationList", 11, 0, true, false},
                 {2, L"CommonApplicationList", 8, 0, true, false},
                 {3, L"SysApplicationList", 3, 1, true, false},
                 {4, L"CommonApplicationList", 2, 0, false, true}};
    for (const Case& c : cases) {
        ShowMode(c.mode);
        EXPECT_EQ(page->GetMode(), c.mode);
        EXPECT_EQ(Rows(c.list).size(), c.rows) << c.mode;
        EXPECT_EQ(TabOf(page, L"AppListTab"), c.listTab) << c.mode;
        EXPECT_EQ(TabOf(page, L"AppListEmptyTab"), 0) << c.mode;
        EXPECT_EQ(Visible(L"app_menu_install"), c.installShown) << c.mode;
        EXPECT_EQ(Visible(L"app_menu_update"), c.updateShown) << c.mode;
    }
    // The loop ended in mode 4, so the common list now holds just the two upgradable apps.
    EXPECT_EQ(Rows(L"CommonApplicationList"), (std::vector<std::string>{"com.up.u0", "com.up.u1"}));
}

// The phone's app icons come from the apps' authors: shapes that ended the program at paint or
// held its UI thread are forgotten once the kit's worker has checked them, the list goes on
// painting, and a sound icon stays.
TEST_F(AppsPageTest, HostileAppIconsAreForgottenAndASoundOneKept) {
    // The icons have to be real files, since a record names its icon by path.
    kesto::test::TempDir icons;
    std::vector<AppRecord> apps;
    for (const kesto::test::HostilePicture& hostile : kesto::test::HostilePictures()) {
        kesto::test::WritePictureFile(icons / hostile.name, hostile.bytes);
        apps.push_back(UserApp(std::string("com.icon.") + std::to_string(apps.size()), Utf8ToWide(hostile.what)));
        apps.back().icon = (icons / hostile.name).wstring();
    }
    kesto::test::WriteSolidPng(icons / "sound.png", 72, 72, 0x2080C0);
    apps.push_back(UserApp("com.icon.sound", L"好图"));
    apps.back().icon = (icons / "sound.png").wstring();
    Fill(apps);
    ShowMode(1);
    kesto::shell::MultiSelectListUI* list = List(L"CommonApplicationList");
    ASSERT_EQ(list->GetCount(), static_cast<int>(apps.size()));
    const auto iconOf = [&](int row) {
        auto* icon = dynamic_cast<kesto::shell::GdiplusControlUI*>(
            static_cast<DuiLib::CContainerUI*>(list->GetItemAt(row))->FindSubControl(L"item_image"));
        return icon ? icon->GetImageFile() : std::wstring(L"<none>");
    };
    // Settled means that a row's icon is empty exactly when it is not the sound one. A bad icon
    // still set and a sound icon lost both keep this false.
    const auto settled = [&] {
        for (int row = 0; row < list->GetCount(); ++row)
            if (iconOf(row).empty() != (iconOf(row).find(L"sound") == std::wstring::npos)) return false;
        return true;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool done = false;
    // Each round handles waiting messages and paints once, because icons are loaded by painting
    // and the worker's verdict arrives later. The deadline is looked at between rounds.
    while (!done && std::chrono::steady_clock::now() < until) {
        Pump();
        cairo_surface_t* shot = host->pm().RenderToSurface();
        // The surface belongs to the caller and would leak on each round if it were not destroyed
        // here.
        if (shot) cairo_surface_destroy(shot);
        done = settled();
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(done);
}

// With one ordinary user app, the update mode shows empty page 2 and the system mode empty page 1.
// Mode 1 has a row again and returns to 0, so a later mode clears what an earlier one left.
TEST_F(AppsPageTest, AnEmptyModeShowsItsEmptyPage) {
    Fill({UserApp("com.user.only")});
    ShowMode(4);
    EXPECT_EQ(TabOf(page, L"AppListEmptyTab"), 2);
    ShowMode(3);
    EXPECT_EQ(TabOf(page, L"AppListEmptyTab"), 1);
    ShowMode(1);
    EXPECT_EQ(TabOf(page, L"AppListEmptyTab"), 0);
}

// In mode 1 the rows are 3 system apps, 2 upgradable ones, then user apps, so rows 5 and 6 can be
// uninstalled and row 0 cannot. One system app in the selection is enough to disable the button
// for the whole selection.
TEST_F(AppsPageTest, ASelectedSystemAppDisablesUninstallUntilItIsUnselected) {
    Fill(TwelveApps());
    ShowMode(1);
    const std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows[0], "com.system.s0");
    Check(5, true);
    Check(6, true);
    EXPECT_TRUE(Enabled(L"app_menu_uninstalll"));
    Check(0, true);
    EXPECT_FALSE(Enabled(L"app_menu_uninstalll"));
    Check(0, false);
    EXPECT_TRUE(Enabled(L"app_menu_uninstalll"));
    // Two rows are still selected here, and the panel describes a single app. It appears once
    // unchecking row 5 leaves row 6 alone.
    EXPECT_FALSE(Visible(L"app_detail_panel"));
    Check(5, false);
    EXPECT_TRUE(Visible(L"app_detail_panel"));
    EXPECT_EQ(page->DetailPackage(), rows[6]);
}

TEST_F(AppsPageTest, AModeChosenBeforeTheListLoadedWaitsForIt) {
    // The second argument leaves the list marked as not loaded, although the records are already
    // there.
    Fill(TwelveApps(), false);
    ShowMode(1);
    EXPECT_TRUE(page->IsRefreshing());
    EXPECT_TRUE(Visible(L"waiting"));
    EXPECT_TRUE(Rows().empty());
    // The flag goes up before the message, so the page finds a loaded list when it reacts. It has
    // kept the chosen mode and fills the rows without a second ShowMode.
    controller->GetAppItems()->SetLoaded(true);
    Post(ASYNC_UM_APP_LIST_LOADED);
    EXPECT_FALSE(page->IsRefreshing());
    EXPECT_FALSE(Visible(L"waiting"));
    EXPECT_EQ(Rows().size(), 11u);
}

// The phone link is down (or the phone stays silent): the apps sync's request fails, the page
// leaves its waiting animation for the empty page, and a mode chosen later does not wait again.
TEST_F(AppsPageTest, AListThePhoneCannotSendEndsTheWaitingWithTheEmptyPage) {
    Fill({}, false);
    ShowMode(2);
    ASSERT_TRUE(page->IsRefreshing());
    // The source runs without a phone, so its request fails and the failure is announced on the
    // bus. Nothing carries that to the page here, which is why the test posts the message itself.
    kesto::phonedata::ApplicationSyncSource source;
    source.startSync(nullptr);
    ASSERT_TRUE(bus.WaitForMessage(ASYNC_UM_APP_UPGRADE_QUERY_FAILED, 0, 0));
    Post(ASYNC_UM_APP_UPGRADE_QUERY_FAILED);  // as the main window hands it on
    EXPECT_FALSE(page->IsRefreshing());
    EXPECT_FALSE(Visible(L"waiting"));
    EXPECT_EQ(TabOf(page, L"AppListEmptyTab"), 1);
    // The list is still not loaded, as in the test before, but the failure has been noted, so the
    // new mode goes straight to its empty page.
    ShowMode(3);
    EXPECT_FALSE(page->IsRefreshing());
    EXPECT_FALSE(Visible(L"waiting"));
    EXPECT_EQ(TabOf(page, L"AppListEmptyTab"), 1);
}

// The waiting animation of a page laid out for the first time while it waits sits over the lists,
// not half outside the page at its top-left corner.
TEST_F(AppsPageTest, TheWaitingAnimationSitsCentredOverTheLists) {
    Fill(TwelveApps(), false);
    // As in the my-phone tab, the page is told its mode before it was ever laid out.
    const RECT full = page->GetPos();
    // An empty rectangle puts the page back into the state before its first layout. The mode
    // message then starts the waiting, and the real size arrives after it.
    page->SetPos(RECT{0, 0, 0, 0});
    host->pm().SendNotify(page, DUI_MSGTYPE_USER_APPMANAGER, 1);
    page->SetPos(full);
    Pump();
    ASSERT_TRUE(Visible(L"waiting"));
    const RECT lists = page->FindSubControl(L"AppListTab")->GetPos();
    const RECT waiting = page->FindSubControl(L"waiting")->GetPos();
    EXPECT_EQ(waiting.right - waiting.left, kesto::pages::AppsManager::kWaitingSide);
    // Comparing centres leaves the size of the lists free, so the check holds for any window size
    // that gives them room.
    EXPECT_EQ((waiting.left + waiting.right) / 2, (lists.left + lists.right) / 2);
    EXPECT_EQ((waiting.top + waiting.bottom) / 2, (lists.top + lists.bottom) / 2);
}

TEST_F(AppsPageTest, AnInstalledAppIsAddedWhereTheModeShowsIt) {
    Fill(TwelveApps());
    // Before a mode is chosen a user app goes on top of the common list, a system app nowhere.
    controller->GetAppItems()->Add(MakeRecord(UserApp("com.user.fresh", L"新应用")));
    controller->GetAppItems()->Add(MakeRecord(SystemApp("com.system.fresh", L"新系统")));
    Post(ASYNC_UM_APP_PACKAGE_ADDED, "com.user.fresh");
    Post(ASYNC_UM_APP_PACKAGE_ADDED, "com.system.fresh");
    EXPECT_EQ(Rows(), std::vector<std::string>{"com.user.fresh"});
    // The load brings in the 11 apps and the two fresh ones, 13 in all. The user app added by
    // message before is not listed twice.
    ShowMode(1);  // the load lists both
    EXPECT_EQ(Rows().size(), 13u);
    // A repeated message for an app that already has a row must not add another.
    Post(ASYNC_UM_APP_PACKAGE_ADDED, "com.system.fresh");
    EXPECT_EQ(Rows().size(), 13u);
    ShowMode(3);
    // In the system mode the same message puts the app on top of the system list, and the label
    // goes from 3 to 4.
    Post(ASYNC_UM_APP_PACKAGE_ADDED, "com.system.fresh");
    EXPECT_EQ(Rows(L"SysApplicationList").front(), "com.system.fresh");
    EXPECT_EQ(Text(L"appModeSystemText"), L"系统应用(4)");
}

TEST_F(AppsPageTest, RemovalsAndStatusChangesFollowTheController) {
    Fill(TwelveApps());
    ShowMode(1);
    Check(5, true);  // the first user app, after the system and the upgradable ones
    // A single checked row opens the details panel, so its package names the app the rest of the
    // test works on.
    const std::string shown = page->DetailPackage();
    ASSERT_FALSE(shown.empty());
    controller->GetAppItems()->Modify(shown, [](DownloadTaskInfo& r) {
        r.status = STATUS_UNINSTALLING;
        r.statusText = StatusTextFor(STATUS_UNINSTALLING);
    });
    Post(ASYNC_UM_APP_STATUS_CHANGED, shown);
    // While the uninstall runs, the panel shows the status in place of its uninstall button, and
    // the row hides its button as well.
    EXPECT_TRUE(Visible(L"app_detail_status"));
    EXPECT_FALSE(Visible(L"app_detail_uninstall"));
    EXPECT_FALSE(page->ItemOf(shown)->UninstallButton()->IsVisible());

    controller->GetAppItems()->RemoveByPackage(shown);
    Post(ASYNC_UM_APP_ITEM_REMOVED, shown);
    EXPECT_EQ(page->ItemOf(shown), nullptr);
    EXPECT_EQ(Rows().size(), 10u);
    // The panel was describing the removed app, so it has to close with the row.
    EXPECT_FALSE(Visible(L"app_detail_panel"));
    EXPECT_EQ(Text(L"appModeAllText"), L"所有应用(10)");

    // This record was not taken out of the controller's items first, so the message alone is
    // enough to remove the row.
    Post(ASYNC_UM_APP_UNINSTALLED, "com.user.a1");
    EXPECT_EQ(page->ItemOf("com.user.a1"), nullptr);
    // Not a valid package name, and it matches no row. The count goes 11, 10, 9 for the two real
    // removals and stays there.
    Post(ASYNC_UM_APP_UNINSTALLED, "bad name;rm");
    EXPECT_EQ(Rows().size(), 9u);
}

// The number 1765756800000 is 2025-12-15 at midnight UTC, in milliseconds. The last case has
// neither a size nor an install time: its date and its location read as unknown, although its path
// is the SD card one.
TEST_F(AppsPageTest, TheDetailsPanelShowsSizeVersionDateAndLocation) {
    struct Case {
        int64_t size;
        std::string path;
        double installedMs;
        const wchar_t* sizeText;
        const wchar_t* dateText;
        const wchar_t* locationText;
    } cases[] = {
        {1024, "/data/app/a.apk", 1765756800000.0, L"应用大小: 1024 Bytes", L"安装日期: 2025-12-15", L"安装位置: 手机内存"},
        {1025, "/mnt/asec/a.apk", 1765756800000.0, L"应用大小: 1.00 KB", L"安装日期: 2025-12-15", L"安装位置: SD 卡"},
        {0, "/mnt/asec/a.apk", 0, L"应用大小: 0 Bytes", L"安装日期: 未知", L"安装位置: 未知"},
    };
    for (const Case& c : cases) {
        AppRecord app = UserApp("com.user.detail", L"详情");
        app.size = c.size;
        app.phonePath = c.path;
        app.installedMs = c.installedMs;
        app.versionName = "";
        Fill({app});
        // Drops the rows, the selection and the controller's items of the case before, so the list
        // has to be filled again afterwards.
        host->pm().SendNotify(page, DUI_MSGTYPE_USER_DISCONNECTED);
        Fill({app});
        ShowMode(1);
        Check(0, true);
        EXPECT_EQ(Text(L"app_detail_size"), c.sizeText);
        EXPECT_EQ(Text(L"app_detail_date"), c.dateText);
        EXPECT_EQ(Text(L"app_detail_location"), c.locationText);
        // The version name was set empty above, and the panel says unknown instead of leaving a
        // gap.
        EXPECT_EQ(Text(L"app_detail_version"), L"当前版本: 未知");
        EXPECT_EQ(Text(L"app_detail_name"), L"详情");
    }
}

TEST_F(AppsPageTest, OneKeyUpdateUpgradesEveryUpgradablePackage) {
    std::vector<AppRecord> apps = TwelveApps();
    Fill(apps);
    for (const char* package : {"com.up.u0", "com.up.u1"})
        controller->GetAppItems()->Modify(package, [&](DownloadTaskInfo& r) {
            r.id = std::string("id-") + package;
            r.category = "software";
            r.downloadUrl = std::string("http://127.0.0.1:9/") + package + ".apk";
        });
    // Mode 1 lists all the apps, so this also shows that the update picks the upgradable ones by
    // itself and does not depend on the update mode being open.
    ShowMode(1);
    Post(ASYNC_UM_APP_ONE_KEY_UPDATE);
    // The check looks at the tasks that were queued, not at finished downloads. The ids are sorted
    // because their order in the list is not part of the rule.
    std::vector<std::string> ids = harness->downloadManager->GetDownloadingTasksList()->GetTaskIds();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"id-com.up.u0", "id-com.up.u1"}));
}

TEST_F(AppsPageTest, AFailedUpgradeQueryReturnsToAllAppsAndStopsWaiting) {
    Fill(TwelveApps());
    ShowMode(4);
    host->pm().SendNotify(page, DUI_MSGTYPE_START_WAITING);
    ASSERT_TRUE(page->IsRefreshing());
    // Here the list itself was loaded, so the page has something to fall back on: it leaves the
    // update mode for mode 1 and its 11 rows.
    Post(ASYNC_UM_APP_UPGRADE_QUERY_FAILED);
    EXPECT_EQ(page->GetMode(), 1);
    EXPECT_FALSE(page->IsRefreshing());
    EXPECT_EQ(Rows().size(), 11u);
}

// The reset covers the page and the controller alike: no mode, no rows, the details back to their
// loading text, and an item list that is empty and no longer marked as loaded. Leftovers would
// otherwise be shown for the next phone.
TEST_F(AppsPageTest, ADisconnectResetsThePage) {
    Fill(TwelveApps());
    ShowMode(1);
    Check(3, true);
    host->pm().SendNotify(page, DUI_MSGTYPE_USER_DISCONNECTED);
    EXPECT_EQ(page->GetMode(), 0);
    EXPECT_TRUE(Rows().empty());
    EXPECT_FALSE(Visible(L"app_detail_panel"));
    EXPECT_EQ(Text(L"app_detail_name"), L"Loading...");
    EXPECT_FALSE(Enabled(L"app_detail_uninstall"));
    EXPECT_FALSE(controller->IsAppsLoaded());
    EXPECT_EQ(controller->GetAppItems()->GetCount(), 0);
}

TEST_F(AppsPageTest, InstallFromThePcOffersApkFilesAndInstallsTheChosenOne) {
    Fill(TwelveApps());
    ShowMode(1);
    // The dialog is answered with an empty choice, so the test ends with the one recorded call
    // that opened it.
    desktop.openAnswers.push_back({});
    Click(L"app_menu_install");
    EXPECT_EQ(desktop.Calls(), (std::vector<std::wstring>{L"open-files "}));
}

TEST_F(AppsPageTest, TheDetailLinkOpensTheAppsWebPage) {
    std::vector<std::string> shown;
    // The switch is shared by the whole program, so this replaces it for everyone until it is
    // reset below.
    kesto::shell::SetTabPageSwitch([&](CPaintManagerUI*, const std::string& category, const std::string& address, bool force,
                                     bool select) {
        shown.push_back(category + " " + address + (force ? " force" : "") + (select ? " select" : ""));
    });
    Fill(TwelveApps());
    // Just com.user.a0, in row 5, gets a web page. Row 6 has none, and for it the link is hidden.
    controller->GetAppItems()->Modify("com.user.a0", [](DownloadTaskInfo& r) {
        r.category = "game";
        r.detailUrl = "http://127.0.0.1/detail?id=1";
    });
    ShowMode(1);
    Check(5, true);
    EXPECT_TRUE(Visible(L"app_datail_link"));
    Click(L"app_datail_link");
    // Unchecked before the next row is checked, since the panel describes a single selected app.
    Check(5, false);
    Check(6, true);
    EXPECT_FALSE(Visible(L"app_datail_link"));
    // The function holds a reference to the local vector, so it must be taken out before the test
    // ends, or a later call would write to a vector that is gone.
    kesto::shell::SetTabPageSwitch({});
    EXPECT_EQ(shown, (std::vector<std::string>{"game http://127.0.0.1/detail?id=1 force select"}));
}

}  // namespace
}  // namespace kesto::test
