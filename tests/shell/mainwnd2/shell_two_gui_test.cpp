// The main window's title band and pop-ups on a private Xvfb, as a user sees and clicks them: two
// downloads alternating in the title band, the connection menu whose "断开连接" disconnects, the
// main menu opened and closed by its button, and the .apk offer and feedback dialogs. The screens
// are kept in build/test-artifacts (shell_two_*.png).

#include "main_window_fixture.h"
#include "services/apps/phone_app_list.h"
#include "services/download/downloading_tasks_list.h"
#include "shell/app/apk_association.h"
#include "shell/app/shell_registry.h"
#include "shell/controls/kesto_base_popup_dialog.h"
#include "shell/controls/shell_controls.h"
#include "shell/dialogs/apk_link_dialog.h"
#include "shell/dialogs/comment_dialog.h"
#include "shell/dialogs/user_feedback_dialog.h"
#include "shell/mainwnd/kesto_phone_helper_wnd.h"
#include "run_soon.h"
#include "stand_in_main_menu.h"
#include "support/fake_http/fake_http_server.h"
#include "support/gui_support.h"
#include "support/x11_windows.h"
#include "support/xvfb_environment.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace DuiLib;
using namespace kesto;
using namespace kesto::test;
using kesto::shell::KestoPhoneHelperWnd;

namespace {

// Drives a real main window with xdotool clicks and checks both what it shows and what it asks of
// RecordingServices. The ShellTwoGui fixture holds the shared state: SetUp links the download list
// into the services, Open creates the window and waits for its start-up, and TearDown closes it if
// it is still there. The window reacts only while messages are pumped, so nearly every step waits
// in RunUntil. Modal dialogs run a loop of their own, and WhenShown acts inside that loop from a
// GLib timer. The environment is registered during static initialisation, before any test runs,
// and googletest owns it.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new XvfbUiEnvironment());

// Clicks the control's centre on the screen, as a user does.
void ClickOn(HWND window, CControlUI* control) {
    RECT frame;
    GetWindowRect(window, &frame);
    const RECT& pos = control->GetPos();
    // Control positions count from the window's corner and the mouse needs screen positions: with
    // the window at 100 and a control from 20 to 60, x is 100 + 80 / 2 = 140.
    const int x = frame.left + (pos.left + pos.right) / 2;
    const int y = frame.top + (pos.top + pos.bottom) / 2;
    RunXdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
}

class ShellTwoGui : public testing::Test {
protected:
    void SetUp() override {
        shell::RegisterShellControls();
        // The services keep the address of a fixture member, which is why TearDown has to close
        // the window before the members are destroyed.
        services_->downloadingTasks = &tasks_;
    }
    void TearDown() override {
        // A test may have closed the window already or never opened it, so the handle is asked
        // first.
        if (IsWindow(hWnd_)) window_->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
        // A condition that is never true turns RunUntil into a plain pause that keeps pumping
        // messages, here so that what the close left in the queue is handled.
        RunUntil([] { return false; }, 100);
    }
    void Open() {
        window_ = new KestoPhoneHelperWnd(services_);
        hWnd_ = window_->CreateMainWindow();
        ASSERT_NE(hWnd_, 0u);
        // The call to StartPairingEndpoint marks that start-up got this far; the pause after it
        // lets the window settle before it is clicked or pictured.
        ASSERT_TRUE(RunUntil([&] { return services_->Called("StartPairingEndpoint"); }));
        RunUntil([] { return false; }, 300);
    }
    CControlUI* Find(const wchar_t* name) { return window_->GetPaintManager()->FindControl(name); }
    std::wstring BarText() { return Find(L"btnDownloadTasks")->GetText(); }
    // Only fills the shared list. The window hears nothing of it until the test calls
    // OnTaskStarted or OnTaskCreated.
    void AddDownload(const std::string& id, const std::wstring& title, float progress) {
        auto task = std::make_shared<DownloadTaskInfo>();
        task->id = id;
        task->title = title;
        task->status = services::STATUS_DOWNLOADING;
        task->progress = progress;
        tasks_.Add(task);
    }

