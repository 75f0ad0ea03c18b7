// What the user does in the main window: the page tabs, the title band's pop-ups, the status
// label, the cloud buttons, the connection menu and the context-menu receiver.

#include "main_window_fixture.h"
#include "shell/app/shell_registry.h"
#include "shell/app/tab_pages.h"
#include "shell/controls/popup_dialog_impl_base.h"
#include "shell/dialogs/notice_dialogs.h"
#include "run_soon.h"
#include "stand_in_main_menu.h"
#include "support/modal_answers.h"
#include "support/wait_until.h"

#include <gmock/gmock.h>

#include <cwchar>

using namespace DuiLib;
using namespace kesto;
using namespace kesto::test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Sends a whole click, since a press without its release would not count as one. The point is in
// client coordinates of the window, and the left button is reported as held during the press and
// as up on release.
void ClickAt(HWND window, POINT pt) {
    InjectInput(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    InjectInput(window, WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
}

// The halves are whole numbers: a control from 10 to 25 gives 17, which still lies inside it.
POINT CenterOf(CControlUI* control) {
    const RECT& rc = control->GetPos();
    return {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

class CommandsTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        StandInMainMenu::Register(L"FakeMainMenu", [this](RECT rect) { menuRects_.push_back(rect); });
    }
    // The registered menu factory holds a pointer to this fixture, so it is removed before the
    // fixture goes away; a later test would otherwise write into a dead object.
    void TearDown() override {
        shell::ShellRegistry::Instance().SetMainMenuFactory(nullptr);
        MainWindowTest::TearDown();
    }
    void Notify(const wchar_t* control, const wchar_t* type) { window_->GetPaintManager()->SendNotify(Find(control), type); }
    // The step passes the click to RunSoon instead of making it itself, so a click that opens a
    // modal dialog does not hold up the step. The name is kept as a bare pointer and must outlive
    // the script, which string literals do.
    std::function<void()> ClickStep(const wchar_t* control) {
        return [this, control] { RunSoon([this, control] { Notify(control, DUI_MSGTYPE_CLICK); }); };
    }
    // A control the skin does not carry, added to the status bar for the test.
    CControlUI* AddControl(const wchar_t* name, const wchar_t* parentName = nullptr) {
        auto* bar = static_cast<CContainerUI*>(Find(L"main_status_bar"));
        CContainerUI* parent = bar;
        // A named parent lets a test check commands that depend on where a control sits, as with
        // the stars of the main menu.
        if (parentName) {
            parent = new CHorizontalLayoutUI();
            parent->SetName(parentName);
            bar->Add(parent);
        }
        auto* control = new CButtonUI();
        control->SetName(name);
        parent->Add(control);
        return control;
    }
    static bool Open(const wchar_t* windowClass) { return FindWindow(windowClass, nullptr) != 0; }

    std::vector<RECT> menuRects_;
};

struct TabCase {
    const wchar_t* option;
    int page;
    std::string report;
};

void PrintTo(const TabCase& c, std::ostream* os) { *os << c.report; }

class TabTable : public CommandsTest, public testing::WithParamInterface<TabCase> {};

// Sends the selection change of a tab option and checks both the page shown and the usage report,
// in which the same key fills both fields.
TEST_P(TabTable, ShowsThePageAndReportsIt) {
    const TabCase& c = GetParam();
    OpenWindow();
    auto* tabs = static_cast<CTabLayoutUI*>(Find(L"MainContentPanelTabs"));
    // Starts from another page, so that the final index proves a switch: page 0 starts from 1, the
    // others from 0.
    tabs->SelectItem(c.page == 0 ? 1 : 0);
    // Drops whatever opening the window and the selection above recorded, leaving only the calls
    // the option causes.
    services_->ClearCalls();
    RunScript({[&] { Notify(c.option, DUI_MSGTYPE_SELECTCHANGED); }});
    EXPECT_EQ(tabs->GetCurSel(), c.page);
    EXPECT_THAT(services_->CallsOf({"ReportModuleAction"}), ElementsAre("ReportModuleAction:" + c.report + ":" + c.report));
}

INSTANTIATE_TEST_SUITE_P(Commands, TabTable,
                         testing::Values(TabCase{L"OptionMyPhone", 0, "myphone"}, TabCase{L"OptionAppCenter", 1, "appcenter"},
                                         TabCase{L"OptionMusicCenter", 2, "musiccenter"},
                                         TabCase{L"OptionBusinessOffice", 3, "business_office"},
                                         TabCase{L"OptionAntiVirus", 4, "anti_virsus"}));

// A control that is no page tab sends the same notification and must cause no report.
TEST_F(CommandsTest, OtherSelectionsReportNothing) {
    OpenWindow();
    AddControl(L"SomeOption");
    RunScript({[&] { Notify(L"SomeOption", DUI_MSGTYPE_SELECTCHANGED); }});
    EXPECT_THAT(services_->CallsOf({"ReportModuleAction"}), IsEmpty());
}

TEST_F(CommandsTest, UserInfoOpensClosesAndGoesWithADrag) {
    OpenWindow();
    bool first = false, second = false, third = false, dragged = true;
    // Successive clicks open, close and reopen the account window. The drag command then comes
    // while it is open, and it must close the window, which would otherwise stay behind when the
    // main window moves.
    RunScript({ClickStep(L"user_info"), [&] { first = Open(L"UserInfoWnd"); }, ClickStep(L"user_info"),
               [&] { second = Open(L"UserInfoWnd"); }, ClickStep(L"user_info"), [&] { third = Open(L"UserInfoWnd"); },
               [&] { SendMessage(hwnd_, WM_SYSCOMMAND, SC_DRAGMOVE, 0); }, [&] { dragged = Open(L"UserInfoWnd"); }});
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_TRUE(third);
    EXPECT_FALSE(dragged);
}

TEST_F(CommandsTest, MenuButtonTogglesTheMainMenu) {
    OpenWindow();
    // Each flag starts at the opposite of what is expected, so a look that never ran fails the
    // test.
    bool first = false, second = true, third = false;
    RunScript({ClickStep(L"menubtn"), [&] { first = Open(L"FakeMainMenu"); }, ClickStep(L"menubtn"),
               [&] { second = Open(L"FakeMainMenu"); }, ClickStep(L"menubtn"), [&] { third = Open(L"FakeMainMenu"); }});
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_TRUE(third);
    // Must be an ASSERT, since the checks below read the first element.
    ASSERT_FALSE(menuRects_.empty());
    RECT frame;
    GetWindowRect(hwnd_, &frame);
    const RECT& button = Find(L"menubtn")->GetPos();
    // The rectangle is in screen coordinates, so the window's origin is added to the button's
    // position. With the window at left 100 and the button at 700 the menu starts at 760; it hangs
    // from the button's lower edge and reaches to the window's right edge.
    EXPECT_EQ(menuRects_[0].left, frame.left + button.left - 40);
    EXPECT_EQ(menuRects_[0].top, frame.top + button.bottom);
    EXPECT_EQ(menuRects_[0].right, frame.right);
}

// A skin may spell the names with other capitals: clicks and tab choices still find their action.
TEST_F(CommandsTest, ControlNamesAreMatchedIgnoringCase) {
    OpenWindow();
    AddControl(L"MENUBTN");
    AddControl(L"optionappcenter");
    auto* tabs = static_cast<CTabLayoutUI*>(Find(L"MainContentPanelTabs"));
    // Starts on page 0, so that index 1 at the end can only come from the option in other
    // capitals.
    tabs->SelectItem(0);
    bool menuOpen = false;
    RunScript({ClickStep(L"MENUBTN"), [&] { menuOpen = Open(L"FakeMainMenu"); },
               [&] { Notify(L"optionappcenter", DUI_MSGTYPE_SELECTCHANGED); }});
    EXPECT_TRUE(menuOpen);
    EXPECT_EQ(tabs->GetCurSel(), 1);
}

// The star button sits in a parent named "star_level", and focus moving there counts as still
// being inside the menu. Focus on a control outside it, here "minbtn", closes the menu.
TEST_F(CommandsTest, FocusInsideTheStarsKeepsTheMenuElsewhereClosesIt) {
    OpenWindow();
    AddControl(L"star_one", L"star_level");
    bool afterStars = false, afterOther = true;
    RunScript({ClickStep(L"menubtn"), [&] { Notify(L"star_one", DUI_MSGTYPE_SETFOCUS); },
               [&] { afterStars = Open(L"FakeMainMenu"); }, [&] { Notify(L"minbtn", DUI_MSGTYPE_SETFOCUS); },
               [&] { afterOther = Open(L"FakeMainMenu"); }});
    EXPECT_TRUE(afterStars);
    EXPECT_FALSE(afterOther);
}

// The status label while no phone is connected: by its text.
struct LabelCase {
    const char* name;
    std::wstring text;
    std::vector<UINT> pagesSee;
    bool reconnects;
};

void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }

class StatusLabelTable : public CommandsTest, public testing::WithParamInterface<LabelCase> {};

// The label's text alone selects the action: the request to connect a device sends the pages the
// connect wizard message, and another text does nothing.
TEST_P(StatusLabelTable, ActsByItsText) {
    const LabelCase& c = GetParam();
    OpenWindow();
    Find(L"TextPhoneModel")->SetText(c.text.c_str());
    RunScript({ClickStep(L"TextPhoneModel")});
    EXPECT_EQ(pages_.Ids(), c.pagesSee);
    // A reconnect may show up as either of two calls, so the presence of one of them is enough.
    // Both rows expect neither.
    EXPECT_EQ(services_->Called("SetConnectionType:1") || !services_->CallsOf({"HandleUsbIn"}).empty(), c.reconnects);
}

INSTANTIATE_TEST_SUITE_P(Commands, StatusLabelTable,
                         testing::Values(LabelCase{"ConnectDevice", L"请连接设备", {ASYNC_UM_SHOW_CONNECT_WIZARD}, false},
                                         LabelCase{"OtherText", L"发现设备", {}, false}),
                         [](const testing::TestParamInfo<LabelCase>& info) { return std::string(info.param.name); });

TEST_F(CommandsTest, ConnectedLabelOpensTheConnectionMenuWhoseItemDisconnects) {
    services_->firstDevice = MakeDevice(L"SER1");
    OpenWindow();
    // Set once the window is open, so that it is the click that first meets a connected phone and
    // takes the menu path instead of the one chosen by the text.
    services_->allConnected = true;
    HWND menu = 0;
    RunScript({ClickStep(L"TextPhoneModel"), [&] { menu = FindWindow(L"MenuWnd", nullptr); },
               [&] {
                   // Inside a lambda a failed ASSERT leaves only the lambda; the checks after
                   // RunScript still run.
                   ASSERT_NE(menu, 0u);
                   // Its corner at the fixed client point (90, 60) of the main window.
                   POINT corner{90, 60};
                   ClientToScreen(hwnd_, &corner);
                   RECT placed;
                   GetWindowRect(menu, &placed);
                   EXPECT_EQ(placed.left, corner.x);
                   EXPECT_EQ(placed.top, corner.y);
                   CControlUI* item = CWindowWnd::FromHandle(menu)->GetPaintManager()->FindControl(L"disconnect");
                   ASSERT_NE(item, nullptr);
                   EXPECT_EQ(std::wstring(item->GetText()), L"断开连接");
                   // A real mouse click on the menu window rather than a direct notification, so
                   // the way from the menu's item back to the main window is tested along with the
                   // closing of the menu.
                   ClickAt(menu, CenterOf(item));
               }});
    EXPECT_FALSE(IsWindow(menu));
    EXPECT_TRUE(services_->Called("RemoveFirstDevice"));
    EXPECT_TRUE(services_->Called("DisconnectAll"));
}

// Covers both states in one window: without a user the click opens the sign-in, and closing that
// ends the command; with a user each button goes straight to its dialog.
TEST_F(CommandsTest, CloudButtonsSignInFirstAndOpenNothingWithoutAUser) {
    std::vector<bool> opened;
    // Records the dialog's kind instead of opening it: true for backup, false for restore.
    hooks_.showCloudDialog = [&](HWND, bool backup) { opened.push_back(backup); };
    OpenWindow();
    AddControl(L"menu_backup_button");
    AddControl(L"menu_restore_button");
    ModalAnswers answers;
    answers.Close(L"LoginDialog");
    RunScript({ClickStep(L"menu_backup_button")});
    EXPECT_EQ(answers.Answered().size(), 1u);
    EXPECT_THAT(opened, IsEmpty());

    services_->signedIn = true;
    RunScript({ClickStep(L"menu_backup_button"), ClickStep(L"menu_restore_button")});
    EXPECT_EQ(answers.Answered().size(), 1u);  // no second sign-in
    EXPECT_THAT(opened, ElementsAre(true, false));
}

TEST_F(CommandsTest, RetryRunsOnTheReconnectThread) {
    services_->firstDevice = MakeDevice(L"SER3");
    OpenWindow();
    AddControl(L"btnRetryPhone");
    const auto ui = std::this_thread::get_id();
    // Starts as the UI thread's own id, so the final comparison fails if the handler never ran.
    std::thread::id ranOn = ui;
    services_->onHandleUsbIn = [&] { ranOn = std::this_thread::get_id(); };
    // The worker opens the connecting dialog after the phone's handling; on a busy machine its post
    // lands while the script still runs, so the dialog is answered rather than left open.
    ModalAnswers answers;
    answers.Close(L"ConnectingDialog");
    // The worker runs at its own pace, so this step waits until the call is recorded, looking
    // every 10 ms for at most 5 seconds. Its result is not used; a timeout shows up in the check
    // for the same call after the script.
    const auto handled = [this] {
        WaitUntil([this] { return services_->Called("HandleUsbIn:SER3"); }, std::chrono::seconds(5),
                  std::chrono::milliseconds(10));
    };
    RunScript({ClickStep(L"btnRetryPhone"), handled});
    EXPECT_TRUE(services_->Called("HandleUsbIn:SER3"));
    EXPECT_NE(ranOn, ui);
}

// A control of this name in the main window itself triggers the command too, not just the item of
// the connection menu.
TEST_F(CommandsTest, DisconnectItemHidesAndRemovesThePhone) {
    OpenWindow();
    CControlUI* item = AddControl(L"disconnect");
    RunScript({ClickStep(L"disconnect")});
    EXPECT_FALSE(item->IsVisible());
    EXPECT_TRUE(services_->Called("RemoveFirstDevice"));
}

TEST_F(CommandsTest, SkinSwitchAlternatesTheResourceFolder) {
    OpenWindow();
    AddControl(L"changeskin");
    const std::wstring instance = CPaintManagerUI::GetInstancePath();
    const std::wstring before = CPaintManagerUI::GetResourcePath();
    std::vector<std::wstring> paths;
    // Copies the path at that moment, because the next click changes it.
    auto look = [&] { paths.push_back(std::wstring(CPaintManagerUI::GetResourcePath())); };
    RunScript({ClickStep(L"changeskin"), look, ClickStep(L"changeskin"), look, ClickStep(L"changeskin"), look});
    // The resource path is shared by the whole process, so it is put back for the tests that
    // follow.
    CPaintManagerUI::SetResourcePath(before.c_str());
    EXPECT_EQ(paths, (std::vector<std::wstring>{instance + L"KestoPhoneHelperSkin/", instance + L"KestoPhoneHelperSkinTest/",
                                                instance + L"KestoPhoneHelperSkin/"}));
}

TEST_F(CommandsTest, MarketButtonShowsTheAppStoreTab) {
    std::vector<std::string> shown;
    // Replaces the process-wide page switch with one that records its arguments. It refers to the
    // local list, so it has to be removed again before the test returns, and also before the
    // ASSERT that could return early.
    shell::SetTabPageSwitch(
        [&](CPaintManagerUI* pm, const std::string& key, const std::string& url, bool force, bool select) {
            EXPECT_EQ(pm, window_->GetPaintManager());
            // The two flags are printed as digits, so the ending "11" below means that both force
            // and select were true.
            shown.push_back(key + " " + url + " " + std::to_string(force) + std::to_string(select));
        });
    OpenWindow();
    RunScript({ClickStep(L"btnGoMarket")});
    shell::SetTabPageSwitch(nullptr);
    ASSERT_EQ(shown.size(), 1u);
    // Only the key and the end of the address are compared; the part between them is left open.
    EXPECT_THAT(shown[0], testing::StartsWith("app_center "));
    EXPECT_THAT(shown[0], testing::EndsWith("/www/appstore 11"));
}

// Menu command 2 is feedback, just as 0 is the about window; the dialog is closed by its own
// button.
TEST_F(CommandsTest, FeedbackCommandOpensTheFeedbackDialog) {
    OpenWindow();
    ModalAnswers answers;
    answers.PressButton(L"UserFeedbackDialog", L"closebtn");
    RunScript({[&] { Post(ASYNC_UM_MAIN_MENU_COMMAND, 2); }});
    ASSERT_EQ(answers.Answered().size(), 1u);
    EXPECT_EQ(answers.Answered()[0].windowClass, L"UserFeedbackDialog");
}

// The title band's dialogs and the link's notice have nothing to do with the phone: its going
// (which closes the popups that depend on it) leaves each of them open.
TEST_F(CommandsTest, TheTitleBandsDialogsStayWhenThePhoneGoes) {
    struct Case {
        const char* what;
        const wchar_t* windowClass;
        std::function<void()> open;
    };
    // Each entry opens its dialog from inside the script. The association notice is shown modally,
    // and that call returns only when the dialog closes, so it goes through RunSoon to let the
    // step finish first.
    const Case cases[] = {
        {"about", L"AboutUI", [&] { Post(ASYNC_UM_MAIN_MENU_COMMAND, 0); }},
        {"the association notice", L"NotifyDialog",
         [&] { RunSoon([&] { shell::PopupDialogImplBase::ShowPopup(hwnd_, new shell::NotifyDialog(), true); }); }},
        {"the link's notice", L"PopupDialog", [&] { Post(ASYNC_UM_PHONE_CONNECTION_PROBLEM, 0); }},
        {"feedback", L"UserFeedbackDialog", [&] { Post(ASYNC_UM_MAIN_MENU_COMMAND, 2); }},
        {"the sign-in", L"LoginDialog", ClickStep(L"launch")},
    };
    OpenWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh set of answers for each case, so that the count of one below refers to this
        // dialog alone.
        ModalAnswers answers;
        // While the dialog is open, all phone-dependent popups are told to close. The answer then
        // notes in outlived whether the dialog was still there, and closes it.
        answers.CloseAfterEvent(c.windowClass, [] { shell::PopupDialogImplBase::CloseAllPopups(); });
        RunScript({c.open});
        ASSERT_EQ(answers.Answered().size(), 1u);
        EXPECT_TRUE(answers.Answered()[0].outlived) << "closed with the phone";
    }
}

