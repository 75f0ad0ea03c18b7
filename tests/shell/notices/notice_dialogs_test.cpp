// The notice dialogs close on their own buttons only; the about dialog shows the version; the
// activation hint opens the passport site through the desktop and asks for the error notice; the
// app notice clears the main window's flag only through its buttons.

#include "notices_test_support.h"

#include "cloud/settings/cloud_settings.h"
#include "connection/bus/window_message_ids.h"
#include "shell/app/app_context.h"
#include "shell/dialogs/about_ui.h"
#include "shell/dialogs/activate_dialog.h"
#include "shell/dialogs/notice_dialogs.h"
#include "support/fake_desktop_services.h"
#include "support/modal_answers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace DuiLib;
using namespace kesto::test;
using namespace kesto::shell;

namespace {

// A click notification from a control of that name (the dialogs match buttons by name).
void ClickNamed(NoticeDialog& dialog, const wchar_t* name) {
    // The button belongs to no window: it only lends its name to the message. It lives on the
    // stack, so msg.pSender is good only for the length of the Notify call.
    CButtonUI button;
    button.SetName(name);
    TNotifyUI msg;
    msg.sType = DUI_MSGTYPE_CLICK;
    msg.pSender = &button;
    dialog.Notify(msg);
}

// Counts the calls instead of keeping a flag, so a notice that cleared twice would show up as 2.
struct MainWindow : IMainWindowQueries {
    bool IsDownloadManagerDialogVisible() const override { return false; }
    void ClearNoticeFlag() override { ++cleared; }
    int cleared = 0;
};

MainWindow g_mainWindow;  // the app notice's, where the case does not look at it

// One dialog under test: make returns a new dialog for each run, and closing lists the complete
// set of names that may close it. A name missing from that list is expected to leave the window
// open.
struct DialogCase {
    const char* what;
    std::function<NoticeDialog*()> make;
    std::vector<const wchar_t*> closing;
};

// A closing name used here has to stand in kAllNames too, or the first test below never tries it
// on any dialog.
const DialogCase kDialogs[] = {
    {"NotifyDialog", [] { return new NotifyDialog(); }, {L"closebtn", L"ok"}},
    {"ErrorDialog", [] { return new ErrorDialog(); }, {L"closebtn", L"confirm"}},
    {"OneKeyInstallTipDialog", [] { return new OneKeyInstallTipDialog(); }, {L"btnIKnow", L"btnClose"}},
    {"CAppNoticeDlg", [] { return new CAppNoticeDlg(&g_mainWindow); }, {L"closebtn", L"okBtn"}},
    {"AboutUI", [] { return new AboutUI(); }, {L"closebtn"}},
    {"ActivateDialog", [] { return new ActivateDialog(); }, {L"closebtn"}},
};

// Every name some dialog closes on, and a few that none does.
const wchar_t* const kAllNames[] = {L"closebtn", L"ok", L"confirm", L"btnIKnow", L"btnClose", L"okBtn",
                                    L"cancel", L"dialogText", L"version", L""};

// Compares the text and not the pointers, since equal literals need not share one address.
bool Contains(const std::vector<const wchar_t*>& names, const wchar_t* name) {
    for (const wchar_t* n : names)
        if (std::wstring(n) == name) return true;
    return false;
}

class NoticeDialogs : public NoticeTest {};

// Tries every name on every dialog, 6 x 10 = 60 windows, each with a fresh dialog because a closed
// one cannot be used again. NotifyDialog, for example, has to be gone after "ok" and still open
// after "confirm".
TEST_F(NoticeDialogs, EachClosesOnItsListedButtonsOnly) {
    // The settings are shared by the whole process, so they are reset here to keep a host set by
    // another case out of this one.
    kesto::cloud::SetCloudSettings({});
    FakeDesktopServices desktop;
    for (const DialogCase& c : kDialogs) {
        for (const wchar_t* name : kAllNames) {
            SCOPED_TRACE(std::string(c.what) + " " + WideToUtf8(name));
            NoticeDialog* dialog = c.make();
            HWND h = Open(dialog);
            ASSERT_NE(h, 0u);
            ClickNamed(*dialog, name);
            // Runs the waiting messages first, so that a close that was only posted has taken
            // effect before the window is checked.
            Pump();
            EXPECT_EQ(IsWindow(h), !Contains(c.closing, name));
            if (IsWindow(h)) DestroyWindow(h);  // a dialog not run modally deletes itself
            Pump();
        }
    }
}

TEST_F(NoticeDialogs, APressOnAListedButtonEndsTheModalLoop) {
    kesto::cloud::SetCloudSettings({});
    FakeDesktopServices desktop;
    for (const DialogCase& c : kDialogs) {
        for (const wchar_t* name : c.closing) {
            SCOPED_TRACE(std::string(c.what) + " " + WideToUtf8(name));
            NoticeDialog* dialog = c.make();
            // Copied before the run because the name is needed after ShowPopup, when the dialog
            // object is no longer touched.
            const std::wstring windowClass = dialog->GetWindowClassName();
            ModalAnswers answers;
            // The press has to be queued before ShowPopup, which blocks until the dialog closes; a
            // line after it could not end the loop.
            answers.PressButton(windowClass, name);
            PopupDialogImplBase::ShowPopup(parent(), dialog, true);  // returns once closed
            // Nothing pending means the queued press was really used, and the class lookup shows
            // that no window of the dialog stayed behind.
            EXPECT_EQ(answers.Pending(), 0u);
            EXPECT_EQ(FindWindow(windowClass.c_str(), nullptr), 0u);
        }
    }
}

TEST_F(NoticeDialogs, AboutShowsTheVersionNameThenTheCode) {
    auto* about = new AboutUI();
    HWND h = Open(about);
    ASSERT_NE(h, 0u);
    // The whole text is compared, so a new version name or code changes this literal, and the same
    // one in notices_gui_test.cpp.
    EXPECT_EQ(std::wstring(about->GetPaintManager()->FindControl(L"version")->GetText()), L"版本号：V2.3.0.0(100217)");
    DestroyWindow(h);
}

TEST_F(NoticeDialogs, ActivateOpensAnHttpsPassportThroughTheDesktopThenAsksForTheErrorNotice) {
    struct Case {
        const char* host;
        std::vector<std::wstring> calls;
    };
    const Case cases[] = {
        {"https://passport.example.test", {L"open https://passport.example.test"}},
        {"HTTPS://passport.example.test:8443", {L"open https://passport.example.test:8443"}},
        {"http://passport.example.test", {}},
        {"https://", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        kesto::cloud::CloudSettings settings;
        settings.passportWebHost = c.host;
        kesto::cloud::SetCloudSettings(settings);
        // A new fake for each case starts with no calls, while bus_ belongs to the fixture and has
        // to be cleared by hand.
        FakeDesktopServices desktop;
        bus_.Clear();
        auto* dialog = new ActivateDialog();
        HWND h = Open(dialog);
        ASSERT_NE(h, 0u);
        // A click at the button's place in the real window, so the skin's layout and hit testing
        // take part, unlike with ClickNamed.
        Click(h, Center(dialog->GetPaintManager()->FindControl(L"login_passport")));
        Pump();
        EXPECT_EQ(desktop.Calls(), c.calls);
        // This button closes the dialog too, and the error notice is asked for exactly once in
        // every case, even when no address was opened.
        EXPECT_FALSE(IsWindow(h));
        EXPECT_EQ(bus_.Messages(), std::vector<PostedMessage>{PostedMessage(kesto::ASYNC_UM_SHOW_ERROR_DIALOG, 0, 0)});
    }
    kesto::cloud::SetCloudSettings({});
}

TEST_F(NoticeDialogs, AppNoticeClearsTheMainWindowsFlagOnlyThroughItsButtons) {
    struct Case {
        const char* what;
        const wchar_t* button;  // null: closed by the window manager
        int cleared;
    };
    for (const Case& c : {Case{"ok", L"okBtn", 1}, Case{"close button", L"closebtn", 1}, Case{"Alt+F4", nullptr, 0}}) {
        SCOPED_TRACE(c.what);
        // The notice holds a pointer to this local, so its window has to be closed before the loop
        // body ends; the Pump below sees to that.
        MainWindow mainWindow;
        auto* notice = new CAppNoticeDlg(&mainWindow);
        HWND h = Open(notice);
        ASSERT_NE(h, 0u);
        // The null button posts WM_CLOSE instead of clicking: the window closes just the same, but
        // the count has to stay 0.
        if (c.button) Click(h, Center(notice->GetPaintManager()->FindControl(c.button)));
        else PostMessage(h, WM_CLOSE, 0, 0);
        Pump();
        EXPECT_FALSE(IsWindow(h));
        EXPECT_EQ(mainWindow.cleared, c.cleared);
    }
}

}  // namespace
