// The driver dialog's road from the server query to the installed driver, and its failures: what
// it shows after each message, what lands in the driver folder, what the installer, the main window
// and the error report get.

#include "driver_dialog_fixture.h"

#include "connection/bus/window_messages.h"
#include "connection/driver/cloud_driver_manager.h"
#include "shell/dialogs/driver_downloader.h"
#include "shell/dialogs/driver_inst_dlg.h"
#include "support/wait_until.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>

#include <glib.h>

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;
using DuiLib::UINT;
using DuiLib::WPARAM;

namespace kesto::test {
namespace {

// Each test prepares the fake server's answer and the driver folder, runs the dialog through
// RunDialog, and then compares the recorded steps, the files, the installer's paths, the owner's
// messages and the error reports. The preparation has to come before RunDialog, because the dialog
// queries the server as part of that run. A successful install closes the dialog with code 1,
// while a failure leaves it open, so failure tests pass a predicate such as IsFailure or act from
// inside the callback. Tests that loop over cases clear steps_ for each run but let the reports
// add up, and compare those once at the end.
const std::wstring kQueryOffline = L"获取驱动信息失败，请检查网络!";
const std::wstring kQueryBadAnswer = L"服务器返回信息错误!";
const std::wstring kQueryNoDriver = L"没有适合该手机的驱动程序可以下载，请自行安装驱动!";
// The {b} markup and the inner spaces count too, since ExpectFailureShown compares the whole
// status string.
const std::wstring kDownloadFailed = L"{b}驱动下载失败：{/b} 网络不给力，请检查网线插口， 或者稍后再尝试连接手机。";
const std::wstring kInstallFailed =
    L"{b}驱动安装失败：{/b} 已下载驱动因异常情况使安装失败了，建议您先退出程序，登录到手机厂家的官方网站下载对应的手机驱动程序并安装。";

// An ofstream does not create folders, so the parent comes first. The stream is a temporary and
// closes at the end of its statement, which puts the content on disk before the dialog runs.
void WriteFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// The empty braces are the end-of-stream iterator, so the whole file is read. A missing file gives
// an empty string, and the comparison with the expected content then fails.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// As the close predicate of RunDialog this ends the run at the first step that shows the retry
// button, where the dialog would otherwise stay open.
bool IsFailure(const DriverStep& step) { return step.retryShown; }

// The failure the dialog ended in shows its text, the mark and the retry button, not the progress.
void ExpectFailureShown(const DriverStep& step, const std::wstring& text, const std::wstring& button) {
    EXPECT_EQ(step.status, text);
    EXPECT_TRUE(step.retryShown);
    EXPECT_EQ(step.retryText, button);
    EXPECT_TRUE(step.errorIconShown);
    EXPECT_FALSE(step.progressShown);
}

TEST_F(DriverDialogTest, DownloadsIntoATemporaryFileRenamesItInstallsAndTellsTheMainWindow) {
    const std::string content = PatternString(0, 512 * 1024);
    ServePackage(content);
    OfferPackage("2.1");
    server_.setStall(64 * 1024, std::chrono::milliseconds(1000));  // time to see the ".temp" file

    // With no predicate the test does not close the dialog, so the 1 shows that it closed itself
    // after the install.
    EXPECT_EQ(RunDialog(nullptr), 1u);

    const auto ids = StepIds();
    // The assertion ends the test here when nothing was recorded, because front() on an empty
    // vector is undefined.
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.front(), WM_DRIVER_DOWNLOAD_START);
    EXPECT_EQ(Steps(WM_DRIVER_DOWNLOAD_START).front().status, L"正在下载手机驱动，请稍候...");
    const auto progress = Steps(WM_DRIVER_DOWNLOAD_PROGRESS);
    ASSERT_FALSE(progress.empty());
    // While bytes arrive, the file exists under its ".temp" name alone, and the real name appears
    // by the time the package is ready. A file under the real name can therefore be taken for a
    // complete package, which the reuse of a package already on disk relies on.
    EXPECT_TRUE(progress.front().tempOnDisk);
    EXPECT_FALSE(progress.front().packageOnDisk);
    const auto ready = Steps(WM_DRIVER_FILE_READY);
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_TRUE(ready[0].packageOnDisk);
    EXPECT_FALSE(ready[0].tempOnDisk);
    EXPECT_EQ(ready[0].status, L"正在安装驱动，请稍候...");
    EXPECT_EQ(ready[0].bar, 100);
    const auto installed = Steps(WM_DRIVER_INSTALL_RESULT);
    ASSERT_EQ(installed.size(), 1u);
    // The installer returned 0, the fixture's default, and the dialog is told 1.
    // InstallFailuresShowTheFailureTextAndRetry covers the other results.
    EXPECT_EQ(installed[0].wParam, 1u);