TEST_F(CommandsTest, FinishedAnimationHides) {
    OpenWindow();
    CControlUI* gif = Find(L"start_download_animation_button");
    gif->SetVisible(true);
    // The notification's parameter tells the state: 0 leaves the button showing, and 1, the end of
    // the animation, hides it. The middle step looks before the second note is sent.
    RunScript({[&] { window_->GetPaintManager()->SendNotify(gif, DUI_MSGTYPE_GIFBUTTON, 0); },
               [&] { EXPECT_TRUE(gif->IsVisible()); },
               [&] { window_->GetPaintManager()->SendNotify(gif, DUI_MSGTYPE_GIFBUTTON, 1); }});
    EXPECT_FALSE(gif->IsVisible());
}

// The finished-animation note is taken by the control's name, whatever its case; other GIFs keep
// showing.
TEST_F(CommandsTest, FinishedAnimationNameIgnoresCase) {
    OpenWindow();
    struct Case {
        const wchar_t* name;
        bool hides;
    };
    for (const Case& c : {Case{L"START_Download_Animation_Button", true}, Case{L"start_download_animation", false}}) {
        // Never added to the window, so the main window can know it only by the name and pointer
        // in the notification. It lives on the stack and must outlast RunScript.
        CButtonUI gif;
        gif.SetName(c.name);
        RunScript({[&] { window_->GetPaintManager()->SendNotify(&gif, DUI_MSGTYPE_GIFBUTTON, 1); }});
        // The name is narrowed character by character for the message, which works because the
        // names are plain ASCII.
        EXPECT_EQ(gif.IsVisible(), !c.hides) << std::string(c.name, c.name + wcslen(c.name));
    }
}

