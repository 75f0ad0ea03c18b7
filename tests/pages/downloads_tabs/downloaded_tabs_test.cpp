// The downloaded software and games tabs in the download manager dialog over a download manager
// of their own: what they list, install and delete, the phone's packages, and the completion
// notices sent to the notify service on the fake server.
#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

#include "connection/bus/window_message_ids.h"
#include "download_tabs_support.h"
#include "pages/downloads/list_checks.h"
#include "pages/downloads/notify_service.h"
#include "platform/os/encoding.h"
#include "platform/os/network_state.h"
#include "shell/controls/multi_select_list.h"
#include "support/modal_answers.h"

namespace kesto::test {
namespace {

using namespace DuiLib;
using kesto::pages::IsBoxChecked;
using kesto::services::DownloadedTasksList;
namespace fs = std::filesystem;

class DownloadedTabsTest : public DownloadTabsTest {};

// A finished task counts as listed when its id, its content id or its package matches a row. The
// three repeats below each match by one of these: id-a by id, id-x by content c-1 and id-y by
// package com.b.two.
TEST_F(DownloadedTabsTest, AFinishedTaskAlreadyListedGetsNoSecondRow) {
    DownloadTaskInfo listed = FinishedApp("id-a", "com.a.one");
    listed.contentId = "c-1";
    ListFinished({listed, FinishedApp("id-b", "com.b.two"), FinishedApp("id-g", "com.g.game", "game")});
    OpenWithRows(2, 1);
    // Nothing is downloading, and the downloaded total 3 is the sum of 2 software rows, 1 game and
    // 0 music.
    EXPECT_EQ(Counters(), (std::vector<std::wstring>{L"0", L"3", L"2", L"1", L"0"}));

    DownloadTaskInfo sameContent = FinishedApp("id-x", "com.x.other");
    sameContent.contentId = "c-1";
    for (const DownloadTaskInfo& again : {FinishedApp("id-a", "com.x.new"), sameContent, FinishedApp("id-y", "com.b.two")})
        PostTask(WM_APP_DOWNLOAD_EVENT, DOWNLOADED_TASK_SUCCEEDED, again);
    EXPECT_EQ(Software()->GetItemCount(), 2);

    // These two match no listed id, content or package, so each adds a row to the tab of its
    // category and raises the total from 3 to 5.
    PostTask(WM_APP_DOWNLOAD_EVENT, DOWNLOADED_TASK_SUCCEEDED, FinishedApp("id-new", "com.n.new"));
    PostTask(WM_APP_DOWNLOAD_EVENT, DOWNLOADED_TASK_SUCCEEDED, FinishedApp("id-g2", "com.g.two", "game"));
    EXPECT_EQ(RowIds(Software()).front(), "id-new");  // newest first
    EXPECT_EQ(RowIds(Games()).front(), "id-g2");
    EXPECT_EQ(Counters(), (std::vector<std::wstring>{L"0", L"5", L"3", L"2", L"0"}));
}

TEST_F(DownloadedTabsTest, ReloadPutsTheManagersLastIdOnTop) {
    // The files are written straight into the storage folder before the dialog opens, without
    // ListFinished, so the three rows come from what the manager finds on disk.
    const fs::path folder = kesto::platform::FsPath(Manager().GetStorageFolder("software"));
    for (const char* name : {"a.apk", "b.apk", "c.apk"}) std::ofstream(folder / name) << name;
    OpenWithRows(3, 0);
    Click(L"download_refresh");
    // The count is 3 before the reload as well, so the condition also compares the first row with
    // the manager's last id. The ids are fetched anew on each try, as the reload may still be
    // running.
    ASSERT_TRUE(PumpUntil([&] {
        const std::vector<std::string> ids = Manager().GetDownloadedTasksList()->GetTaskIds("software");
        return Software()->GetItemCount() == 3 && !ids.empty() && RowIds(Software()).front() == ids.back();
    }));
}

// Without a phone the button reads as connect and opens the wizard; with one it reads as install.
// In both cases it needs a selection, and with a phone at least one selected row that is not yet
// installed.
TEST_F(DownloadedTabsTest, InstallButtonFollowsThePhoneAndTheSelection) {
    ListFinished({FinishedApp("id-a", "com.a.one"), FinishedApp("id-b", "com.b.two")});
    OpenWithRows(2, 0);
    CControlUI* install = Find(L"download_install");
    EXPECT_EQ(std::wstring(install->GetText()), L"连接");
    EXPECT_FALSE(install->IsEnabled());
    EXPECT_FALSE(Find(L"download_delete")->IsEnabled());

    SelectRows(Software()->List(), {0});
    EXPECT_TRUE(install->IsEnabled());
    Click(install);  // no phone: the wizard
    EXPECT_EQ(bus.Messages(ASYNC_UM_SHOW_CONNECT_WIZARD).size(), 1u);

    phoneReady = true;
    // The name marks the old row. Two rows are listed before and after the reload, so a count
    // alone could not show that the rows were rebuilt.
    Software()->RowAt(0)->SetName(L"before");
    Notify(L"user_message_connected");  // reloads the list
    EXPECT_EQ(std::wstring(install->GetText()), L"安装");
    ASSERT_TRUE(PumpUntil([&] {
        return Software()->GetItemCount() == 2 && std::wstring(Software()->RowAt(0)->GetName()) != L"before";
    }));
    // The states are set before the selection, so the button is judged with both rows already
    // installed.
    for (int i = 0; i < 2; ++i) Software()->RowAt(i)->SetState(kesto::services::STATUS_INSTALLED);
    SelectRows(Software()->List(), {0, 1});
    EXPECT_FALSE(install->IsEnabled());  // every selected row is installed
    EXPECT_TRUE(Find(L"download_delete")->IsEnabled());
    EXPECT_TRUE(IsBoxChecked(Find(L"DownloadedListCheckAll")));
    Click(L"download_software_openfolder");
    // The whole list of calls is compared, so opening the folder must also be the sole desktop
    // call of this test.
    EXPECT_EQ(desktop.Calls(), std::vector<std::wstring>{L"open " + Manager().GetStorageFolder("software")});
}

// Of four selected rows, id-a and id-c are deleted. id-b stays because it is installing, and
// id-out stays with its record and its file because the file lies outside the manager's storage
// folder.
TEST_F(DownloadedTabsTest, DeletingKeepsAnInstallingRowAndAnUndeletableFile) {
    DownloadTaskInfo outside = FinishedApp("id-out", "com.o.out");
    ListFinished({FinishedApp("id-a", "com.a.one"), FinishedApp("id-b", "com.b.two"), FinishedApp("id-c", "com.c.three")});
    TempDir elsewhere;
    std::ofstream(elsewhere / "out.apk") << "apk";
    outside.localPath = kesto::platform::WideFromPath(elsewhere / "out.apk");  // not the manager's to delete
    Manager().GetDownloadedTasksList()->Add(std::make_unique<DownloadTaskInfo>(outside));
    OpenWithRows(4, 0);
    // The install has to be reported before the delete is clicked, as the row's state is what
    // keeps it.
    PostInstall(INSTALL_TASK_STARTED, "id-b", "com.b.two", kesto::services::STATUS_INSTALLING);

    ModalAnswers answers;
    // Two answers are queued before the click, since the popups open while it is handled: the
    // first confirms the deletion, the second closes the failure message.
    answers.PressButton(L"PopupDialog", L"btnYes");
    answers.PressButton(L"PopupDialog", L"btnYes");
    Click(L"DownloadedListCheckAll");
    Click(L"download_delete");
    EXPECT_THAT(RowIds(Software()), testing::UnorderedElementsAre("id-b", "id-out"));
    EXPECT_EQ(answers.PopupTexts(), (std::vector<std::wstring>{L"您确定删除选中的应用吗？", L"删除失败，文件可能正在使用"}));
    EXPECT_TRUE(fs::exists(elsewhere / "out.apk"));
    // FindTask returns a record with an empty id when nothing matches, so a filled id means the
    // record is still listed.
    EXPECT_FALSE(Manager().GetDownloadedTasksList()->FindTask("id-out").id.empty());
    EXPECT_TRUE(Manager().GetDownloadedTasksList()->FindTask("id-a").id.empty());
    EXPECT_EQ(Counters()[2], L"2");
}

// Package events change rows by package name alone, whichever tab holds them: added gives state 1,
// removed gives state 6. A loaded phone list and a disconnect then do the same for both tabs at
// once.
TEST_F(DownloadedTabsTest, ThePhonesPackagesTurnTheRowsOfBothTabs) {
    ListFinished({FinishedApp("id-a", "com.a.one"), FinishedApp("id-g", "com.g.game", "game")});
    OpenWithRows(1, 1);
    PostPackage(APP_DOWNLOAD_PACKAGE_ADDED, "com.a.one");
    PostPackage(APP_DOWNLOAD_PACKAGE_ADDED_ITEM, "com.g.game");
    EXPECT_EQ(RowStates(Software()), std::vector<int>{1});
    EXPECT_EQ(RowStates(Games()), std::vector<int>{1});
    PostPackage(APP_DOWNLOAD_PACKAGE_REMOVED, "com.a.one");
    PostPackage(APP_DOWNLOAD_PACKAGE_REMOVED_ITEM, "com.g.game");
    PostPackage(APP_DOWNLOAD_PACKAGE_ADDED, "bad name;rm");  // fails the check: ignored
    EXPECT_EQ(RowStates(Software()), std::vector<int>{6});
    EXPECT_EQ(RowStates(Games()), std::vector<int>{6});

    phoneReady = true;
    // Both packages are put into the phone's list before the loaded message is posted, because the
    // handler compares the rows with that list.
    controller->GetAppItems()->Add(std::make_unique<DownloadTaskInfo>(FinishedApp("", "com.a.one")));
    controller->GetAppItems()->Add(std::make_unique<DownloadTaskInfo>(FinishedApp("", "com.g.game")));
    PostMessage(window, WM_APP_DOWNLOAD_EVENT, APP_DOWNLOAD_APPS_LOADED, 0);
    Pump();
    EXPECT_EQ(RowStates(Software()), std::vector<int>{1});
    EXPECT_EQ(RowStates(Games()), std::vector<int>{1});  // both tabs refresh

    Notify(L"user_message_disconnected");
    EXPECT_EQ(RowStates(Software()), std::vector<int>{6});
    EXPECT_EQ(RowStates(Games()), std::vector<int>{6});
}

// A report finds its row by id, or by package when the id is unknown, as with other-id. The music
// report carries the id and package of a listed row and still must not touch it, so id-b ends at 1
// and not as canceled.
TEST_F(DownloadedTabsTest, InstallReportsChangeTheirRowOnly) {
    ListFinished({FinishedApp("id-a", "com.a.one"), FinishedApp("id-b", "com.b.two")});
    OpenWithRows(2, 0);
    PostInstall(INSTALL_TASK_FAILED, "id-a", "com.a.one", kesto::services::STATUS_INSTALL_FAILED, 5);
    PostInstall(INSTALL_TASK_SUCCEEDED, "other-id", "com.b.two", kesto::services::STATUS_INSTALLED);  // found by its package
    DownloadTaskInfo music = FinishedApp("id-b", "com.b.two", "music");
    music.status = kesto::services::STATUS_INSTALL_CANCELED;
    PostTask(WM_APP_DOWNLOAD_EVENT, INSTALL_TASK_ABORTED, music);  // nobody's: freed by its envelope
    // The rows are collected by id, so the check does not depend on their order in the list.
    std::map<std::string, std::pair<int, int>> rows;
    for (int i = 0; i < 2; ++i) {
        const DownloadTaskInfo& task = Software()->RowAt(i)->GetTaskInfo();
        rows[task.id] = {task.status, task.failureReason};
    }
    EXPECT_EQ(rows["id-a"], std::make_pair(4, 5));
    EXPECT_EQ(rows["id-b"], std::make_pair(1, 0));
}

TEST_F(DownloadedTabsTest, AOneKeyDownloadShowsTheTipOnce) {
    ListFinished({FinishedApp("listed", "com.l.listed")});
    OpenWithRows(1, 0);
    // Two answers are queued for two one-key tasks. One used and one pending proves that the
    // second task opened no tip, while both tasks still get their rows: 1 + 2 = 3.
    ModalAnswers answers;
    answers.Close(L"OneKeyInstallTipDialog");
    answers.Close(L"OneKeyInstallTipDialog");
    for (const char* id : {"k1", "k2"}) {
        DownloadTaskInfo task = FinishedApp(id, std::string("com.k.") + id);
        task.origin = "onekey";
        PostTask(WM_APP_DOWNLOAD_EVENT, DOWNLOADED_TASK_SUCCEEDED, task);
    }
    EXPECT_EQ(answers.Answered().size(), 1u);
    EXPECT_EQ(answers.Pending(), 1u);
    EXPECT_EQ(Software()->GetItemCount(), 3);
}

// With only loopback up, each completed download is noticed at once (the notify service's answer
// decides, not the network interfaces), in download order and once each.
TEST_F(DownloadedTabsTest, NoticesGoOutWithOnlyLoopbackUpInDownloadOrderOnce) {
    // The previous network info is kept and put back at the end, because the setting is global and
    // would reach later tests.
    auto previous =
        kesto::platform::SetNetworkInfo(std::make_shared<kesto::platform::FixedNetworkInfo>(false, std::nullopt));
    ListFinished({FinishedApp("listed", "com.l.listed")});
    OpenWithRows(1, 0);
    // The query of the download address becomes the query of the notice; an address without one
    // gives an empty query.
    const char* urls[] = {"/app.apk?cid=1&token=t1", "/app.apk?cid=2", "/app.apk"};
    for (int i = 0; i < 3; ++i) {
        DownloadTaskInfo task = AppDownload(L"应用" + std::to_wstring(i), server.url(urls[i]), "com.n.app" + std::to_string(i));
        Manager().StartDownload(task);
        // One row was listed beforehand, so after download i the tab holds i + 2 rows: 2 after the
        // first, 4 after the third.
        ASSERT_TRUE(PumpUntil([&] { return Software()->GetItemCount() == i + 2; }));
        // The next download starts after this notice has arrived, which makes the expected order
        // certain.
        ASSERT_TRUE(PumpUntil([&] { return NoticeQueries().size() == static_cast<std::size_t>(i + 1); }));
    }
    // Handles what is still queued before the exact comparison, so a repeated notice has a chance
    // to show up.
    Pump();
    EXPECT_EQ(NoticeQueries(), (std::vector<std::string>{"cid=1&token=t1", "cid=2", ""}));
    kesto::platform::SetNetworkInfo(previous);
}

// Closing the dialog while the notify service keeps a notice waiting cancels that notice: the UI
// thread does not wait for the service.
TEST_F(DownloadedTabsTest, ClosingTheDialogCancelsANoticeInFlight) {
    FakeHttpServer stalling;
    stalling.file("/downloadNotify", std::string(4096, 'x'));
    stalling.setStall(0, std::chrono::seconds(60));
    // Replaces the service that SetUp installed and has to come before the download, so the notice
    // goes to the stalling server while the file itself comes from the normal one.
    kesto::pages::SetNotifyServiceForTests(kesto::pages::NotifyService{"http", "127.0.0.1", stalling.port()});
    ListFinished({FinishedApp("listed", "com.l.listed")});
    OpenWithRows(1, 0);
    DownloadTaskInfo task = AppDownload(L"应用", server.url("/app.apk"), "com.c.cancel");
    Manager().StartDownload(task);
    // The second row shows that the download is done, and the open connection shows that its
    // notice is under way. Closing earlier would not test the cancelling.
    ASSERT_TRUE(PumpUntil([&] { return Software()->GetItemCount() == 2 && stalling.activeConnections() == 1; }));
    // The service stalls for 60 seconds, so a close that waited for it would go far beyond the 5
    // second limit.
    const auto start = std::chrono::steady_clock::now();
    DestroyWindow(window);
    Pump();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace kesto::test
