// Real windows under Xvfb: a skin window appears (a screenshot is kept in the build folder), a
// caption press starts a move drag, a shaped window has its shape, a message posted from a
// worker thread arrives on the UI thread, and edits take typing, Chinese through the input
// method, selections and the clipboard while a tooltip shows (screenshots kept as well). A window
// that a modal dialog opens takes clicks while the dialog's owner takes none. A modal dialog
// opened when its owner's skin is first shown ("windowinit") takes real clicks over its painted owner.

#include "../ui_test_support.h"
#include "support/gui_support.h"
#include "support/x11_windows.h"
#include "support/xvfb_environment.h"

#include "platform/ui/ui_draw_scope.h"
#include "platform/ui/ui_tooltip.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

using namespace DuiLib;
using kesto::test::ArtifactDir;
using kesto::test::Center;
using kesto::test::PixelAt;
using kesto::test::RunUntil;
using kesto::test::Screenshot;

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new kesto::test::XvfbUiEnvironment());

class DemoWindow : public WindowImplBase {
public:
    LPCTSTR GetWindowClassName() const override { return L"DemoWindow"; }
    CDuiString GetSkinFolder() override { return L"skins/green/"; }
    CDuiString GetSkinFile() override { return L"demo_main.xml"; }
    void InitWindow() override {
        auto* list = static_cast<CListUI*>(m_PaintManager.FindControl(L"demo_list"));
        const wchar_t* names[] = {L"聊天 Chat", L"音乐播放器", L"通讯录备份", L"文件管理器"};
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

// A window with an edit, a rich edit and a button with a tooltip, from an inline skin.
class EditWindow : public WindowImplBase {
public:
    LPCTSTR GetWindowClassName() const override { return L"EditWindow"; }
    CDuiString GetSkinFolder() override { return L""; }
    CDuiString GetSkinFile() override {
        return LR"(<Window size="520,250">
  <Font name="WenQuanYi Micro Hei" size="18" default="true" />
  <VerticalLayout bkcolor="#FFFFFFFF" inset="16,16,16,16" childpadding="12">
    <Edit name="edit" height="34" bordercolor="#FF7F8C99" bordersize="1" />
    <RichEdit name="rich" height="96" bordercolor="#FF7F8C99" bordersize="1" textpadding="6,4,6,4" />
    <Button name="tip" height="30" width="140" text="悬停提示" bkcolor="#FFDDEEDD" tooltip="提示文字 tooltip" />
  </VerticalLayout>
</Window>)";
    }
    void OnFinalMessage(HWND hWnd) override {
        WindowImplBase::OnFinalMessage(hWnd);
        delete this;
    }
    CPaintManagerUI& pm() { return m_PaintManager; }
    template <class T>
    T* Find(const wchar_t* name) {
        return static_cast<T*>(m_PaintManager.FindControl(name));
    }
};

// Synthesised GDK input for a window's drawing area, as the X server would deliver it.
class GdkInput {
public:
    explicit GdkInput(HWND h) : window_(static_cast<GtkWidget*>(GetNativeWindow(h))) {
        area_ = gtk_bin_get_child(GTK_BIN(gtk_bin_get_child(GTK_BIN(window_))));
    }
    // On the toplevel's own window: where X delivers a click that comes before the area is placed.
    void Click(POINT pt, bool onToplevel = false) {
        for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
            GdkEvent* ev = gdk_event_new(type);
            ev->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(onToplevel ? window_ : area_)));
            ev->button.x = pt.x;
            ev->button.y = pt.y;
            ev->button.button = 1;
            ev->button.time = GDK_CURRENT_TIME;
            gdk_event_set_device(ev, Seat(false));
            gtk_main_do_event(ev);
            gdk_event_free(ev);
        }
    }
    void Hover(POINT pt) {
        GdkEvent* ev = gdk_event_new(GDK_MOTION_NOTIFY);
        ev->motion.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(area_)));
        ev->motion.x = pt.x;
        ev->motion.y = pt.y;
        ev->motion.time = GDK_CURRENT_TIME;
        gdk_event_set_device(ev, Seat(false));
        gtk_main_do_event(ev);
        gdk_event_free(ev);
    }
    void Key(guint keyval, guint state, bool press) {
        GdkEvent* ev = gdk_event_new(press ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
        ev->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window_)));
        ev->key.time = GDK_CURRENT_TIME;
        ev->key.state = state;
        ev->key.keyval = keyval;
        GdkKeymapKey* keys = nullptr;
        gint n = 0;
        if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys, &n)) {
            ev->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
            ev->key.group = static_cast<guint8>(keys[0].group);
            g_free(keys);
        }
        ev->key.is_modifier = keyval == GDK_KEY_Shift_L || keyval == GDK_KEY_Control_L;
        gdk_event_set_device(ev, Seat(true));
        gtk_main_do_event(ev);
        gdk_event_free(ev);
    }
    void Tap(guint keyval, guint state = 0) {
        Key(keyval, state, true);
        Key(keyval, state, false);
    }
    void Type(const std::wstring& text) {
        for (wchar_t c : text) Tap(gdk_unicode_to_keyval(static_cast<guint32>(c)));
    }
    // Ctrl+Shift+U, then the hex digits: the input method's own way to enter any character.
    // The composition stays open until `commit` (a space) ends it.
    void Unicode(const std::wstring& hex, bool commit) {
        const guint both = GDK_CONTROL_MASK | GDK_SHIFT_MASK;
        Key(GDK_KEY_Control_L, 0, true);
        Key(GDK_KEY_Shift_L, GDK_CONTROL_MASK, true);
        Key(GDK_KEY_U, both, true);
        Key(GDK_KEY_U, both, false);
        Key(GDK_KEY_Shift_L, both, false);
        Key(GDK_KEY_Control_L, GDK_CONTROL_MASK, false);
        Type(hex);
        if (commit) Tap(GDK_KEY_space);
    }
    void Ctrl(guint keyval, guint extra = 0) {
        Key(GDK_KEY_Control_L, extra, true);
        Tap(keyval, GDK_CONTROL_MASK | extra);
        Key(GDK_KEY_Control_L, GDK_CONTROL_MASK | extra, false);
    }

