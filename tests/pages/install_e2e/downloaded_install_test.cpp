// The downloaded software and games tabs against the simulated phone: the install button sends a
// downloaded APK through the download manager's install queue and Debian's adb server to
// phonesim's package manager, and the row shows the states its reports give; what the apps
// controller learns from the phone over the link reaches the open dialog through a main window
// that passes it on as the program's does.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "connection/adb/adb_device.h"
#include "connection/bus/window_message_ids.h"
#include "pages/downloads/downloaded_app_row.h"
#include "pages/downloads/downloaded_apps_page.h"
#include "phonesim/apps/apps_model.h"
#include "phonesim/link/link_server.h"
#include "phonesim/model/phone_model.h"
#include "platform/os/encoding.h"
#include "shell/app/ui_poster.h"
#include "shell/controls/multi_select_list.h"
#include "support/log_capture.h"
#include "support/recording_bus.h"
#include "support/temp_dirs.h"
#include "support/usb_install_phone.h"
#include "../downloads_tabs/download_tabs_support.h"

namespace kesto::test {
namespace {

using namespace DuiLib;
using kesto::pages::DownloadedAppsPage;

// Stands in for the main window: every 2764 and 18125 it receives goes on to the download
// manager dialog while that is a visible window, as the program's main window passes them.
class RelayingMainWindow : public WindowImplBase {
public:
    LPCTSTR GetWindowClassName() const override { return L"KestoPhoneHelperWnd"; }
    CDuiString GetSkinFolder() override { return L"skins/green/"; }
    CDuiString GetSkinFile() override {
        return Utf8ToWide((TestsSourceDir() / "pages/downloads_tabs/skins/download_host.xml").string());
    }
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
        bHandled = FALSE;
        if (uMsg != WM_APP_DOWNLOAD_EVENT && uMsg != ASYNC_UM_APP_LIST_LOADED) return 0;
        received.emplace_back(uMsg, static_cast<int>(wParam));
        if (IsWindow(dialog) && IsWindowVisible(dialog)) DuiLib::PostMessage(dialog, uMsg, wParam, lParam);
        return 0;
    }
    bool Received(UINT message, int code) const {
        return std::find(received.begin(), received.end(), std::make_pair(message, code)) != received.end();
    }

    HWND dialog = 0;
    std::vector<std::pair<UINT, int>> received;
};

class DownloadedTabsOnPhone : public DownloadTabsTest {
protected:
    void SetUp() override {
        DownloadTabsTest::SetUp();
        ASSERT_TRUE(usb.Start()) << "the adb server did not accept phonesim";
        harness->downloadDialogShown = true;  // the controller tells the dialog of the phone's packages
        phoneReady = true;
        kesto::connection::SetMainWindowPoster(&poster);
        ASSERT_NE(mainWindow.Create(0, L"Kesto手机助手", WS_POPUP, 0, 0, 0, 300, 120), 0u);
        ConnectLink();
    }
    void TearDown() override {
        usb.LetInstallsGo();
        if (IsWindow(mainWindow.GetHWND())) DestroyWindow(mainWindow.GetHWND());
        DownloadTabsTest::TearDown();
        if (linkServer) linkServer->Stop();
    }
    void AdjustDownloads(kesto::services::DownloadManagerSettings& settings) override {
        settings.currentSerial = [serial = usb.Serial()] { return serial; };
        settings.connectType = [] { return kesto::connection::kConnectionTypeUsb; };
    }

    // The apps controller's link to phonesim's companion app.
    void ConnectLink() {
        linkServer = std::make_unique<kesto::phonesim::LinkServer>(model);
        linkServer->SetRequestHook(apps.Hook());
        link->SetMessageHandler(&linkEvents);
        link->SetAddress("127.0.0.1", linkServer->Listen());
        link->StartAllConnections();
        ASSERT_TRUE(linkEvents.WaitForMessage(WM_SOCKET_CONNECTION_EVENT, SOCKET_CONNECTED, 0));
        ASSERT_TRUE(linkServer->WaitForChannels(names.size(), std::chrono::seconds(10)));
    }
    void OpenDialogWithRows(int software, int games) {
        OpenWithRows(software, games);
        mainWindow.dialog = window;
    }
    // A finished download of `package` whose file is a real APK of it.
    void ListDownloadedApk(const std::string& id, const std::string& package, const std::string& category = "software") {
        DownloadTaskInfo task = FinishedApp(id, package, category);
        task.localPath = kesto::platform::WideFromPath(usb.BuildApk(apks.path(), package));
        Manager().GetDownloadedTasksList()->Add(std::make_unique<DownloadTaskInfo>(task));
    }
    static kesto::phonesim::SimApp SimAppOf(const std::string& package) {
        kesto::phonesim::SimApp app;
        app.package = package;
        app.label = package;
        return app;
    }
    // The state of the page's row of `package` (-1 when it has none).
    static int StateOf(const DownloadedAppsPage* page, const std::string& package) {
        for (int i = 0; i < page->GetItemCount(); ++i)
            if (page->RowAt(i)->GetPackage() == package) return page->RowAt(i)->GetTaskInfo().status;
        return -1;
    }
    // Pumps until the row's state is `status`, keeping each state it showed on the way.
    bool PumpUntilState(const DownloadedAppsPage* page, int status, std::vector<int>& seen) {
        return PumpUntil([&] {
            const int now = page->RowAt(0)->GetTaskInfo().status;
            if (seen.empty() || seen.back() != now) seen.push_back(now);
            return now == status;
        });
    }

