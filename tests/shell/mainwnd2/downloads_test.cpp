// The title band's download display on the kit's virtual clock: the shown task's texts, the
// rotation every 3 seconds, the badge and button picture, failures, and the dialog toggle.

#include "main_window_fixture.h"
#include "services/apps/phone_app_list.h"
#include "services/download/downloading_tasks_list.h"
#include "shell/app/shell_registry.h"
#include "shell/controls/kesto_base_popup_dialog.h"
#include "run_soon.h"
#include "support/modal_answers.h"

#include <gmock/gmock.h>

#include <cmath>
#include <thread>

using namespace DuiLib;
using namespace kesto;
using namespace kesto::test;
using services::STATUS_DOWNLOAD_FAILED;
using services::STATUS_DOWNLOAD_SUCCEEDED;
using services::STATUS_DOWNLOADING;

namespace {

// Drives the main window's download display with made-up tasks and compares what the title band
// then shows. Tasks sit in a list that the fixture lends to the fake services, and the window's
// task handlers are called from a short-lived thread, after which the script's next step sees the
// result. Time moves only when a step advances the virtual clock, so the rotation can be checked
// to the millisecond. The last test swaps in a fake dialog through the shell registry to see which
// messages and notifications reach it.
struct BarLook {
    bool visible;
    std::wstring text;
    std::wstring tooltip;
    bool operator==(const BarLook&) const = default;
};

// Used by GoogleTest when a comparison fails. The wide texts are converted because a narrow stream
// cannot print them.
std::ostream& operator<<(std::ostream& out, const BarLook& look) {
    return out << look.visible << " \"" << WideToUtf8(look.text) << "\" \"" << WideToUtf8(look.tooltip) << "\"";
}

// The download manager dialog's stand-in: it counts the messages forwarded to it.
class FakeDownloadDialog : public shell::KestoBasePopupDialog {
public:
    // The vector belongs to the test and is only pointed to here, so it must outlive the dialog.
    explicit FakeDownloadDialog(std::vector<UINT>* heard) : heard_(heard) {}
    LPCTSTR GetWindowClassName() const override { return L"FakeDownloadDialog"; }
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
        // Recording does not consume the message: it still goes on to the base class with bHandled
        // untouched.
        if (uMsg == WM_APP_DOWNLOAD_EVENT || uMsg == ASYNC_UM_APP_LIST_LOADED) heard_->push_back(uMsg);
        return KestoBasePopupDialog::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    }
    void Notify(TNotifyUI& msg) override {
        // Keeps the two connection notifications and drops the rest without passing them to the
        // base class, so this dialog's buttons do nothing.
        if (msg.sType == DUI_MSGTYPE_USER_CONNECTED || msg.sType == DUI_MSGTYPE_USER_DISCONNECTED) notifications.push_back(msg.sType);
    }
    std::vector<std::wstring> notifications;

protected:
    // Borrows an existing skin, since the test needs a window that opens and not a particular
    // layout.
    CDuiString GetSkinFile() override { return L"NotifyDialog.xml"; }

private:
    std::vector<UINT>* heard_;
};

class DownloadsTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The list is handed over by address, so tasks added later in a test are seen too.
        services_->downloadingTasks = &tasks_;
    }
    // The returned pointer lets a test change the task after it was added, as the ending download
    // does below.
    std::shared_ptr<DownloadTaskInfo> AddTask(const std::string& id, const std::wstring& title, int32_t status, float progress) {
        auto task = std::make_shared<DownloadTaskInfo>();
        task->id = id;
        task->title = title;
        task->status = status;
        task->progress = progress;
        tasks_.Add(task);
        return task;
    }
    // Calls the handler as the download manager does, from one of its threads.
    void FromDownloadThread(std::function<void()> call) { std::thread(std::move(call)).join(); }
    BarLook Bar() {
        CControlUI* bar = Find(L"btnDownloadTasks");
        return {bar->IsVisible(), bar->GetText(), bar->GetToolTip()};
    }
    std::wstring ButtonImage() {
        return std::wstring(Find(L"btnDownloadManager")->GetForeImage());
    }
    // Gives back a step for RunScript instead of moving the clock at once. The amount is captured
    // by value because the step runs after this call has returned.
    std::function<void()> Advance(uint64_t ms) {
        return [ms] { VirtualClock::Advance(ms); };
    }

    services::DownloadingTasksList tasks_;
};

