// Real windows under a private Xvfb: the connect-by-USB wizard and the pairing dialog show their
// outlines over the owner (what lies outside is the owner's picture), the pairing dialog's code
// read off the screen is the pairing URL, the guide shows its Android 4.2 page, and the other
// wizards show their texts. Screenshots are kept in build/test-artifacts.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "connection/bus/window_message_ids.h"
#include "platform/os/process.h"
#include "platform/ui/ui_test_support.h"
#include "shell/dialogs/qr_code_dialog.h"
#include "shell/dialogs/wizard_connect_usb_dialog.h"
#include "shell/dialogs/wizard_dialog.h"
#include "shell/dialogs/wizard_popups.h"
#include "support/gui_support.h"
#include "support/xvfb_environment.h"
#include "wizard_test_support.h"

using namespace DuiLib;
using namespace kesto::shell;

namespace kesto::test {
namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new XvfbUiEnvironment());

constexpr guint32 kOwnerColour = 0xFFE8ECEF;  // the owner skin's background

class WizardsGui : public WizardTest {
protected:
    // The owner is on the screen before a wizard opens over it.
    void SetUp() override {
        WizardTest::SetUp();
        ASSERT_TRUE(RunUntil([&] { return owner_->GetPaintManager()->PaintCount() > 0; }));
    }
    // Shows a shaped wizard over the owner the way RunModal places it, without its modal loop.
    HWND Show(ShapedWizardWindow* window) {
        EXPECT_NE(window->Create(owner(), window->GetWindowClassName(), WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                                 WS_EX_WINDOWEDGE),
                  0u);
        window->CenterWindow();
        const HWND h = window->GetHWND();
        EXPECT_TRUE(
            RunUntil([&] { return window->GetPaintManager()->PaintCount() > 0 && HasWindowShape(h); }));
        RunUntil([] { return false; }, 300);  // let the screen settle
        return h;
    }
    // The screen's colour at a point of the window.
    static guint32 ScreenPixel(HWND h, POINT client) {
        RECT rc{};
        GetWindowRect(h, &rc);
        GdkPixbuf* screen = Screenshot();
        const guint32 colour = PixelAt(screen, rc.left + client.x, rc.top + client.y);
        g_object_unref(screen);
        return colour;
    }
};

TEST_F(WizardsGui, TheUsbWizardShowsItsOutline) {
    const HWND h = Show(new WizardConnectUsbDialog());
    SaveScreenshot("wizard_connect_usb.png");
    EXPECT_EQ(ScreenPixel(h, {4, 4}), kOwnerColour);      // beside the round picture
    EXPECT_EQ(ScreenPixel(h, {400, 30}), kOwnerColour);   // above the body
    EXPECT_NE(ScreenPixel(h, {108, 6}), kOwnerColour);    // the picture's top
    EXPECT_NE(ScreenPixel(h, {300, 200}), kOwnerColour);  // the body
    DestroyWindow(h);
}

TEST_F(WizardsGui, ThePairingDialogShowsItsOutlineAndAReadableCode) {
    platform::SetNetworkInfo(std::make_shared<platform::FixedNetworkInfo>(
        true, std::nullopt, std::vector<std::string>{"127.0.0.1", "192.168.31.20"}));
    const HWND h = Show(new QRcodeDialog());
    SaveScreenshot("wizard_qr_code.png");
    EXPECT_EQ(ScreenPixel(h, {20, 20}), kOwnerColour);  // beside the tab
    EXPECT_EQ(ScreenPixel(h, {300, 20}), kOwnerColour);
    EXPECT_NE(ScreenPixel(h, {120, 20}), kOwnerColour);  // the tab
    platform::RunOptions options;
    options.captureOutput = true;
    options.timeout = std::chrono::seconds(20);
    auto read = platform::RunChildProcess(
        {"zbarimg", "-q", "--raw", (ArtifactDir() / "wizard_qr_code.png").string()}, options);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->output, "http://192.168.31.20:8281/wifi/server/location\n");
    DestroyWindow(h);
}

TEST_F(WizardsGui, TheGuideShowsTheAndroid42Page) {
    auto* guide = new WizardDialog();
    ASSERT_NE(guide->Create(owner(), L"guide", WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, 0), 0u);
    guide->CenterWindow();
    const HWND h = guide->GetHWND();
    CPaintManagerUI& pm = *guide->GetPaintManager();
    ASSERT_TRUE(RunUntil([&] { return pm.PaintCount() > 0; }));
    Click(h, Center(pm.FindControl(L"button_4_2")));
    RunUntil([] { return false; }, 300);
    EXPECT_EQ(std::wstring(pm.FindControl(L"wizard_dialog_root")->GetBkImage()),
              L"wizard_background_4_2.png");
    SaveScreenshot("wizard_guide_4_2.png");
    DestroyWindow(h);
}

