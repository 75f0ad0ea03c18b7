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

}  // namespace