    EXPECT_THAT(owner_.received, ElementsAre(WM_DRIVER_INSTALLED));
    EXPECT_EQ(ReadFile(Watched()), content);
    // An exact list, so a ".temp" file left behind would fail here.
    EXPECT_THAT(DriverFolderNames(), ElementsAre("drv_4EE2_18D1_2.1.zip"));
    EXPECT_EQ(installedPaths_, std::vector<std::wstring>{Watched().wstring()});
    EXPECT_THAT(ReportTexts(), IsEmpty());
    EXPECT_EQ(shell::DriverInstDlg::GetCurrent(), nullptr);
}

TEST_F(DriverDialogTest, AsksTheServerWithPercentEncodedIds) {
    // Code 1001 ends the run as a query failure, which is enough here because just the request
    // matters.
    AnswerBody(R"({"code":1001})");
    RunDialog(IsFailure, L"4E&2", L"18D1#");
    const auto requests = server_.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].path, "/service/driver/findbyversion");
    // "#" must arrive as %23 and "&" as %262 for "&2". Sent raw, "&" would begin a new parameter
    // and "#" would cut off the rest of the address. The vendor id comes first in the query
    // although RunDialog takes the product id first, and the value of arch is left open.
    EXPECT_THAT(requests[0].query, testing::StartsWith("version=0&vid=18D1%23&pid=4E%262&arch="));
}

TEST_F(DriverDialogTest, APackageAlreadyOnDiskIsInstalledWithoutADownload) {
    // The name on disk matches the one built from version 2.1, and the two contents differ on
    // purpose: "kept" at the end proves that the file was not fetched again.
    WriteFile(Watched(), "kept");
    ServePackage("new bytes");
    OfferPackage("2.1");

    EXPECT_EQ(RunDialog(nullptr), 1u);

    EXPECT_THAT(StepIds(), ElementsAre(WM_DRIVER_FILE_READY, WM_DRIVER_INSTALL_RESULT));
    EXPECT_EQ(RequestsFor("/packages/drv.zip"), 0u);
    EXPECT_EQ(ReadFile(Watched()), "kept");
}

TEST_F(DriverDialogTest, NoAnswerInstallsTheLastLocalPackageByName) {
    SetServiceAnswers(false);
    // Two of the five names qualify, and 2.0.zip sorts after 1.9.inf. The others would sort higher
    // or belong elsewhere: 3.0 still ends in ".temp", 9.sh has an extension that is not accepted,
    // and drv_1234 is for another product id.
    for (const char* name : {"drv_4EE2_18D1_2.0.zip", "drv_4EE2_18D1_1.9.inf", "drv_4EE2_18D1_3.0.zip.temp",
                             "drv_4EE2_18D1_9.sh", "drv_1234_18D1_9.zip"})
        WriteFile(DriverFolder() / name, "x");

    EXPECT_EQ(RunDialog(nullptr), 1u);

    EXPECT_THAT(StepIds(), ElementsAre(WM_DRIVER_FILE_READY, WM_DRIVER_INSTALL_RESULT));
    EXPECT_EQ(installedPaths_, std::vector<std::wstring>{(DriverFolder() / "drv_4EE2_18D1_2.0.zip").wstring()});
    EXPECT_EQ(server_.requestCount(), 0u);
}

TEST_F(DriverDialogTest, NoAnswerWithoutALocalPackageAsksToCheckTheNetwork) {
    SetServiceAnswers(false);
    RunDialog(IsFailure);
    ASSERT_THAT(StepIds(), ElementsAre(WM_DRIVER_QUERY_FAILED));
    EXPECT_EQ(steps_[0].wParam, 0u);
    ExpectFailureShown(steps_[0], kQueryOffline, L"重新下载");
    EXPECT_THAT(ReportTexts(), ElementsAre("101 failed to query driver"));
}

