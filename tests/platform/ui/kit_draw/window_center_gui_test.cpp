// Real windows under Xvfb: a window centred over its owner is where the kit says on the screen.

#include "../ui_test_support.h"
#include "support/gui_support.h"
#include "support/xvfb_environment.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

using namespace DuiLib;
using kesto::test::RunUntil;
using kesto::test::SkinWindow;

namespace {

const auto* g_centerEnv = ::testing::AddGlobalTestEnvironment(new kesto::test::XvfbUiEnvironment());

// The window's top-left corner on the X screen.
POINT ScreenOrigin(HWND h) {
    POINT pt{};
    gdk_window_get_origin(gtk_widget_get_window(static_cast<GtkWidget*>(GetNativeWindow(h))), &pt.x, &pt.y);
    return pt;
}

TEST(WindowCenterGui, AWindowCentredOverItsOwnerIsThereOnTheScreen) {
    CPaintManagerUI::SetInstancePath(Utf8ToWide((kesto::test::TestsSourceDir() / "platform/ui").string()).c_str());
    SkinWindow owner(L"layout.xml");
    ASSERT_NE(owner.Create(0, L"owner", WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, 0), 0u);
    SetWindowPos(owner.GetHWND(), 0, 240, 100, 800, 600, SWP_NOZORDER);
    SkinWindow dialog(L"caption.xml");
    ASSERT_NE(dialog.Create(owner.GetHWND(), L"dialog", WS_POPUP, 0, 0, 0, 0, 0), 0u);
    dialog.CenterWindow();
    dialog.ShowWindow(true, true);
    const HWND h = dialog.GetHWND();
    ASSERT_TRUE(RunUntil([&] { return dialog.pm().PaintCount() > 0 && owner.pm().PaintCount() > 0; }));
    RunUntil([] { return false; }, 200);  // let the server settle
    RECT rc{};
    GetWindowRect(h, &rc);
    EXPECT_EQ(rc, (RECT{440, 350, 840, 450}));
    const POINT onScreen = ScreenOrigin(h);
    EXPECT_EQ(onScreen.x, 440);
    EXPECT_EQ(onScreen.y, 350);
    DestroyWindow(h);
    DestroyWindow(owner.GetHWND());
}

}  // namespace
