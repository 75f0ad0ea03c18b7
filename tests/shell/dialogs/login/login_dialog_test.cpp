// The sign-in dialog against the fake passport, headless: the account check, the error texts of
// the sign-in codes, what a sign-in reports and to whom, the caller's result slot, the saved
// login, the edits' clipboard and undo, and a dialog closed while its sign-in still runs.

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>
#include <vector>

#include "cloud/passport/login.h"
#include "cloud/settings/cloud_settings.h"
#include "connection/bus/window_message_ids.h"
#include "login_test_support.h"
#include "platform/ui/ui_clipboard.h"
#include "platform/ui/ui_test_support.h"
#include "scripted_login_dialog.h"
#include "shell/app/app_context_steps.h"
#include "shell/dialogs/passport_workers.h"

namespace kesto::test {
namespace {

using namespace DuiLib;
using shell::LoginDialog;

// The tests drive a ScriptedLoginDialog over the owner window, either opened by Open() without a
// modal loop or run modally by ShowPopup with a script. Pressing "sign_in" hands the work to a
// worker, whose result comes back as a posted message, so a test has to pump with RunUntil before
// it reads the outcome. Workers are joined before their calls are counted. The cases of a test
// share the passport, the windows and CLogin, so they compare differences or clear the records
// first.
constexpr const char* kEmptyText = "帐号不能为空，请先填写帐户！";
constexpr const char* kWrongText = "帐户或密码错误，请重新输入！";
constexpr const char* kNetworkText = "网络不给力，请稍后再试！";
constexpr const char* kServerText = "连接服务器失败，请稍后重试";

class LoginDialogTest : public PassportUiTest {
protected:
    // Opened over the owner without a modal loop; the dialog deletes itself when it closes.
    ScriptedLoginDialog* Open() {
        auto* dialog = new ScriptedLoginDialog();
        dialogWnd_ = dialog->Create(owner(), L"login", WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, 0);
        EXPECT_NE(dialogWnd_, 0u);
        // Handles the messages queued by the creation and then settles the layout, so that the
        // controls have real positions when a test clicks at their centre.
        RunUntilIdle();
        dialog->pm().LayoutIfNeeded();
        return dialog;
    }
    // Asks by window handle because the dialog object deletes itself on closing and its pointer
    // may no longer be valid.
    bool DialogOpen() const { return IsWindow(dialogWnd_); }
    void TearDown() override {
        // A dialog that a failed assertion left open is destroyed before the base class takes down
        // what it was opened over.
        if (DialogOpen()) DestroyWindow(dialogWnd_);
        PassportUiTest::TearDown();
    }
    static bool Visible(ScriptedLoginDialog& d, const wchar_t* name) {
        return d.pm().FindControl(name)->IsVisible();
    }
    static bool SignInEnabled(ScriptedLoginDialog& d) { return d.pm().FindControl(L"sign_in")->IsEnabled(); }

