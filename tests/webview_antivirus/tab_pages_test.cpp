// The web tab pages in a main-window stand-in with real pages: when the app centre and the
// anti-virus tab load, what connections and disconnections start, and the recommendation panel's
// clip.
#include <gtest/gtest.h>

#include "antivirus_world.h"
#include "support/main_loop_pump.h"
#include "web_world.h"
#include "webview/anti_virus_ui.h"
#include "webview/local_pages.h"
#include "webview/page_threads.h"
#include "webview/show_tab_page.h"

namespace kesto::test {
namespace {

using namespace std::chrono_literals;
using kesto::webview::CWebViewUI;

class TabPages : public AntiVirusWorld {
protected:
    // Marks the page the view shows, so that a reload shows as the mark's absence.
    bool Mark(const CefRefPtr<CefBrowser>& view) { return Evaluate(view, "window.marker = 1; true") == "true"; }
    bool Marked(const CefRefPtr<CefBrowser>& view) { return Evaluate(view, "window.marker === 1") == "true"; }
    // The user leaves the tab and comes back to it.
    void Reselect(const wchar_t* option) {
        host->Select(L"OptionMyPhone");
        host->Select(option);
        PumpFor(500ms);
    }
};

TEST_F(TabPages, AppCentreLoadsTheStoreOnceAndBringsItBackAfterNavigation) {
    host = std::make_unique<TabPagesHost>();
    CefRefPtr<CefBrowser> view = host->WaitForBrowser(L"AppCenterWebView");
    ASSERT_TRUE(view);
    const std::string store = WebWorld::StoreUrl();
    host->Select(L"OptionAppCenter");
    ASSERT_TRUE(WaitForPage(view, store));
    ASSERT_TRUE(Mark(view));
    Reselect(L"OptionAppCenter");
    EXPECT_TRUE(Marked(view));  // selected twice, loaded once

    host->View(L"AppCenterWebView").LoadUrl(WebWorld::StoreUrl("/www/plain"), false);
    ASSERT_TRUE(WaitForShown(view, WebWorld::StoreUrl("/www/plain")));
    Reselect(L"OptionAppCenter");
    EXPECT_TRUE(WaitForPage(view, store));

    // A forced address from the shell loads even when shown; afterwards the page keeps none.
    ASSERT_TRUE(Mark(view));
    kesto::webview::ShowTabPage(&host->pm(), "app_center", store, true, true);
    ASSERT_TRUE(PumpUntil([&] {
        return Evaluate(view, "window.marker === undefined && window.storeReady === true") == "true";
    }));
    host->View(L"AppCenterWebView").LoadUrl(WebWorld::StoreUrl("/www/plain"), false);
    ASSERT_TRUE(WaitForShown(view, WebWorld::StoreUrl("/www/plain")));
    Reselect(L"OptionAppCenter");
    EXPECT_TRUE(WaitForShown(view, WebWorld::StoreUrl("/www/plain"), 1s));
}

TEST_F(TabPages, AntiVirusPageLoadsOnItsFirstSelectionOnlyWithoutAPhoneToo) {
    host = std::make_unique<TabPagesHost>();
    CefRefPtr<CefBrowser> view = host->WaitForBrowser(L"AntiVirusWebView");
    ASSERT_TRUE(view);
    host->Select(L"OptionAppCenter");
    PumpFor(300ms);
    EXPECT_EQ(view->GetMainFrame()->GetURL().ToString(), kesto::webview::WaitingPageUrl());

    host->Select(L"OptionAntiVirus");
    ASSERT_TRUE(WaitForShown(view, kScanPage));
    ASSERT_TRUE(Mark(view));
    Reselect(L"OptionAntiVirus");
    EXPECT_TRUE(Marked(view));
}

TEST_F(TabPages, ConnectAndDisconnectReachTheScanManagerWithoutTheTabOpened) {
    InstallApps(3);
    host = std::make_unique<TabPagesHost>();
    ASSERT_TRUE(host->WaitForBrowser(L"AntiVirusWebView"));
    ASSERT_TRUE(ConnectAll());
    host->Notify(DuiLib::DUI_MSGTYPE_USER_CONNECTED);
    kesto::webview::JoinPageThreads();
    EXPECT_EQ(virus->ScanList().size(), 3u);

    RecordingScanHandler handler;  // in place of the page, which was never opened
    virus->SetStatusHandler(&handler);
    host->Notify(DuiLib::DUI_MSGTYPE_USER_DISCONNECTED);
    EXPECT_EQ(handler.Calls(), (std::vector<HandlerCall>{{"finished", "kill_virus_message", -1.0f, {}, false, 0}}));
    virus->SetStatusHandler(nullptr);
}

TEST_F(TabPages, RecommendationPanelOpensTheStoreInsideItsClip) {
    host = std::make_unique<TabPagesHost>();
    CefRefPtr<CefBrowser> view = host->WaitForBrowser(L"RecommandWebView");
    ASSERT_TRUE(view);
    EXPECT_TRUE(WaitForPage(view, WebWorld::StoreUrl()));
    const auto placement = host->View(L"RecommandWebView").GetPlacement();
    ASSERT_TRUE(placement && placement->clip);
    // The panel fills the tab below the 40-pixel tab strip; only what lies from y 93 to 602 shows.
    EXPECT_EQ(placement->bounds.y, 40);
    EXPECT_EQ(placement->clip->y, 93);
    EXPECT_EQ(placement->clip->y + placement->clip->height, 602);
    EXPECT_EQ(placement->clip->x, 0);
    EXPECT_EQ(placement->clip->width, placement->bounds.width);

    // A larger window (maximised, resized): the view follows its panel and the clip the window,
    // still from below the title band to above the status bar.
    DuiLib::SetWindowPos(host->window().GetHWND(), 0, 0, 0, 1200, 760, DuiLib::SWP_NOMOVE | DuiLib::SWP_NOZORDER);
    host->pm().LayoutIfNeeded();
    const auto larger = host->View(L"RecommandWebView").GetPlacement();
    ASSERT_TRUE(larger && larger->clip);
    EXPECT_EQ(larger->bounds.y + larger->bounds.height, 760);
    EXPECT_EQ(larger->bounds.width, 1200);
    EXPECT_EQ(larger->clip->y, 93);
    EXPECT_EQ(larger->clip->y + larger->clip->height, 730);
    EXPECT_EQ(larger->clip->width, 1200);
}

}  // namespace
}  // namespace kesto::test
