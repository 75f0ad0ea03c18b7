/*
 * Turns plain AppRecord values into the records the controller's list holds, and drives the page
 * through its host window by posted messages, notifications and control activation. SetUp must
 * have run before the list or the page is touched. Fill only changes the list; Post, ShowMode,
 * Click and Check also pump the queue and lay out, so the page has settled when they return. Rows,
 * Text, Visible and Enabled read the controls as they stand, without pumping first.
 */
#include "apps_test_support.h"

#include "pages/register_pages.h"
#include "shell/controls/multi_check_box.h"
#include "shell/controls/multi_select_list.h"
#include "shell/controls/shell_controls.h"
#include "support/gui_support.h"
#include "support/temp_dirs.h"

namespace kesto::test {

using namespace DuiLib;

CDuiString AppsHostWindow::GetSkinFile() { return Utf8ToWide((TestsSourceDir() / "pages/apps/skins/apps_host.xml").string()); }

AppRecord UserApp(const std::string& package, const std::wstring& title) {
    AppRecord app;
    app.package = package;
    app.title = title;
    return app;
}

AppRecord SystemApp(const std::string& package, const std::wstring& title) {
    AppRecord app = UserApp(package, title);
    app.system = true;
    return app;
}

AppRecord UpgradableApp(const std::string& package, const std::wstring& title, const std::string& offerName) {
    AppRecord app = UserApp(package, title);
    app.offerCode = 5;
    app.offerName = offerName;
    return app;
}

// A record without a title takes its package as title, so UserApp("com.a") is listed as "com.a".
// The caller owns the result.
std::unique_ptr<DownloadTaskInfo> MakeRecord(const AppRecord& app) {
    auto info = std::make_shared<AppInfo>();
    info->packageName = app.package;
    info->systemApp = app.system ? 1 : 0;
    info->versionCode = app.versionCode;
    info->offerVersionCode = app.offerCode;
    info->versionName = app.versionName;
    info->offerVersionName = app.offerName;
    auto record = std::make_unique<DownloadTaskInfo>();
    record->title = app.title.empty() ? Utf8ToWide(app.package) : app.title;
    record->size = app.size;
    record->phoneLocation = app.phonePath;
    record->modifiedTime = app.installedMs;
    record->localImage = app.icon;
    record->app = info;
    return record;
}

// Tests pick records by position, so the order matters: 0 is the companion, 1 to 3 are system
// apps, 4 and 5 upgradable, 6 to 11 plain user apps.
std::vector<AppRecord> TwelveApps() {
    std::vector<AppRecord> apps;
    apps.push_back(UserApp(kesto::services::kCompanionPackage, L"Kesto"));
    for (int i = 0; i < 3; ++i) apps.push_back(SystemApp("com.system.s" + std::to_string(i), L"系统" + std::to_wstring(i)));
    for (int i = 0; i < 2; ++i)
        apps.push_back(UpgradableApp("com.up.u" + std::to_string(i), L"可升级" + std::to_wstring(i), "2.0"));
    for (int i = 0; i < 6; ++i) apps.push_back(UserApp("com.user.a" + std::to_string(i), L"应用" + std::to_wstring(i)));
    return apps;
}

// The base goes first: it registers the control classes and hands over the controller, which must
// be in place before the window builds the page from its skin.
void AppsPageTest::SetUp() {
    PagesControllerTest::SetUp();
    host = std::make_unique<AppsHostWindow>();
    ASSERT_NE(host->Create(0, L"Kesto手机助手", WS_POPUP | WS_VISIBLE, 0), 0u);
    host->pm().LayoutIfNeeded();
    page = ControlAs<kesto::pages::AppsManager>(host->pm().FindControl(L"AppsPage"), L"AppsPage");
    ASSERT_NE(page, nullptr);
}

// The window goes while its host object and the controller still exist, and the queue is drained
// before either is let go. The host is null if SetUp stopped early.
void AppsPageTest::TearDown() {
    if (host && IsWindow(host->GetHWND())) DestroyWindow(host->GetHWND());
    while (bus::PumpPendingMessages()) {
    }
    host.reset();
    PagesControllerTest::TearDown();
}

void AppsPageTest::Fill(const std::vector<AppRecord>& apps, bool loaded) {
    auto* list = controller->GetAppItems();
    list->Clear();
    // The list puts new records in front: add them backwards to keep the given order.
    for (auto it = apps.rbegin(); it != apps.rend(); ++it) list->Add(MakeRecord(*it));
    list->SetLoaded(loaded);
}

void AppsPageTest::Pump() {
    while (bus::PumpPendingMessages()) {
    }
    host->pm().LayoutIfNeeded();
}

// An empty package means no payload at all: the message then goes out with both parameters zero.
// Otherwise the posted message takes over its own copy of the string.
void AppsPageTest::Post(UINT message, const std::string& package) {
    if (package.empty()) PostMessage(host->GetHWND(), message, 0, 0);
    else PostMessageOwned(host->GetHWND(), message, 0, std::make_unique<std::string>(package));
    Pump();
}

// Mode 1 lists all apps and mode 4 the upgradable ones, two of the TwelveApps.
void AppsPageTest::ShowMode(int mode) {
    host->pm().SendNotify(page, DUI_MSGTYPE_USER_APPMANAGER, mode);
    Pump();
}

kesto::shell::MultiSelectListUI* AppsPageTest::List(const wchar_t* name) {
    return ControlAs<kesto::shell::MultiSelectListUI>(page->FindSubControl(name), name);
}

// A null list gives no rows, and entries that are not app items are skipped, so positions here
// match list indexes only when nothing was skipped.
std::vector<std::string> AppsPageTest::Rows(const wchar_t* name) {
    std::vector<std::string> rows;
    auto* list = List(name);
    for (int i = 0; list && i < list->GetCount(); ++i)
        if (auto* item = kesto::pages::AppItemAt(list, i))
            rows.push_back(item->GetPackage());
    return rows;
}

std::wstring AppsPageTest::Text(const wchar_t* control) {
    CControlUI* found = page->FindSubControl(control);
    return found ? std::wstring(found->GetText()) : L"<missing>";
}

// False stands for a missing control as well as a hidden one.
bool AppsPageTest::Visible(const wchar_t* control) {
    CControlUI* found = page->FindSubControl(control);
    return found && found->IsVisible();
}

bool AppsPageTest::Enabled(const wchar_t* control) {
    CControlUI* found = page->FindSubControl(control);
    return found && found->IsEnabled();
}

// Activates the control directly, without mouse input or coordinates. The assertion leaves only
// this helper, so the calling test runs on after a failure.
void AppsPageTest::Click(const wchar_t* control) {
    CControlUI* found = page->FindSubControl(control);
    ASSERT_NE(found, nullptr) << WideToUtf8(control);
    found->Activate();
    Pump();
}

void AppsPageTest::Check(int index, bool checked, const wchar_t* name) {
    auto* item = kesto::pages::AppItemAt(List(name), index);
    ASSERT_NE(item, nullptr);
    item->SetChecked(checked, false);
    Pump();
}

}  // namespace kesto::test
