// The download manager's tabs in real windows under a private Xvfb: the downloading tab with a
// paused and a failed task, the software tab with a failed install's reason, and the dialog
// opened from a host window and used with the mouse as a new user does. The screens are kept in
// build/test-artifacts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "connection/bus/window_message_ids.h"
#include "download_tabs_support.h"
#include "platform/os/encoding.h"
#include "shell/app/shell_registry.h"
#include "shell/controls/multi_check_box.h"
#include "shell/controls/multi_select_list.h"
#include "shell/controls/sider_bar_item.h"
#include "shell/controls/popup_dialog_impl_base.h"
#include "shell/controls/sider_bar_list.h"
#include "shell/controls/sider_bar_node.h"
#include "support/gui_support.h"
#include "support/x11_windows.h"
#include "support/xvfb_environment.h"

namespace kesto::test {
namespace {

using namespace DuiLib;
namespace fs = std::filesystem;

const auto* g_env = ::testing::AddGlobalTestEnvironment(new XvfbUiEnvironment());

// Clicks the control's centre on the screen, as a user does.
void ClickOn(HWND window, CControlUI* control) {
    ASSERT_NE(control, nullptr);
    RECT frame;
    GetWindowRect(window, &frame);
    const RECT& pos = control->GetPos();
    RunXdotool({"mousemove", std::to_string(frame.left + (pos.left + pos.right) / 2),
                std::to_string(frame.top + (pos.top + pos.bottom) / 2), "click", "1"});
}

// The main window's download button, opening the download manager from the shell's registry.
// It shows the dialog without a modal loop of its own, so that the test drives it step by step.
class DownloadHost : public WindowImplBase {
public:
    LPCTSTR GetWindowClassName() const override { return L"KestoPhoneHelperWnd"; }
    CDuiString GetSkinFolder() override { return L"skins/green/"; }
    CDuiString GetSkinFile() override {
        return Utf8ToWide((TestsSourceDir() / "pages/downloads_tabs/skins/download_host.xml").string());
    }
    void Notify(TNotifyUI& msg) override {
        if (std::wstring(msg.sType) == DUI_MSGTYPE_CLICK && msg.pSender && std::wstring(msg.pSender->GetName()) == L"download_btn") {
            dialog = dynamic_cast<kesto::shell::PopupDialogImplBase*>(kesto::shell::ShellRegistry::Instance().MakeDownloadDialog());
            if (dialog) kesto::shell::PopupDialogImplBase::ShowPopup(m_hWnd, dialog, false);
        }
    }
    CPaintManagerUI& pm() { return m_PaintManager; }
    kesto::shell::PopupDialogImplBase* dialog = nullptr;
};

class DownloadTabsGui : public DownloadTabsTest {
protected:
    bool Headless() const override { return false; }
    void Show() { RunUntil([] { return false; }, 600); }
    void ListWithIcons(std::vector<DownloadTaskInfo> tasks) {
        for (DownloadTaskInfo& task : tasks) task.localImage = Utf8ToWide((StagedProgramDir() / "skins/green/unkown_app.png").string());
        ListFinished(std::move(tasks));
    }
};

TEST_F(DownloadTabsGui, DownloadingTabWithAPausedAndAFailedTask) {
    OpenDialog();
    const std::tuple<const char*, const wchar_t*, int, float> tasks[] = {
        {"running", L"天气预报", 5, 0.42f}, {"paused", L"音乐播放器大师", 7, 0.63f}, {"failed", L"地图导航", 8, 0.0f}};
    for (const auto& [id, title, status, progress] : tasks) {
        DownloadTaskInfo task = AppDownload(title, "", "com.gui.app");
        task.id = id;
        task.size = 12 * 1048576 + 314572;
        task.status = status;
        task.progress = progress;
        task.speed = 356 * 1024;
        PostTask(WM_DOWNLOAD_TASK_STATUS, DOWNLOADING_TASK_CREATED, task);
        PostTask(WM_DOWNLOAD_TASK_STATUS, DOWNLOADING_TASK_PROGRESS, task);
        PostTask(WM_DOWNLOAD_TASK_STATUS, DOWNLOADING_TASK_PROGRESS, task);  // the speed shows one report late
    }
    Show();
    SaveScreenshot("download_tabs_downloading.png");
    EXPECT_EQ(Downloading()->GetTaskCount(), 3);
}

TEST_F(DownloadTabsGui, SoftwareTabWithAFailedInstallsReason) {
    ListWithIcons({FinishedApp("a", "com.gui.a", "software", L"文件管理器"), FinishedApp("b", "com.gui.b", "software", L"相机增强版"),
                  FinishedApp("c", "com.gui.c", "software", L"阅读器")});
    OpenDialog();
    ASSERT_TRUE(RunUntil([&] { return Software()->GetItemCount() == 3; }));
    panel->Menu()->SelectItem(panel->Menu()->GetItemIndex(panel->Node(kesto::pages::DownLoadManagerUI::kDownloadedNode)->GetData().row), true);
    PostInstall(INSTALL_TASK_FAILED, "b", "com.gui.b", kesto::services::STATUS_INSTALL_FAILED, 5);
    PostInstall(INSTALL_TASK_STARTED, "c", "com.gui.c", kesto::services::STATUS_INSTALLING);
    Show();
    SaveScreenshot("download_tabs_software.png");
    EXPECT_EQ(panel->CurrentTab(), kesto::pages::DownLoadManagerUI::kSoftwareTab);
}

// An installed row whose download is no newer than the phone's app has its 安装 disabled, and it
// shows so: the button is painted grey, not in the green of a row that can be installed.
TEST_F(DownloadTabsGui, AnInstalledRowsDisabledInstallButtonLooksDisabled) {
    ListWithIcons({FinishedApp("a", "com.gui.installed", "software", L"已装应用"),
                  FinishedApp("b", "com.gui.fresh", "software", L"新应用")});
    OpenDialog();
    ASSERT_TRUE(RunUntil([&] { return Software()->GetItemCount() == 2; }));
    panel->Menu()->SelectItem(panel->Menu()->GetItemIndex(panel->Node(kesto::pages::DownLoadManagerUI::kDownloadedNode)->GetData().row), true);
    kesto::pages::DownloadedAppsListItemUI* installed = Software()->RowAt(0);
    kesto::pages::DownloadedAppsListItemUI* fresh = Software()->RowAt(1);
    if (installed->GetTaskInfo().id != "a") std::swap(installed, fresh);
    installed->SetState(kesto::services::STATUS_INSTALLED);
    Show();
    SaveScreenshot("download_tabs_installed_row.png");
    CControlUI* disabled = installed->FindSubControl(L"btn_downloaded_app_install");
    CControlUI* enabled = fresh->FindSubControl(L"btn_downloaded_app_install");
    ASSERT_TRUE(disabled && enabled);
    EXPECT_FALSE(disabled->IsEnabled());
    EXPECT_TRUE(enabled->IsEnabled());
    // A pixel of each button beside its text.
    RECT frame;
    GetWindowRect(window, &frame);
    GdkPixbuf* screen = Screenshot();
    const auto colour = [&](CControlUI* button) {
        const RECT& pos = button->GetPos();
        return PixelAt(screen, frame.left + pos.left + 4, frame.top + (pos.top + pos.bottom) / 2) & 0xFFFFFF;
    };
    EXPECT_EQ(colour(enabled), 0x7DBE2Eu);
    EXPECT_EQ(colour(disabled), 0xEEF1EAu);
    g_object_unref(screen);
}

// A new user opens the download manager with the title band's button, picks "已下载", ticks two
// rows and deletes them, confirming with "btnYes".
TEST_F(DownloadTabsGui, AUserDeletesTwoDownloadedAppsWithTheMouse) {
    ListWithIcons({FinishedApp("a", "com.user.a", "software", L"应用甲"), FinishedApp("b", "com.user.b", "software", L"应用乙"),
                  FinishedApp("c", "com.user.c", "software", L"应用丙")});
    DownloadHost host;
    ASSERT_NE(host.Create(0, L"Kesto手机助手", WS_POPUP | WS_VISIBLE, 0, 40, 40, 300, 120), 0u);
    Show();
    ClickOn(host.GetHWND(), host.pm().FindControl(L"download_btn"));
    ASSERT_TRUE(RunUntil([&] { return host.dialog && IsWindowVisible(host.dialog->GetHWND()); }));
    dialog = dynamic_cast<kesto::pages::DownloadManagerDialog*>(host.dialog);
    ASSERT_NE(dialog, nullptr);
    window = host.dialog->GetHWND();
    panel = dynamic_cast<kesto::pages::DownLoadManagerUI*>(Find(L"DownloadManagerPanel"));
    ASSERT_NE(panel, nullptr);
    Show();

    ClickOn(window, panel->Node(kesto::pages::DownLoadManagerUI::kDownloadedNode)->GetData().row);
    ASSERT_TRUE(RunUntil([&] { return panel->CurrentTab() == kesto::pages::DownLoadManagerUI::kSoftwareTab; }));
    ASSERT_TRUE(RunUntil([&] { return Software()->GetItemCount() == 3; }));
    Show();
    for (int row : {0, 1}) {
        ClickOn(window, Software()->RowAt(row)->GetChecker());
        ASSERT_TRUE(RunUntil([&] { return Software()->List()->GetSelectedCount() == row + 1; }));
    }
    Show();
    SaveScreenshot("download_tabs_user_ticked.png");
    const std::vector<std::string> ticked = {Software()->RowAt(0)->GetTaskInfo().id, Software()->RowAt(1)->GetTaskInfo().id};

    // The confirmation runs its own loop: a second hand presses its "btnYes" (at its place in
    // the message box's 412 x 212 window) as soon as it is up.
    std::thread confirm([] {
        X11Display x;
        const std::vector<X11Window> boxes = x.WaitForWindows("PopupDialog", std::chrono::seconds(10));
        if (boxes.empty()) return;
        x.WaitUntilDrawn(boxes.front(), std::chrono::seconds(5));
        RunXdotool({"mousemove", std::to_string(boxes.front().x + 154), std::to_string(boxes.front().y + 168), "click", "1"});
    });
    ClickOn(window, Find(L"download_delete"));
    const bool deleted = RunUntil([&] { return Software()->GetItemCount() == 1; }, 15000);
    confirm.join();
    ASSERT_TRUE(deleted);
    for (const std::string& id : ticked) EXPECT_TRUE(Manager().GetDownloadedTasksList()->FindTask(id).id.empty()) << id;
    EXPECT_EQ(Manager().GetDownloadedTasksList()->GetTaskIds("software").size(), 1u);
    Show();
    SaveScreenshot("download_tabs_user_deleted.png");
    DestroyWindow(host.GetHWND());
}

}  // namespace
}  // namespace kesto::test
