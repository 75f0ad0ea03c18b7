// The crash notice box as the user sees it: the message under the caption "结束提醒", closed by
// its confirm button. The screen is kept in build/test-artifacts.

#include <gtest/gtest.h>
#include <glib.h>

#include <string>

#include "platform/os/folders.h"
#include "shell/app/crash_notice.h"
#include "support/gui_support.h"
#include "support/xvfb_environment.h"

namespace {

using namespace DuiLib;

const auto* g_env = ::testing::AddGlobalTestEnvironment(new kesto::test::XvfbUiEnvironment());

struct Seen {
    std::wstring caption, text;
    int ticks = 0;
};

std::wstring TextOf(CPaintManagerUI* pm, LPCTSTR name) {
    CControlUI* control = pm ? pm->FindControl(name) : nullptr;
    return control ? std::wstring(control->GetText().GetData()) : L"";
}

// From the UI loop the box runs in: once it shows, keeps the screen, reads it and presses its
// confirm button; ends the loop when it never shows.
gboolean LookAndConfirm(gpointer data) {
    auto* seen = static_cast<Seen*>(data);
    CWindowWnd* box = CWindowWnd::FromHandle(FindWindow(L"PopupDialog", nullptr));
    if (!box || !IsWindowVisible(box->GetHWND())) {
        if (++seen->ticks < 50) return G_SOURCE_CONTINUE;
        PostQuitMessage(0);
        return G_SOURCE_REMOVE;
    }
    kesto::test::SaveScreenshot("crash_notice.png");
    seen->caption = TextOf(box->GetPaintManager(), L"dialogTitleText");
    seen->text = TextOf(box->GetPaintManager(), L"dialogText");
    if (CControlUI* yes = box->GetPaintManager()->FindControl(L"btnYes"))
        box->GetPaintManager()->SendNotify(yes, DUI_MSGTYPE_CLICK);
    return G_SOURCE_REMOVE;
}

TEST(CrashNoticeBox, ShowsTheMessageUnderItsCaptionAndClosesOnConfirm) {
    kesto::platform::SetProgramDirectoryOverride(kesto::test::StagedProgramDir());
    Seen seen;
    g_timeout_add(200, LookAndConfirm, &seen);
    kesto::shell::ShowCrashNoticeBox();  // returns once the box is closed
    EXPECT_EQ(seen.caption, L"结束提醒");
    EXPECT_EQ(seen.text, L"Kesto手机助手运行错误，应用将退出。我们会尽快改进!");
    EXPECT_FALSE(FindWindow(L"PopupDialog", nullptr));
    kesto::platform::SetProgramDirectoryOverride(std::nullopt);
}

}  // namespace
