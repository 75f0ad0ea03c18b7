// Real windows under Xvfb: a skin window appears (a screenshot is kept in the build folder), a
// caption press starts a move drag, a shaped window has its shape, and a message posted from a
// worker thread arrives on the UI thread.

#include "../ui_test_support.h"
#include "gui_support.h"
#include "xvfb_display.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace DuiLib;
using kesto::test::ArtifactDir;
using kesto::test::PixelAt;
using kesto::test::RunUntil;
using kesto::test::Screenshot;

namespace {

kesto::test::XvfbDisplay* g_display = nullptr;

class XvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        g_display = new kesto::test::XvfbDisplay();
        ASSERT_TRUE(g_display->ok()) << "Xvfb did not start";
        ASSERT_TRUE(UseGtkBackend()) << "no GTK display";
        CPaintManagerUI::SetInstancePath(Utf8ToWide(kesto::test::StagedProgramDir().string()).c_str());
    }
    void TearDown() override {
        UseHeadlessBackend();
        delete g_display;
        g_display = nullptr;
    }
};
const auto* g_env = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment());

class DemoWindow : public WindowImplBase {
public:
    LPCTSTR GetWindowClassName() const override { return L"DemoWindow"; }
    CDuiString GetSkinFolder() override { return L"skins/green/"; }
    CDuiString GetSkinFile() override { return L"demo_main.xml"; }
    void InitWindow() override {
        auto* list = static_cast<CListUI*>(m_PaintManager.FindControl(L"demo_list"));
        const wchar_t* names[] = {L"微信 WeChat", L"音乐播放器", L"通讯录备份", L"文件管理器"};
        const wchar_t* icons[] = {L"demo_icon_app.png", L"demo_icon_music.png", L"demo_icon_contacts.png", L"demo_icon_file.png"};
        for (int i = 0; i < 12; ++i) {
            CDialogBuilder b;
            CControlUI* row = b.Create(L"demo_list_item.xml", L"xml", nullptr, &m_PaintManager);
            list->Add(row);
            m_PaintManager.FindSubControlByName(row, L"item_name")->SetText(names[i % 4]);
            m_PaintManager.FindSubControlByName(row, L"item_size")->SetText((std::to_wstring(3 + i) + L".2 MB").c_str());
            m_PaintManager.FindSubControlByName(row, L"item_icon")->SetBkImage(icons[i % 4]);
        }
    }
    void Notify(TNotifyUI& msg) override {
        if (msg.sType == L"windowinit") initialised = true;
        WindowImplBase::Notify(msg);
    }
    LRESULT HandleCustomMessage(UINT m, WPARAM, LPARAM, BOOL& handled) override {
        handled = m == 3070;
        if (handled) receivedOn = std::this_thread::get_id();
        return 0;
    }
    void OnFinalMessage(HWND hWnd) override {
        WindowImplBase::OnFinalMessage(hWnd);
        delete this;
    }
    CPaintManagerUI& pm() { return m_PaintManager; }
    bool initialised = false;
    std::thread::id receivedOn;
};

TEST(UiGui, SkinWindowAppearsAndIsPainted) {
    auto* w = new DemoWindow();
    HWND h = w->Create(0, L"Kesto手机助手", WS_POPUP, 0, 100, 80, 0, 0);
    ASSERT_NE(h, 0u);
    w->ShowWindow(true, true);
    ASSERT_TRUE(RunUntil([&] { return w->initialised && w->pm().PaintCount() > 0; }));
    RunUntil([] { return false; }, 300);  // let the server settle the picture
    GdkPixbuf* shot = Screenshot();
    ASSERT_NE(shot, nullptr);
    std::string file = (ArtifactDir() / "ui_demo_window.png").string();
    ASSERT_TRUE(gdk_pixbuf_save(shot, file.c_str(), "png", nullptr, nullptr));
    // The title bar's green and the list's white are where the skin puts them.
    guint32 title = PixelAt(shot, 100 + 400, 80 + 30);
    EXPECT_GT((title >> 8) & 0xFF, (title >> 16) & 0xFF) << std::hex << title;
    EXPECT_EQ(PixelAt(shot, 100 + 700, 80 + 400), 0xFFFFFFFFu);
    EXPECT_EQ(PixelAt(shot, 20, 20), 0xFF000000u);  // outside: the black root window
    g_object_unref(shot);
    EXPECT_NE(GetNativeWindow(h), nullptr);
    EXPECT_NE(GetNativeOverlay(h), nullptr);
    DestroyWindow(h);
}