    std::shared_ptr<RecordingServices> services_ = std::make_shared<RecordingServices>();
    services::DownloadingTasksList tasks_;
    KestoPhoneHelperWnd* window_ = nullptr;
    // Kept beside the pointer because the window can go during a test: IsWindow may be asked about
    // a dead handle, but window_ must not be used by then.
    HWND hWnd_ = 0;
};

TEST_F(ShellTwoGui, TwoDownloadsAlternateInTheTitleBand) {
    AddDownload("t1", L"音乐播放器大师", 0.35f);
    AddDownload("t2", L"天气", 0.8f);
    Open();
    // The notice comes from another thread while join holds this one, so OnTaskStarted must return
    // without waiting for the UI thread. Its task is empty: the title and percentage shown come
    // from the list.
    std::thread([&] { window_->OnTaskStarted(DownloadTaskInfo{}); }).join();
    // The seven-character title is cut to its first five and 0.35 becomes 35%, while the tooltip
    // checked below keeps the full title. The dots don't depend on the cut, as the two-character
    // title has them too.
    ASSERT_TRUE(RunUntil([&] { return BarText() == L"正在下载音乐播放器 ...35%"; }));
    RunUntil([] { return false; }, 300);
    SaveScreenshot("shell_two_downloads_first.png");
    EXPECT_EQ(std::wstring(Find(L"DownloadingTasksNumbersUI")->GetText()), L"2");
    EXPECT_EQ(std::wstring(Find(L"btnDownloadTasks")->GetToolTip()), L"正在下载音乐播放器大师 ...35%");
    // The longer limit leaves time for the band to move on by itself; the last wait proves that it
    // comes back round to the first download.
    ASSERT_TRUE(RunUntil([&] { return BarText() == L"正在下载天气 ...80%"; }, 6000));
    RunUntil([] { return false; }, 300);
    SaveScreenshot("shell_two_downloads_second.png");
    EXPECT_TRUE(RunUntil([&] { return BarText() == L"正在下载音乐播放器 ...35%"; }, 6000));
}

// The download manager's stand-in.
class GuiDownloadDialog : public shell::KestoBasePopupDialog {
public:
    // A class name of its own lets FindWindow tell this dialog from the other windows on the
    // display.
    LPCTSTR GetWindowClassName() const override { return L"GuiDownloadDialog"; }

protected:
    CDuiString GetSkinFile() override { return L"NotifyDialog.xml"; }
};

// Acts on each window of a class once it is shown (from the loop of whatever dialog runs then),
// counting them.
class WhenShown {
public:
    // The timer keeps this object's address, so the watcher must stay where it was built. Whatever
    // the action captures by reference has to be declared before it.
    WhenShown(const wchar_t* windowClass, std::function<void(HWND)> act)
        : windowClass_(windowClass), act_(std::move(act)), source_(g_timeout_add(20, &WhenShown::Tick, this)) {}
    // Without this the timer would fire on a destroyed object the next time a loop runs.
    ~WhenShown() { g_source_remove(source_); }
    int shown = 0;

private:
    static gboolean Tick(gpointer self) {
        auto* watch = static_cast<WhenShown*>(self);
        const HWND window = FindWindow(watch->windowClass_, nullptr);
        // A window can exist before it is visible, and it stays findable for a few ticks while it
        // closes. Remembering the last handle keeps the action from running twice on the same one.
        if (window && window != watch->last_ && IsWindowVisible(window)) {
            watch->last_ = window;
            ++watch->shown;
            watch->act_(window);
        }
        // Stays installed so that later windows of the class are caught too, and so that the
        // destructor still has a source to remove.
        return G_SOURCE_CONTINUE;
    }
    const wchar_t* windowClass_;
    std::function<void(HWND)> act_;
    guint source_;
    HWND last_ = 0;
};

// The title band's download button, clicked after one, two and ten downloads were created: each
// creation plays the start animation over the button, and every click opens the manager.
TEST_F(ShellTwoGui, DownloadButtonOpensTheManagerAfterEachDownload) {
    shell::ShellRegistry::Instance().SetDownloadDialogFactory([]() -> WindowImplBase* { return new GuiDownloadDialog(); });
    Open();
    WhenShown closer(L"GuiDownloadDialog", [](HWND dialog) { CWindowWnd::FromHandle(dialog)->Close(0); });
    CControlUI* animation = Find(L"start_download_animation_button");
    int created = 0;
    // The numbers are totals, not steps: the three rounds create 1, 1 and 8 downloads.
    for (int downloads : {1, 2, 10}) {
        while (created < downloads) {
            ++created;
            AddDownload("t" + std::to_string(created), L"应用" + std::to_wstring(created), 0.1f);
            std::thread([&] { window_->OnTaskCreated(DownloadTaskInfo{}); }).join();
        }
        // The click has to come while the animation is showing, since the point is that the button
        // beneath still receives it.
        ASSERT_TRUE(RunUntil([&] { return animation->IsVisible(); })) << downloads;
        if (downloads == 1) SaveScreenshot("shell_two_download_animation.png");
        // Read before the click, so the check below asks for exactly one more dialog in this
        // round.
        const int before = closer.shown;
        ClickOn(hWnd_, Find(L"btnDownloadManager"));
        EXPECT_TRUE(RunUntil([&] { return closer.shown == before + 1; })) << "no manager after " << downloads << " downloads";
    }
    EXPECT_TRUE(RunUntil([&] { return !animation->IsVisible(); })) << "the animation stayed over the button";
    // The registry is one instance for the whole process, so a factory left in place would reach
    // the tests that follow.
    shell::ShellRegistry::Instance().SetDownloadDialogFactory(nullptr);
}

// A dialog over the main window with a transfer of its own (the file manager's stand-in): ending
// the dialog ends its transfer, which must happen while the phone link is still up.
class GuiTransferDialog : public shell::KestoBasePopupDialog {
public:
    explicit GuiTransferDialog(RecordingServices& services, std::string* ended) : services_(services), ended_(ended) {}
    // The destructor records the order: if ShutdownLink has already been called by now, the link
    // went first. It writes through a pointer, so the test's string must outlive the dialog.
    ~GuiTransferDialog() override { *ended_ = services_.Called("ShutdownLink") ? "after the link went" : "before the link went"; }
    LPCTSTR GetWindowClassName() const override { return L"GuiTransferDialog"; }

protected:
    CDuiString GetSkinFile() override { return L"NotifyDialog.xml"; }

private:
    RecordingServices& services_;
    std::string* ended_;
};

// One way of closing the main window; the action runs from the dialog's own loop, while the dialog
// is still open.
struct CloseCase {
    const char* name;
    std::function<void(HWND main, KestoPhoneHelperWnd* window)> close;
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

// ShellTwoGui is already a testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class CloseDuringATransfer : public ShellTwoGui, public testing::WithParamInterface<CloseCase> {};

// The main window closed while a modal dialog with a transfer is open over it: by its own close
// button (clicked, though the dialog disables the window), by the window manager's close, or by a
// signal. The dialog ends first, with its transfer, then the link; the window goes by itself.
TEST_P(CloseDuringATransfer, TheDialogEndsBeforeTheLinkAndTheWindowGoes) {
    Open();
    // This text survives only if the dialog's destructor never ran, which keeps that failure apart
    // from a wrong order.
    std::string ended = "not ended";
    WhenShown act(L"GuiTransferDialog", [&](HWND) { GetParam().close(hWnd_, window_); });
    // The posted work refers to locals of this test, so the wait below has to last until the
    // dialog has ended and the window is gone.
    RunSoon([&] { shell::PopupDialogImplBase::ShowPopup(hWnd_, new GuiTransferDialog(*services_, &ended), true); });
    EXPECT_TRUE(RunUntil([&] { return !IsWindow(hWnd_); }, 10000)) << "the main window stayed";
    EXPECT_EQ(act.shown, 1);
    EXPECT_EQ(ended, "before the link went");
    EXPECT_TRUE(services_->Called("ShutdownLink"));
}

// The case names become part of the test names, so they may hold only letters and digits and must
// differ.
INSTANTIATE_TEST_SUITE_P(
    Close, CloseDuringATransfer,
    testing::Values(CloseCase{"ByItsCloseButton",
                              [](HWND main, KestoPhoneHelperWnd* window) {
                                  ClickOn(main, window->GetPaintManager()->FindControl(L"closebtn"));
                              }},
                    CloseCase{"ByTheWindowManager", [](HWND main, KestoPhoneHelperWnd*) { PostMessage(main, WM_SYSCOMMAND, SC_CLOSE, 0); }},
                    CloseCase{"ByASignal", [](HWND main, KestoPhoneHelperWnd*) { PostMessage(main, WM_CLOSE, 0, 0); }}),
    [](const testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST_F(ShellTwoGui, ConnectionMenuDisconnectsAndTheMainMenuOpensAndCloses) {
    StandInMainMenu::Register(L"GuiMainMenu");
    services_->firstDevice = MakeDevice(L"SER1");
    Open();
    // Set before the click on the phone's caption, which is expected to open the connection menu.
    services_->allConnected = true;
    Find(L"TextPhoneModel")->SetText(L"Kesto Phone X1");
    ClickOn(hWnd_, Find(L"TextPhoneModel"));
    ASSERT_TRUE(RunUntil([] { return FindWindow(L"MenuWnd", nullptr) != 0; }));
    const HWND menu = FindWindow(L"MenuWnd", nullptr);
    RunUntil([] { return false; }, 400);
    SaveScreenshot("shell_two_connection_menu.png");
    ClickOn(menu, CWindowWnd::FromHandle(menu)->GetPaintManager()->FindControl(L"disconnect"));
    EXPECT_TRUE(RunUntil([&] { return services_->Called("RemoveFirstDevice"); }));
    // Choosing the entry must also close the menu, without a further click.
    EXPECT_TRUE(RunUntil([&] { return !IsWindow(menu); }));

    ClickOn(hWnd_, Find(L"menubtn"));
    ASSERT_TRUE(RunUntil([] { return FindWindow(L"GuiMainMenu", nullptr) != 0; }));
    RunUntil([] { return false; }, 400);
    SaveScreenshot("shell_two_main_menu.png");
    // The same button is clicked again: with the menu open it must close it rather than open
    // another.
    ClickOn(hWnd_, Find(L"menubtn"));
    EXPECT_TRUE(RunUntil([] { return FindWindow(L"GuiMainMenu", nullptr) == 0; }));
    shell::ShellRegistry::Instance().SetMainMenuFactory(nullptr);
}

// A dialog shown alone, pictured once painted, then closed with its close button.
void PictureDialog(shell::PopupDialogImplBase* dialog, const wchar_t* windowClass, const char* picture) {
    // Shown without an owner and not modal, so the call returns and the steps below can run.
    shell::PopupDialogImplBase::ShowPopup(0, dialog, false);
    const HWND window = dialog->GetHWND();
    ASSERT_TRUE(IsWindow(window));
    dialog->CenterWindow();
    RunUntil([] { return false; }, 500);
    SaveScreenshot(picture);
    ClickOn(window, dialog->GetPaintManager()->FindControl(L"closebtn"));
    // Asks the saved handle, because the dialog object may be gone once its window closes. The
    // class name serves only as the failure text.
    EXPECT_TRUE(RunUntil([&] { return !IsWindow(window); })) << WideToUtf8(windowClass);
}

TEST_F(ShellTwoGui, CommentsDialogListsTheComments) {
    FakeHttpServer server;
    // The local server answers with three entries, the middle one long enough to show how a
    // comment wraps in the picture.
    server.route("/operation/api/tucaolist",
                 FakeResponse{200, {}, R"({"code":1000,"data":[)"
                                       R"({"user_name":"138****0000","tucao":"很好用，推荐！","date":"2026-12-01"},)"
                                       R"({"user_name":"kesto_fan","tucao":"安装很快，界面清爽，就是有时候要重新连接手机，希望下个版本能更稳定一些。)"
                                       R"(总体来说还是很满意的，会推荐给朋友们使用。","date":"2026-12-02"},)"
                                       R"({"user_name":"路人甲","tucao":"一般","date":"2026-12-03"}]})"});
    auto* dialog = new shell::CommentDialog(server.url(""), "13800000000");
    shell::TheOneAppInfo app;
    app.appId = "a1";
    dialog->SetAppInfo(app);
    shell::PopupDialogImplBase::ShowPopup(0, dialog, false);
    const HWND window = dialog->GetHWND();
    ASSERT_TRUE(IsWindow(window));
    dialog->CenterWindow();
    auto* list = static_cast<CListUI*>(dialog->GetPaintManager()->FindControl(L"CommentList"));
    // The rows come from an HTTP reply, so the list fills some time after the dialog appears; one
    // row is expected for each entry.
    ASSERT_TRUE(RunUntil([&] { return list->GetCount() == 3; }));
    RunUntil([] { return false; }, 500);
    SaveScreenshot("shell_two_comments.png");
    // The button here is named "close", not "closebtn", and the list must fill first, so
    // PictureDialog doesn't fit this dialog.
    ClickOn(window, dialog->GetPaintManager()->FindControl(L"close"));
    EXPECT_TRUE(RunUntil([&] { return !IsWindow(window); }));
}

TEST_F(ShellTwoGui, OfferAndFeedbackDialogs) {
    TempDir folder;
    PictureDialog(new shell::ApkLinkDialog({folder.path(), folder.path() / "KestoApkUtils"}), L"ApkLinkDialog",
                  "shell_two_apk_link.png");
    shell::FeedbackRecord facts;
    // The sender only reports success and sends nothing; the dialog is closed by its close button
    // in any case.
    PictureDialog(new shell::UserFeedbackDialog([](std::string, std::string) { return true; }, "", "", facts), L"UserFeedbackDialog",
                  "shell_two_feedback.png");
}

}  // namespace