// Answers the query cannot use, and the texts they show; nothing is downloaded or written.
TEST_F(DriverDialogTest, UnusableAnswersAreQueryFailures) {
    struct Case {
        const char* what;
        std::function<void()> answer;
        // The wParam of WM_DRIVER_QUERY_FAILED selects the text: 0 when no answer came, 1 when the
        // answer was empty or its package was refused, 2 when it held no usable driver offer.
        WPARAM reason;
        std::wstring text;
    };
    // The refused offers differ from a good one in a single respect: a version with a path in it,
    // an extension that is not accepted, or a scheme other than http. The ftp address ends in
    // ".zip", so its scheme alone decides.
    const std::vector<Case> cases{
        {"empty answer", [this] { AnswerBody(""); }, 1, kQueryBadAnswer},
        {"code 1001", [this] { AnswerBody(R"({"code":1001})"); }, 2, kQueryNoDriver},
        {"not JSON", [this] { AnswerBody("<html>"); }, 2, kQueryNoDriver},
        {"version ../x", [this] { OfferPackage("../x"); }, 1, kQueryBadAnswer},
        {"extension sh", [this] { OfferPackage("2.1", "/packages/drv.sh"); }, 1, kQueryBadAnswer},
        {"ftp address", [this] { OfferPackage("2.1", "", "ftp://127.0.0.1/drv.zip"); }, 1,
         kQueryBadAnswer},
        {"no server", [] { connection::SetAssistantServerAddress(""); }, 0, kQueryOffline},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, StepIds would also hold the step of the case before and the exact match
        // would fail.
        steps_.clear();
        c.answer();
        RunDialog(IsFailure);
        ASSERT_THAT(StepIds(), ElementsAre(WM_DRIVER_QUERY_FAILED));
        EXPECT_EQ(steps_[0].wParam, c.reason);
        ExpectFailureShown(steps_[0], c.text, L"重新下载");
        EXPECT_THAT(DriverFolderNames(), IsEmpty());
        // The "no server" case blanks the address. Putting it back after each round keeps the
        // cases independent of their order.
        connection::SetAssistantServerAddress(server_.url(""));
    }
    EXPECT_EQ(RequestsFor("/packages/drv.zip") + RequestsFor("/packages/drv.sh"), 0u);
    // Reports are not cleared between the cases, so the total has to be one for each.
    EXPECT_EQ(reporter_.Reports().size(), cases.size());
}

TEST_F(DriverDialogTest, AFailedDownloadLeavesNothingAndRetryStartsOverFromTheQuery) {
    ServePackage(PatternString(0, 100 * 1024));
    OfferPackage("2.1");
    SetPackageFailing(true);
    bool retried = false;
    const UINT code = RunDialog([&](const DriverStep& step) {
        // The flag limits the click to one, so a second failure would not start an endless chain
        // of retries.
        if (step.message == WM_DRIVER_DOWNLOAD_FAILED && !retried) {
            ExpectFailureShown(step, kDownloadFailed, L"重新下载");
            EXPECT_THAT(DriverFolderNames(), IsEmpty());
            retried = true;
            // The package has to be served again before the click, because the click starts the
            // new attempt.
            SetPackageFailing(false);
            auto* dialog = shell::DriverInstDlg::GetCurrent();
            DuiLib::CControlUI* retry = dialog->GetPaintManager()->FindControl(L"resetbtn");
            dialog->GetPaintManager()->SendNotify(retry, DuiLib::DUI_MSGTYPE_CLICK);
            // SendNotify runs the handler before it returns, so the progress view must be back
            // already, before the new worker has reported anything.
            EXPECT_FALSE(retry->IsVisible());
            EXPECT_TRUE(dialog->GetPaintManager()->FindControl(L"progress_area")->IsVisible());
        }
        // The callback does not ask for a close. The run ends when the second attempt installs the
        // package, which gives the code 1 checked below.
        return false;
    });
    EXPECT_TRUE(retried);
    EXPECT_EQ(code, 1u);
    // Two queries mean that the retry asked the server again and did not just repeat the package
    // request.
    EXPECT_EQ(RequestsFor("/service/driver/findbyversion"), 2u);
    EXPECT_THAT(ReportTexts(), ElementsAre("101 failed to download driver"));
    EXPECT_THAT(DriverFolderNames(), ElementsAre("drv_4EE2_18D1_2.1.zip"));
}

TEST_F(DriverDialogTest, ClosingDuringTheDownloadRemovesTheTemporaryFileAndNeverNamesThePackage) {
    ServePackage(PatternString(0, 512 * 1024));
    OfferPackage("2.1");
    server_.setStall(64 * 1024, std::chrono::milliseconds(1500));

    // Closes at the first progress step, while the rest of the 512 KB is still on its way.
    RunDialog([](const DriverStep& step) { return step.message == WM_DRIVER_DOWNLOAD_PROGRESS; });
    ASSERT_TRUE(Steps(WM_DRIVER_DOWNLOAD_PROGRESS).at(0).tempOnDisk);

    // A worker can outlive the dialog and still be tidying up its ".temp" file, so the folder is
    // checked after the workers have ended.
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_THAT(DriverFolderNames(), IsEmpty());
    EXPECT_TRUE(installedPaths_.empty());
    EXPECT_THAT(owner_.received, IsEmpty());
}

