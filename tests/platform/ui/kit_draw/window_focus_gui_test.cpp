// Real windows under Xvfb: a window shown with the focus while the X focus events of other windows
// are still queued (an owner not yet drawn, a focused window just closed) draws, and so do the
// others.

#include "../ui_test_support.h"
#include "support/gui_support.h"
#include "support/xvfb_environment.h"

#include <gtest/gtest.h>

using namespace DuiLib;
using kesto::test::RunUntil;
using kesto::test::SkinWindow;

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new kesto::test::XvfbUiEnvironment());

class WindowFocusGui : public ::testing::Test {
protected:
    void SetUp() override {
        CPaintManagerUI::SetInstancePath(Utf8ToWide((kesto::test::TestsSourceDir() / "platform/ui").string()).c_str());
    }
    // A skin window shown with the focus at once, like a dialog opened over `owner`.
    static std::unique_ptr<SkinWindow> Show(HWND owner, int x, int y) {
        auto w = std::make_unique<SkinWindow>(L"caption.xml");
        EXPECT_NE(w->Create(owner, L"window", WS_POPUP | WS_VISIBLE, 0, x, y, 0, 0), 0u);
        return w;
    }
    static bool Drawn(SkinWindow& w) { return w.pm().PaintCount() > 0; }
};

TEST_F(WindowFocusGui, AWindowOpenedOverAnOwnerNotYetDrawnDrawsAndSoDoesTheOwner) {
    auto owner = Show(0, 0, 0);
    auto dialog = Show(owner->GetHWND(), 100, 200);
    EXPECT_TRUE(RunUntil([&] { return Drawn(*owner) && Drawn(*dialog); }));
    EXPECT_EQ(GetFocus(), dialog->GetHWND());
}

TEST_F(WindowFocusGui, AWindowOpenedAsTheFocusedOneClosesDraws) {
    auto owner = Show(0, 0, 0);
    ASSERT_TRUE(RunUntil([&] { return Drawn(*owner); }));
    auto first = Show(owner->GetHWND(), 100, 200);
    ASSERT_TRUE(RunUntil([&] { return Drawn(*first) && GetFocus() == first->GetHWND(); }));
    DestroyWindow(first->GetHWND());
    auto next = Show(owner->GetHWND(), 100, 300);
    EXPECT_TRUE(RunUntil([&] { return Drawn(*next); }));
    EXPECT_EQ(GetFocus(), next->GetHWND());
}

}  // namespace