private:
    static GdkDevice* Seat(bool keyboard) {
        GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
        return keyboard ? gdk_seat_get_keyboard(seat) : gdk_seat_get_pointer(seat);
    }
    GtkWidget* window_;
    GtkWidget* area_;
};

// Pixels of one colour inside a window rectangle of the screenshot.
int CountColour(GdkPixbuf* shot, RECT rc, POINT origin, guint32 colour) {
    int n = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x)
            if (PixelAt(shot, origin.x + x, origin.y + y) == colour) ++n;
    return n;
}

// Waits for the blinking caret to come on and for the server to show it.
void ShowCaret(const CTextEditor& editor) {
    RunUntil([&] { return !editor.IsCaretShown(); }, 2000);
    RunUntil([&] { return editor.IsCaretShown(); }, 2000);
    RunUntil([] { return false; }, 150);  // well inside the 530 ms the caret stays on
}

void SaveShot(GdkPixbuf* shot, const char* name) {
    ASSERT_TRUE(gdk_pixbuf_save(shot, (ArtifactDir() / name).string().c_str(), "png", nullptr, nullptr));
}

TEST(UiGui, EditsTypeSelectPasteAndComposeOnScreen) {
    auto* w = new EditWindow();
    const POINT origin{60, 60};
    HWND h = w->Create(0, L"edit", WS_POPUP, 0, origin.x, origin.y, 0, 0);
    ASSERT_NE(h, 0u);
    w->ShowWindow(true, true);
    ASSERT_TRUE(RunUntil([&] { return w->pm().PaintCount() > 0; }));
    auto* edit = w->Find<CEditUI>(L"edit");
    auto* rich = w->Find<CRichEditUI>(L"rich");
    GdkInput in(h);

    // Typing, Chinese through the input method, a copy and a paste through the GTK clipboard, a selection.
    in.Click(Center(edit));
    in.Type(L"Hello ");
    in.Unicode(L"4e2d", true);
    in.Unicode(L"6587", true);
    ASSERT_TRUE(RunUntil([&] { return edit->GetText() == L"Hello 中文"; })) << WideToUtf8(edit->GetText());
    in.Ctrl(GDK_KEY_a);
    in.Ctrl(GDK_KEY_c);
    in.Tap(GDK_KEY_End);
    in.Ctrl(GDK_KEY_v);
    ASSERT_TRUE(RunUntil([&] { return edit->GetText() == L"Hello 中文Hello 中文"; })) << WideToUtf8(edit->GetText());
    in.Tap(GDK_KEY_Left, GDK_SHIFT_MASK);
    in.Tap(GDK_KEY_Left, GDK_SHIFT_MASK);
    ASSERT_TRUE(RunUntil([&] { return edit->GetEditor().Model().SelectedText() == L"中文"; }));
    ShowCaret(edit->GetEditor());
    GdkPixbuf* shot = Screenshot();
    ASSERT_NE(shot, nullptr);
    SaveShot(shot, "ui_edit_typing.png");
    EXPECT_GT(CountColour(shot, edit->GetPos(), origin, 0xFF3399FF), 100);  // the selection's blue
    g_object_unref(shot);

    // Lines in the rich edit, an open composition in place, and the tooltip of the button.
    in.Click(Center(rich));
    in.Type(L"第一行 line one");
    in.Tap(GDK_KEY_Return);
    in.Type(L"line two ");
    in.Unicode(L"5b57", false);
    ASSERT_TRUE(RunUntil([&] { return rich->GetEditor().Model().Preedit().find(L"5b57") != std::wstring::npos; }));
    EXPECT_EQ(rich->GetText(), L"第一行 line one\nline two ");
    in.Hover(Center(w->Find<CControlUI>(L"tip")));
    ASSERT_TRUE(RunUntil([&] { return !GetShownTooltip(h).empty(); }, 3000));
    ShowCaret(rich->GetEditor());
    shot = Screenshot();
    ASSERT_NE(shot, nullptr);
    SaveShot(shot, "ui_edit_preedit.png");
    g_object_unref(shot);
    in.Tap(GDK_KEY_space);
    EXPECT_TRUE(RunUntil([&] { return rich->GetText() == L"第一行 line one\nline two 字"; })) << WideToUtf8(rich->GetText());
    DestroyWindow(h);
    RunUntil([] { return false; }, 100);
}

