// The apps page's rows: which buttons a record's status and the mode show, and the texts of the
// operations and version columns.
#include "apps_test_support.h"

#include "pages/apps/app_list_item.h"
#include "pages/size_text.h"
#include "services/apps/phone_app_list.h"
#include "shell/controls/multi_select_list.h"

namespace kesto::test {
namespace {

using namespace DuiLib;
using namespace kesto::services;
using kesto::pages::AppListItemUI;

// What a row shows, compared as a whole, so a button too many fails a test just as a missing one
// does. The order in the braces is uninstall, upgrade, cancel.
struct Buttons {
    bool uninstall, upgrade, cancel;
    bool operator==(const Buttons&) const = default;
};

class AppRowsTest : public AppsPageTest {
protected:
    AppListItemUI* Row(const std::string& package) { return page->ItemOf(package); }
    Buttons Shown(AppListItemUI* row) {
        return {row->UninstallButton()->IsVisible(), row->UpgradeButton()->IsVisible(), row->CancelButton()->IsVisible()};
    }
    // Changes the record in the controller's items first and then has the row read it again. The
    // row is looked up by package and used unchecked, so the package must be listed in the mode
    // shown at the time.
    void SetStatus(const std::string& package, int32_t status, float progress = 0) {
        controller->GetAppItems()->Modify(package, [&](DownloadTaskInfo& r) {
            r.status = status;
            r.statusText = StatusTextFor(status);
            r.progress = progress;
        });
        Row(package)->RefreshState();
    }
};

TEST_F(AppRowsTest, ButtonsFollowModeAndStatus) {
    Fill(TwelveApps());
    ShowMode(1);
    EXPECT_EQ(Shown(Row("com.system.s0")), (Buttons{false, false, false}));
    EXPECT_EQ(Shown(Row("com.user.a0")), (Buttons{true, false, false}));
    // A running download leaves cancel as the one button, and an app waiting for its install has
    // none.
    SetStatus("com.up.u0", STATUS_DOWNLOADING, 0.42f);
    EXPECT_EQ(Shown(Row("com.up.u0")), (Buttons{false, false, true}));
    SetStatus("com.user.a1", STATUS_WAITING_INSTALL);
    EXPECT_EQ(Shown(Row("com.user.a1")), (Buttons{false, false, false}));
    // Installed and download-failed records keep what the row showed before.
    for (int32_t status : {STATUS_INSTALLED, STATUS_DOWNLOAD_FAILED}) {
        SetStatus("com.user.a2", status);
        EXPECT_EQ(Shown(Row("com.user.a2")), (Buttons{true, false, false})) << status;
        // This relies on the download set above: com.up.u0 was showing cancel and keeps it, while
        // com.user.a2 was showing uninstall and keeps that.
        SetStatus("com.up.u0", status, 0.42f);
        EXPECT_EQ(Shown(Row("com.up.u0")), (Buttons{false, false, true})) << status;
    }
    ShowMode(4);
    // com.up.u1 is used because com.up.u0 had its status changed above. In this mode an untouched
    // upgradable app offers the upgrade button and not uninstall.
    EXPECT_EQ(Shown(Row("com.up.u1")), (Buttons{false, true, false}));
    ShowMode(3);
    EXPECT_EQ(Shown(Row("com.system.s1")), (Buttons{false, false, false}));
}

TEST(AppRowTextsTest, OperationAndVersionTexts) {
    DownloadTaskInfo record = *MakeRecord(UserApp("com.a"));
    record.status = STATUS_DOWNLOADING;
    record.statusText = StatusTextFor(STATUS_DOWNLOADING);
    record.progress = 0.42f;
    EXPECT_EQ(kesto::pages::OperationText(record), L"下载中(42%)");
    record.status = STATUS_UNINSTALLING;
    record.statusText = StatusTextFor(STATUS_UNINSTALLING);
    // The progress is still 0.42 here, yet no percentage appears, since it belongs to the download
    // text.
    EXPECT_EQ(kesto::pages::OperationText(record), L"正在卸载...");
    // Status 0 gives an empty text even though statusText still holds the words for uninstalling.
    record.status = 0;
    EXPECT_EQ(kesto::pages::OperationText(record), L"");

    AppInfo app;
    app.versionName = "1.2";
    EXPECT_EQ(kesto::pages::CurrentVersionLine(app), L"当前: 1.2");
    // Without an offered version the line says unknown instead of ending after the colon.
    EXPECT_EQ(kesto::pages::OfferedVersionLine(app), L"新版: 未知");
    app.offerVersionName = "2.0";
    EXPECT_EQ(kesto::pages::OfferedVersionLine(app), L"新版: 2.0");
}

// A unit changes just past its limit, not on it: 1024 is still shown in bytes, and 1025 / 1024
// rounds to 1.00 KB. The megabyte and gigabyte rows likewise lie one byte above their limits.
TEST(AppRowTextsTest, SizeSpeedAndLocationTexts) {
    struct Case {
        double bytes;
        const wchar_t* size;
        const wchar_t* speed;
    } cases[] = {{0, L"0 Bytes", L"0 Bytes/s"},
                 {512, L"512 Bytes", L"512 Bytes/s"},
                 {1024, L"1024 Bytes", L"1024 Bytes/s"},
                 {1025, L"1.00 KB", L"1.00 KB/s"},
                 {1048577, L"1.00 MB", L"1.00 MB/s"},
                 {1073741825.0, L"1.00 GB", L"1.00 GB/s"}};
    for (const Case& c : cases) {
        EXPECT_EQ(kesto::pages::SizeText(c.bytes), c.size) << c.bytes;
        EXPECT_EQ(kesto::pages::SpeedText(c.bytes), c.speed) << c.bytes;
    }
    EXPECT_TRUE(kesto::pages::IsOnSdCard("/mnt/asec/x.apk"));
    EXPECT_FALSE(kesto::pages::IsOnSdCard("/data/app/x.apk"));
    // The name holds "mnt", but what counts is the folder the path starts in.
    EXPECT_FALSE(kesto::pages::IsOnSdCard("/system/app/mnt.apk"));
}

}  // namespace
}  // namespace kesto::test
