// The downloading tab fed by its download manager and the fake server: rows come and go with the
// tasks, pause and resume keep one row, a failure offers a retry, deleting stops what still runs,
// and the check-all box and tool buttons follow the selection.
#include <gmock/gmock.h>

#include "connection/bus/window_message_ids.h"
#include "download_tabs_support.h"
#include "pages/downloads/list_checks.h"
#include "pages/size_text.h"
#include "shell/controls/gdiplus_control.h"
#include "shell/controls/multi_select_list.h"
#include "support/temp_dirs.h"
#include "support/test_pictures.h"

#include <cairo.h>
#include "support/modal_answers.h"

namespace kesto::test {
namespace {

using namespace DuiLib;
using kesto::pages::DownloadTaskListItemUI;

class DownloadingTabTest : public DownloadTabsTest {
protected:
    // Starts a real download through the manager; the row then appears by way of the manager's
    // messages. The returned record carries the id by which the tests look up that row.
    DownloadTaskInfo Start(const std::wstring& title, const std::string& package) {
        DownloadTaskInfo task = AppDownload(title, server.url("/app.apk"), package);
        task.size = kFileSize;  // known: one request per attempt
        Manager().StartDownload(task);
        return task;
    }
    DownloadTaskListItemUI* Item(const std::string& id) { return Downloading()->FindItem(id); }
    // Returns -1 while there is no row, so a polling condition can ask before the row appears or
    // after it has gone.
    int Status(const std::string& id) {
        DownloadTaskListItemUI* item = Item(id);
        return item ? item->GetTask().status : -1;
    }
    // The row must exist and contain the named control, as the result is used directly; the casts
    // below also rely on the skin giving these names to a button and a progress bar.
    std::wstring Text(DownloadTaskListItemUI* item, const wchar_t* name) { return item->FindSubControl(name)->GetText(); }
    CButtonUI* Operation(DownloadTaskListItemUI* item) {
        return static_cast<CButtonUI*>(item->FindSubControl(L"btn_app_download_operation"));
    }
    CProgressUI* Bar(DownloadTaskListItemUI* item) { return static_cast<CProgressUI*>(item->FindSubControl(L"DownloadTaskProgress")); }
    bool Enabled(const wchar_t* name) { return Find(name)->IsEnabled(); }
};

// One button serves the whole life of a row: it pauses a running task, resumes a paused one and
// retries a failed one. The test follows one task from pause to completion and a second from
// failure to completion.
TEST_F(DownloadingTabTest, APausedTaskResumesInItsRowAndAFailedOneRetries) {
    // Slows the 256 KB file down so that it is still running when the pause is clicked.
    server.setThrottle(48 * 1024);
    OpenDialog();
    const DownloadTaskInfo task = Start(L"暂停的应用", "com.p.pause");
    // Waiting for some progress as well as status 5 makes the pause hit a partly loaded file.
    ASSERT_TRUE(PumpUntil([&] { return Status(task.id) == 5 && Item(task.id)->GetTask().progress > 0; }));
    EXPECT_TRUE(Find(L"DownloadingTasksList")->IsVisible());
    EXPECT_FALSE(Find(L"DownloadingListEmpty")->IsVisible());
    EXPECT_EQ(Counters()[0], L"1");

    Click(Operation(Item(task.id)));
    ASSERT_TRUE(PumpUntil([&] { return Status(task.id) == 7; }));
    DownloadTaskListItemUI* item = Item(task.id);
    EXPECT_EQ(Text(item, L"download_status_text"), L"暂停下载");
    EXPECT_EQ(std::wstring(Operation(item)->GetNormalImage()), L"btn_downloading_resume_nor.png");
    EXPECT_EQ(std::wstring(Bar(item)->GetForeImage()), L"progress_fore_img_disable.png");

    Click(Operation(item));
    // Zero lifts the throttle, so the rest of the file arrives without delay.
    server.setThrottle(0);
    ASSERT_TRUE(PumpUntil([&] { return Downloading()->GetTaskCount() == 0; }));  // resumed in its row, then done
    EXPECT_TRUE(Find(L"DownloadingListEmpty")->IsVisible());
    EXPECT_EQ(Software()->GetItemCount(), 1);

    ASSERT_TRUE(PumpUntil([&] { return NoticeQueries().size() == 1; }));  // the injected answer is the download's
    // The error answers the first attempt; the retry further down gets the normal file, which
    // brings the software tab from 1 row to 2.
    server.injectStatus(500);
    const DownloadTaskInfo failing = Start(L"失败的应用", "com.f.fail");
    ASSERT_TRUE(PumpUntil([&] { return Status(failing.id) == 8; }));
    item = Item(failing.id);
    EXPECT_EQ(Downloading()->GetTaskCount(), 1);
    EXPECT_EQ(Text(item, L"download_status_text"), L"下载失败");
    EXPECT_EQ(std::wstring(Operation(item)->GetNormalImage()), L"btn_downloading_retry_nor.png");
    EXPECT_EQ(Bar(item)->GetValue(), 0);
    EXPECT_TRUE(Operation(item)->IsVisible());
    Click(Operation(item));
    ASSERT_TRUE(PumpUntil([&] { return Downloading()->GetTaskCount() == 0 && Software()->GetItemCount() == 2; }));
}

// Deletes two running tasks and a finished one together. The rows go at once, while the manager's
// own list is polled because the downloads may take a moment to stop.
TEST_F(DownloadingTabTest, DeletingThreeSelectedStopsTheTwoUnfinished) {
    server.setThrottle(8 * 1024);
    OpenDialog();
    const DownloadTaskInfo first = Start(L"一", "com.d.one");
    const DownloadTaskInfo second = Start(L"二", "com.d.two");
    ASSERT_TRUE(PumpUntil([&] { return Status(first.id) == 5 && Status(second.id) == 5; }));
    // This row exists through the posted message alone; the manager never started the task, so
    // there is nothing to stop for it.
    DownloadTaskInfo finished = AppDownload(L"完成", "", "com.d.done");
    finished.id = "finished-task";
    finished.status = kesto::services::STATUS_DOWNLOADED;
    PostTask(WM_DOWNLOAD_TASK_STATUS, DOWNLOADING_TASK_CREATED, finished);
    ASSERT_EQ(Downloading()->GetTaskCount(), 3);
    EXPECT_EQ(Counters()[0], L"3");

    ModalAnswers answers;
    answers.PressButton(L"PopupDialog", L"btnYes");
    // Check-all selects the three rows, and the single queued answer confirms one question for all
    // of them.
    Click(L"DownloadingListCheckAll");
    Click(L"download_terminate");
    EXPECT_EQ(answers.PopupTexts(), std::vector<std::wstring>{L"您确定删除选中的任务吗？"});
    EXPECT_EQ(Downloading()->GetTaskCount(), 0);
    EXPECT_EQ(Counters()[0], L"0");
    ASSERT_TRUE(PumpUntil([&] { return Manager().GetDownloadingTasksList()->GetTaskIds().empty(); }));
    const auto closing = bus.Messages(ASYNC_UM_CONNECTING_DIALOG);
    ASSERT_FALSE(closing.empty());
    // When the last row goes, the final message carries the succeeded code even though the tasks
    // were deleted and not completed.
    EXPECT_EQ(closing.back().wParam, DOWNLOADING_TASK_SUCCEEDED);
    EXPECT_FALSE(Enabled(L"download_terminate"));
}

// A row's 删除 asks about that task, whatever else is ticked, and deletes that row only.
TEST_F(DownloadingTabTest, ARowsDeleteAsksAboutItsTaskOnly) {
    server.setThrottle(8 * 1024);
    OpenDialog();
    const DownloadTaskInfo first = Start(L"一", "com.r.one");
    const DownloadTaskInfo second = Start(L"二", "com.r.two");
    const DownloadTaskInfo third = Start(L"三", "com.r.three");
    ASSERT_TRUE(PumpUntil([&] { return Status(first.id) == 5 && Status(second.id) == 5 && Status(third.id) == 5; }));

    ModalAnswers answers;
    answers.PressButton(L"PopupDialog", L"btnYes");
    // All three rows are ticked first, so a delete that went by the selection would remove three
    // rows and not one.
    Click(L"DownloadingListCheckAll");
    Click(Item(second.id)->FindSubControl(L"btn_app_download_remove"));
    // The question names a single task and differs from the one the toolbar's delete asks.
    EXPECT_EQ(answers.PopupTexts(), std::vector<std::wstring>{L"您确定删除此任务吗？"});
    EXPECT_EQ(Downloading()->GetTaskCount(), 2);
    EXPECT_EQ(Item(second.id), nullptr);
    EXPECT_NE(Item(first.id), nullptr);
    EXPECT_NE(Item(third.id), nullptr);
}

TEST_F(DownloadingTabTest, TheCheckAllBoxAndToolButtonsFollowTheSelection) {
    OpenDialog();
    // The rows are posted straight to the dialog, with no download behind them. They share a
    // package and differ by id, which is enough to give each its own row here.
    for (const char* id : {"t1", "t2"}) {
        DownloadTaskInfo task = AppDownload(L"任务", "", "com.t.task");
        task.id = id;
        task.status = kesto::services::STATUS_PAUSED;
        PostTask(WM_DOWNLOAD_TASK_STATUS, DOWNLOADING_TASK_CREATED, task);
    }
    const wchar_t* tools[] = {L"download_start", L"download_pause", L"download_terminate"};
    for (const wchar_t* tool : tools) EXPECT_FALSE(Enabled(tool));
    Click(L"DownloadingListCheckAll");
    for (const wchar_t* tool : tools) EXPECT_TRUE(Enabled(tool));
    EXPECT_TRUE(kesto::pages::IsBoxChecked(Find(L"DownloadingListCheckAll")));
    // With one of two rows left selected the box is cleared but the tools stay enabled; they are
    // disabled once the second row is deselected too.
    Downloading()->List()->RemoveFromSelection(1);
    Pump();
    EXPECT_FALSE(kesto::pages::IsBoxChecked(Find(L"DownloadingListCheckAll")));
    for (const wchar_t* tool : tools) EXPECT_TRUE(Enabled(tool));
    Downloading()->List()->RemoveFromSelection(0);
    Pump();
    for (const wchar_t* tool : tools) EXPECT_FALSE(Enabled(tool));
    Click(L"downloading_openfolder");
    EXPECT_EQ(desktop.Calls(), std::vector<std::wstring>{L"open " + Manager().GetDownloadFolder()});
}

// Both tasks start before the dialog exists, so their rows must come from the manager's list and
// not from messages about new tasks.
TEST_F(DownloadingTabTest, UnfinishedTasksOfTheManagerAreListedOnOpening) {
    server.setThrottle(8 * 1024);
    const DownloadTaskInfo first = Start(L"一", "com.o.one");
    const DownloadTaskInfo second = Start(L"二", "com.o.two");
    OpenDialog();
    ASSERT_TRUE(PumpUntil([&] { return Item(first.id) && Item(second.id); }));
    EXPECT_EQ(Downloading()->GetTaskCount(), 2);
    std::vector<std::pair<int32_t, intptr_t>> closing;
    for (const PostedMessage& m : bus.Messages(ASYNC_UM_CONNECTING_DIALOG)) closing.emplace_back(m.wParam, m.lParam);
    // One message goes out per listed task, with lParam rising from 1 to 2 as the rows are added.
    EXPECT_EQ(closing, (std::vector<std::pair<int32_t, intptr_t>>{{DOWNLOADING_TASK_STARTED, 1}, {DOWNLOADING_TASK_STARTED, 2}}));
}

// A task's icon comes from the store: shapes that ended the program at paint or held its UI thread
// are forgotten once the kit's worker has checked them (the row's default shows), and the list goes
// on painting.
TEST_F(DownloadingTabTest, HostileTaskIconsAreForgotten) {
    // The throttle keeps the task unfinished, and so its row in the list, while the pictures are
    // tried one after another.
    server.setThrottle(8 * 1024);
    OpenDialog();
    const DownloadTaskInfo task = Start(L"图标", "com.o.icon");
    ASSERT_TRUE(PumpUntil([&] { return Item(task.id) != nullptr; }));
    TempDir icons;
    for (const HostilePicture& hostile : HostilePictures()) {
        SCOPED_TRACE(hostile.what);
        WritePictureFile(icons / hostile.name, hostile.bytes);
        // The row is looked up again for each picture, which also shows that it has survived the
        // one before.
        DownloadTaskListItemUI* item = Item(task.id);
        ASSERT_NE(item, nullptr);
        item->SetIcon((icons / hostile.name).wstring());
        auto* icon = static_cast<kesto::shell::GdiplusControlUI*>(item->FindSubControl(L"item_image"));
        ASSERT_NE(icon, nullptr);
        // Each try pumps messages and then renders the window, since the picture is dealt with
        // when it is painted and the worker's verdict comes later. An empty image file means the
        // picture was dropped.
        EXPECT_TRUE(PumpUntil([&] {
            cairo_surface_t* shot = item->GetManager()->RenderToSurface();
            // The surface belongs to the caller and is released on each try; a null one is skipped
            // and the polling goes on.
            if (shot) cairo_surface_destroy(shot);
            return icon->GetImageFile().empty();
        }));
    }
}

TEST_F(DownloadingTabTest, RowTexts) {
    OpenDialog();
    struct Case {
        const char* category;
        std::int64_t size;
        int status;
        const wchar_t* kind;
        const wchar_t* sizeText;
        const wchar_t* state;
        bool speedShown;
    };
    // Sizes below 1024 stay in bytes. 1025 / 1024 is about 1.001 and shows as 1.00 KB; 1048577 is
    // one byte over a megabyte and shows as 1.00 MB. An unlisted category gives an empty kind, and
    // status 10 gives the unknown text.
    const Case cases[] = {
        {"software", 512, 5, L"软件", L"512 Bytes", L"正在下载...", true},
        {"game", 0, 15, L"游戏", L"0 Bytes", L"等待中...", false},
        {"music", 1025, 6, L"音乐", L"1.00 KB", L"下载完成", false},
        {"other", 1048577, 10, L"", L"1.00 MB", L"未知状态", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        DownloadTaskInfo task = AppDownload(L"行", "", "com.r.row");
        // The ids run from row0 to row3, which keeps four rows with the same package apart.
        task.id = "row" + std::to_string(n++);
        task.category = c.category;
        task.size = c.size;
        task.status = c.status;
        PostTask(WM_DOWNLOAD_TASK_STATUS, DOWNLOADING_TASK_CREATED, task);
        DownloadTaskListItemUI* item = Item(task.id);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(Text(item, L"download_task_modal"), c.kind) << c.category;
        EXPECT_EQ(Text(item, L"download_task_size"), c.sizeText) << c.category;
        EXPECT_EQ(Text(item, L"download_status_text"), c.state) << c.category;
        EXPECT_EQ(item->FindSubControl(L"DownloadSpeed")->IsVisible(), c.speedShown) << c.category;
        // Speed and status text take turns: exactly one is visible, and the speed belongs to
        // status 5.
        EXPECT_EQ(item->FindSubControl(L"DownloadStatus")->IsVisible(), !c.speedShown) << c.category;
    }
    // row0 is shown as downloading but has received no data, so its speed reads zero.
    EXPECT_EQ(Text(Item("row0"), L"DownloadSpeed"), L"0 Bytes/s");
}

}  // namespace
}  // namespace kesto::test