// Counts the left presses the kit hands it.
class PressedWindow : public CWindowWnd {
public:
    LPCTSTR GetWindowClassName() const override { return L"PressedWindow"; }
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_LBUTTONDOWN) ++presses;
        return CWindowWnd::HandleMessage(message, wParam, lParam);
    }
    int presses = 0;
};

TEST(UiGui, AWindowOpenedByAModalDialogTakesClicksWhileTheDialogsOwnerTakesNone) {
    PressedWindow owner, dialog, menu;
    ASSERT_NE(owner.Create(0, L"owner", WS_POPUP | WS_VISIBLE, 0, 0, 0, 200, 200), 0u);
    ASSERT_NE(dialog.Create(owner.GetHWND(), L"dialog", WS_POPUP, 0, 220, 0, 200, 200), 0u);
    // Inside the dialog's modal loop: a menu of the dialog opens and each window is clicked once.
    auto clicks = [&] {
        menu.Create(dialog.GetHWND(), L"menu", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, 440, 0, 100, 100);
        RunUntil([&] { return IsWindowVisible(menu.GetHWND()); });
        for (HWND h : {menu.GetHWND(), dialog.GetHWND(), owner.GetHWND()}) GdkInput(h).Click(POINT{20, 20});
        RunUntil([] { return false; }, 100);
        dialog.Close();
    };
    g_idle_add_once([](gpointer run) { (*static_cast<decltype(clicks)*>(run))(); }, &clicks);
    dialog.ShowModal();
    EXPECT_EQ(menu.presses, 1);
    EXPECT_EQ(dialog.presses, 1);
    EXPECT_EQ(owner.presses, 0);
}

