// What a task's reports change: a report changes the task only as part of its delivery, so a task
// whose reports nobody takes keeps its state; and a job whose task is already downloaded when it
// starts (a start nobody heard) completes it at once.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "platform/os/encoding.h"
#include "services/download/download_manager.h"
#include "support/app_download.h"
#include "support/temp_dirs.h"
#include "support/wait_until.h"

using namespace kesto::services;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Counts the calls it receives; `onStarted` runs inside the start report.
struct CountingHandler : IDownloadTaskStatusHandler {
    void OnTaskCreated(const DownloadTaskInfo&) override { ++calls; }
    void OnTaskWaiting(const DownloadTaskInfo&) override { ++calls; }
    void OnTaskStarted(const DownloadTaskInfo& task) override {
        // Counted before the hook runs, so the call is already visible while onStarted blocks.
        ++calls;
        if (onStarted) onStarted(task);
    }
    void OnTaskProgress(const DownloadTaskInfo&) override { ++calls; }
    void OnTaskSize(const DownloadTaskInfo&) override { ++calls; }
    void OnTaskSucceeded(const DownloadTaskInfo&) override { ++calls; }
    void OnTaskFailed(const DownloadTaskInfo&) override { ++calls; }
    void OnTaskStatusChanged(const DownloadTaskInfo&) override { ++calls; }
    void OnTaskCanceled(const DownloadTaskInfo&) override { ++calls; }
    // Icon updates are left out of the count, so they cannot disturb the expected numbers.
    void OnUpdateAppIcon(const DownloadTaskInfo&) override {}
    std::atomic<int> calls{0};
    // May be empty. It runs on the thread that delivers the report, so a hook that waits holds up
    // that thread; set it before the download starts.
    std::function<void(const DownloadTaskInfo&)> onStarted;
};

// Keeps downloads and icons inside the test's temporary folder. The single worker matters to the
// DownloadJob test: while one job is held, the next cannot start.
DownloadManagerSettings Settings(const kesto::test::TempDir& root) {
    DownloadManagerSettings s;
    s.downloadRoot = kesto::platform::WideFromPath(root.path());
    s.iconFolder = kesto::platform::WideFromPath(root / "icons");
    s.readyForInstall = [] { return false; };
    s.workers = 1;
    return s;
}