// The bar keeps the first five characters of the seven-character name, while the tooltip keeps
// them all. A progress of 0.999 is cut to 99, not rounded to 100, so the bar does not claim a
// finished download early.
TEST_F(DownloadsTest, ShowsTheShortNameAndTruncatedPercent) {
    auto task = AddTask("t1", L"超级好玩的游戏", STATUS_DOWNLOADING, 0.999f);
    OpenWindow();
    RunScript({[&] { FromDownloadThread([&] { window_->OnTaskStarted(*task); }); }});
    EXPECT_EQ(Bar(), (BarLook{true, L"正在下载超级好玩的 ...99%", L"正在下载超级好玩的游戏 ...99%"}));
    EXPECT_EQ(static_cast<CProgressUI*>(Find(L"btnDownloadTasks"))->GetValue(), 99);
    EXPECT_TRUE(Find(L"DownloadingTasksNumbersUI")->IsVisible());
    EXPECT_EQ(std::wstring(Find(L"DownloadingTasksNumbersUI")->GetText()), L"1");
    EXPECT_EQ(ButtonImage(), L"button_download_manager_bg1.png");
}

TEST_F(DownloadsTest, TwoDownloadsAlternateEveryThreeSeconds) {
    auto first = AddTask("t1", L"甲", STATUS_DOWNLOADING, 0.1f);
    auto second = AddTask("t2", L"乙", STATUS_DOWNLOADING, 0.2f);
    OpenWindow();
    std::vector<std::wstring> shown;
    auto look = [&] { shown.push_back(Bar().text); };
    // The looks fall at 0, 2999, 3000, 6000 and 9000 ms. The first task still shows at 2999 and
    // the second takes over at exactly 3000, then they swap at each further 3000.
    RunScript({[&] { FromDownloadThread([&] { window_->OnTaskStarted(*first); }); }, look, Advance(2999), look, Advance(1), look,
               Advance(3000), look, Advance(3000), look});
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"正在下载甲 ...10%", L"正在下载甲 ...10%", L"正在下载乙 ...20%", L"正在下载甲 ...10%",
                                                L"正在下载乙 ...20%"}));
}

TEST_F(DownloadsTest, ProgressOfTheShownTaskOnly) {
    auto first = AddTask("t1", L"甲", STATUS_DOWNLOADING, 0.1f);
    auto second = AddTask("t2", L"乙", STATUS_DOWNLOADING, 0.2f);
    OpenWindow();
    RunScript({[&] { FromDownloadThread([&] { window_->OnTaskStarted(*first); }); },
               [&] {
                   FromDownloadThread([&] {
                       // The new progress travels in a copy, so the listed tasks keep 0.1 and 0.2
                       // and the 42% can only come from the reported task. The second task's 50%
                       // must not take over the bar.
                       DownloadTaskInfo moved = *second;
                       moved.progress = 0.5f;
                       window_->OnTaskProgress(moved);
                       moved = *first;
                       moved.progress = 0.42f;
                       window_->OnTaskProgress(moved);
                   });
               }});
    EXPECT_EQ(Bar().text, L"正在下载甲 ...42%");
}

TEST_F(DownloadsTest, LastDownloadEndingHidesBadgeAndBar) {
    auto task = AddTask("t1", L"甲", STATUS_DOWNLOADING, 0.5f);
    OpenWindow();
    RunScript({[&] { FromDownloadThread([&] { window_->OnTaskStarted(*task); }); },
               [&] {
                   // The task stays in the list, so its status has to change before the event:
                   // that is what tells the window that no download is left.
                   task->status = STATUS_DOWNLOAD_SUCCEEDED;
                   FromDownloadThread([&] { window_->OnTaskSucceeded(*task); });
               }});
    EXPECT_FALSE(Bar().visible);
    EXPECT_FALSE(Find(L"DownloadingTasksNumbersUI")->IsVisible());
    EXPECT_EQ(ButtonImage(), L"button_download_manager_bg.png");
}

// While another task still waits, the bar names the one that failed, with its name cut to five
// characters as for a running download.
TEST_F(DownloadsTest, FailedTaskStaysWhileOthersWait) {
    AddTask("t1", L"甲", services::STATUS_WAITING_DOWNLOAD, 0);
    auto failed = AddTask("t2", L"一个失败的下载", STATUS_DOWNLOAD_FAILED, 0.3f);
    OpenWindow();
    RunScript({[&] { FromDownloadThread([&] { window_->OnTaskFailed(*failed); }); }});
    EXPECT_EQ(Bar(), (BarLook{true, L"一个失败的 下载失败", L"一个失败的下载 下载失败"}));
}

