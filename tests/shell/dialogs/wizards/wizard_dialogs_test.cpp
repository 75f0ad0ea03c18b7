// The connection wizards: each button closes its dialog before its message reaches the owner, the
// USB-debugging guide's pages, the shaped windows' outlines and caption, and an owner driving the
// wizards from one to the next.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "connection/bus/window_message_ids.h"
#include "platform/ui/ui_test_support.h"
#include "shell/dialogs/qr_code_dialog.h"
#include "shell/dialogs/shaped_wizard_window.h"
#include "shell/dialogs/wizard_connect_usb_dialog.h"
#include "shell/dialogs/wizard_dialog.h"
#include "shell/dialogs/wizard_popups.h"
#include "support/modal_answers.h"
#include "wizard_test_support.h"

using namespace DuiLib;
using namespace kesto::shell;
using kesto::test::ModalAnswers;

namespace kesto::test {
namespace {

// Shows a wizard the way its owner does and returns when it has gone.
using ShowWizard = std::function<void(HWND owner)>;

// The dialog is built when the returned function runs, not when the table of cases is filled, so
// no window exists before its turn.
template <class Popup>
ShowWizard AsPopup() {
    return [](HWND owner) { PopupDialogImplBase::ShowPopup(owner, new Popup(), true); };
}

// RunModal has to return 1 however the window is closed, by its action button or by closebtn.
template <class Shaped>
ShowWizard AsShapedWindow() {
    return [](HWND owner) { EXPECT_EQ(ShapedWizardWindow::RunModal(owner, new Shaped()), 1u); };
}

class WizardDialogs : public WizardTest {};

TEST_F(WizardDialogs, EachButtonClosesItsDialogBeforeItsMessageArrives) {
    struct Case {
        const wchar_t* windowClass;
        const wchar_t* button;
        ShowWizard show;
        // The messages the owner should get, in order. An empty list means the button just closes
        // the dialog.
        std::vector<UINT> posted;
    };
    // The same button name can act differently: "confirm" posts WM_RECONNECT_PHONE from the USB
    // wizard and NeedAuthDialog, but nothing from WizardDialogOffline.
    const Case cases[] = {
        {L"WizardConnectUsbDialog",
         L"confirm",
         AsShapedWindow<WizardConnectUsbDialog>(),
         {WM_RECONNECT_PHONE}},
        {L"WizardConnectUsbDialog", L"closebtn", AsShapedWindow<WizardConnectUsbDialog>(), {}},
        {L"WizardDialogOffline",
         L"open_debug",
         AsPopup<WizardDialogOffline>(),
         {ASYNC_UM_SHOW_USB_DEBUG_WIZARD}},
        {L"WizardDialogOffline", L"confirm", AsPopup<WizardDialogOffline>(), {}},
        {L"WizardDialogOffline", L"closebtn", AsPopup<WizardDialogOffline>(), {}},
        {L"NeedAuthDialog", L"confirm", AsPopup<NeedAuthDialog>(), {WM_RECONNECT_PHONE}},
        {L"NeedAuthDialog", L"closebtn", AsPopup<NeedAuthDialog>(), {}},
        {L"WizardDialog", L"i_know_button", AsPopup<WizardDialog>(), {}},
        {L"WizardDialog", L"closebtn", AsPopup<WizardDialog>(), {}},
        {L"WizardDialogSetupQR", L"closebtn", AsPopup<WizardDialogSetupQR>(), {}},
        {L"QRcodeDialog", L"SetupQR", AsShapedWindow<QRcodeDialog>(), {ASYNC_UM_SHOW_SETUP_QR_WIZARD}},
        {L"QRcodeDialog", L"closebtn", AsShapedWindow<QRcodeDialog>(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.windowClass) + " " + WideToUtf8(c.button));
        // The owner window is shared by all cases, so messages of the previous one would otherwise
        // be counted here.
        owner_->received.clear();
        ModalAnswers answers;
        // Queued before the dialog opens, because show() blocks in the modal loop until the dialog
        // has gone.
        answers.PressButton(c.windowClass, c.button);
        c.show(owner());
        // Delivers messages still queued for the owner after the modal loop has ended.
        Pump();
        // Proves the button was really pressed. Without this, a case that expects no messages
        // could pass with its answer unused.
        EXPECT_EQ(answers.Pending(), 0u);
        EXPECT_EQ(owner_->Messages(), c.posted);
        // openWizards holds the wizards that were open when the message arrived, so an empty list
        // shows the dialog had closed first.
        for (const auto& r : owner_->received) EXPECT_TRUE(r.openWizards.empty()) << "message " << r.message;
    }
}

// The owner opens the next wizard on each message, as the summary page does (and as the main
// window answers 我已连接 when adb lists no phone).
TEST_F(WizardDialogs, TheOwnerLeadsFromTheUsbWizardToTheGuide) {
    // Each ShowPopup blocks inside the owner's message handling, so the guide runs nested in the
    // handling of the message that opened it.
    owner_->onWizardMessage = [this](UINT message) {
        if (message == WM_RECONNECT_PHONE)
            PopupDialogImplBase::ShowPopup(owner(), new WizardDialogOffline(), true);
        if (message == ASYNC_UM_SHOW_USB_DEBUG_WIZARD)
            PopupDialogImplBase::ShowPopup(owner(), new WizardDialog(), true);
    };
    // All three answers are queued up front, since the test gets no turn between the wizards. Each
    // names the window class it waits for.
    ModalAnswers answers;
    answers.PressButton(L"WizardConnectUsbDialog", L"confirm");
    answers.PressButton(L"WizardDialogOffline", L"open_debug");
    answers.PressButton(L"WizardDialog", L"i_know_button");
    ShapedWizardWindow::RunModal(owner(), new WizardConnectUsbDialog());
    Pump();  // the owner runs the offline wizard, and from it the guide, on their messages
    EXPECT_EQ(answers.Pending(), 0u);
    EXPECT_TRUE(OpenWizardWindows().empty());
    // Two messages for three wizards: the guide's i_know_button posts none.
    EXPECT_EQ(owner_->Messages(),
              (std::vector<UINT>{WM_RECONNECT_PHONE, ASYNC_UM_SHOW_USB_DEBUG_WIZARD}));
}

TEST_F(WizardDialogs, TheGuideShowsThePageOfTheButtonAndDisablesOnlyThatButton) {
    auto* guide = new WizardDialog();
    ASSERT_NE(guide->Create(owner(), L"guide", WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, 0), 0u);
    const HWND h = guide->GetHWND();
    CPaintManagerUI& pm = *guide->GetPaintManager();
    // Gives the controls their rectangles, which Center() needs to aim the clicks.
    pm.LayoutIfNeeded();
    const wchar_t* buttons[] = {L"button_3_2", L"button_4_0", L"button_4_2"};
    // Puts the page and the buttons into one string, in the order of `buttons`. On the 4_0 page
    // the middle button is disabled, which reads "wizard_background_4_0.png on off on".
    auto state = [&] {
        std::wstring out = pm.FindControl(L"wizard_dialog_root")->GetBkImage();
        for (const wchar_t* b : buttons) out += pm.FindControl(b)->IsEnabled() ? L" on" : L" off";
        return WideToUtf8(out);
    };
    EXPECT_EQ(state(), "wizard_background_3_2.png off on on");
    struct Step {
        const wchar_t* click;
        const char* expected;
    };
    // The steps build on each other: each starts from the page the previous one left, and the last
    // clicks the button that step three has just disabled.
    const Step steps[] = {
        {L"button_4_2", "wizard_background_4_2.png on on off"},
        {L"button_4_0", "wizard_background_4_0.png on off on"},
        {L"button_3_2", "wizard_background_3_2.png off on on"},
        {L"button_3_2", "wizard_background_3_2.png off on on"},  // disabled: the click does nothing
    };
    for (const Step& s : steps) {
        Click(h, Center(pm.FindControl(s.click)));
        Pump();
        EXPECT_EQ(state(), s.expected) << WideToUtf8(s.click);
    }
    DestroyWindow(h);
}

TEST_F(WizardDialogs, AnEmptyOutlineLeavesTheWindowRectangular) {
    struct Case {
        const char* what;
        ShapeFigures figures;
        bool shaped;
    };
    // A figure is empty when it has no area: the first rectangle is 40 high, but its left and
    // right are both 10. In the second case the empty rectangle must not stop the ellipse from
    // shaping the window.
    const Case cases[] = {
        {"both figures empty", {CreateRectRgn(10, 10, 10, 50), CreateEllipticRgn(5, 5, 5, 5)}, false},
        {"one figure", {CreateRectRgn(0, 0, 0, 0), CreateEllipticRgn(20, 20, 60, 60)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The return value and the window's actual state are checked separately, as either could
        // be wrong alone.
        EXPECT_EQ(ApplyWindowShape(owner(), c.figures), c.shaped);
        EXPECT_EQ(HasWindowShape(owner()), c.shaped);
        // Takes the shape off again, so the next case starts from a rectangular window.
        SetWindowRgn(owner(), nullptr, false);
    }
}

TEST_F(WizardDialogs, ShapedWindowsTakeTheirOutlineWhenFirstShown) {
    struct Probe {
        POINT pt;
        bool inside;
    };
    struct Case {
        const char* what;
        std::function<ShapedWizardWindow*()> make;
        // The points sit close to the edges given below. For the USB wizard, (108, 4) is just
        // under the ellipse's top at y = 1, (300, 30) is right of the picture and above the body's
        // top at 67, and (475, 200) is past the body's right edge at 470.
        std::vector<Probe> probes;
    };
    // USB wizard 480 x 330: body (10, 67, 470, 317), picture ellipse (22, 1, 194, 172).
    // QR dialog 400 x 420: body (8, 74, 392, 406), tab (37, 0, 209, 75).
    const Case cases[] = {
        {"usb wizard",
         [] { return new WizardConnectUsbDialog(); },
         {{{108, 4}, true},
          {{4, 4}, false},
          {{300, 30}, false},
          {{240, 200}, true},
          {{475, 200}, false},
          {{240, 320}, false}}},
        {"qr dialog",
         [] { return new QRcodeDialog(); },
         {{{100, 10}, true},
          {{300, 10}, false},
          {{20, 10}, false},
          {{200, 200}, true},
          {{4, 200}, false},
          {{200, 410}, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShapedWizardWindow* window = c.make();
        // Created directly and not through RunModal, which would block until the window had closed
        // and leave nothing to probe.
        ASSERT_NE(window->Create(owner(), window->GetWindowClassName(), WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                                 WS_EX_WINDOWEDGE),
                  0u);
        const HWND h = window->GetHWND();
        Pump();
        // Fatal, because probing a window without a shape would say nothing about its outline.
        ASSERT_TRUE(HasWindowShape(h));
        for (const Probe& p : c.probes)
            EXPECT_EQ(!IsPointOutsideWindowShape(h, p.pt), p.inside) << p.pt.x << "," << p.pt.y;
        // Destroyed and pumped within the case, so that two shaped windows are never open
        // together.
        DestroyWindow(h);
        Pump();
    }
}

TEST_F(WizardDialogs, DoubleClickingTheCaptionDoesNotMaximise) {
    auto* wizard = new WizardConnectUsbDialog();
    ASSERT_NE(wizard->Create(owner(), L"WizardConnectUsbDialog", WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                             WS_EX_WINDOWEDGE),
              0u);
    const HWND h = wizard->GetHWND();
    Pump();
    const POINT title{300, 85};  // the title band's label
    // A single press comes first and has to start a move drag. That proves the point belongs to
    // the caption; elsewhere a double click would not maximise anyway and the test would pass for
    // the wrong reason.
    InjectButtonPress(h, title, false);
    EXPECT_EQ(GetMoveDragCount(h), 1);  // the caption indeed
    // The last argument makes this press the second of a double click, which normally maximises a
    // window with WS_OVERLAPPEDWINDOW.
    InjectButtonPress(h, title, true);
    Pump();
    EXPECT_FALSE(IsZoomed(h));
    DestroyWindow(h);
}

}  // namespace
}  // namespace kesto::test