TEST(UiGui, CaptionPressStartsAMoveDrag) {
    auto* w = new DemoWindow();
    HWND h = w->Create(0, L"drag", WS_POPUP, 0, 50, 50, 0, 0);
    w->ShowWindow(true, true);
    ASSERT_TRUE(RunUntil([&] { return w->pm().PaintCount() > 0; }));
    GtkWidget* window = static_cast<GtkWidget*>(GetNativeWindow(h));
    GtkWidget* area = gtk_bin_get_child(GTK_BIN(gtk_bin_get_child(GTK_BIN(window))));
    GdkWindow* gdkw = gtk_widget_get_window(area);
    auto press = [&](double x, double y) {
        GdkEvent* ev = gdk_event_new(GDK_BUTTON_PRESS);
        ev->button.window = GDK_WINDOW(g_object_ref(gdkw));
        ev->button.x = x;
        ev->button.y = y;
        ev->button.x_root = 50 + x;
        ev->button.y_root = 50 + y;
        ev->button.button = 1;
        ev->button.time = GDK_CURRENT_TIME;
        gdk_event_set_device(ev, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
        gtk_main_do_event(ev);
        gdk_event_free(ev);
    };
    press(60, 18);  // the logo label in the caption band
    EXPECT_EQ(GetMoveDragCount(h), 1);
    press(400, 300);  // the list: a client press, no drag
    EXPECT_EQ(GetMoveDragCount(h), 1);
    press(799, 559);  // the bottom-right corner
    EXPECT_EQ(GetResizeDragCount(h), 1);
    DestroyWindow(h);
    RunUntil([] { return false; }, 100);
}

TEST(UiGui, ShapedWindowHasItsShape) {
    auto* w = new DemoWindow();
    HWND h = w->Create(0, L"shape", WS_POPUP, 0, 300, 200, 0, 0);
    w->ShowWindow(true, true);
    ASSERT_TRUE(RunUntil([&] { return w->pm().PaintCount() > 0; }));
    // The main window's shape: a rectangle below 22 pixels plus an ellipse at the top left.
    RECT rc;
    GetWindowRect(h, &rc);
    HRGN rgn = CreateRectRgn(0, 22, RectWidth(rc), RectHeight(rc));
    HRGN ellipse = CreateEllipticRgn(3, 1, 89, 100);
    ASSERT_EQ(CombineRgn(rgn, rgn, ellipse, RGN_OR), COMPLEXREGION);
    DeleteObject(ellipse);
    SetWindowRgn(h, rgn, true);
    RunUntil([] { return false; }, 400);
    GdkPixbuf* shot = Screenshot();
    ASSERT_NE(shot, nullptr);
    gdk_pixbuf_save(shot, (ArtifactDir() / "ui_shaped_window.png").string().c_str(), "png", nullptr, nullptr);
    EXPECT_EQ(PixelAt(shot, 300 + 400, 200 + 5), 0xFF000000u);  // cut away: the root shows through
    EXPECT_NE(PixelAt(shot, 300 + 40, 200 + 10), 0xFF000000u);  // inside the ellipse
    EXPECT_NE(PixelAt(shot, 300 + 400, 200 + 300), 0xFF000000u);  // inside the rectangle
    g_object_unref(shot);
    DestroyWindow(h);
}

TEST(UiGui, PostedMessageFromAWorkerArrivesOnTheUiThread) {
    auto* w = new DemoWindow();
    HWND h = w->Create(0, L"post", WS_POPUP, 0, 10, 10, 0, 0);
    std::thread::id worker;
    std::thread t([&] {
        worker = std::this_thread::get_id();
        PostMessage(h, 3070, 0, 0);
    });
    ASSERT_TRUE(RunUntil([&] { return w->receivedOn != std::thread::id(); }));
    t.join();
    EXPECT_EQ(w->receivedOn, std::this_thread::get_id());
    EXPECT_NE(w->receivedOn, worker);
    DestroyWindow(h);
}

}  // namespace
