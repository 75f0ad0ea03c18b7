/*
 * Sets up what the summary page needs before its window opens, and gives the tests short ways to
 * fill, click and read the page. SetUp hands the server address, apps controller, download manager
 * and tab switch to process-wide setters, and Open makes the window later, so that a test can
 * prepare data in between. TearDown goes the other way: the window closes first, the setters are
 * cleared, and then the objects behind them are destroyed. The remaining helpers find controls by
 * name at each call and pump messages where a result depends on them.
 */
#include "recommend_test_support.h"

#include <fstream>
#include <sstream>

#include "connection/driver/cloud_driver_manager.h"
#include "foundation/folders/app_folders.h"
#include "pages/apps/apps_manager.h"
#include "pages/myphone/sum_recommend_controls.h"
#include "platform/os/encoding.h"
#include "platform/ui/ui_test_support.h"
#include "shell/app/tab_pages.h"
#include "support/gui_support.h"
#include "support/test_pictures.h"

namespace kesto::test {

using namespace DuiLib;

void RecommendPageTest::SetUp() {
    // Read once here, so a derived fixture must clear serverUp_ before it calls this SetUp.
    connection::SetAssistantServerAddress(serverUp_ ? server_.url("") : std::string());
    channelNames_.assign(connection::DataChannelNames().begin(), connection::DataChannelNames().end());
    link_ = std::make_unique<connection::DeviceConnectionManager>(channelNames_);
    harness_ = std::make_unique<ControllerHarness>(*link_, [this](services::DownloadManagerSettings& s) { AdjustDownloads(s); });
    pages::SetAppsController(&harness_->Start());
    pages::SetSummaryDownloads(harness_->downloadManager.get());
    // The switch records the request and opens nothing; a forced, selected tab reads like
    // "app_center /www/appstore force select".
    shell::SetTabPageSwitch([this](CPaintManagerUI*, const std::string& key, const std::string& url, bool force, bool select) {
        openedLinks_.push_back(key + " " + url + (force ? " force" : "") + (select ? " select" : ""));
    });
}

void RecommendPageTest::Open(bool settle) {
    // The base SetUp opens the window, which is why it is held back until now.
    MyPhoneTest::SetUp();
    if (settle) Pump();
}

void RecommendPageTest::TearDown() {
    // window_ is null when a test never called Open, and then the base has nothing to close.
    if (window_) MyPhoneTest::TearDown();
    shell::SetTabPageSwitch(nullptr);
    pages::SetSummaryDownloads(nullptr);
    pages::SetAppsController(nullptr);
    // The harness finishes and goes before link_, because it was built on a reference to that
    // link.
    harness_->Finish(unusedBus_);
    harness_.reset();
    link_.reset();
    connection::SetAssistantServerAddress("");
}

std::vector<pages::UpgradeAppGridElementUI*> RecommendPageTest::Cells(const wchar_t* grid) {
    std::vector<pages::UpgradeAppGridElementUI*> cells;
    auto* container = dynamic_cast<CContainerUI*>(Page().FindSubControl(grid));
    // An item of another class becomes a null entry, so indexes still match the grid's positions.
    for (int i = 0; container && i < container->GetCount(); ++i)
        cells.push_back(dynamic_cast<pages::UpgradeAppGridElementUI*>(container->GetItemAt(i)));
    return cells;
}

std::wstring RecommendPageTest::Text(const wchar_t* name) {
    CControlUI* control = Page().FindSubControl(name);
    // The marker text tells a control that is not there from a label that is empty.
    return control ? std::wstring(control->GetText()) : L"<missing>";
}

bool RecommendPageTest::Visible(const wchar_t* name) {
    CControlUI* control = Page().FindSubControl(name);
    return control && control->IsVisible();
}

void RecommendPageTest::Click(const wchar_t* name) {
    // The click is sent as a notification, without a mouse position, so it does not show that the
    // button can be hit.
    pm().SendNotify(Page().FindSubControl(name), DUI_MSGTYPE_CLICK);
    Pump();
}

void RecommendPageTest::SetPhoneApps(const std::vector<PhoneApp>& apps) {
    services::PhoneAppList& list = *harness_->controller->GetAppItems();
    list.Clear();
    for (auto it = apps.rbegin(); it != apps.rend(); ++it) {  // the list adds in front
        auto info = std::make_shared<AppInfo>();
        info->packageName = it->package;
        // Each app is at version 1, so an offerCode of 2 is an upgrade, while 0 or 1 is none and
        // gets no version name.
        info->versionCode = 1;
        info->offerVersionCode = it->offerCode;
        info->offerVersionName = it->offerCode > 1 ? "2.0" : "";
        auto record = std::make_unique<DownloadTaskInfo>();
        record->title = it->title;
        record->localImage = it->icon;
        record->contentId = it->contentId;
        record->app = info;
        list.Add(std::move(record));
    }
    list.SetLoaded(true);
}

bool RecommendPageTest::WaitFor(const std::function<bool()>& done, int ms) {
    const bool ok = RunUntil([&] {
        // Pumping comes first, so that the condition sees the effect of messages already waiting.
        // The layout pass after the wait brings positions up to date for the caller.
        Pump();
        return done();
    }, ms);
    pm().LayoutIfNeeded();
    return ok;
}

std::filesystem::path RecommendPageTest::DataRoot() const { return platform::FsPath(GetDataRootFolder()); }

std::string RecommendPageTest::IconBytes(int shade) {
    // The picture writer works on files, so the icon takes the way through a temporary folder and
    // is read back as bytes.
    TempDir dir("kesto-icon");
    const std::filesystem::path file = dir / "icon.png";
    // Shade 0 gives 0x208040 and shade 1 gives 0x2A8C50, so icons of different shades differ in
    // their bytes.
    WriteSolidPng(file, 48, 48, 0x208040u + static_cast<std::uint32_t>(shade) * 0x0A0C10u);
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::wstring RecommendPageTest::IconFile(const std::string& name, int shade) {
    const std::filesystem::path file = icons_ / (name + ".png");
    // The unnamed stream closes at the end of the statement, so the file is complete when its path
    // is returned.
    std::ofstream(file, std::ios::binary) << IconBytes(shade);
    return platform::WideFromPath(file);
}

}  // namespace kesto::test
