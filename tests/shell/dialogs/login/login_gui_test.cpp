// The sign-in dialog and the user's window on a real display (private Xvfb, GTK backend): a new
// user clicks into the account edit, types the account and a password, and clicks "sign_in" —
// first with a wrong password (the error line shows; kept as a picture), then with the right one
// (the dialog closes). The user's window is kept as a picture too.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "cloud/passport/login.h"
#include "connection/bus/window_message_ids.h"
#include "login_test_support.h"
#include "scripted_login_dialog.h"
#include "shell/dialogs/passport_workers.h"
#include "shell/dialogs/user_info_wnd.h"
#include "support/gui_support.h"
#include "support/xvfb_environment.h"

namespace kesto::test {
namespace {

using namespace DuiLib;

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new XvfbUiEnvironment());

// Pointer and keyboard events delivered to a window's drawing area as the X server would.
class UserHands {
public:
    explicit UserHands(HWND window) : window_(static_cast<GtkWidget*>(GetNativeWindow(window))) {
        area_ = gtk_bin_get_child(GTK_BIN(gtk_bin_get_child(GTK_BIN(window_))));
    }
    void Click(CControlUI* control) {
        const RECT& r = control->GetPos();
        for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
            GdkEvent* ev = gdk_event_new(type);
            ev->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(area_)));
            ev->button.x = (r.left + r.right) / 2.0;
            ev->button.y = (r.top + r.bottom) / 2.0;
            ev->button.button = 1;
            Deliver(ev, false);
        }
    }
    void Type(const std::wstring& text) {
        for (wchar_t c : text) Tap(gdk_unicode_to_keyval(static_cast<guint32>(c)));
    }
    void Tap(guint keyval) {
        for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
            GdkEvent* ev = gdk_event_new(type);
            ev->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window_)));
            ev->key.keyval = keyval;
            GdkKeymapKey* keys = nullptr;
            gint count = 0;
            if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                                  keyval, &keys, &count)) {
                ev->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
                g_free(keys);
            }
            Deliver(ev, true);
        }
    }

private:
    static void Deliver(GdkEvent* ev, bool keyboard) {
        GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
        gdk_event_set_device(ev, keyboard ? gdk_seat_get_keyboard(seat) : gdk_seat_get_pointer(seat));
        gtk_main_do_event(ev);
        gdk_event_free(ev);
    }
    GtkWidget* window_;
    GtkWidget* area_;
};

class LoginGui : public PassportUiTest {
protected:
    LoginGui() { onScreen_ = true; }
    void SetUp() override {
        PassportUiTest::SetUp();
        // The owner is on the screen before anything is opened over it.
        ASSERT_TRUE(RunUntil([&] { return ownerWindow().GetPaintManager()->PaintCount() > 0; }));
    }
    // Lets the window paint and the server show it.
    static void Settle() {
        RunUntil([] { return false; }, 400);
    }
};

TEST_F(LoginGui, NewUserSignsInAfterAWrongPassword) {
    auto* dialog = new ScriptedLoginDialog();
    const HWND h = dialog->Create(owner(), L"login", WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, 0);
    ASSERT_NE(h, 0u);
    dialog->CenterWindow();
    dialog->ShowWindow(true, true);
    ASSERT_TRUE(RunUntil([&] { return dialog->pm().PaintCount() > 0; }));
    CPaintManagerUI& pm = dialog->pm();
    UserHands hands(h);

    hands.Click(pm.FindControl(L"account"));
    hands.Type(Utf8ToWide(kNumberAccount));
    hands.Click(pm.FindControl(L"password"));
    hands.Type(L"wrong");
    hands.Click(pm.FindControl(L"sign_in"));
    ASSERT_TRUE(RunUntil([&] { return pm.FindControl(L"error_text")->IsVisible(); }, 10000));
    EXPECT_EQ(TextOf(pm, L"error_text"), "帐户或密码错误，请重新输入！");
    EXPECT_EQ(TextOf(pm, L"account"), kNumberAccount);
    Settle();
    SaveScreenshot("login_dialog_error.png");

    hands.Click(pm.FindControl(L"password"));
    for (int i = 0; i < 8; ++i) hands.Tap(GDK_KEY_BackSpace);
    hands.Type(Utf8ToWide(kPassword));
    hands.Click(pm.FindControl(L"sign_in"));
    ASSERT_TRUE(RunUntil([&] { return !IsWindow(h); }, 10000));
    EXPECT_EQ(ownerWindow().Messages(ASYNC_UM_LOGIN_RESULT),
              (std::vector<Posted>{{ASYNC_UM_LOGIN_RESULT, 0, 1}, {ASYNC_UM_LOGIN_RESULT, 0, 0}}));
    EXPECT_TRUE(cloud::CLogin::GetInstance().IsLoggedIn());
    ASSERT_TRUE(RunUntil([&] { return !mainWindow().records.empty(); }, 10000));
}

TEST_F(LoginGui, UserWindowShowsTheSignedInUser) {
    ASSERT_EQ(cloud::CLogin::GetInstance().Login(kMailAccount, kPassword, false), 0);
    auto* window = new shell::UserInfoWnd(200, 150, 460, 180);
    const HWND h = window->GetHWND();
    ASSERT_TRUE(RunUntil([&] { return TextOf(*window->GetPaintManager(), L"passID") == "P2002"; }, 10000));
    Settle();
    SaveScreenshot("user_info_window.png");
    DestroyWindow(h);
    RunUntil([&] { return !IsWindow(h); }, 2000);
}

}  // namespace
}  // namespace kesto::test
