// Popup dialogs: the hit-test table, the message box's buttons and answers, closing all modal
// popups, keys, the shadow that follows the dialog, and focus.

#include "controls_test_support.h"
#include "shell/controls/kesto_base_popup_dialog.h"
#include "shell/controls/popup_dialog.h"
#include "shell/controls/shadow_bg.h"
#include "support/modal_answers.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace DuiLib;
using namespace kesto::test;
using kesto::shell::CShadowBG;
using kesto::shell::PopupDialog;
using kesto::shell::PopupDialogImplBase;

namespace {

// Starts a popup's script. It must stay distinct from WM_USER + 508 and + 509, which a worker
// thread posts to the same kind of popup further down, or the script would run a second time.
constexpr UINT kRunScript = WM_USER + 501;

// A popup on a test skin that runs a script once its modal loop is running and logs its closing.
class ScriptedPopup : public kesto::shell::KestoBasePopupDialog {
public:
    ScriptedPopup(std::string name, std::vector<std::string>* closed, std::wstring skin = L"PopupDialog.xml")
        : name_(std::move(name)), closed_(closed), skin_(std::move(skin)) {}
    LPCTSTR GetWindowClassName() const override { return L"ScriptedPopup"; }
    // Posted rather than sent: the message waits in the queue until a loop fetches it, so the
    // script runs inside the modal loop and not in the middle of creation.
    void InitWindow() override { PostMessage(kRunScript); }
    void Notify(TNotifyUI& msg) override { notes.push_back(WideToUtf8(msg.sType)); }
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM, LPARAM, BOOL& bHandled) override {
        // The hook sees each custom message before the script does, the run-script message
        // included if the hook is already set. Only kRunScript is reported as handled, and a popup
        // without a script just swallows it.
        if (onCustom) onCustom(uMsg);
        bHandled = uMsg == kRunScript;
        if (bHandled && script) script(*this);
        return 0;
    }
    LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
        // Logged before the base handler runs, so no member is read once the base has begun to
        // tear the dialog down. The order of the entries is therefore the order in which the
        // popups received their close; a null log turns this off.
        if (closed_) closed_->push_back(name_);
        return PopupDialogImplBase::OnClose(uMsg, wParam, lParam, bHandled);
    }
    CPaintManagerUI& pm() { return m_PaintManager; }

    std::function<void(ScriptedPopup&)> script;
    std::function<void(UINT)> onCustom;
    std::vector<std::string> notes;

protected:
    CDuiString GetSkinFile() override { return skin_; }

private:
    std::string name_;
    std::vector<std::string>* closed_;
    std::wstring skin_;
};

class PopupDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        UseProgramSkins();
        parent_ = std::make_unique<ShellSkinWindow>((TestsSourceDir() / "shell/controls/skins/small_controls.xml").wstring());
        ASSERT_NE(parent_->Create(0, L"parent", WS_POPUP, 0, 0, 0, 800, 600), 0u);
    }
    void TearDown() override {
        // The parent may be missing if SetUp failed, or its window may already be gone. The pump
        // lets queued messages finish before parent_ frees the window object.
        if (parent_ && IsWindow(parent_->GetHWND())) DestroyWindow(parent_->GetHWND());
        Pump();
    }
    HWND parent() const { return parent_->GetHWND(); }
    // A popup created the way dialogs that show themselves do (no modal loop).
    ScriptedPopup* Open(int x, int y, int cx, int cy) {
        // The caller gets a raw pointer to a popup that deletes itself with its window, so tests
        // end with DestroyWindow and must not use the pointer after that. The pump also consumes
        // the run-script message, which finds no script here.
        auto* popup = new ScriptedPopup("popup", nullptr);
        popup->Create(parent(), L"popup", WS_POPUP | WS_VISIBLE, 0, x, y, cx, cy);
        Pump();
        return popup;
    }

    std::unique_ptr<ShellSkinWindow> parent_;
};

TEST_F(PopupDialogs, MessageBoxFlagsShowTheirButtons) {
    struct Case {
        unsigned flags;
        bool yes, no;
    };
    for (const Case& c : {Case{PopupDialog::kNotice, true, false}, Case{PopupDialog::kQuestion, true, true}}) {
        SCOPED_TRACE(c.flags);
        int answer = 1;
        auto* box = new PopupDialog(&answer, L"确定要删除吗？", c.flags);
        // Created without WS_VISIBLE and without a message loop: the button checks read the
        // controls' own visible state, which must already be right when Create returns.
        HWND h = box->Create(parent(), L"box", WS_POPUP, 0, 0, 0, 0, 0);
        ASSERT_NE(h, 0u);
        CPaintManagerUI* pm = box->GetPaintManager();
        EXPECT_EQ(pm->FindControl(L"btnYes")->IsVisible(), c.yes);
        EXPECT_EQ(pm->FindControl(L"btnNo")->IsVisible(), c.no);
        EXPECT_EQ(pm->FindControl(L"dialogText")->GetText(), L"确定要删除吗？");
        DestroyWindow(h);  // a popup not run modally deletes itself
    }
}

