// Where a view puts its browser, without a browser (headless windows have no browser host): the
// control's rectangle, the part inside the page's clip rectangle, positions without area ignored.
#include <gtest/gtest.h>

#include "tab_page_standin.h"
#include "tabs_host_window.h"
#include "webview/local_pages.h"
#include "webview/web_views.h"

namespace kesto::webview {
namespace {

TEST(WebViewPlacement, FollowsThePositionAndTheClipRectangle) {
    kesto::test::UseWebviewTestSkins();
    kesto::test::RegisterTabPageStandIns();
    auto window = std::make_unique<kesto::test::TabsHostWindow>(L"view_host.xml");
    ASSERT_NE(window->Create(0, L"host", DuiLib::WS_POPUP | DuiLib::WS_VISIBLE, 0), 0u);
    window->pm().LayoutIfNeeded();
    auto* view = window->Find<CWebViewUI>(L"view");
    ASSERT_TRUE(view);
    EXPECT_STREQ(view->GetWindowClassName(), L"AppCenterWebViewUI");
    EXPECT_EQ(view->GetStartUrl(), WaitingPageUrl());
    EXPECT_FALSE(view->GetBrowser());
    ASSERT_TRUE(view->GetClient());

    // CefRect holds x, y, width and height, while DuiLib::RECT holds four edges: 10, 20, 300, 200
    // here is the same area as 10, 20, 310, 220 in the table below.
    auto placement = view->GetPlacement();
    ASSERT_TRUE(placement);
    EXPECT_EQ(placement->bounds, (CefRect{10, 20, 300, 200}));
    EXPECT_FALSE(placement->clip);
    EXPECT_TRUE(placement->visible);

    // The expected clip is the overlap of position and clip rectangle. In the first row it runs
    // from 10 to 310 across and from 120 to 220 down, hence 300 by 100. Without an overlap, as in
    // the third row, the clip is present but empty, which keeps "show nothing" apart from "no
    // clip".
    const struct {
        DuiLib::RECT position;
        std::optional<DuiLib::RECT> clip;
        CefRect bounds;
        std::optional<CefRect> visible;
    } cases[] = {
        {{10, 20, 310, 220}, DuiLib::RECT{0, 120, 400, 300}, {10, 20, 300, 200}, CefRect{10, 120, 300, 100}},
        {{10, 20, 310, 220}, DuiLib::RECT{100, 0, 200, 60}, {10, 20, 300, 200}, CefRect{100, 20, 100, 40}},
        {{10, 20, 310, 220}, DuiLib::RECT{500, 500, 600, 600}, {10, 20, 300, 200}, CefRect{500, 500, 0, 0}},
        {{0, 0, 50, 40}, std::nullopt, {0, 0, 50, 40}, std::nullopt},
        {{5, 5, 5, 80}, std::nullopt, {0, 0, 50, 40}, std::nullopt},  // no width: ignored
        {{5, 5, 90, 4}, std::nullopt, {0, 0, 50, 40}, std::nullopt},  // negative height: ignored
    };
    // One view goes through the rows in order: the two ignored positions must leave the fourth
    // row's 0, 0, 50, 40 in place, so the rows cannot be reordered freely.
    for (const auto& c : cases) {
        view->SetClipRect(c.clip ? &*c.clip : nullptr);
        view->SetPos(c.position);
        placement = view->GetPlacement();
        ASSERT_TRUE(placement);
        EXPECT_EQ(placement->bounds, c.bounds) << c.position.left << "," << c.position.top;
        EXPECT_EQ(placement->clip.has_value(), c.visible.has_value());
        if (placement->clip && c.visible) {
            EXPECT_EQ(*placement->clip, *c.visible);
        }
    }
    view->SetVisible(false);
    EXPECT_FALSE(view->GetPlacement()->visible);
    view->LoadUrl("https://s/x", true);  // no browser: the address is kept as the start address
    // An unforced call replaces the kept address just as a forced one would.
    view->LoadUrl("https://s/y", false);
    EXPECT_EQ(view->GetStartUrl(), "https://s/y");
    window.reset();
}

}  // namespace
}  // namespace kesto::webview