// The context-menu receiver: what each broadcast does.
struct ReceiverCase {
    const char* name;
    WPARAM code;
    const wchar_t* control;  // null: none
    bool answer;
    std::vector<PageSide::Message> pagesSee;
    bool disconnects;
};

void PrintTo(const ReceiverCase& c, std::ostream* os) { *os << c.name; }

class ReceiverTable : public CommandsTest, public testing::WithParamInterface<ReceiverCase> {};

// Calls the receiver directly with a menu broadcast and checks its return value, the messages the
// pages get and whether the phone is removed.
TEST_P(ReceiverTable, ActsOnChosenItems) {
    const ReceiverCase& c = GetParam();
    OpenWindow();
    std::wstring item;
    pages_.onMessage = [&](UINT id, WPARAM, LPARAM lParam) {
        // The chosen item's name travels as an owned string, which the page takes over here.
        // Messages with other ids are left alone.
        if (id == WM_MUSIC_CENTER_EVENT) item = *TakePayload<CDuiString>(lParam);
    };
    CButtonUI control;
    if (c.control) control.SetName(c.control);
    // Starts as the opposite of the expected value, so the check fails if Receive is never
    // reached.
    bool answer = !c.answer;
    RunScript({[&] {
        ContextMenuParam param;
        param.wParam = c.code;
        param.pControl = c.control ? &control : nullptr;
        answer = window_->Receive(param);
    }});
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(pages_.messages, c.pagesSee);
    // The control may be null in rows that send nothing, and a string cannot be compared with
    // null. Where a message is sent, the name arrives as the skin spells it: "Menu_Delete_Single"
    // keeps its capitals.
    if (!c.pagesSee.empty()) {
        EXPECT_EQ(item, c.control);
    }
    EXPECT_EQ(services_->Called("RemoveFirstDevice"), c.disconnects);
}