// With no task waiting or running, the bar gives the number of failures in place of a name. The
// call is made directly from the test, without a download thread or a script.
TEST_F(DownloadsTest, NothingLeftToDownloadSumsTheFailures) {
    AddTask("t1", L"甲", STATUS_DOWNLOAD_FAILED, 0);
    auto failed = AddTask("t2", L"乙", STATUS_DOWNLOAD_FAILED, 0);
    OpenWindow();
    window_->ShowDownloadProgress(failed.get());
    EXPECT_EQ(Bar(), (BarLook{true, L"2个任务下载失败", L"2个任务下载失败"}));
}

TEST_F(DownloadsTest, ProgressOutsideZeroToOneIsBounded) {
    OpenWindow();
    // 1.5 is held at 100 and -0.2 at 0. NaN needs its own case because it compares false with
    // every bound, so a plain range check would let it through; it must show 0.
    for (const auto& [progress, text] : std::vector<std::pair<float, std::wstring>>{
             {1.5f, L"正在下载甲 ...100%"}, {-0.2f, L"正在下载甲 ...0%"}, {std::nanf(""), L"正在下载甲 ...0%"}}) {
        DownloadTaskInfo task;
        task.title = L"甲";
        task.status = STATUS_DOWNLOADING;
        task.progress = progress;
        window_->ShowDownloadProgress(&task);
        EXPECT_EQ(Bar().text, text) << progress;
    }
}

// A default-made task that is not in the list is enough, so the animation depends on the event
// alone.
TEST_F(DownloadsTest, CreatedTaskPlaysTheAnimation) {
    OpenWindow();
    DownloadTaskInfo task;
    RunScript({[&] { FromDownloadThread([&] { window_->OnTaskCreated(task); }); }});
    EXPECT_TRUE(Find(L"start_download_animation_button")->IsVisible());
}

TEST_F(DownloadsTest, ButtonOpensOneDialogThatHearsTheDownloadMessages) {
    std::vector<UINT> heard;
    std::vector<std::wstring> notified;
    int made = 0;
    FakeDownloadDialog* dialog = nullptr;
    // The counter shows whether a second click builds another dialog, and the pointer lets a later
    // step read what the dialog heard.
    shell::ShellRegistry::Instance().SetDownloadDialogFactory([&]() -> WindowImplBase* {
        ++made;
        return dialog = new FakeDownloadDialog(&heard);
    });
    OpenWindow();
    ModalAnswers answers;
    answers.CloseAfterMessage(L"FakeDownloadDialog", WM_USER + 90);
    bool visible = false;
    // The click is put off instead of made inside the step, so that the following steps can run
    // while the dialog is still open.
    RunScript({[&] { RunSoon([&] { window_->GetPaintManager()->SendNotify(Find(L"btnDownloadManager"), DUI_MSGTYPE_CLICK); }); },
               [&] {
                   visible = window_->GetVisibleDownloadDialog() != 0;
                   // The bar is a second way to the same dialog. With one already open, this click
                   // must leave the count of made dialogs at 1.
                   window_->GetPaintManager()->SendNotify(Find(L"btnDownloadTasks"), DUI_MSGTYPE_CLICK);
                   Post(WM_APP_DOWNLOAD_EVENT, DOWNLOAD_DIALOG_DOWNLOADING_CHANGED);
                   Post(ASYNC_UM_APP_LIST_LOADED, 0);
                   window_->GetPaintManager()->SendNotify(Find(L"TextPhoneModel"), DUI_MSGTYPE_USER_DISCONNECTED);
               },
               [&] {
                   // Copied while the dialog is open, because the pointer may no longer be valid
                   // once the next line has asked it to close.
                   notified = dialog->notifications;
                   PostMessage(window_->GetVisibleDownloadDialog(), WM_USER + 90, 0, 0);
               }});
    // The factory captures local variables by reference, so it must be gone from the registry,
    // which outlives this test, before they are.
    shell::ShellRegistry::Instance().SetDownloadDialogFactory(nullptr);
    EXPECT_TRUE(visible);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(heard, (std::vector<UINT>{WM_APP_DOWNLOAD_EVENT, ASYNC_UM_APP_LIST_LOADED}));
    EXPECT_EQ(notified, (std::vector<std::wstring>{DUI_MSGTYPE_USER_DISCONNECTED}));
    EXPECT_EQ(window_->GetVisibleDownloadDialog(), 0u);
    // The pages receive the download message as well: forwarding it to the dialog does not take it
    // away from them.
    EXPECT_EQ(pages_.Count(WM_APP_DOWNLOAD_EVENT), 1u);
}

}  // namespace
