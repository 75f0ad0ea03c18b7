// The main window on a private Xvfb as a user first sees it: no phone, 962 x 632, centred, shaped.
// The screens are kept in build/test-artifacts: main_window_no_phone.png, connecting_dialog.png.

#include "recording_services.h"
#include "shell/controls/shell_controls.h"
#include "shell/mainwnd/kesto_phone_helper_wnd.h"
#include "support/gui_support.h"
#include "support/xvfb_environment.h"

#include <gtest/gtest.h>

using namespace DuiLib;
using namespace kesto::test;
using kesto::shell::KestoPhoneHelperWnd;

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new XvfbUiEnvironment());

TEST(MainWindowGui, ShowsTheNoPhoneStateCentredAndShapedAndTheConnectingDialogOverIt) {
    kesto::shell::RegisterShellControls();
    auto services = std::make_shared<RecordingServices>();
    auto* window = new KestoPhoneHelperWnd(services);
    const HWND hWnd = window->CreateMainWindow();
    ASSERT_NE(hWnd, 0u);
    ASSERT_TRUE(RunUntil([&] { return services->Called("StartPairingEndpoint"); }));
    RunUntil([] { return false; }, 500);  // painted and shaped on the screen
    SaveScreenshot("main_window_no_phone.png");

    EXPECT_EQ(FindWindow(L"KestoPhoneHelperWnd", L"Kesto手机助手"), hWnd);
    RECT rc;
    GetWindowRect(hWnd, &rc);
    EXPECT_EQ(RectWidth(rc), 962);
    EXPECT_EQ(RectHeight(rc), 632);
    const RECT work = GetWorkArea();
    EXPECT_LE(std::abs((rc.left - work.left) - (work.right - rc.right)), 1);
    EXPECT_LE(std::abs((rc.top - work.top) - (work.bottom - rc.bottom)), 1);
    EXPECT_TRUE(HasWindowShape(hWnd));
    EXPECT_EQ(window->GetPaintManager()->FindControl(L"TextPhoneModel")->GetText(), L"请连接设备");

    // The connecting dialog over it: pictured and closed from a timer while its modal loop runs.
    struct Shot {
        HWND main;
        bool taken = false;
    } shot{hWnd};
    const guint timer = g_timeout_add(
        600,
        [](gpointer data) -> gboolean {
            auto* s = static_cast<Shot*>(data);
            if (!FindWindow(L"ConnectingDialog", nullptr)) return G_SOURCE_CONTINUE;
            SaveScreenshot("connecting_dialog.png");
            s->taken = true;
            PostMessage(s->main, kesto::ASYNC_UM_CONNECTING_DIALOG, kesto::CONNECTING_DIALOG_CLOSE, 0);
            return G_SOURCE_REMOVE;
        },
        &shot);
    PostMessage(hWnd, kesto::ASYNC_UM_CONNECTING_DIALOG, kesto::CONNECTING_DIALOG_SHOW, 0);
    EXPECT_TRUE(RunUntil([&] { return shot.taken && !FindWindow(L"ConnectingDialog", nullptr); }));
    if (!shot.taken) g_source_remove(timer);

    window->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(hWnd));
    RunUntil([] { return false; }, 100);
}

}  // namespace
