// The summary page's install buttons: the highlighted app's "install" and the recommended cells'
// "InstallBtn" follow the download manager's events. Downloads run in the page's real download
// manager against the fake server; install events come on a thread of their own, as the install
// queue delivers them.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "connection/bus/window_message_ids.h"
#include "recommend_test_support.h"
#include "support/modal_answers.h"

using namespace DuiLib;

namespace kesto::test {
namespace {

// What a button shows and what its app's record says.
struct Look {
    std::wstring text;
    bool enabled;
    int32_t state;
};

std::ostream& operator<<(std::ostream& out, const Look& look) {
    return out << DuiLib::WideToUtf8(look.text) << (look.enabled ? " enabled" : " disabled") << " state " << look.state;
}

bool operator==(const Look& a, const Look& b) { return a.text == b.text && a.enabled == b.enabled && a.state == b.state; }

class InstallButtons : public RecommendPageTest {
protected:
    void SetUp() override {
        RecommendPageTest::SetUp();
        std::vector<RecommendedAppEntry> apps{{"dup1", "重复一", "com.k.dup", "", "d1"},
                                              {"dup2", "重复二", "com.k.dup", "", "d2"},
                                              {"plain", "普通", "com.k.plain", "", "d3"}};
        recommend_.setList(RecommendListReply(apps));
        TheOneEntry one{"one", "精选", "com.k.one", "", "https://store.example/one", "好"};
        recommend_.setTheOne(TheOneReply(one));
        server_.route("/software/api/getdownloadurl", FakeResponse{200, {}, server_.url("/apk/app.apk")});
        server_.file("/apk/app.apk", 1 << 20, PatternContent);
        server_.setStall(1024, std::chrono::seconds(3));  // long enough to be seen downloading
        Open();
        ASSERT_TRUE(WaitFor([&] { return Cells(L"recommand_list").size() == 3 && Page().GetTheOneApp().size > 0; }));
        Connect();
    }
    void TearDown() override {
        server_.stop();
        RecommendPageTest::TearDown();
    }
    Look TheOne() {
        auto* install = Page().FindSubControl(L"install");
        return {install->GetText(), install->IsEnabled(), Page().GetTheOneApp().installState};
    }
    Look Cell(size_t i) {
        pages::UpgradeAppGridElementUI* cell = Cells(L"recommand_list")[i];
        return {cell->GetInstallButton()->GetText(), cell->GetInstallButton()->IsEnabled(), cell->GetAppInfo().installState};
    }
    // A copy of the first listed download, taken under the list's lock (its worker changes it).
    DownloadTaskInfo ListedTask() {
        auto* list = harness_->downloadManager->GetDownloadingTasksList();
        DownloadTaskInfo task;
        EXPECT_TRUE(list->FindTask(list->GetTaskIds().front(), task));
        return task;
    }
    // A task of the highlighted app's id and the two first cells' package.
    static DownloadTaskInfo Task(const std::string& contentId = "one", const std::string& package = "com.k.dup") {
        DownloadTaskInfo task;
        auto app = std::make_shared<AppInfo>();
        app->packageName = package;
        task.app = app;
        task.contentId = contentId;
        return task;
    }
    // Delivers events as the download manager's threads do, then lets the page handle them.
    void Deliver(const std::vector<int>& codes, const DownloadTaskInfo& task = Task()) {
        pages::MyPhoneSumUI& page = Page();
        std::thread worker([&] {
            for (int code : codes) {
                switch (code) {
                    case 1: page.OnTaskWaiting(task); break;
                    case 2: page.OnTaskStarted(task); break;
                    case 3: page.OnTaskCanceled(task); break;
                    case 5: page.OnTaskSucceeded(task); break;
                    case 6: page.OnInstallWaiting(task); break;
                    case 7: page.OnInstallStarted(task); break;
                    case 8: page.OnInstallAborted(task); break;
                    case 9: page.OnInstallFailed(task); break;
                    case 10: page.OnInstallSucceeded(task); break;
                    default: shell::PostToMainWindow(ASYNC_UM_INSTALL_STATUS, code, std::make_unique<DownloadTaskInfo>(task));
                }
            }
        });
        worker.join();
        Pump();
    }
    // How many listed downloads have this status (copies taken under the list's lock).
    int ListedWithStatus(int32_t status) {
        auto* list = harness_->downloadManager->GetDownloadingTasksList();
        int count = 0;
        for (const std::string& id : list->GetTaskIds()) {
            DownloadTaskInfo task;
            if (list->FindTask(id, task) && task.status == status) ++count;
        }
        return count;
    }
    bool Downloading(const std::string& contentId) {
        for (const auto& task : harness_->downloadManager->GetDownloadingTasksList()->Records())
            if (task->contentId == contentId) return true;
        return false;
    }
};

const Look kOneIdle{L"一键安装", true, 0};
const Look kCellIdle{L"安装", true, 0};

struct EventCase {
    const char* name;
    std::vector<int> codes;
    Look theOne;
    Look firstCell;
};

void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }

class InstallEvents : public InstallButtons, public testing::WithParamInterface<EventCase> {};

TEST_P(InstallEvents, ChangeTheHighlightedAppAndTheFirstCellOfThePackage) {
    const EventCase& c = GetParam();
    Deliver(c.codes);
    EXPECT_EQ(TheOne(), c.theOne) << c.name;
    EXPECT_EQ(Cell(0), c.firstCell) << c.name;
    EXPECT_EQ(Cell(1), kCellIdle) << c.name;  // the second cell of the package stays
    EXPECT_EQ(Cell(2), kCellIdle) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Codes, InstallEvents,
    testing::Values(EventCase{"installed", {10}, {L"已安装", false, 2}, {L"已安装", true, 2}},
                    EventCase{"install waiting", {6}, {L"安装中", false, 1}, {L"安装中", false, 1}},
                    EventCase{"install started", {7}, {L"安装中", false, 1}, {L"安装中", false, 1}},
                    EventCase{"install aborted", {7, 8}, kOneIdle, kCellIdle},
                    EventCase{"install failed", {7, 9}, kOneIdle, kCellIdle},
                    EventCase{"installing, then download cancelled", {7, 3}, kOneIdle, kCellIdle},
                    EventCase{"installed, then refreshed by a download event", {10, 1, 2, 5}, {L"已安装", false, 2}, {L"已安装", true, 2}},
                    EventCase{"never posted", {12}, kOneIdle, kCellIdle}),
    [](const testing::TestParamInfo<EventCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(InstallButtons, ADownloadMarksEveryCellOfItsPackageAndACancelRestoresThem) {
    pages::UpgradeAppGridElementUI* first = Cells(L"recommand_list")[0];
    pm().SendNotify(first->GetInstallButton(), DUI_MSGTYPE_CLICK);
    ASSERT_TRUE(WaitFor([&] { return Cell(0).text == L"下载中" && Cell(1).text == L"下载中"; }));
    EXPECT_EQ(Cell(0), (Look{L"下载中", false, 3}));
    EXPECT_EQ(Cell(1), (Look{L"下载中", false, 3}));
    EXPECT_EQ(Cell(2), kCellIdle);
    EXPECT_EQ(TheOne(), kOneIdle);
    const DownloadTaskInfo task = ListedTask();
    EXPECT_EQ(task.origin, "recommand_list_install");
    EXPECT_EQ(task.title, L"重复一");
    EXPECT_EQ(task.GetAppInfo()->versionCode, 12);

    Disconnect();  // cells that download keep their look; the others are reset
    EXPECT_EQ(Cell(0).text, L"下载中");
    EXPECT_EQ(Cell(1).text, L"下载中");
    Connect();

    harness_->downloadManager->StopDownload(task);
    ASSERT_TRUE(WaitFor([&] { return Cell(0).text == L"安装"; }, 15000));
    EXPECT_EQ(Cell(0), kCellIdle);
    EXPECT_EQ(Cell(1), (Look{L"安装", true, 3}));  // recomputed; only the first cell's state is reset
}

// A user's click on a recommended cell's 安装: the pointer comes over the cell, which shows its
// button in the name's place, then a press and a release over the button reach it as its click
// (the kit's real input path, not a notification sent to the button): the cell's app downloads,
// and the press opened no store page.
TEST_F(InstallButtons, ARealClickOnACellsInstallButtonStartsItsDownload) {
    pages::UpgradeAppGridElementUI* cell = Cells(L"recommand_list")[2];
    CButtonUI* button = cell->GetInstallButton();
    ASSERT_FALSE(button->IsVisible());
    const POINT icon = Center(cell->GetIcon());
    InjectInput(hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(icon.x, icon.y));
    Pump();
    pm().LayoutIfNeeded();
    ASSERT_TRUE(button->IsVisible()) << "the cell shows no 安装 while the pointer is over it";
    const POINT at = Center(button);
    InjectInput(hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
    kesto::test::Click(hwnd(), at);
    Pump();
    ASSERT_TRUE(WaitFor([&] { return Downloading("plain"); })) << "the click started no download";
    EXPECT_TRUE(WaitFor([&] { return Cell(2).text == L"下载中"; }));
    EXPECT_TRUE(openedLinks_.empty()) << openedLinks_.front();
}

TEST_F(InstallButtons, TheHighlightedAppInstallsOnlyWithAPhone) {
    Disconnect();
    window_->swallowed.insert(ASYNC_UM_SHOW_CONNECT_WIZARD);
    Click(L"install");
    EXPECT_EQ(window_->Count(ASYNC_UM_SHOW_CONNECT_WIZARD), 1u);
    EXPECT_FALSE(Downloading("one"));
    Connect();
    Click(L"install");
    ASSERT_TRUE(WaitFor([&] { return TheOne().text == L"下载中"; }));
    EXPECT_EQ(TheOne(), (Look{L"下载中", false, 3}));
    const DownloadTaskInfo task = ListedTask();
    EXPECT_EQ(task.origin, "recommand_one_install");
    EXPECT_EQ(task.GetAppInfo()->packageName, "com.k.one");
    EXPECT_EQ(task.GetAppInfo()->versionCode, 30);
    EXPECT_EQ(task.category, "software");
    harness_->downloadManager->StopDownload(task);
    EXPECT_TRUE(WaitFor([&] { return TheOne() == kOneIdle; }, 15000));
}

// A download that failed stays listed (下载管理 offers to try it again) but is no longer under way:
// the highlighted app's button and the cell's read 一键安装 and 安装 again, also when a change of the
// phone's apps computes them anew, and 已安装 once the phone has the app; each failure is told in a
// notice naming the app. A new try takes the failed task up again.
TEST_F(InstallButtons, AFailedDownloadIsToldAndNotShownAsOneUnderWay) {
    ModalAnswers answers;
    for (int notice = 0; notice < 3; ++notice) answers.PressButton(L"PopupDialog", L"btnYes");
    server_.route("/software/api/getdownloadurl", FakeResponse{200, {}, server_.url("/apk/missing.apk")});
    Click(L"install");
    ASSERT_TRUE(WaitFor([&] { return answers.PopupTexts().size() == 1; }, 15000)) << "the failure was not told";
    pm().SendNotify(Cells(L"recommand_list")[2]->GetInstallButton(), DUI_MSGTYPE_CLICK);
    ASSERT_TRUE(WaitFor([&] { return ListedWithStatus(services::STATUS_DOWNLOAD_FAILED) == 2; }, 15000));
    EXPECT_TRUE(WaitFor([&] { return TheOne() == kOneIdle && Cell(2) == kCellIdle; }))
        << TheOne() << " / " << Cell(2);
    EXPECT_TRUE(WaitFor([&] { return answers.PopupTexts().size() == 2; }));
    EXPECT_EQ(answers.PopupTexts(), (std::vector<std::wstring>{L"“精选”下载失败，请检查网络和下载目录后重试。",
                                                               L"“普通”下载失败，请检查网络和下载目录后重试。"}));

    for (const char* package : {"com.k.one", "com.k.plain"}) harness_->downloadManager->ReportPhoneApp(package, false, 0);
    RunUntil([] { return false; }, 200);
    EXPECT_EQ(TheOne(), kOneIdle);
    EXPECT_EQ(Cell(2), kCellIdle);

    SetPhoneApps({{"com.k.one", L"精选", 0, {}, {}}, {"com.k.plain", L"普通", 0, {}, {}}});
    for (const char* package : {"com.k.one", "com.k.plain"}) harness_->downloadManager->ReportPhoneApp(package, true, 3);
    ASSERT_TRUE(WaitFor([&] { return TheOne().text == L"已安装" && Cell(2).text == L"已安装"; })) << TheOne();
    EXPECT_EQ(TheOne(), (Look{L"已安装", false, 0}));
    EXPECT_EQ(Cell(2), (Look{L"已安装", false, 0}));

    SetPhoneApps({});
    harness_->downloadManager->ReportPhoneApp("com.k.one", false, 0);
    ASSERT_TRUE(WaitFor([&] { return TheOne() == kOneIdle; })) << TheOne();
    const auto tries = [&] {
        const auto requests = server_.requests();
        return std::count_if(requests.begin(), requests.end(),
                             [](const RecordedRequest& r) { return r.path == "/apk/missing.apk"; });
    };
    const auto before = tries();
    Click(L"install");
    EXPECT_TRUE(WaitFor([&] { return tries() > before && ListedWithStatus(services::STATUS_DOWNLOAD_FAILED) == 2; },
                        15000));
    EXPECT_EQ(harness_->downloadManager->GetDownloadingTasksList()->GetTaskIds().size(), 2u);
    EXPECT_TRUE(WaitFor([&] { return answers.PopupTexts().size() == 3; }));
}

TEST_F(InstallButtons, UpgradableAndInstalledAppsShowSoAfterTheStripRefresh) {
    SetPhoneApps({{"com.k.dup", L"重复", 2, {}, {}}, {"com.k.plain", L"普通", 0, {}, {}}, {"com.k.one", L"精选", 0, {}, {}}});
    Deliver({10}, Task("plain", "com.k.plain"));  // installed through the grid
    Post(ASYNC_UM_APP_UPDATES_CHANGED, 0, 1);
    EXPECT_EQ(Cell(0), (Look{L"更新", true, 0}));
    EXPECT_EQ(Cell(1), (Look{L"更新", true, 0}));
    EXPECT_EQ(Cell(2), (Look{L"已安装", false, 0}));  // back to 0 and recomputed
    EXPECT_EQ(TheOne(), (Look{L"已安装", false, 0}));
    EXPECT_EQ(std::wstring(Cells(L"recommand_list")[0]->GetInstallButton()->GetNormalImage()), L"btn_one_key_install_nor.png");
}

// The phone loses an app outside the install queue (an uninstall from the apps page): every
// button of it that showed it installed reads "安装" again, also after the grid's first cell of the
// package; an install the phone reports by itself marks the buttons of its app installed.
TEST_F(InstallButtons, AnUninstallAndAnInstallFromElsewhereTurnTheButtons) {
    SetPhoneApps({{"com.k.dup", L"重复", 0, {}, {}}, {"com.k.one", L"精选", 0, {}, {}}});
    Post(ASYNC_UM_APP_UPDATES_CHANGED, 0, 1);  // both cells of the package read installed
    Deliver({10}, Task("one", "com.k.one"));
    Deliver({10}, Task("dup1", "com.k.dup"));
    ASSERT_EQ(TheOne(), (Look{L"已安装", false, 2}));
    ASSERT_EQ(Cell(0).text, L"已安装");
    ASSERT_EQ(Cell(1).text, L"已安装");

    SetPhoneApps({});  // the apps' records leave the phone's list before the uninstall is told
    for (const char* package : {"com.k.one", "com.k.dup"}) harness_->downloadManager->ReportPhoneApp(package, false, 0);
    ASSERT_TRUE(WaitFor([&] { return TheOne().text == L"一键安装" && Cell(1).text == L"安装"; }));
    EXPECT_EQ(TheOne(), kOneIdle);
    EXPECT_EQ(Cell(0), kCellIdle);
    EXPECT_EQ(Cell(1), kCellIdle);
    EXPECT_EQ(Cell(2), kCellIdle);

    SetPhoneApps({{"com.k.plain", L"普通", 0, {}, {}}});
    harness_->downloadManager->ReportPhoneApp("com.k.plain", true, 3);
    ASSERT_TRUE(WaitFor([&] { return Cell(2).text == L"已安装"; }));
    EXPECT_EQ(Cell(2), (Look{L"已安装", false, 0}));
    EXPECT_EQ(Cell(0), kCellIdle);
}

// 一键升级 asks the apps controller for the upgrades; one whose download fails is told on this page.
TEST_F(InstallButtons, AFailedUpgradeAskedByOneKeyUpgradeIsToldOnThePage) {
    ModalAnswers answers;
    answers.PressButton(L"PopupDialog", L"btnYes");
    auto app = std::make_shared<AppInfo>();
    app->packageName = "com.k.old";
    app->versionCode = 1;
    app->offerVersionCode = 2;
    auto record = std::make_unique<DownloadTaskInfo>();
    record->title = L"旧版";
    record->app = app;
    record->downloadUrl = server_.url("/apk/missing.apk");
    harness_->controller->GetAppItems()->Add(std::move(record));
    harness_->controller->UpgradeApp("com.k.old", services::AppsManagerController::UpgradeAsker::kSummaryPage);
    ASSERT_TRUE(WaitFor([&] { return answers.PopupTexts().size() == 1; }, 15000)) << "the failure was not told";
    EXPECT_EQ(answers.PopupTexts(), std::vector<std::wstring>{L"“旧版”升级失败：下载失败，请检查网络和下载目录后重试。"});
}

TEST_F(InstallButtons, ADestroyedPageIsNeverCalled) {
    std::atomic<bool> stop{false};
    const DownloadTaskInfo task = Task();
    std::thread reporter([&] {
        while (!stop) {
            harness_->downloadManager->TaskHandlers().ForEach([&](IDownloadTaskStatusHandler* h) { h->OnTaskStarted(task); });
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    RunUntil([] { return false; }, 50);
    const void* page = static_cast<IDownloadTaskStatusHandler*>(&Page());
    MyPhoneTest::TearDown();
    const auto left = harness_->downloadManager->TaskHandlers().Snapshot();
    stop = true;
    reporter.join();
    EXPECT_EQ(std::count(left.begin(), left.end(), page), 0);
}

}  // namespace
}  // namespace kesto::test
