// Where CenterWindow puts a window: centred over its owner, or on the work area when it has none,
// and always kept on the work area.

#include "../ui_test_support.h"

#include <gtest/gtest.h>

#include <optional>

using namespace DuiLib;
using kesto::test::SkinWindow;

namespace {

class WindowCenter : public kesto::test::SkinWindowTest {
protected:
    void SetUp() override {
        SkinWindowTest::SetUp();
        saved_ = GetWorkArea();
        SetWorkArea(RECT{0, 0, 1280, 800});
    }
    void TearDown() override {
        SetWorkArea(saved_);
        SkinWindowTest::TearDown();
    }
    RECT saved_{};
};

TEST_F(WindowCenter, AWindowIsCentredOverItsOwnerOrTheScreenAndKeptOnIt) {
    struct Case {
        const char* what;
        std::optional<RECT> owner;
        POINT expected;  // of a 400 x 100 window
    };
    const Case cases[] = {
        {"over a large owner", RECT{240, 100, 1040, 700}, {440, 350}},
        {"over a smaller owner in the corner", RECT{0, 0, 300, 80}, {0, 0}},
        {"over an owner at the bottom right", RECT{1000, 700, 1280, 800}, {880, 700}},
        {"without owner", std::nullopt, {440, 350}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<SkinWindow> owner;
        if (c.owner) {
            owner = Open(L"layout.xml");
            const RECT& o = *c.owner;
            SetWindowPos(owner->GetHWND(), 0, o.left, o.top, RectWidth(o), RectHeight(o), SWP_NOZORDER);
        }
        SkinWindow window(L"caption.xml");
        ASSERT_NE(window.Create(owner ? owner->GetHWND() : 0, L"window", WS_POPUP, 0, 0, 0, 0, 0), 0u);
        window.CenterWindow();
        RECT rc{};
        GetWindowRect(window.GetHWND(), &rc);
        EXPECT_EQ(rc, (RECT{c.expected.x, c.expected.y, c.expected.x + 400, c.expected.y + 100}));
        DestroyWindow(window.GetHWND());
        if (owner) DestroyWindow(owner->GetHWND());
    }
}

// The window manager places a new window after the program asked: a dialog centred over it before
// then goes with it, and stays centred over it until the user moves the dialog.
TEST_F(WindowCenter, ACentredWindowFollowsItsOwnerUntilTheUserMovesIt) {
    auto owner = Open(L"layout.xml");
    const HWND o = owner->GetHWND();
    SetWindowPos(o, 0, 0, 0, 800, 600, SWP_NOZORDER);
    SkinWindow window(L"caption.xml");
    ASSERT_NE(window.Create(o, L"window", WS_POPUP, 0, 0, 0, 0, 0), 0u);
    const HWND h = window.GetHWND();
    window.CenterWindow();
    RECT rc{};
    SetWindowPos(o, 0, 240, 100, 800, 600, SWP_NOZORDER);  // placed
    GetWindowRect(h, &rc);
    EXPECT_EQ(rc, (RECT{440, 350, 840, 450}));
    SetWindowPos(o, 0, 240, 100, 900, 700, SWP_NOZORDER);  // and grown
    GetWindowRect(h, &rc);
    EXPECT_EQ(rc, (RECT{490, 400, 890, 500}));
    SendMessage(h, WM_SYSCOMMAND, SC_MOVE, 0);  // the user drags it
    SetWindowPos(h, 0, 10, 20, -1, -1, SWP_NOSIZE | SWP_NOZORDER);
    SetWindowPos(o, 0, 300, 100, 900, 700, SWP_NOZORDER);
    GetWindowRect(h, &rc);
    EXPECT_EQ(rc, (RECT{10, 20, 410, 120}));
    DestroyWindow(h);
    DestroyWindow(o);
}

}  // namespace