TEST_F(PopupDialogs, MessageBoxAnswersTheCaller) {
    struct Case {
        const char* what;
        const wchar_t* button;  // null: closed by the window manager (Alt+F4)
        int preset;
        int expected;
    };
    // The presets for the buttons are the opposite of the expected answer, so an answer that was
    // not written fails the case. For Alt+F4, a preset of 1 that stays 1 could also mean that 1
    // was written; the row with 7 shows that the variable is left alone.
    const Case cases[] = {
        {"yes", L"btnYes", 1, 0},
        {"no", L"btnNo", 0, 1},
        {"close button", L"closebtn", 0, 1},
        {"Alt+F4", nullptr, 1, 1},
        {"Alt+F4 keeps any preset", nullptr, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The answer has to be queued before ShowPopup, because that call does not return until
        // the box has closed.
        ModalAnswers answers;
        if (c.button) answers.PressButton(L"PopupDialog", c.button);
        else answers.Close(L"PopupDialog");
        int answer = c.preset;
        PopupDialogImplBase::ShowPopup(parent(), new PopupDialog(&answer, L"升级文件下载成功，现在安装？", PopupDialog::kQuestion), true);
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(answers.PopupTexts(), std::vector<std::wstring>{L"升级文件下载成功，现在安装？"});
        // Nothing pending means that the queued answer was used on this box and cannot leak into
        // the next case.
        EXPECT_EQ(answers.Pending(), 0u);
        EXPECT_EQ(FindWindow(L"PopupDialog", nullptr), 0u);
    }
}

TEST_F(PopupDialogs, ModalAnswersCloseAfterTheAwaitedMessage) {
    static constexpr UINT kResult = WM_USER + 509;
    ModalAnswers answers;
    answers.CloseAfterMessage(L"ScriptedPopup", kResult);
    std::vector<std::string> closed;
    auto* popup = new ScriptedPopup("waiting", &closed);
    bool resultSeen = false;
    std::thread worker;
    popup->script = [&](ScriptedPopup& self) {
        // The hook is installed from within the script, so the message that started the script is
        // not seen by it. The flag latches: later messages cannot reset it to false.
        self.onCustom = [&](UINT m) { resultSeen = resultSeen || m == kResult; };
        // Only the window handle is copied into the thread, which therefore does not touch the
        // popup object. The message 508 goes first to show that an unrelated message does not
        // trigger the close.
        worker = std::thread([h = self.GetHWND()] {  // a worker reports a while later
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            PostMessage(h, WM_USER + 508, 0, 0);  // not the awaited one
            PostMessage(h, kResult, 0, 0);
        });
    };
    PopupDialogImplBase::ShowPopup(parent(), popup, true);
    // Destroying a std::thread that is still joinable terminates the program, so the worker is
    // joined before the checks.
    worker.join();
    EXPECT_TRUE(resultSeen);
    EXPECT_EQ(closed, std::vector<std::string>{"waiting"});
}

TEST_F(PopupDialogs, ModalAnswersReportAButtonTheBoxDoesNotShow) {
    ModalAnswers answers;
    answers.PressButton(L"PopupDialog", L"btnNo");
    int answer = 1;
    // The macro passes only if the statement raises exactly one non-fatal failure containing the
    // given text. A kNotice box hides btnNo, so the press must be reported, and ShowPopup must
    // still return instead of waiting for a button that cannot be pressed.
    EXPECT_NONFATAL_FAILURE(
        PopupDialogImplBase::ShowPopup(parent(), new PopupDialog(&answer, L"提示", PopupDialog::kNotice), true),
        "no visible button btnNo");
    EXPECT_EQ(answer, 1);
}

TEST_F(PopupDialogs, AMessageBoxShownWithoutAParentWritesNothing) {
    // 5 is neither the 0 nor the 1 that the buttons write, so a write of either value would show.
    int answer = 5;
#ifdef NDEBUG
    // With false as the last argument the call returns while the box is still open, which is why
    // the test has to find it by class name and click it itself.
    PopupDialogImplBase::ShowPopup(0, new PopupDialog(&answer, L"提示", PopupDialog::kNotice), false);
    HWND box = FindWindow(L"PopupDialog", nullptr);
    ASSERT_NE(box, 0u);
    auto* pm = CWindowWnd::FromHandle(box)->GetPaintManager();
    // The centre of btnYes is meaningful only once the layout has given the button its rectangle.
    pm->LayoutIfNeeded();
    Click(box, Center(pm->FindControl(L"btnYes")));
    Pump();
    EXPECT_FALSE(IsWindow(box));
    EXPECT_EQ(answer, 5);
#else
    // Without NDEBUG the same call must end the process; googletest runs the statement in a child
    // process, so the test program itself goes on.
    EXPECT_DEATH(PopupDialogImplBase::ShowPopup(0, new PopupDialog(&answer, L"提示", PopupDialog::kNotice), false), "");
#endif
}

// A modal ShowPopup answers whether CloseAllPopups (the phone's going) closed the dialog, so that
// its caller can tell what was left undone; the dialog's own close is no such thing.
TEST_F(PopupDialogs, ShowPopupAnswersWhetherClosingAllPopupsClosedTheDialog) {
    for (const bool byAll : {true, false}) {
        SCOPED_TRACE(byAll ? "CloseAllPopups" : "its own close");
        auto* popup = new ScriptedPopup("popup", nullptr);
        // The script runs within the loop that ShowPopup is waiting in, so either kind of close is
        // what makes the call below return.
        popup->script = [byAll](ScriptedPopup& self) {
            if (byAll) PopupDialogImplBase::CloseAllPopups();
            else self.Close(1);
        };
        EXPECT_EQ(PopupDialogImplBase::ShowPopup(parent(), popup, true), byAll);
    }
}

TEST_F(PopupDialogs, CloseAllPopupsClosesNestedPopupsLastFirstAndSparesTheMarkedOne) {
    std::vector<std::string> closed;
    bool outerOpenAfterwards = false;
    auto* outer = new ScriptedPopup("outer", &closed);
    // Takes the outer popup out of CloseAllPopups, so it has to be closed by hand at the end of
    // its script.
    outer->SetCloseWithOthers(false);
    outer->script = [&](ScriptedPopup& self) {
        auto* middle = new ScriptedPopup("middle", &closed);
        middle->script = [&](ScriptedPopup& m) {
            auto* inner = new ScriptedPopup("inner", &closed);
            // At this point three modal loops are stacked, each ShowPopup having been called from
            // the script of the popup below. The inner popup closes first and the middle one next,
            // which lets their calls return in that order.
            inner->script = [](ScriptedPopup&) { PopupDialogImplBase::CloseAllPopups(); };
            PopupDialogImplBase::ShowPopup(m.GetHWND(), inner, true);
        };
        PopupDialogImplBase::ShowPopup(self.GetHWND(), middle, true);
        // Reached only after the middle popup's loop has returned, thus after CloseAllPopups has
        // done its work; the outer window must have survived it.
        outerOpenAfterwards = IsWindow(self.GetHWND());
        // Without this the outer modal loop would have no reason to end and the test would hang.
        // It also puts "outer" last in the log.
        self.Close(1);
    };
    PopupDialogImplBase::ShowPopup(parent(), outer, true);
    EXPECT_TRUE(outerOpenAfterwards);
    EXPECT_EQ(closed, (std::vector<std::string>{"inner", "middle", "outer"}));
}

TEST_F(PopupDialogs, EscapeDoesNotCloseAPopup) {
    ScriptedPopup* popup = Open(10, 10, 412, 212);
    HWND h = popup->GetHWND();
    Key(h, VK_ESCAPE);
    Key(h, VK_RETURN);
    // Gives a close that a key might have posted the chance to run before the window is checked.
    Pump();
    EXPECT_TRUE(IsWindow(h));
    DestroyWindow(h);
}

TEST_F(PopupDialogs, NotifyPopupReachesTheDialog) {
    ScriptedPopup* popup = Open(10, 10, 412, 212);
    // Opening the popup may already have logged notifications, and the check below compares the
    // whole list.
    popup->notes.clear();
    // There is no pump before the check, so with false as the last argument the notification has
    // to arrive before the call returns.
    PopupDialogImplBase::NotifyPopup(popup, L"user_message_disconnected", 0, 0, false);
    EXPECT_EQ(popup->notes, std::vector<std::string>{"user_message_disconnected"});
    DestroyWindow(popup->GetHWND());
}

RECT RectOf(HWND h) {
    RECT rc;
    GetWindowRect(h, &rc);
    return rc;
}

TEST_F(PopupDialogs, TheShadowMovesAtOnceAndRepaintsOnTheTickAfterAResize) {
    ScriptedPopup* popup = Open(40, 30, 412, 212);
    CShadowBG* shadow = popup->GetShadow();
    ASSERT_NE(shadow, nullptr);
    HWND h = popup->GetHWND();
    EXPECT_EQ(RectOf(shadow->GetHWND()), RectOf(h));
    // Lets the repaint owed from opening happen first, so that the count taken below is a stable
    // baseline. Timers follow the virtual clock, so each wait is an advance followed by a pump.
    VirtualClock::Advance(CShadowBG::kRepaintPeriodMs);
    Pump();
    const int painted = shadow->RepaintCount();

    // SWP_NOSIZE makes the two zero sizes meaningless: this is a pure move. The shadow's rectangle
    // is compared without pumping, so it must follow within the call.
    SetWindowPos(h, 0, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(RectOf(shadow->GetHWND()), RectOf(h));
    VirtualClock::Advance(CShadowBG::kRepaintPeriodMs);
    Pump();
    EXPECT_EQ(shadow->RepaintCount(), painted);  // a move alone repaints nothing

    // A pure resize, from 412 x 212 to 500 x 260. The shadow takes the new rectangle at once, but
    // its repaint count stays put until one period has passed, and then rises by exactly one.
    SetWindowPos(h, 0, 0, 0, 500, 260, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(RectOf(shadow->GetHWND()), RectOf(h));
    EXPECT_EQ(shadow->RepaintCount(), painted);
    VirtualClock::Advance(CShadowBG::kRepaintPeriodMs);
    Pump();
    EXPECT_EQ(shadow->RepaintCount(), painted + 1);
    DestroyWindow(h);
}

TEST_F(PopupDialogs, OnlyTheInnerRectangleOfAPopupShows) {
    ScriptedPopup* popup = Open(0, 0, 412, 212);
    HWND h = popup->GetHWND();
    // The points pin a margin of 16 pixels on each side. In a 412 x 212 popup the visible part
    // runs from 16 to 395 across and from 16 to 195 down, 380 x 180 pixels: x = 15 and x = 396 are
    // just outside, while {16, 16} and {395, 195} are its extreme corners.
    for (POINT outside : {POINT{15, 100}, POINT{200, 15}, POINT{396, 100}, POINT{200, 196}})
        EXPECT_TRUE(IsPointOutsideWindowShape(h, outside)) << outside.x << "," << outside.y;
    for (POINT inside : {POINT{16, 16}, POINT{395, 195}, POINT{200, 100}})
        EXPECT_FALSE(IsPointOutsideWindowShape(h, inside)) << inside.x << "," << inside.y;
    DestroyWindow(h);
}

TEST_F(PopupDialogs, FocusGivenToTheShadowComesBackElsewhereItStays) {
    ScriptedPopup* popup = Open(0, 0, 412, 212);
    HWND h = popup->GetHWND();
    SetFocus(h);
    // The shadow has to hand focus back to its dialog. The second half checks the limit of that
    // rule: focus given to the parent is not pulled back.
    SetFocus(popup->GetShadow()->GetHWND());
    EXPECT_EQ(GetFocus(), h);
    SetFocus(parent());
    EXPECT_EQ(GetFocus(), parent());
    DestroyWindow(h);
}

TEST_F(PopupDialogs, ClosingAPopupClosesItsShadow) {
    ScriptedPopup* popup = Open(0, 0, 412, 212);
    // The handle is fetched beforehand, since the popup must not be asked for its shadow once it
    // has closed.
    HWND shadow = popup->GetShadow()->GetHWND();
    popup->Close(1);
    Pump();
    EXPECT_FALSE(IsWindow(shadow));
}

TEST_F(PopupDialogs, TheHelperProgramsFormHasAFixedSizeAndItsOwnStyles) {
    auto* popup = new ScriptedPopup("helper", nullptr, (TestsSourceDir() / "shell/controls/skins/plain.xml").wstring());
    // Only a parent and a name are passed, so the styles checked below are not the caller's
    // choice.
    HWND h = popup->Create(0, L"KestoApkUtils");
    ASSERT_NE(h, 0u);
    const RECT rc = RectOf(h);  // created at the origin, then centred like every popup
    EXPECT_EQ(RectWidth(rc), 382);
    EXPECT_EQ(RectHeight(rc), 233);
    // The shadow must also match after the centring, not just at the place where the window was
    // created.
    EXPECT_EQ(RectOf(popup->GetShadow()->GetHWND()), rc);
    EXPECT_EQ(GetWindowStyle(h), WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX);
    EXPECT_EQ(GetWindowExStyle(h), WS_EX_APPWINDOW | WS_EX_STATICEDGE | WS_EX_TOOLWINDOW);
    DestroyWindow(h);
}

TEST_F(PopupDialogs, HitTestingFollowsTheSizeBoxAndTheCaptionBand) {
    const std::wstring skin = (TestsSourceDir() / "shell/controls/skins/hit_test.xml").wstring();
    struct Case {
        const char* what;
        POINT client;
        bool maximised;
        LRESULT expected;
    };
    // The skin: 300 x 200, size box 4, a 40 px caption band holding a label (x 0-60), a button
    // (60-120), an option (120-180) and a text (180-240) before its own background.
    const Case cases[] = {
        {"top left corner", {1, 1}, false, HTTOPLEFT},
        {"top right corner", {298, 1}, false, HTTOPRIGHT},
        {"top edge", {150, 1}, false, HTTOP},
        {"bottom left corner", {1, 198}, false, HTBOTTOMLEFT},
        {"bottom right corner", {298, 198}, false, HTBOTTOMRIGHT},
        {"bottom edge", {150, 198}, false, HTBOTTOM},
        {"left edge", {1, 100}, false, HTLEFT},
        {"right edge", {298, 100}, false, HTRIGHT},
        {"caption band over a label", {30, 20}, false, HTCAPTION},
        {"caption band over a ButtonUI", {90, 20}, false, HTCLIENT},
        {"caption band over an OptionUI", {150, 20}, false, HTCLIENT},
        {"caption band over a TextUI", {210, 20}, false, HTCLIENT},
        {"caption band background", {270, 20}, false, HTCAPTION},
        {"client area", {150, 100}, false, HTCLIENT},
        {"maximised: top left corner is caption", {1, 1}, true, HTCAPTION},
        {"maximised: left edge is client", {1, 100}, true, HTCLIENT},
    };
    // With a size box of 4, the left and top borders cover 0 to 3, the right one starts at 296 and
    // the bottom one at 196, hence the probes at 1, 298 and 198. Corners win over edges, and edges
    // over the caption band. In the band, a label and the bare background drag, while a button, an
    // option and a text stay clickable. Maximising switches the size box off, so {1, 1} falls
    // through to the caption and {1, 100} to the client area.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own popup, so a maximised state does not carry over to the next one.
        auto* popup = new ScriptedPopup("hit", nullptr, skin);
        HWND h = popup->Create(parent(), L"hit", WS_POPUP | WS_VISIBLE | WS_MAXIMIZEBOX, 0, 100, 100, 300, 200);
        ASSERT_NE(h, 0u);
        // Sent rather than posted, so the command has been handled before the layout and the hit
        // test.
        if (c.maximised) SendMessage(h, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        popup->pm().LayoutIfNeeded();
        POINT screen = c.client;
        // WM_NCHITTEST carries screen coordinates, while the table is in client coordinates;
        // converting keeps the table independent of where the window ends up.
        ClientToScreen(h, &screen);
        EXPECT_EQ(SendMessage(h, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)), c.expected);
        DestroyWindow(h);
    }
}

TEST_F(PopupDialogs, APressOnTheCaptionBandDragsTheDialog) {
    auto* popup = new ScriptedPopup("drag", nullptr, (TestsSourceDir() / "shell/controls/skins/hit_test.xml").wstring());
    HWND h = popup->Create(parent(), L"drag", WS_POPUP | WS_VISIBLE, 0, 100, 100, 300, 200);
    popup->pm().LayoutIfNeeded();
    // {90, 20} lies in the button's 60 to 120 range, which hit-tests as client, so no drag may
    // start. {30, 20} lies on the label and hit-tests as caption. The counter is not reset in
    // between, so 0 and then 1 means that the second press alone began a drag.
    InjectButtonPress(h, POINT{90, 20}, false);  // the button
    Pump();
    EXPECT_EQ(GetMoveDragCount(h), 0);
    InjectButtonPress(h, POINT{30, 20}, false);  // the label
    Pump();
    EXPECT_EQ(GetMoveDragCount(h), 1);
    DestroyWindow(h);
}

}  // namespace
