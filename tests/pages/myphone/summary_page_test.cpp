// The phone summary page: the connection wizards it opens and closes on the main window's
// messages, its buttons, and what it shows with and without a phone.

#include <gtest/gtest.h>

#include "connection/bus/window_message_ids.h"
#include "myphone_test_support.h"
#include "platform/ui/ui_test_support.h"
#include "shell/dialogs/wizard_connect_usb_dialog.h"
#include "support/gui_support.h"

using namespace DuiLib;

namespace kesto::test {
namespace {

using OpenSet = WizardWatch::OpenSet;

// The wizard tests share one pattern. A WizardWatch gets a script of steps, each a set of open
// windows to wait for and an action to take then; a click or a posted message opens the first
// wizard, and RunUntilDone turns the loop until the script has ended. The watch is made before
// that trigger so that it sees the first opening.
class SummaryPage : public MyPhoneTest {
protected:
    // Runs the UI loop until the watch has taken every step and no wizard is open.
    void RunUntilDone(const WizardWatch& watch) {
        // Done comes first, so the last set is read here only once the steps have been taken. That
        // set must be empty too, since the last action may have only asked a window to close.
        RunUntil([&] { return watch.Done() && watch.Seen().back().empty(); }, std::chrono::seconds(20));
        // After a timeout these two checks tell a script that stalled from a wizard that stayed
        // open.
        EXPECT_TRUE(watch.Done());
        EXPECT_TRUE(watch.Seen().back().empty()) << "a wizard is still open";
    }
    // The pump handles what the click posted, so a test can count the window's messages right
    // after this returns.
    void Click(const wchar_t* name) {
        pm().SendNotify(pm().FindControl(name), DUI_MSGTYPE_CLICK);
        Pump();
    }
    bool SawAlone(const WizardWatch& watch, const wchar_t* windowClass) {
        // The sets must be equal: a moment with the offline wizard and the pairing dialog both
        // open does not count as the offline wizard alone. One matching moment is enough.
        for (const OpenSet& open : watch.Seen())
            if (open == OpenSet{windowClass}) return true;
        return false;
    }
};

// Posted messages arrive in order, so when the marker kSecondDone comes in, the second request has
// already been handled. Only then is the wizard closed; closing it sooner would let the second
// request find none open and rightly open another.
TEST_F(SummaryPage, RepeatedConnectWizardMessagesShowOneUsbWizardAtATime) {
    constexpr UINT kSecondDone = WM_USER + 950;
    window_->swallowed.insert(kSecondDone);
    WizardWatch watch({{OpenIs({L"WizardConnectUsbDialog"}), [&] {
                            PostMessage(hwnd(), ASYNC_UM_SHOW_CONNECT_WIZARD, 0, 0);  // ignored: one is open
                            PostMessage(hwnd(), kSecondDone, 0, 0);
                        }}});
    window_->onReceived = [](UINT message) {
        if (message == kSecondDone) CloseWindowOf(L"WizardConnectUsbDialog");
    };
    Post(ASYNC_UM_SHOW_CONNECT_WIZARD);
    RunUntilDone(watch);
    EXPECT_EQ(watch.Openings(L"WizardConnectUsbDialog"), 1);

    // A new watch counts from zero, so one opening is expected here again, not two.
    WizardWatch again({{OpenIs({L"WizardConnectUsbDialog"}), [] { CloseWindowOf(L"WizardConnectUsbDialog"); }}});
    Post(ASYNC_UM_SHOW_CONNECT_WIZARD);  // the first one has closed: a new one opens
    RunUntilDone(again);
    EXPECT_EQ(again.Openings(L"WizardConnectUsbDialog"), 1);
}

// The USB wizard asks for the phone; opened after the main window's connection error its first
// line says that the connection failed.
TEST_F(SummaryPage, TheUsbWizardAfterTheConnectionErrorSaysSo) {
    // The wizard is found by its window class. With no such window, or no lead control, the
    // placeholder text is returned, so a failure shows as a readable mismatch and not as a crash.
    const auto leadOf = [] {
        auto* wizard = dynamic_cast<WindowImplBase*>(
            CWindowWnd::FromHandle(FindWindow(L"WizardConnectUsbDialog", nullptr)));
        CControlUI* lead = wizard ? wizard->GetPaintManager()->FindControl(L"usb_wizard_lead") : nullptr;
        return lead ? std::wstring(lead->GetText()) : std::wstring(L"(no wizard)");
    };
    for (const WPARAM wParam : {WPARAM{0}, WPARAM(shell::kConnectWizardAfterError)}) {
        std::wstring lead;
        WizardWatch watch({{OpenIs({L"WizardConnectUsbDialog"}), [&] {
                                // The text is read before the close, because the label goes away
                                // with its window; the comparison can then wait until the loop has
                                // ended.
                                lead = leadOf();
                                CloseWindowOf(L"WizardConnectUsbDialog");
                            }}});
        PostMessage(hwnd(), ASYNC_UM_SHOW_CONNECT_WIZARD, wParam, 0);
        RunUntilDone(watch);
        EXPECT_EQ(lead, wParam == 0 ? L"请用USB数据线将手机连接到电脑" : shell::kConnectionErrorText);
    }
}

// The setup wizard opens beside the pairing dialog, so two windows are up when the offline request
// arrives. The last step waits for the offline wizard alone, which it gets only if both of the
// others have closed.
TEST_F(SummaryPage, TheOfflineWizardClosesThePairingDialogAndTheWizardBeforeIt) {
    WizardWatch watch({
        {OpenIs({L"QRcodeDialog"}), [&] { PostMessage(hwnd(), ASYNC_UM_SHOW_SETUP_QR_WIZARD, 0, 0); }},
        {OpenIs({L"QRcodeDialog", L"WizardDialogSetupQR"}), [&] { PostMessage(hwnd(), ASYNC_UM_SHOW_OFFLINE_WIZARD, 0, 0); }},
        {OpenIs({L"WizardDialogOffline"}), [] { CloseWindowOf(L"WizardDialogOffline"); }},
    });
    Click(L"btnWIFIConnectPhone");
    RunUntilDone(watch);
    EXPECT_TRUE(SawAlone(watch, L"WizardDialogOffline"));
}

// The first and third steps wait for the same set, but steps are taken in order: the third one is
// reached only after the USB wizard has joined and gone again. A single opening shows that the
// offline wizard stayed up throughout and was not closed and reopened.
TEST_F(SummaryPage, ClosingTheWizardsLeavesTheOfflineWizard) {
    WizardWatch watch({
        {OpenIs({L"WizardDialogOffline"}), [&] { PostMessage(hwnd(), ASYNC_UM_SHOW_CONNECT_WIZARD, 0, 0); }},
        {OpenIs({L"WizardDialogOffline", L"WizardConnectUsbDialog"}), [&] { PostMessage(hwnd(), ASYNC_UM_CLOSE_WIZARDS, 0, 0); }},
        {OpenIs({L"WizardDialogOffline"}), [] { CloseWindowOf(L"WizardDialogOffline"); }},
    });
    Post(ASYNC_UM_SHOW_OFFLINE_WIZARD);
    RunUntilDone(watch);
    EXPECT_EQ(watch.Openings(L"WizardDialogOffline"), 1);
}

// Unlike the pairing dialog, which stays open beside the setup wizard, the USB debugging wizard
// has to go: the second step waits for the setup wizard alone.
TEST_F(SummaryPage, TheWifiSetupWizardReplacesTheWizardOnShow) {
    WizardWatch watch({
        {OpenIs({L"WizardDialog"}), [&] { PostMessage(hwnd(), ASYNC_UM_SHOW_SETUP_QR_WIZARD, 0, 0); }},
        {OpenIs({L"WizardDialogSetupQR"}), [] { CloseWindowOf(L"WizardDialogSetupQR"); }},
    });
    Post(ASYNC_UM_SHOW_USB_DEBUG_WIZARD);
    RunUntilDone(watch);
    EXPECT_TRUE(SawAlone(watch, L"WizardDialogSetupQR"));
}

// "如何设置无线连接？" swaps the pairing dialog for the instructions, and closing them brings the
// pairing dialog back: the user is never left without one.
TEST_F(SummaryPage, ThePairingDialogComesBackAfterItsSetupInstructions) {
    // The click goes through the dialog's own paint manager, since the button is not on the page.
    // A failed assertion leaves only this lambda; the test itself goes on.
    const auto pressSetup = [] {
        auto* dialog = dynamic_cast<WindowImplBase*>(CWindowWnd::FromHandle(FindWindow(L"QRcodeDialog", nullptr)));
        ASSERT_NE(dialog, nullptr);
        dialog->GetPaintManager()->SendNotify(dialog->GetPaintManager()->FindControl(L"SetupQR"), DUI_MSGTYPE_CLICK);
    };
    WizardWatch watch({
        {OpenIs({L"QRcodeDialog"}), pressSetup},
        {OpenIs({L"WizardDialogSetupQR"}), [] { CloseWindowOf(L"WizardDialogSetupQR"); }},
        {OpenIs({L"QRcodeDialog"}), [] { CloseWindowOf(L"QRcodeDialog"); }},
    });
    Click(L"btnWIFIConnectPhone");
    RunUntilDone(watch);
    // One opening comes from the button on the page, the other from closing the instructions.
    EXPECT_EQ(watch.Openings(L"QRcodeDialog"), 2);
    EXPECT_EQ(watch.Openings(L"WizardDialogSetupQR"), 1);
}

// The marker message works as in the repeated USB request: it is queued behind the second request
// and closes the dialog once that request has been handled.
TEST_F(SummaryPage, AnAuthorisationWizardOnShowIgnoresAnotherRequest) {
    constexpr UINT kSecondDone = WM_USER + 951;
    window_->swallowed.insert(kSecondDone);
    window_->onReceived = [](UINT message) {
        if (message == kSecondDone) CloseWindowOf(L"NeedAuthDialog");
    };
    WizardWatch watch({{OpenIs({L"NeedAuthDialog"}), [&] {
                            PostMessage(hwnd(), ASYNC_UM_SHOW_AUTH_WIZARD, 0, 0);
                            PostMessage(hwnd(), kSecondDone, 0, 0);
                        }}});
    Post(ASYNC_UM_SHOW_AUTH_WIZARD);
    RunUntilDone(watch);
    EXPECT_EQ(watch.Openings(L"NeedAuthDialog"), 1);
}

// The step closes nothing itself. It only notifies the page that a phone has connected, so the
// script can end only if the page closes the dialog.
TEST_F(SummaryPage, AConnectedPhoneClosesThePairingDialog) {
    WizardWatch watch({{OpenIs({L"QRcodeDialog"}), [&] {
                            pm().SendNotify(pm().FindControl(L"TextPhoneModel"), DUI_MSGTYPE_USER_CONNECTED);
                        }}});
    Click(L"btnWIFIConnectPhone");
    RunUntilDone(watch);
    EXPECT_EQ(watch.Openings(L"QRcodeDialog"), 1);
}

TEST_F(SummaryPage, TheConnectButtonAsksForTheWizardOnlyWhileItReadsConnectPhone) {
    // Swallowed messages are still recorded but not acted on, so no wizard opens and no
    // reconnection starts.
    window_->swallowed = {ASYNC_UM_SHOW_CONNECT_WIZARD, WM_RECONNECT_PHONE};
    struct Case {
        const wchar_t* text;
        UINT posted;
    };
    for (const Case& c : {Case{L"连接手机", ASYNC_UM_SHOW_CONNECT_WIZARD}, Case{L"重新连接", WM_RECONNECT_PHONE},
                          Case{L"USB连接", WM_RECONNECT_PHONE}}) {
        SCOPED_TRACE(WideToUtf8(c.text));
        // Without this, the message of the previous round would still be in the list compared
        // below.
        window_->received.clear();
        // The button is not part of the skin: its name and text are enough for the page to choose
        // the message. It lives until the end of the round, past the pump.
        CButtonUI button;
        button.SetName(L"btnConnectPhone");
        button.SetText(c.text);
        pm().SendNotify(&button, DUI_MSGTYPE_CLICK);
        Pump();
        // Equality with a one-element list checks both that the expected message came once and
        // that the other did not come.
        EXPECT_EQ(window_->Messages({ASYNC_UM_SHOW_CONNECT_WIZARD, WM_RECONNECT_PHONE}), std::vector<UINT>{c.posted});
    }
}

TEST_F(SummaryPage, TheBackupMenuNeedsAPhoneAndHidesWhenAnotherControlTakesTheFocus) {
    window_->swallowed = {ASYNC_UM_SHOW_CONNECT_WIZARD};
    CControlUI* menu = Find(L"backup_restore_menu");
    Click(L"backup_restore");
    EXPECT_EQ(window_->Count(ASYNC_UM_SHOW_CONNECT_WIZARD), 1u);
    EXPECT_FALSE(menu->IsVisible());

    Connect();
    Click(L"backup_restore");
    EXPECT_TRUE(menu->IsVisible());
    // Focus on the menu's own button must keep the menu open, or it would vanish before the button
    // could be used.
    pm().SendNotify(Find(L"menu_backup_button"), DUI_MSGTYPE_SETFOCUS);
    EXPECT_TRUE(menu->IsVisible());
    pm().SendNotify(Find(L"FileManagerBtn"), DUI_MSGTYPE_SETFOCUS);
    EXPECT_FALSE(menu->IsVisible());
    // The count is still the one from the click without a phone: the connected click opened the
    // menu and asked for no wizard.
    EXPECT_EQ(window_->Count(ASYNC_UM_SHOW_CONNECT_WIZARD), 1u);
}

TEST_F(SummaryPage, OnWifiTheCaptureButtonsAreOffAndTheScreenShowsTheWifiPicture) {
    struct Case {
        bool wifi;
        bool buttons;
        const wchar_t* screen;
        bool optionBar;
    };
    // The Wi-Fi row expects disabled buttons, the Wi-Fi picture and no toolbar on hover; the USB
    // row expects the opposite of each.
    for (const Case& c : {Case{true, false, L"WIFI_default_screen.png", false}, Case{false, true, L"default_screen.png", true}}) {
        SCOPED_TRACE(c.wifi ? "wifi" : "usb");
        // The link type is set before Connect, so that the page already finds it when the phone
        // arrives.
        services_.wifi = c.wifi;
        Connect();
        EXPECT_EQ(Find(L"hbtnCaptureScreen")->IsEnabled(), c.buttons);
        EXPECT_EQ(Find(L"hbtnSaveScreen")->IsEnabled(), c.buttons);
        EXPECT_EQ(std::wstring(Find(L"screenshot")->GetBkImage()), c.screen);
        pm().SendNotify(Find(L"screenshot"), DUI_MSGTYPE_MOUSEENTER);
        EXPECT_EQ(Find(L"screen_option")->IsVisible(), c.optionBar);
        pm().SendNotify(Find(L"screenshot"), DUI_MSGTYPE_MOUSELEAVE);
        EXPECT_FALSE(Find(L"screen_option")->IsVisible());
        Disconnect();
    }
}

// The screen's hover toolbar shows each button's whole text, inside the toolbar and the screen.
TEST_F(SummaryPage, TheScreenToolbarShowsEveryButtonsWholeText) {
    Connect();
    pm().SendNotify(Find(L"screenshot"), DUI_MSGTYPE_MOUSEENTER);
    ASSERT_TRUE(Find(L"screen_option")->IsVisible());
    // The toolbar has only just become visible, so the layout is brought up to date before
    // positions are read.
    pm().LayoutIfNeeded();
    const RECT bar = Find(L"screen_option")->GetPos();
    const RECT screen = Find(L"screenshot_area")->GetPos();
    EXPECT_LE(bar.right, screen.right);
    for (const wchar_t* name : {L"screen_update", L"play_screen", L"copy_screen_into_clipboard", L"save_screen"}) {
        auto* button = Find<CLabelUI>(name);
        RECT measured{0, 0, 4000, 200};
        // DT_CALCRECT only measures: it draws nothing and writes the text's size into the
        // rectangle, whose 4000 units leave ample room for one line. A text 40 wide with paddings
        // of 5 and 5 needs a button at least 50 wide.
        CRenderEngine::DrawText(pm().GetPaintDC(), &pm(), measured, button->GetText().c_str(), 0, button->GetFont(),
                                DT_SINGLELINE | DT_CALCRECT);
        const RECT pad = button->GetTextPadding(), pos = button->GetPos();
        EXPECT_LE(measured.right - measured.left + pad.left + pad.right, pos.right - pos.left) << WideToUtf8(name);
        EXPECT_LE(pos.right, bar.right) << WideToUtf8(name);
    }
}

// A phone without a known serial has no screenshot folder, so no player starts: the button still
// turns, and its next click turns it back.
TEST_F(SummaryPage, ThePlayButtonTurnsBackWhenNoPlayerCouldStart) {
    services_.serial.clear();
    Connect();
    Click(L"play_screen");
    EXPECT_EQ(std::wstring(Find(L"play_screen")->GetText()), L"停止");
    Click(L"play_screen");
    EXPECT_EQ(std::wstring(Find(L"play_screen")->GetText()), L"播放");
    // The picture has to turn back together with the text.
    EXPECT_EQ(std::wstring(Find(L"play_screen")->GetBkImage()), L"btn_screen_play.png");
    Disconnect();
}

TEST_F(SummaryPage, WithoutAPhoneThePageShowsItsResetState) {
    // Connecting first makes this a test of the reset on disconnection, not just of the page as it
    // was built.
    Connect();
    Disconnect();
    EXPECT_EQ(Find<CTabLayoutUI>(L"ConnectionStatusTab")->GetCurSel(), 0);
    EXPECT_EQ(std::wstring(Find(L"PhoneSumName")->GetText()), L"手机信息");
    EXPECT_FALSE(Find(L"PhoneSumAbout")->IsEnabled());
    EXPECT_TRUE(Find(L"goto_app_center_layout")->IsVisible());
    EXPECT_FALSE(Find(L"SDCardStorage")->IsVisible());
    // The text is reset even though its bar is hidden, so old figures cannot show up with the next
    // phone.
    EXPECT_EQ(std::wstring(Find(L"SDCardStorageText")->GetText()), L"USB储存器[0MB/0MB]");
    EXPECT_EQ(std::wstring(Find(L"play_screen")->GetText()), L"播放");
}

}  // namespace
}  // namespace kesto::test