// A click delivered to the toplevel itself, as happens between the window's map and its drawing
// area's first placing, is the window's click; one on the area counts once.
TEST(UiGui, AClickBeforeTheDrawingAreaIsPlacedReachesTheWindow) {
    PressedWindow w;
    ASSERT_NE(w.Create(0, L"pressed", WS_POPUP | WS_VISIBLE, 0, 0, 0, 200, 200), 0u);
    GdkInput(w.GetHWND()).Click(POINT{20, 20}, true);
    EXPECT_EQ(w.presses, 1);
    GdkInput(w.GetHWND()).Click(POINT{20, 20});
    EXPECT_EQ(w.presses, 2);
    DestroyWindow(w.GetHWND());
}

// A dialog with one button filling it; the button closes it with 7.
class InitDialog : public WindowImplBase {
public:
    LPCTSTR GetWindowClassName() const override { return L"InitDialog"; }
    CDuiString GetSkinFolder() override { return L""; }
    CDuiString GetSkinFile() override {
        return LR"(<Window size="200,120"><VerticalLayout bkcolor="#FF3366CC">
  <Button name="ok" text="OK" bkcolor="#FFEEEEEE" height="60" padding="40,30,40,0" />
</VerticalLayout></Window>)";
    }
    void Notify(TNotifyUI& msg) override {
        if (msg.sType == L"click") Close(7);
        WindowImplBase::Notify(msg);
    }
};

// A plain green window that opens the dialog modally when its skin first shows.
class InitOwner : public WindowImplBase {
public:
    LPCTSTR GetWindowClassName() const override { return L"InitOwner"; }
    CDuiString GetSkinFolder() override { return L""; }
    CDuiString GetSkinFile() override {
        return LR"(<Window size="400,300"><VerticalLayout bkcolor="#FF2E8B57" /></Window>)";
    }
    void Notify(TNotifyUI& msg) override {
        WindowImplBase::Notify(msg);
        if (msg.sType != L"windowinit") return;
        InitDialog dialog;
        dialog.Create(GetHWND(), L"dialog", WS_POPUP, 0, 500, 100, 200, 120);
        dialogWnd = dialog.GetHWND();
        code = static_cast<int>(dialog.ShowModal());
    }
    std::atomic<HWND> dialogWnd{0};
    std::atomic<int> code{-1};
};