// Plays a user through a chain of wizards from a UI-loop timer (the test waits in the first
// wizard's modal loop): each wizard is awaited on the screen (painted), kept as a screenshot and
// answered by a click on its button. A wizard that never shows is closed and noted.
class WizardChain {
public:
    struct Step {
        const wchar_t* windowClass;
        const wchar_t* button;
        const char* screenshot;
    };
    explicit WizardChain(std::vector<Step> steps) : steps_(std::move(steps)) {
        source_ = g_timeout_add(50, &Tick, this);
    }
    ~WizardChain() { g_source_remove(source_); }
    size_t Shown() const { return shown_; }

private:
    static gboolean Tick(gpointer self) {
        static_cast<WizardChain*>(self)->Next();
        return G_SOURCE_CONTINUE;
    }
    void Next() {
        if (next_ == steps_.size()) return;
        const Step& step = steps_[next_];
        const HWND h = FindWindow(step.windowClass, nullptr);
        CWindowWnd* window = h ? CWindowWnd::FromHandle(h) : nullptr;
        if (!window || window->GetPaintManager()->PaintCount() == 0) {
            if (h && ++waited_ > kMaxTicks) Give(h);
            return;
        }
        if (++settled_ < 4) return;  // a few frames on the screen
        SaveScreenshot(step.screenshot);
        CPaintManagerUI& pm = *window->GetPaintManager();
        Click(h, Center(pm.FindControl(step.button)));
        ++shown_;
        ++next_;
        waited_ = settled_ = 0;
    }
    void Give(HWND h) {
        ADD_FAILURE() << WideToUtf8(steps_[next_].windowClass) << " never painted";
        PostMessage(h, WM_CLOSE, 0, 0);
        next_ = steps_.size();
    }
    static constexpr int kMaxTicks = 100;  // 5 s
    std::vector<Step> steps_;
    size_t next_ = 0;
    size_t shown_ = 0;
    int waited_ = 0;
    int settled_ = 0;
    guint source_ = 0;
};

// The owner opens each next wizard as soon as the closing one's message arrives, as the summary
// page does (and as the main window answers 我已连接 when adb lists no phone): each opens while
// the X focus events of the one just closed are still queued.
TEST_F(WizardsGui, AUserFollowsTheWizardsFromUsbToTheGuide) {
    owner_->onWizardMessage = [this](UINT message) {
        if (message == WM_RECONNECT_PHONE)
            PopupDialogImplBase::ShowPopup(owner(), new WizardDialogOffline(), true);
        if (message == ASYNC_UM_SHOW_USB_DEBUG_WIZARD)
            PopupDialogImplBase::ShowPopup(owner(), new WizardDialog(), true);
    };
    WizardChain chain({{L"WizardConnectUsbDialog", L"confirm", "wizard_chain_1_usb.png"},
                       {L"WizardDialogOffline", L"open_debug", "wizard_chain_2_offline.png"},
                       {L"WizardDialog", L"i_know_button", "wizard_chain_3_guide.png"}});
    ShapedWizardWindow::RunModal(owner(), new WizardConnectUsbDialog());
    RunUntil([&] { return chain.Shown() == 3 && OpenWizardWindows().empty(); }, 20000);
    EXPECT_EQ(chain.Shown(), 3u);
    EXPECT_EQ(owner_->Messages(),
              (std::vector<UINT>{WM_RECONNECT_PHONE, ASYNC_UM_SHOW_USB_DEBUG_WIZARD}));
}

TEST_F(WizardsGui, TheOtherWizardsShowTheirPages) {
    struct Case {
        const char* screenshot;
        std::function<PopupDialogImplBase*()> make;
    };
    const Case cases[] = {
        {"wizard_offline.png", [] { return new WizardDialogOffline(); }},
        {"wizard_need_auth.png", [] { return new NeedAuthDialog(); }},
        {"wizard_setup_qr.png", [] { return new WizardDialogSetupQR(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screenshot);
        PopupDialogImplBase* popup = c.make();
        ASSERT_NE(popup->Create(owner(), L"wizard", WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, 0), 0u);
        popup->CenterWindow();
        ASSERT_TRUE(RunUntil([&] { return popup->GetPaintManager()->PaintCount() > 0; }));
        RunUntil([] { return false; }, 300);
        SaveScreenshot(c.screenshot);
        DestroyWindow(popup->GetHWND());
        RunUntil([] { return false; }, 300);  // the next window only draws once this one's X events are in
    }
}

}  // namespace
}  // namespace kesto::test