// The server holds its answer until the dialog has closed; the worker's late post goes nowhere.
TEST_F(DriverDialogTest, ClosingDuringTheQueryLeavesTheWorkerNothingToWriteInto) {
    // The flags are atomic because the server's handler and the timer on the UI loop run on
    // different threads. The handler sets asked, the timer then closes the dialog and sets closed,
    // and that lets the handler answer.
    struct Handshake {
        std::atomic<bool> asked{false}, closed{false};
    } handshake;
    server_.route("/service/driver/findbyversion", [&handshake](const RecordedRequest&) {
        handshake.asked = true;
        // The wait is bounded, so the server is not stuck for good if the dialog fails to close.
        WaitUntil([&handshake] { return handshake.closed.load(); }, std::chrono::seconds(5),
                  std::chrono::milliseconds(10));
        return FakeResponse{200, {}, R"({"code":1001})"};
    });
    const guint poll = g_timeout_add(5, [](gpointer data) -> gboolean {
        auto* h = static_cast<Handshake*>(data);
        if (!h->asked) return G_SOURCE_CONTINUE;
        // Close comes before the flag. In the other order the answer could reach a dialog that is
        // still open.
        shell::DriverInstDlg::GetCurrent()->Close(0);
        h->closed = true;
        return G_SOURCE_REMOVE;
    }, &handshake);
    // The 0 is the code given to Close(0) by the timer, not the 1 of a finished install.
    EXPECT_EQ(RunDialog(nullptr), 0u);
    // A timer that has not finished still points at handshake on this stack frame and must go.
    // Once it has returned G_SOURCE_REMOVE its id is no longer valid, hence the condition.
    if (!handshake.closed) g_source_remove(poll);
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_TRUE(handshake.closed);
    EXPECT_TRUE(steps_.empty());
    EXPECT_EQ(RequestsFor("/service/driver/findbyversion"), 1u);
}

// The installer's answers other than "done" leave the dialog open with the install-failure text.
TEST_F(DriverDialogTest, InstallFailuresShowTheFailureTextAndRetry) {
    // With the package on disk each case goes straight to the installer, so two steps are expected
    // and no download.
    WriteFile(Watched(), "package");
    OfferPackage("2.1");
    // Pairs of the installer's result and the wParam the dialog gets: 1 becomes 2, while 2 and 3
    // both become 0. All of them end in the same text.
    const std::vector<std::pair<int, WPARAM>> cases{{1, 2}, {2, 0}, {3, 0}};
    for (const auto& [installed, posted] : cases) {
        SCOPED_TRACE(installed);
        steps_.clear();
        SetInstallResult(installed);
        RunDialog(IsFailure);
        ASSERT_THAT(StepIds(), ElementsAre(WM_DRIVER_FILE_READY, WM_DRIVER_INSTALL_RESULT));
        EXPECT_EQ(steps_[1].wParam, posted);
        ExpectFailureShown(steps_[1], kInstallFailed, L"重试");
        EXPECT_EQ(steps_[1].statusHeight, 38);
    }
    EXPECT_THAT(owner_.received, IsEmpty());
    EXPECT_EQ(ReportTexts(), std::vector<std::string>(3, "101 failed to install driver"));
}

TEST_F(DriverDialogTest, ProgressAboveOneHundredChangesNothing) {
    // With no server address the query fails and no download starts, so the progress messages in
    // this run are the two posted below.
    connection::SetAssistantServerAddress("");
    std::vector<std::pair<std::wstring, int>> shown;
    RunDialog([&](const DriverStep& step) {
        if (step.message == WM_DRIVER_QUERY_FAILED) {
            const DuiLib::HWND dialog = shell::DriverInstDlg::GetCurrent()->GetHWND();
            // Posted, not sent: the messages wait until the current step is done and then arrive
            // in this order.
            DuiLib::PostMessage(dialog, WM_DRIVER_DOWNLOAD_PROGRESS, 40, 0);
            DuiLib::PostMessage(dialog, WM_DRIVER_DOWNLOAD_PROGRESS, 150, 0);
        }
        if (step.message == WM_DRIVER_DOWNLOAD_PROGRESS) shown.emplace_back(step.percent, step.bar);
        return shown.size() == 2;
    });
    // 40 sets the text to "40%" and the bar to 40. 150 is handled as a step but leaves both as
    // they were, so the same pair appears twice.
    EXPECT_EQ(shown, (std::vector<std::pair<std::wstring, int>>{{L"40%", 40}, {L"40%", 40}}));
}

TEST_F(DriverDialogTest, ANewDialogClosesTheCurrentOne) {
    connection::SetAssistantServerAddress("");
    shell::DriverInstDlg* second = nullptr;
    RunDialog([&](const DriverStep&) {
        // Constructing the second dialog is what closes the first. The callback returns false, so
        // RunDialog would not end otherwise.
        second = new shell::DriverInstDlg(L"0001", L"0002");
        return false;
    });
    // The first dialog is gone by now, and its end must not have cleared the pointer that already
    // names the second.
    EXPECT_EQ(shell::DriverInstDlg::GetCurrent(), second);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetProductId(), L"0001");
    delete second;  // never run: no window of its own
    EXPECT_EQ(shell::DriverInstDlg::GetCurrent(), nullptr);
}

}  // namespace
}  // namespace kesto::test
