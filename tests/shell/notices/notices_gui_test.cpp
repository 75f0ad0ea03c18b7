// Real windows under a private Xvfb: each notice dialog, the about dialog and the progress window
// opened over a window of the program's controls, painted, and kept as a screenshot in
// build/test-artifacts.

#include "shell/controls/controls_test_support.h"
#include "shell/dialogs/about_ui.h"
#include "shell/dialogs/activate_dialog.h"
#include "shell/dialogs/notice_dialogs.h"
#include "shell/dialogs/progress_wnd.h"
#include "support/gui_support.h"
#include "support/xvfb_environment.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace DuiLib;
using namespace kesto::test;
using namespace kesto::shell;

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new XvfbUiEnvironment());

class Backdrop : public WindowImplBase {
public:
    LPCTSTR GetWindowClassName() const override { return L"NoticesBackdrop"; }
    CDuiString GetSkinFolder() override { return L"skins/green/"; }
    CDuiString GetSkinFile() override { return (TestsSourceDir() / "support/skins/gallery.xml").wstring(); }
    CPaintManagerUI& pm() { return m_PaintManager; }
};

// Opens the dialog over the backdrop, waits for its first paint and keeps the screen.
void Shoot(Backdrop& backdrop, PopupDialogImplBase* dialog, const char* picture,
           const std::function<void()>& beforeShot = {}) {
    HWND h = dialog->Create(backdrop.GetHWND(), L"", WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, 0);
    ASSERT_NE(h, 0u);
    dialog->CenterWindow();
    CPaintManagerUI* pm = dialog->GetPaintManager();
    ASSERT_TRUE(RunUntil([&] { return pm->PaintCount() > 0; }));
    if (beforeShot) beforeShot();
    RunUntil([] { return false; }, 200);
    SaveScreenshot(picture);
    DestroyWindow(h);  // not run modally: the dialog deletes itself
    RunUntil([] { return false; }, 50);
}

TEST(NoticesGui, EachDialogIsDrawnOverTheProgram) {
    RegisterShellControls();
    Backdrop backdrop;
    ASSERT_NE(backdrop.Create(0, L"Kesto手机助手", WS_POPUP | WS_VISIBLE, 0, 40, 40, 760, 520), 0u);
    ASSERT_TRUE(RunUntil([&] { return backdrop.pm().PaintCount() > 0; }));

    Shoot(backdrop, new NotifyDialog(), "notice_notify_dialog.png");
    Shoot(backdrop, new ErrorDialog(), "notice_error_dialog.png");
    Shoot(backdrop, new OneKeyInstallTipDialog(), "notice_one_key_install_tip.png");
    Shoot(backdrop, new CAppNoticeDlg(), "notice_app_notice.png");
    Shoot(backdrop, new ActivateDialog(), "notice_activate.png");
    auto* about = new AboutUI();
    Shoot(backdrop, about, "notice_about.png", [&] {
        EXPECT_EQ(std::wstring(about->GetPaintManager()->FindControl(L"version")->GetText()), L"版本号：V2.3.0.0(100217)");
    });
    auto* progress = new ProgressWnd(L"导出图片到电脑", 2784);
    Shoot(backdrop, progress, "notice_progress_wnd.png", [&] {
        progress->SetProgress({63, L"正在导出 IMG_20141028_093512.jpg（第 12 张，共 19 张）", L"请稍候...", L"2.4 M/s"});
    });
    DestroyWindow(backdrop.GetHWND());
}

}  // namespace