    UsbInstallPhone usb;
    TempDir apks;
    kesto::phonesim::PhoneModel model;
    kesto::phonesim::AppsModel apps;
    std::unique_ptr<kesto::phonesim::LinkServer> linkServer;
    RecordingBus linkEvents;
    kesto::shell::UiWindowPoster poster;
    RelayingMainWindow mainWindow;
};

struct InstallCase {
    const char* answer;  // the package manager's, "" for its success
    int status;          // the row's at the end
    int result;
    const wchar_t* reason;  // the red line under "安装失败"
};

void PrintTo(const InstallCase& c, std::ostream* os) { *os << (*c.answer ? c.answer : "success"); }

class InstallFromTheSoftwareTab : public DownloadedTabsOnPhone, public testing::WithParamInterface<InstallCase> {};

TEST_P(InstallFromTheSoftwareTab, SendsTheApkToThePhoneAndShowsItsReports) {
    const InstallCase& c = GetParam();
    ListDownloadedApk("id-e2e", "com.e2e.app");
    OpenDialogWithRows(1, 0);
    usb.HoldInstalls();
    if (*c.answer) {
        usb.phone.QueueInstallAnswer(c.answer);  // "pm install -s -r"
        usb.phone.QueueInstallAnswer(c.answer);  // then "pm install -r"
    }
    SelectRows(Software()->List(), {0});
    Click(L"download_install");

    std::vector<int> seen;  // from the click on: the install queue sets the row's task to 3 at once
    ASSERT_TRUE(PumpUntilState(Software(), kesto::services::STATUS_INSTALLING, seen));
    const kesto::pages::DownloadedAppsListItemUI* row = Software()->RowAt(0);
    EXPECT_EQ(kesto::pages::InstalledStateText(row->GetTaskInfo().status), L"正在安装...");
    EXPECT_TRUE(row->Progress()->IsVisible());
    EXPECT_FALSE(row->InstallButton()->IsVisible());
    usb.LetInstallsGo();
    ASSERT_TRUE(PumpUntilState(Software(), c.status, seen));
    EXPECT_EQ(seen, (std::vector<int>{kesto::services::STATUS_INSTALLING, c.status}));
    EXPECT_EQ(row->GetTaskInfo().failureReason, c.result);
    EXPECT_EQ(kesto::pages::InstallFailureMarkup(row->GetTaskInfo().failureReason), c.reason);
    EXPECT_EQ(usb.phone.HasPackage("com.e2e.app"), c.status == kesto::services::STATUS_INSTALLED);
    EXPECT_FALSE(row->Progress()->IsVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, InstallFromTheSoftwareTab,
    testing::Values(InstallCase{"", kesto::services::STATUS_INSTALLED, 0, L""},
                    InstallCase{"Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]", kesto::services::STATUS_INSTALL_FAILED, 5,
                                L"<c #FF0000>没有足够的存储空间</c>"}),
    [](const testing::TestParamInfo<InstallCase>& info) { return *info.param.answer ? "refused" : "installed"; });

// The phone's app list and the packages it installs reach both tabs only while the dialog is shown.
TEST_F(DownloadedTabsOnPhone, ThePhonesReportsReachTheShownDialogThroughTheMainWindow) {
    ListDownloadedApk("id-s", "com.e2e.soft");
    ListDownloadedApk("id-g", "com.e2e.game", "game");
    ListDownloadedApk("id-n", "com.e2e.next", "game");
    OpenDialogWithRows(1, 2);
    const int notInstalled = StateOf(Games(), "com.e2e.next");
    ASSERT_NE(notInstalled, kesto::services::STATUS_INSTALLED);
    apps.Install(SimAppOf("com.e2e.soft"));
    apps.Install(SimAppOf("com.e2e.game"));
    controller->RequestAppList();  // both tabs refresh
    ASSERT_TRUE(PumpUntil([&] { return StateOf(Software(), "com.e2e.soft") == 1 && StateOf(Games(), "com.e2e.game") == 1; }));
    EXPECT_TRUE(mainWindow.Received(ASYNC_UM_APP_LIST_LOADED, 0));
    EXPECT_TRUE(mainWindow.Received(WM_APP_DOWNLOAD_EVENT, APP_DOWNLOAD_APPS_LOADED));
    EXPECT_EQ(StateOf(Games(), "com.e2e.next"), notInstalled);

    dialog->ShowWindow(false);
    ASSERT_TRUE(apps.PushInstalled(*linkServer, SimAppOf("com.e2e.next")));
    ASSERT_TRUE(PumpUntil([&] { return mainWindow.Received(WM_APP_DOWNLOAD_EVENT, APP_DOWNLOAD_PACKAGE_ADDED_ITEM); }));
    EXPECT_EQ(StateOf(Games(), "com.e2e.next"), notInstalled);  // not passed on to a hidden dialog

    dialog->ShowWindow(true);
    ASSERT_TRUE(apps.PushInstalled(*linkServer, SimAppOf("com.e2e.next")));  // installed again
    ASSERT_TRUE(PumpUntil([&] { return StateOf(Games(), "com.e2e.next") == 1; }));
}

class DownloadedTabEvents : public DownloadTabsTest {};

TEST_F(DownloadedTabEvents, DoubleClicksAndWheelTurnsOnATabAreLogged) {
    OpenDialog();
    LogCapture log;
    for (int type : {UIEVENT_DBLCLICK, UIEVENT_SCROLLWHEEL, UIEVENT_MOUSEMOVE, UIEVENT_BUTTONDOWN}) {
        TEventUI event;
        event.Type = type;
        event.pSender = Games();
        event.ptMouse = {0, 0};
        Games()->DoEvent(event);
    }
    std::vector<std::string> logged;
    for (const LogLine& line : log.Lines())
        if (line.message.rfind("message ", 0) == 0) logged.push_back(line.message);
    EXPECT_EQ(logged, (std::vector<std::string>{"message 16", "message 18"}));
}

}  // namespace
}  // namespace kesto::test