// Clicks the button of the first dialog listed, as a user would, and waits for the owner's answer;
// a dialog that never answers is closed after a while so the test ends. False when no click was
// given. A click on the bare screen comes first: it ends a window drag an earlier test may have
// left to GTK (with no window manager GTK moves the window itself, holding the pointer until a release).
bool ClickTheDialogsButton(const std::vector<kesto::test::X11Window>& dialogs, InitOwner& owner) {
    kesto::test::RunXdotool({"mousemove", "1200", "700", "click", "1"});
    bool clicked = false;
    if (!dialogs.empty())
        clicked = kesto::test::RunXdotool({"mousemove", std::to_string(dialogs[0].x + 100),
                                           std::to_string(dialogs[0].y + 60), "click", "1"}) == 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (owner.code == -1 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (owner.code == -1 && owner.dialogWnd) PostMessage(owner.dialogWnd, WM_CLOSE, 99, 0);
    return clicked;
}

TEST(UiGui, AModalDialogOpenedAtWindowInitTakesRealClicksOverItsPaintedOwner) {
    InitOwner owner;
    ASSERT_NE(owner.Create(0, L"owner", WS_POPUP, 0, 50, 50, 400, 300), 0u);
    // What the user does, from outside the program: wait for both windows to be drawn, then click
    // the dialog's button. A dialog that never answers is closed after a while so the test ends.
    std::atomic<bool> ownerDrawn{false}, dialogDrawn{false}, clicked{false};
    std::thread user([&] {
        kesto::test::X11Display x;
        if (const auto shown = x.WaitForWindows("InitDialog", std::chrono::seconds(10)); !shown.empty())
            dialogDrawn = x.WaitUntilDrawn(shown[0], std::chrono::seconds(3));
        if (const auto owners = x.Windows("InitOwner"); !owners.empty())
            ownerDrawn = x.WaitUntilDrawn(owners[0], std::chrono::seconds(3));
        x.SaveScreen(ArtifactDir() / "ui_modal_at_windowinit.png");
        clicked = ClickTheDialogsButton(x.Windows("InitDialog"), owner);  // where it is now that it has been drawn
    });
    owner.ShowWindow(true, true);
    const bool ended = RunUntil([&] { return owner.code != -1; }, 30000);
    user.join();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(dialogDrawn);
    EXPECT_TRUE(ownerDrawn) << "the owner stayed black behind its dialog";
    EXPECT_TRUE(clicked);
    EXPECT_EQ(owner.code, 7) << "the dialog's button took no click";
    EXPECT_EQ(NestedLoopsInDraw(), 0);
    DestroyWindow(owner.GetHWND());
    RunUntil([] { return false; }, 100);
}

// An owner with a modal dialog that opens a second modal dialog over itself and closes it again
// (a connecting notice over a window whose first start asks a question): the first dialog stays in
// front of its owner and still takes the click.
class TwoDialogsOwner : public InitOwner {
public:
    LPCTSTR GetWindowClassName() const override { return L"TwoDialogsOwner"; }
    LRESULT HandleCustomMessage(UINT m, WPARAM, LPARAM, BOOL& handled) override {
        handled = m == 3071;
        if (!handled) return 0;
        InitDialog notice;
        notice.Create(GetHWND(), L"notice", WS_POPUP, 0, 100, 100, 200, 120);
        DuiLib::PostMessage(notice.GetHWND(), WM_CLOSE, 0, 0);
        notice.ShowModal();
        secondClosed = true;
        return 0;
    }
    std::atomic<bool> secondClosed{false};
};

TEST(UiGui, ASecondModalDialogOverTheSameOwnerLeavesTheFirstInFrontAndAnswering) {
    TwoDialogsOwner owner;
    ASSERT_NE(owner.Create(0, L"owner", WS_POPUP, 0, 50, 50, 400, 300), 0u);
    std::atomic<bool> firstOnTop{false}, clicked{false};
    std::thread user([&] {
        kesto::test::X11Display x;
        const auto shown = x.WaitForWindows("InitDialog", std::chrono::seconds(10));
        if (!shown.empty()) x.WaitUntilDrawn(shown[0], std::chrono::seconds(3));
        PostMessage(owner.GetHWND(), 3071, 0, 0);
        const auto closedBy = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!owner.secondClosed && std::chrono::steady_clock::now() < closedBy)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        x.SaveScreen(ArtifactDir() / "ui_modal_after_second_modal.png");
        const auto dialogs = x.Windows("InitDialog");
        firstOnTop = !dialogs.empty() && x.TopWindow() == dialogs[0].id;
        clicked = ClickTheDialogsButton(dialogs, owner);
    });
    owner.ShowWindow(true, true);
    const bool ended = RunUntil([&] { return owner.code != -1; }, 30000);
    user.join();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(owner.secondClosed);
    EXPECT_TRUE(firstOnTop) << "the owner came over its first dialog";
    EXPECT_TRUE(clicked);
    EXPECT_EQ(owner.code, 7) << "the first dialog took no click";
    DestroyWindow(owner.GetHWND());
    RunUntil([] { return false; }, 100);
}

}  // namespace
