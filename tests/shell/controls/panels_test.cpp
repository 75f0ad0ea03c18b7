// Page and floating-window bases: a page registers with its window once and unregisters when it
// goes; a floating window tells its owner once when it closes, unless the owner stopped listening.

#include "controls_test_support.h"
#include "shell/controls/basic_panel.h"
#include "shell/controls/float_wnd.h"

#include <gtest/gtest.h>

#include <memory>

using namespace DuiLib;
using namespace kesto::test;

namespace {

// Counts two channels into an int that the test owns: the "ping" notification and the posted
// message WM_USER + 7. Because the counter lives outside the panel, a test can still read it after
// the panel has been deleted.
class CountingPanel : public kesto::shell::BasicPanel {
public:
    explicit CountingPanel(int* heard) : heard_(heard) {}
    void Notify(TNotifyUI& msg) override {
        if (msg.sType == L"ping") ++*heard_;
    }
    LRESULT MessageHandler(UINT uMsg, WPARAM, LPARAM, bool& bHandled) override {
        // Left unhandled so that the filter merely observes and the window goes on processing the
        // message.
        bHandled = false;
        if (uMsg == WM_USER + 7) ++*heard_;
        return 0;
    }

private:
    int* heard_;
};

class BasicPanels : public ShellSkinTest {
protected:
    void SetUp() override { OpenWindow(L"small_controls.xml"); }
};

TEST_F(BasicPanels, APageRegistersOnceAndHearsItsWindow) {
    int heard = 0;
    auto* panel = new CountingPanel(&heard);
    window_->Find<CContainerUI>(L"row")->Add(panel);  // the first Init, with the window's manager
    // A second Init must not register the panel again: a doubled registration would push the count
    // past 2, one for the ping and one for the posted message.
    panel->Init();
    window_->pm().SendNotify(panel, L"ping");
    PostMessage(window_->GetHWND(), WM_USER + 7, 0, 0);
    Pump();
    EXPECT_EQ(heard, 2);
}

TEST_F(BasicPanels, APageUnregistersWhenDestroyed) {
    int heard = 0;
    auto* panel = new CountingPanel(&heard);
    window_->Find<CContainerUI>(L"row")->Add(panel);
    // Both base pointers are taken while the panel is alive; after the deletion they serve only as
    // keys for the two removal calls, which return false when the pointer is no longer registered.
    INotifyUI* asNotifier = panel;
    IMessageFilterUI* asFilter = panel;
    window_->Find<CContainerUI>(L"row")->Remove(panel);
    Pump();  // the removed control is deleted
    EXPECT_FALSE(window_->pm().RemoveNotifier(asNotifier));
    EXPECT_FALSE(window_->pm().RemoveMessageFilter(asFilter));
    PostMessage(window_->GetHWND(), WM_USER + 7, 0, 0);
    Pump();
    EXPECT_EQ(heard, 0);
}

class Owner : public kesto::shell::IStatusListener {
public:
    void ResetStatus() override { ++resets; }
    int resets = 0;
};

class TestFloatWnd : public kesto::shell::FloatWnd {
public:
    void InitWindow() override {}

protected:
    CDuiString GetSkinFolder() override { return L"skins/"; }
    CDuiString GetSkinFile() override { return L"small_controls.xml"; }
};

TEST(FloatWnds, TheOwnerHearsTheCloseOnceUnlessItStoppedListening) {
    UseShellTestSkins();
    for (bool ownerClears : {false, true}) {
        SCOPED_TRACE(ownerClears ? "owner cleared the listener" : "owner listening");
        Owner owner;
        auto* wnd = new TestFloatWnd();
        HWND h = wnd->Create(0, L"float", WS_POPUP | WS_VISIBLE, 0, 0, 0, 200, 100);
        ASSERT_NE(h, 0u);
        wnd->SetCloseListener(&owner);
        // Clearing comes before the close is posted, so this run expects 0 resets, against 1 in
        // the run that keeps the listener.
        if (ownerClears) wnd->SetCloseListener(nullptr);
        PostMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0);  // the user closes it
        // The close is posted, so it takes effect here; afterwards the test uses only the handle
        // and the owner, not wnd.
        Pump();
        EXPECT_FALSE(IsWindow(h));
        EXPECT_EQ(owner.resets, ownerClears ? 0 : 1);
    }
}

}  // namespace