// The code is looked at before the control: a close-all that carries "disconnect" answers true but
// does not disconnect. A choice without a control answers false, while an item the window does not
// know, such as "menu_copy", still answers true and has no effect. Names match whatever their
// case.
INSTANTIATE_TEST_SUITE_P(
    Commands, ReceiverTable,
    testing::Values(ReceiverCase{"CloseAll", kMenuCloseAll, L"disconnect", true, {}, false},
                    ReceiverCase{"ChosenWithoutControl", kMenuItemChosen, nullptr, false, {}, false},
                    ReceiverCase{"Disconnect", kMenuItemChosen, L"disconnect", true, {}, true},
                    ReceiverCase{"CallingRingtone", kMenuItemChosen, L"menu_set_calling_ringtone", true,
                                 {{WM_MUSIC_CENTER_EVENT, MUSIC_MENU_COMMAND}}, false},
                    ReceiverCase{"MessageRingtone", kMenuItemChosen, L"menu_set_message_ringtone", true,
                                 {{WM_MUSIC_CENTER_EVENT, MUSIC_MENU_COMMAND}}, false},
                    ReceiverCase{"DeleteSong", kMenuItemChosen, L"menu_delete_single", true,
                                 {{WM_MUSIC_CENTER_EVENT, MUSIC_MENU_COMMAND}}, false},
                    ReceiverCase{"DisconnectInCapitals", kMenuItemChosen, L"Disconnect", true, {}, true},
                    ReceiverCase{"DeleteSongInCapitals", kMenuItemChosen, L"Menu_Delete_Single", true,
                                 {{WM_MUSIC_CENTER_EVENT, MUSIC_MENU_COMMAND}}, false},
                    ReceiverCase{"OtherItem", kMenuItemChosen, L"menu_copy", true, {}, false}),
    [](const testing::TestParamInfo<ReceiverCase>& info) { return std::string(info.param.name); });

}  // namespace
