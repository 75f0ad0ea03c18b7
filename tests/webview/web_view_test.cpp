// The web view in a main-window stand-in with real pages: the waiting page first, loads only of
// new addresses unless forced, an address asked for before the browser arrives, the locator, the clip rectangle on screen, and screenshots of the
// store stand-in and of the error page.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "support/gui_support.h"
#include "support/main_loop_pump.h"
#include "tab_page_standin.h"
#include "web_world.h"
#include "webview/local_pages.h"

namespace kesto::webview {
namespace {

using namespace std::chrono_literals;
using kesto::test::PumpFor;
using kesto::test::PumpUntil;
using kesto::test::WebWorld;

GdkWindow* NativeWindow(DuiLib::HWND hwnd) {
    return gtk_widget_get_window(GTK_WIDGET(DuiLib::GetNativeWindow(hwnd)));
}

// The window's part of the screen, as a user sees it (the browser's own native window included).
GdkPixbuf* WindowShot(DuiLib::HWND hwnd) {
    GdkWindow* window = NativeWindow(hwnd);
    int x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    return gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, gdk_window_get_width(window),
                                      gdk_window_get_height(window));
}

// Waits until something other than the window's background shows inside `area` (a page drawn).
bool WaitUntilPainted(DuiLib::HWND hwnd, const DuiLib::RECT& area) {
    return PumpUntil([&] {
        GdkPixbuf* shot = WindowShot(hwnd);
        bool painted = false;
        for (int y = area.top; y < area.bottom && !painted; y += 3) {
            for (int x = area.left; x < area.right && !painted; x += 3) {
                painted = kesto::test::PixelAt(shot, x, y) != 0xFFF4F7F5u;
            }
        }
        g_object_unref(shot);
        return painted;
    });
}

void SaveWindowShot(DuiLib::HWND hwnd, const char* name) {
    GdkPixbuf* shot = WindowShot(hwnd);
    ASSERT_TRUE(shot);
    gdk_pixbuf_save(shot, (kesto::test::ArtifactDir() / name).c_str(), "png", nullptr, nullptr);
    g_object_unref(shot);
}

TEST(WebView, ShowsTheWaitingPageThenLoadsOnlyNewAddressesUnlessForced) {
    kesto::test::MainWindowStandIn host;
    CefRefPtr<CefBrowser> browser = host.ShowAppCenter();
    ASSERT_TRUE(browser);
    ASSERT_TRUE(
        PumpUntil([&] { return kesto::test::Evaluate(browser, "document.title") == "\"正在加载…\""; }));
    EXPECT_EQ(browser->GetMainFrame()->GetURL().ToString(), WaitingPageUrl());

    const std::string store = WebWorld::StoreUrl();
    host.view().LoadUrl(store, false);
    ASSERT_TRUE(kesto::test::WaitForPage(browser, store));
    kesto::test::Evaluate(browser, "window.marker = 1; true");
    host.view().LoadUrl(store, false);
    PumpFor(500ms);
    EXPECT_EQ(kesto::test::Evaluate(browser, "window.marker"), "1");
    host.view().LoadUrl(store, true);
    EXPECT_TRUE(PumpUntil([&] {
        return kesto::test::Evaluate(browser, "window.marker === undefined && window.storeReady") == "true";
    }));
}

TEST(WebView, AnAddressAskedForBeforeTheBrowserArrivesIsTheOneItShows) {
    const std::string plain = WebWorld::StoreUrl("/www/plain");
    const std::string halves = WebWorld::StoreUrl("/www/halves");
    const struct {
        const char* when;
        bool askedFor;  // the browser was asked for (the window's first frame is out)
        std::string startUrl;
    } cases[] = {
        {"before the window's first frame", false, halves},
        {"asked for, not arrived", true, WaitingPageUrl()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        kesto::test::DelegateThreadHold hold;  // the browser cannot arrive meanwhile
        kesto::test::MainWindowStandIn host;
        if (c.askedFor) PumpFor(500ms);
        ASSERT_FALSE(host.view().GetBrowser());
        host.view().LoadUrl(plain, true);
        host.view().LoadUrl(halves, false);  // the last one wins
        EXPECT_EQ(host.view().GetStartUrl(), c.startUrl);
        hold.Release();
        CefRefPtr<CefBrowser> browser = host.ShowAppCenter();
        ASSERT_TRUE(browser);
        EXPECT_TRUE(kesto::test::WaitForShown(browser, halves));
        PumpFor(300ms);
        EXPECT_EQ(browser->GetMainFrame()->GetURL().ToString(), halves);
    }
}

TEST(WebView, LocateLoadsTheAddressClearsTheForceFlagAndKeepsTheAddress) {
    kesto::test::MainWindowStandIn host;
    CefRefPtr<CefBrowser> browser = host.ShowAppCenter();
    ASSERT_TRUE(browser);
    auto* page = static_cast<kesto::test::TabPageStandIn*>(host.window().pm().FindControl(L"AppCenterPanel"));
    const std::string store = WebWorld::StoreUrl();
    page->SetForceLocate(1);
    page->SetLocateUrl(store);
    page->Locate();
    EXPECT_EQ(page->GetForceLocate(), 0);
    EXPECT_EQ(page->GetLocateUrl(), store);
    EXPECT_TRUE(kesto::test::WaitForPage(browser, store));
    page->SetLocateUrl("");
    page->SetForceLocate(1);
    page->Locate();  // nothing to load: only the flag goes
    EXPECT_EQ(page->GetForceLocate(), 0);
}

TEST(WebView, AClipRectangleOverTheLowerHalfShowsOnlyThatHalf) {
    kesto::test::MainWindowStandIn host;
    CefRefPtr<CefBrowser> browser = host.ShowAppCenter();
    ASSERT_TRUE(browser);
    host.view().LoadUrl(WebWorld::StoreUrl("/www/halves"), true);
    ASSERT_TRUE(kesto::test::WaitForPage(browser, WebWorld::StoreUrl("/www/halves")));
    const DuiLib::RECT position = host.view().GetPos();
    const int middle = (position.top + position.bottom) / 2;
    const DuiLib::RECT lowerHalf{position.left, middle, position.right, position.bottom};
    host.view().SetClipRect(&lowerHalf);
    host.view().SetPos(position);
    PumpFor(800ms);

    GdkPixbuf* shot = WindowShot(host.window().GetHWND());
    ASSERT_TRUE(shot);
    const int x = (position.left + position.right) / 2;
    const guint32 upper = kesto::test::PixelAt(shot, x, (position.top + middle) / 2);
    const guint32 lower = kesto::test::PixelAt(shot, x, (middle + position.bottom) / 2);
    g_object_unref(shot);
    EXPECT_NE(upper, 0xFFFF0000u);  // the page's upper (red) half is not shown
    EXPECT_EQ(lower, 0xFF0000FFu);  // its lower (blue) half is
    host.view().SetClipRect(nullptr);
}

TEST(WebView, ScreenshotsOfTheStoreAndOfTheErrorPage) {
    kesto::test::MainWindowStandIn host;
    CefRefPtr<CefBrowser> browser = host.ShowAppCenter();
    ASSERT_TRUE(browser);
    host.view().LoadUrl(WebWorld::StoreUrl(), true);
    ASSERT_TRUE(kesto::test::WaitForPage(browser, WebWorld::StoreUrl()));
    ASSERT_TRUE(WaitUntilPainted(host.window().GetHWND(), host.view().GetPos()));
    PumpFor(300ms);
    SaveWindowShot(host.window().GetHWND(), "webview_app_center_store.png");

    int closedPort = 0;
    {
        kesto::test::FakeHttpServer gone;
        closedPort = gone.port();
    }
    host.view().LoadUrl("http://127.0.0.1:" + std::to_string(closedPort) + "/www/appstore?from=test", true);
    ASSERT_TRUE(kesto::test::WaitForShown(browser, "kesto://app/network_error.html"));
    ASSERT_TRUE(WaitUntilPainted(host.window().GetHWND(), host.view().GetPos()));
    PumpFor(300ms);
    SaveWindowShot(host.window().GetHWND(), "webview_network_error.png");
}

// What a tab's view finished loading, each address in order; every load that finishes ends the
// view's web process on the next turn of the loop.
struct EndingLoads {
    std::vector<std::string> finished;
    static gboolean End(gpointer view) {
        webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(view));
        g_object_unref(view);
        return G_SOURCE_REMOVE;
    }
    static void Changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
        if (event != WEBKIT_LOAD_FINISHED) return;
        const char* uri = webkit_web_view_get_uri(view);
        static_cast<EndingLoads*>(data)->finished.push_back(uri ? uri : "");
        g_idle_add(&EndingLoads::End, g_object_ref(view));
    }
};