// One row of the table: who listens, which report is made, and what the task and the handler must
// show afterwards. Each task starts with status 15 and progressType 0, so an expected status of 15
// means the report left it alone.
struct ReportCase {
    // Also becomes the last part of the test's name, so it must be unique and made of characters
    // GoogleTest accepts there, such as letters and digits.
    const char* name;
    const char* handlerCategory;  // "" for none
    std::function<void(DownloadStatusHandlerAdapter&)> report;
    // Set on the task before the report. The two finish rows use 1, with which a finish that is
    // heard ends in status 9, the same status as a cancel.
    int32_t control;
    // Expected:
    int32_t status;
    std::int64_t size;
    int calls;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the
// bytes of the struct.
void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class ReportTable : public ::testing::TestWithParam<ReportCase> {};

// Calls the adapter directly, with no download started, so the results can be checked as soon as
// the report returns. The adapter shares the task with the test, which therefore sees its changes
// through the same pointer.
TEST_P(ReportTable, ChangesTheTaskOnlyForItsReceivers) {
    const ReportCase& c = GetParam();
    kesto::test::TempHome home;
    kesto::test::TempDir root;
    DownloadManager manager(Settings(root));
    CountingHandler handler;
    if (*c.handlerCategory) manager.AddDownloadTaskStatusHandler(c.handlerCategory, &handler);
    auto task = std::make_shared<DownloadTaskInfo>(kesto::test::AppDownload(L"app", "http://127.0.0.1:9/app.apk", "com.a.b"));
    task->status = 15;
    task->progressType = 0;
    task->control = c.control;
    DownloadStatusHandlerAdapter adapter(task, manager);
    c.report(adapter);
    EXPECT_EQ(task->status, c.status);
    EXPECT_EQ(task->size, c.size);
    // The expected progressType follows from the status: a row that stays at 15 keeps 0, and a row
    // that changes, such as StartedHeardByItsCategory going to 5, must have 1.
    EXPECT_EQ(task->progressType, c.status == 15 ? 0 : 1);
    EXPECT_EQ(handler.calls, c.calls);
    manager.RemoveDownloadTaskStatusHandler(&handler);
}

// These lambdas capture nothing; each makes a single report on the adapter it is given. The 4096
// passed by kSize is the size the SizeHeard row expects back.
const auto kStarted = [](DownloadStatusHandlerAdapter& a) { a.OnDownloadStarted(); };
const auto kSize = [](DownloadStatusHandlerAdapter& a) { a.OnDownloadSize(4096); };
const auto kFailed = [](DownloadStatusHandlerAdapter& a) { a.OnDownloadFailed(); };
const auto kSucceeded = [](DownloadStatusHandlerAdapter& a) { a.OnDownloadSuccess(); };
const auto kPaused = [](DownloadStatusHandlerAdapter& a) { a.OnDownloadPause(); };
const auto kCancelled = [](DownloadStatusHandlerAdapter& a) { a.OnDownloadCancel(); };
const auto kFinished = [](DownloadStatusHandlerAdapter& a) { a.OnDownloadFinished(); };

// The task belongs to "software", so handlers for "software" and "downloading" receive its
// reports, while "music" and "game" do not. The last number counts callbacks, not reports: a
// failure, success or cancel that is heard makes two, for instance a cancel under "downloading"
// gives status 9 and 2 calls.
INSTANTIATE_TEST_SUITE_P(
    Reports, ReportTable,
    ::testing::Values(
        ReportCase{"StartedHeardByNobody", "", kStarted, 0, 15, 0, 0},
        ReportCase{"StartedHeardByAnotherCategory", "music", kStarted, 0, 15, 0, 0},
        ReportCase{"StartedHeardByItsCategory", "software", kStarted, 0, 5, 0, 1},
        ReportCase{"StartedHeardByTheDownloadingList", "downloading", kStarted, 0, 5, 0, 1},
        ReportCase{"SizeHeardByNobody", "", kSize, 0, 15, 0, 0},
        ReportCase{"SizeHeard", "downloading", kSize, 0, 5, 4096, 1},
        ReportCase{"FailedHeardByAnotherCategory", "game", kFailed, 0, 15, 0, 0},
        ReportCase{"FailedHeard", "software", kFailed, 0, 8, 0, 2},
        ReportCase{"SucceededHeardByNobody", "", kSucceeded, 0, 15, 0, 0},
        ReportCase{"SucceededHeard", "downloading", kSucceeded, 0, 10, 0, 2},
        ReportCase{"PausedHeardByNobody", "", kPaused, 0, 15, 0, 0},
        ReportCase{"PausedHeard", "software", kPaused, 0, 7, 0, 1},
        // A cancel changes the task for every registered handler, receiving or not.
        ReportCase{"CancelledWithNoHandler", "", kCancelled, 0, 15, 0, 0},
        ReportCase{"CancelledWithAnotherCategory", "music", kCancelled, 0, 9, 0, 0},
        ReportCase{"CancelledHeard", "downloading", kCancelled, 0, 9, 0, 2},
        // The finish goes only to the task's own category.
        ReportCase{"FinishedCancelToTheDownloadingList", "downloading", kFinished, 1, 15, 0, 0},
        ReportCase{"FinishedCancelToItsCategory", "software", kFinished, 1, 9, 0, 1}),
    [](const ::testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

TEST(DownloadJob, ATaskAlreadyDownloadedWhenItsUnheardJobStartsIsCompletedWithoutATransfer) {
    kesto::test::TempHome home;
    kesto::test::TempDir root;
    DownloadManager manager(Settings(root));
    // The one worker is held inside a game task's start report until the software task's record
    // has been marked downloaded; the game handler does not take the software task's reports.
    std::promise<void> release;
    // The hook is stored in a std::function, which needs a copyable callable. A plain future can
    // only be moved, a shared one can be copied into the lambda.
    std::shared_future<void> released = release.get_future().share();
    CountingHandler games;
    games.onStarted = [released](const DownloadTaskInfo&) { released.wait(); };
    manager.AddDownloadTaskStatusHandler("game", &games);

    DownloadTaskInfo game = kesto::test::AppDownload(L"game", "http://127.0.0.1:9/game.apk", "com.a.game");
    // The category has to change before the start, so that the game handler hears this task's
    // start report and blocks the worker in it.
    game.category = "game";
    manager.StartDownload(game);
    DownloadTaskInfo app = kesto::test::AppDownload(L"app", "http://127.0.0.1:9/app.apk", "com.a.app");
    manager.StartDownload(app);
    TaskPtr record;
    // Records hands out the shared records themselves, not copies, so what is set through this
    // pointer is what the waiting job will find.
    for (const TaskPtr& listed : manager.GetDownloadingTasksList()->Records())
        if (listed->id == app.id) record = listed;
    ASSERT_NE(record, nullptr);
    // The finished file is put in place by the test, so completing the task needs nothing from its
    // address.
    std::ofstream(kesto::platform::FsPath(record->localPath), std::ios::binary) << "APK";
    // 6 is the status of a downloaded app. It must be set before the worker is released, or the
    // job could start with the task still waiting.
    record->status = 6;
    release.set_value();

    // This FindTask returns a task with an empty id when there is no match, so a filled id means
    // the task has reached the downloaded list.
    ASSERT_TRUE(kesto::test::WaitUntil([&] { return !manager.GetDownloadedTasksList()->FindTask(app.id).id.empty(); },
                                       10s, 10ms));
    DownloadTaskInfo unfinished;
    // Completing moves the task: it must be gone from the unfinished list, and its downloaded
    // entry keeps the local path it had there.
    EXPECT_FALSE(manager.GetDownloadingTasksList()->FindTask(app.id, unfinished));
    EXPECT_EQ(manager.GetDownloadedTasksList()->FindTask(app.id).localPath, record->localPath);
    // The manager is released while the handler and the future its hook waits on still exist, so a
    // late report cannot reach a destroyed object.
    manager.Release();
    manager.RemoveDownloadTaskStatusHandler(&games);
}

}  // namespace