    HWND dialogWnd_ = 0;
};

TEST_F(LoginDialogTest, AccountTable) {
    struct Case {
        std::wstring account;
        bool valid;
        const char* shown;  // the error line at once, before the passport is asked
    };
    // An account is either digits alone, from one up to the 31 tried here, or an address with a
    // dot after the "@". The hint text counts as a wrong account, so pressing the button on an
    // untouched edit is refused without asking the passport.
    const Case cases[] = {
        {L"", false, kEmptyText},
        {LoginDialog::kAccountHint, false, kWrongText},
        {L"leebob", false, kWrongText},
        {L"lee@mailexample", false, kWrongText},
        {L"lee@", false, kWrongText},
        {L"138 0013 8000", false, kWrongText},
        {L"1", true, nullptr},
        {L"1380013800012345678901234567890", true, nullptr},
        {L"Lee.Bob_1@Mail.Example.CN", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.account));
        EXPECT_EQ(LoginDialog::IsValidAccount(WideToUtf8(c.account)), c.valid);
        ScriptedLoginDialog* dialog = Open();
        // The count runs on over the whole table, so each case compares with the value from before
        // its own click.
        const int asked = passport->calls("AuthSelfClientRequest");
        dialog->Fill(c.account, L"pw");
        dialog->Press(L"sign_in");
        if (c.shown) {
            EXPECT_EQ(TextOf(dialog->pm(), L"error_text"), c.shown);
            EXPECT_TRUE(Visible(*dialog, L"error_text") && Visible(*dialog, L"error_icon"));
            EXPECT_TRUE(SignInEnabled(*dialog));
        } else {
            EXPECT_FALSE(SignInEnabled(*dialog));  // signing in: unknown accounts are refused with 1
            ASSERT_TRUE(RunUntil([&] { return SignInEnabled(*dialog); }, std::chrono::seconds(10)));
            EXPECT_EQ(TextOf(dialog->pm(), L"error_text"), kWrongText);
        }
        // The worker has to be finished before its request is counted. kWrongText appears for
        // local and for remote refusals, so this count is what tells the two apart.
        shell::JoinPassportWorkers();
        EXPECT_EQ(passport->calls("AuthSelfClientRequest"), asked + (c.valid ? 1 : 0));
        DestroyWindow(dialogWnd_);
    }
}

TEST_F(LoginDialogTest, SignInCodesShowTheirTexts) {
    const std::pair<int, const char*> cases[] = {
        {1, kWrongText},      {2, kWrongText},     {99, kNetworkText},
        {2000, kNetworkText}, {1000, kServerText}, {1001, kServerText},
        {3000, kServerText},  {3001, kServerText}, {7, kServerText},
    };
    ScriptedLoginDialog* dialog = Open();
    for (const auto& [code, text] : cases) {
        SCOPED_TRACE(code);
        // Puts the dialog in the state of a running sign-in, so each code has to bring back the
        // button and the error line by itself and cannot pass on what the last one left.
        dialog->pm().FindControl(L"sign_in")->SetEnabled(false);
        dialog->pm().FindControl(L"error_text")->SetVisible(false);
        // The code travels in lParam. 7 stands for a code without a case of its own and gets the
        // server text.
        PostMessage(dialogWnd_, ASYNC_UM_LOGIN_RESULT, 0, code);
        RunUntilIdle();
        ASSERT_TRUE(DialogOpen());
        EXPECT_EQ(TextOf(dialog->pm(), L"error_text"), text);
        EXPECT_TRUE(Visible(*dialog, L"error_text") && Visible(*dialog, L"error_icon"));
        EXPECT_TRUE(SignInEnabled(*dialog));
    }
}

// 立即注册 and 忘记密码？ open the passport's pages; where no page address can be made (no check
// key configured) the error line says the page cannot be opened, instead of nothing happening.
TEST_F(LoginDialogTest, PassportLinksThatCannotOpenTheirPageSaySo) {
    // The order matters: the cleared key stays in the settings, so the round with the key has to
    // come first.
    for (const bool keyed : {true, false}) {
        SCOPED_TRACE(keyed ? "with the check key" : "without it");
        cloud::CloudSettings settings = cloud::GetCloudSettings();
        if (!keyed) settings.passportCheckKey.clear();
        cloud::SetCloudSettings(settings);
        for (const wchar_t* link : {L"register", L"forget_password"}) {
            SCOPED_TRACE(WideToUtf8(link));
            opened.clear();
            ScriptedLoginDialog* dialog = Open();
            dialog->pm().SendNotify(dialog->pm().FindControl(link), DUI_MSGTYPE_CLICK);
            RunUntilIdle();
            EXPECT_EQ(opened.size(), keyed ? 1u : 0u);
            EXPECT_EQ(Visible(*dialog, L"error_text"), !keyed);
            if (!keyed) EXPECT_EQ(TextOf(dialog->pm(), L"error_text"), WideToUtf8(LoginDialog::kPassportPageUnavailable));
            // The dialog is destroyed and the loop drained before the next round opens its own.
            DestroyWindow(dialogWnd_);
            RunUntilIdle();
        }
    }
}

TEST_F(LoginDialogTest, SuccessClosesAndTellsOwnerAndMainWindow) {
    ScriptedLoginDialog* dialog = Open();
    dialog->Fill(Utf8ToWide(kNumberAccount), Utf8ToWide(kPassword));
    dialog->Press(L"sign_in");
    ASSERT_TRUE(RunUntil([&] { return !DialogOpen(); }, std::chrono::seconds(10)));
    // An lParam of 0 reports success, and the exact list shows that the owner was told once.
    EXPECT_EQ(ownerWindow().Messages(ASYNC_UM_LOGIN_RESULT),
              (std::vector<Posted>{{ASYNC_UM_LOGIN_RESULT, 0, 0}}));
    // Waited for separately, because the main window's message may still be on its way when the
    // dialog has closed.
    ASSERT_TRUE(RunUntil([&] { return !mainWindow().records.empty(); }, std::chrono::seconds(10)));
    const std::vector<Posted> state = mainWindow().Messages(WM_ACCOUNT_STATE);
    ASSERT_EQ(state.size(), 1u);
    EXPECT_EQ(state[0].wParam, static_cast<WPARAM>(ACCOUNT_SIGNED_IN));
    // The main window took its own copy of the details; the passport's record stays with CLogin.
    ASSERT_TRUE(mainWindow().records[0].userInfo.has_value());
    EXPECT_EQ(mainWindow().records[0].userInfo->PassID, "P1001");
    EXPECT_EQ(mainWindow().records[0].userInfo->RegionCode, "010");
    EXPECT_TRUE(cloud::CLogin::GetInstance().IsLoggedIn());
    for (const auto& problem : passport->problems()) ADD_FAILURE() << problem;
}

// The caller's int: 1 only for a sign-in that ended well, 2 for "closebtn", else untouched.
TEST_F(LoginDialogTest, ResultSlot) {
    struct Case {
        const char* name;
        std::function<void(ScriptedLoginDialog&)> script;
        // Called with the messages posted to the owner. This gives a case a way to act while
        // ShowPopup is still running its loop.
        std::function<void(const Posted&)> ownerReacts;
        int expected;
        std::vector<Posted> ownerGets;
    };
    auto signIn = [](const char* password) {
        return [password](ScriptedLoginDialog& d) {
            d.Fill(Utf8ToWide(kNumberAccount), Utf8ToWide(password));
            d.Press(L"sign_in");
        };
    };
    // A failed sign-in leaves the dialog open, so ShowPopup would not return. This closes it once
    // the failure, a nonzero lParam, has reached the owner.
    auto afterFailure = [](std::function<void()> close) {
        return [close](const Posted& p) {
            if (p.message == ASYNC_UM_LOGIN_RESULT && p.lParam != 0) close();
        };
    };
    // Success writes 1, and "closebtn" writes 2 and posts 2 with an lParam of -1. After a failure
    // both ways of closing leave the slot at its starting -1 and post nothing beyond the failure
    // itself.
    const Case cases[] = {
        {"success", signIn(kPassword), nullptr, 1, {{ASYNC_UM_LOGIN_RESULT, 0, 0}}},
        {"closebtn",
         [](ScriptedLoginDialog& d) { d.Press(L"closebtn"); },
         nullptr,
         2,
         {{ASYNC_UM_LOGIN_RESULT, 2, -1}}},
        {"failure, then all popups closed",
         signIn("wrong"),
         afterFailure([] { shell::PopupDialogImplBase::CloseAllPopups(); }),
         -1,
         {{ASYNC_UM_LOGIN_RESULT, 0, 1}}},
        {"failure, then the window closed",
         signIn("wrong"),
         afterFailure([] { PostMessage(FindWindow(L"LoginDialog", nullptr), WM_CLOSE, 0, 0); }),
         -1,
         {{ASYNC_UM_LOGIN_RESULT, 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ownerWindow().posted.clear();
        ownerWindow().onPosted = c.ownerReacts;
        // -1 is neither of the two values the dialog writes, so an untouched slot can be
        // recognised.
        int result = -1;
        auto* dialog = new ScriptedLoginDialog(&result);
        dialog->script = c.script;
        // Modal: the call returns after the dialog has closed, so result is still in scope
        // whenever the dialog writes to it.
        shell::PopupDialogImplBase::ShowPopup(owner(), dialog, true);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(ownerWindow().Messages(ASYNC_UM_LOGIN_RESULT), c.ownerGets);
        // Joined before the logout, since a worker still running could sign in again afterwards
        // and carry that state into the next case.
        shell::JoinPassportWorkers();
        cloud::CLogin::GetInstance().Logout();
    }
    ownerWindow().onPosted = nullptr;
}

// The saved login comes back as the dialog handed it over (UTF-8), a Chinese password included.
TEST_F(LoginDialogTest, SavedLoginFillsTheEdits) {
    const std::string password = "密码12";
    passport->addUser("13900139000", {password, "U3", "ID3", "P3003", "13900139000", "", "王"});
    cloud::CLogin& login = cloud::CLogin::GetInstance();
    // The last argument asks for the login to be saved. The logout that follows ends the session
    // but keeps the saved login, as the "fresh" case shows.
    ASSERT_EQ(login.Login("13900139000", password, true), 0);
    login.Logout();
    struct Case {
        const char* name;
        std::int64_t age;  // of the saved login, ms
        std::wstring account, password;
        DWORD accountColour;
    };
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // The second case lies one minute (60000 ms) past the maximum age, so the saved login is
    // ignored and the account shows the hint in its grey instead of black.
    const Case cases[] = {
        {"fresh", 0, L"13900139000", L"密码12", 0xFF000000},
        {"expired: the skin's texts", cloud::CLogin::kLoginInfoMaxAgeMs + 60000, LoginDialog::kAccountHint,
         L"", 0xFFB9B9B9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock is moved before the dialog opens, because the edits are filled on opening. The
        // lambda refers to locals, so it is replaced in the next round and removed after the loop.
        cloud::CLogin::SetClock([&] { return now + c.age; });
        ScriptedLoginDialog* dialog = Open();
        EXPECT_EQ(dialog->pm().FindControl(L"account")->GetText(), c.account);
        EXPECT_EQ(dialog->pm().FindControl(L"password")->GetText(), c.password);
        EXPECT_EQ(dialog->pm().FindControlAs<CEditUI>(L"account")->GetTextColor(), c.accountColour);
        DestroyWindow(dialogWnd_);
    }
    cloud::CLogin::SetClock(nullptr);
}

// Keys as a user types them into the dialog: select, copy, paste and undo in both edits; the
// password edit copies and cuts nothing.
TEST_F(LoginDialogTest, EditsSelectCopyPasteAndUndo) {
    CMemoryClipboard clipboard;
    // Replaces the clipboard with one in memory, so that the test neither reads nor changes the
    // desktop's. It is a local object and is unset again at the end.
    SetClipboard(&clipboard);
    ScriptedLoginDialog* dialog = Open();
    const HWND h = dialogWnd_;
    // Control is held down around the key, as the edit needs to see it pressed when the letter
    // arrives.
    auto ctrl = [h](WPARAM key) {
        InjectInput(h, WM_KEYDOWN, VK_CONTROL, 0);
        Key(h, key);
        InjectInput(h, WM_KEYUP, VK_CONTROL, 0);
    };
    // Focus is moved by a real click, which is also what makes the hint disappear in the first
    // step.
    auto focus = [&](const wchar_t* name) { Click(h, Center(dialog->pm().FindControl(name))); };
    struct Step {
        const char* name;
        std::function<void()> act;
        std::wstring account, password, clipboard;
    };
    // Each row starts from the state the row before left, so they cannot be reordered. The paste
    // and the typing after it are separate undo steps: undo takes "13800ab" back to "13800", not
    // to an empty edit. The cut row puts "keep" on the clipboard first, so a cut that wrote
    // anything would show.
    const Step steps[] = {
        {"the hint goes with the focus", [&] { focus(L"account"); }, L"", L"", L""},
        {"typing", [&] { Type(h, L"13800"); }, L"13800", L"", L""},
        {"select all and copy", [&] { ctrl('A'), ctrl('C'); }, L"13800", L"", L"13800"},
        {"paste into the password", [&] { focus(L"password"), ctrl('V'); }, L"13800", L"13800", L"13800"},
        {"typing after the paste", [&] { Type(h, L"ab"); }, L"13800", L"13800ab", L"13800"},
        {"undo the typing", [&] { ctrl('Z'); }, L"13800", L"13800", L"13800"},
        {"the password never copies", [&] { ctrl('A'), ctrl('C'); }, L"13800", L"13800", L"13800"},
        {"nor cuts", [&] { clipboard.SetText(L"keep"), ctrl('X'); }, L"13800", L"13800", L"keep"},
        {"undo in the account", [&] { focus(L"account"), Type(h, L"9"), ctrl('Z'); }, L"13800", L"13800",
         L"keep"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        RunUntilIdle();
        EXPECT_EQ(dialog->pm().FindControl(L"account")->GetText(), step.account);
        EXPECT_EQ(dialog->pm().FindControl(L"password")->GetText(), step.password);
        EXPECT_EQ(clipboard.Text(), step.clipboard);
    }
    SetClipboard(nullptr);
}

// Closing does not wait for the sign-in: the dialog is gone at once, the owner hears of the
// close and later of the sign-in, and the main window still gets the user's details. The
// program's shutdown step waits for the sign-in still running.
TEST_F(LoginDialogTest, ClosedWhileSigningIn) {
    ScriptedLoginDialog* dialog = Open();
    // Held before the click, so the sign-in is certain to be unfinished when the dialog closes.
    passport->hold();
    dialog->Fill(Utf8ToWide(kNumberAccount), Utf8ToWide(kPassword));
    dialog->Press(L"sign_in");
    EXPECT_FALSE(SignInEnabled(*dialog));
    dialog->Press(L"closebtn");
    ASSERT_TRUE(RunUntil([&] { return !DialogOpen(); }, std::chrono::seconds(2)));
    // The request for the user's details has not been made yet, which shows that the close did not
    // wait for the sign-in to end.
    EXPECT_EQ(passport->calls("UserInfoRequest"), 0);
    // The join blocks until the worker ends, and this thread still has to release the passport, so
    // the join runs on a thread of its own.
    auto shutdown = std::async(std::launch::async, [] { shell::ProgramSteps().JoinSignInWorkers(); });
    // Still waiting after 200 ms means that the shutdown step really holds on for the worker.
    EXPECT_EQ(shutdown.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    // The release has to come before get(). The other way round, each side would wait for the
    // other.
    passport->release();
    shutdown.get();
    EXPECT_EQ(passport->calls("UserInfoRequest"), 1);
    // The worker has ended, but its messages are only posted, so the loop must still run to
    // deliver them.
    ASSERT_TRUE(RunUntil([&] { return ownerWindow().posted.size() == 2 && !mainWindow().records.empty(); },
                         std::chrono::seconds(10)));
    // The order is part of the check: first the close (2, -1), then the sign-in that ended well
    // (0, 0).
    EXPECT_EQ(ownerWindow().Messages(ASYNC_UM_LOGIN_RESULT),
              (std::vector<Posted>{{ASYNC_UM_LOGIN_RESULT, 2, -1}, {ASYNC_UM_LOGIN_RESULT, 0, 0}}));
    EXPECT_EQ(mainWindow().records[0].userInfo->PassID, "P1001");
}

}  // namespace
}  // namespace kesto::test