// A tab whose web process keeps ending settles: its page is reloaded once, then the error page for
// that page shows, with its retry, and stays; no error page is reloaded or made for an error page.
TEST(WebView, ATabWhoseWebProcessKeepsEndingSettlesOnTheErrorPageForItsPage) {
    kesto::test::MainWindowStandIn host;
    CefRefPtr<CefBrowser> browser = host.ShowAppCenter();
    ASSERT_TRUE(browser);
    host.view().LoadUrl(WebWorld::StoreUrl(), true);
    ASSERT_TRUE(kesto::test::WaitForPage(browser, WebWorld::StoreUrl()));
    WebKitWebView* view = kesto::test::ViewOf(browser);
    ASSERT_TRUE(view);
    const std::string page = webkit_web_view_get_uri(view);
    EndingLoads loads;
    const gulong handler = g_signal_connect(view, "load-changed", G_CALLBACK(&EndingLoads::Changed), &loads);
    webkit_web_view_terminate_web_process(view);
    PumpUntil([&] { return loads.finished.size() >= 2; }, 30s);
    PumpFor(5s);  // a reload would come a second after an end
    g_signal_handler_disconnect(view, handler);
    EXPECT_EQ(loads.finished, (std::vector<std::string>{page, NetworkErrorPageUrl(page)}));
}

}  // namespace
}  // namespace kesto::webview
