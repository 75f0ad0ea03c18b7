// The browser client with real pages: delegates asked in order, the first browser kept, popups
// left alone, load failures, the error page and the bridge only for allowed origins.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

#include "platform/web/runtime.h"
#include "support/main_loop_pump.h"
#include "web_world.h"
#include "webview/browser_load_error_delegate.h"
#include "webview/cef_web_client.h"
#include "webview/local_pages.h"
#include "webview/page_messages.h"

namespace kesto::webview {
namespace {

using namespace std::chrono_literals;
using kesto::test::PumpUntil;

// Records the messages it is asked about; handles the names given.
class RecordingMessageDelegate : public ProcessMessageDelegate {
public:
    // An empty list makes a delegate that sees messages but claims none of them, so the client
    // goes on to the next delegate.
    explicit RecordingMessageDelegate(std::vector<std::string> handles) : handles_(std::move(handles)) {}
    bool OnProcessMessageReceived(CefRefPtr<CCefWebClient>, CefRefPtr<CefBrowser>, cef_process_id_t,
                                  CefRefPtr<CefProcessMessage> message) override {
        const std::string name = message->GetName().ToString();
        // Messages arrive on the delegate thread while the test polls Asked from its own, so both
        // sides take the lock.
        std::lock_guard lock(mutex_);
        asked_.push_back(name);
        if (name == "probe" && message->GetArgumentList()->GetSize() > 0)
            lastText_ = message->GetArgumentList()->GetString(0).ToString();
        // True tells the client that the message is handled and ends the round; the name has been
        // recorded by then either way.
        return std::find(handles_.begin(), handles_.end(), name) != handles_.end();
    }
    // Returns a copy, so the caller can count names without holding the lock while more messages
    // come in.
    std::vector<std::string> Asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    std::vector<std::string> handles_;
    std::mutex mutex_;
    std::vector<std::string> asked_;
    std::string lastText_;
};

// Keeps the last message of a name.
class KeepingDelegate : public ProcessMessageDelegate {
public:
    bool OnProcessMessageReceived(CefRefPtr<CCefWebClient>, CefRefPtr<CefBrowser>, cef_process_id_t,
                                  CefRefPtr<CefProcessMessage> message) override {
        std::lock_guard lock(mutex_);
        // The argument list belongs to the message, so a copy is kept that stays usable after the
        // message is gone. A later message of the same name replaces it.
        last_[message->GetName().ToString()] = message->GetArgumentList()->Copy();
        return true;
    }
    // Null until a message of that name has arrived, which lets a test use the result directly as
    // its waiting condition.
    CefRefPtr<CefListValue> Last(const std::string& name) {
        std::lock_guard lock(mutex_);
        auto found = last_.find(name);
        return found == last_.end() ? nullptr : found->second;
    }

private:
    std::mutex mutex_;
    std::map<std::string, CefRefPtr<CefListValue>> last_;
};

// Records the identifiers of the browsers the client reports to its life-span delegates. The
// vectors have no lock, so a test must let the delegate thread settle before reading them. Keeping
// identifiers rather than references means the recorder holds no browser open.
class RecordingLifeSpan : public LifeSpanDelegate {
public:
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override {
        created.push_back(browser->GetIdentifier());
    }
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override { closed.push_back(browser->GetIdentifier()); }
    std::vector<int> created, closed;  // delegate thread only; read after it settled
};

// Records the error codes that the client passes on to its load delegates; a failure the client
// holds back leaves the list as it was.
class RecordingLoad : public BrowserLoadDelegate {
public:
    void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, cef_errorcode_t code, const CefString&,
                     const CefString&) override {
        errors.push_back(code);
    }
    std::vector<int> errors;
};

// Keeps every browser the layer reports, popups included.
class SpyClient : public CCefWebClient {
public:
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override {
        {
            // The inner block releases the lock before the base class runs, so whatever the base
            // calls from there may use All without a deadlock.
            std::lock_guard lock(mutex_);
            all_.push_back(browser);
        }
        CCefWebClient::OnAfterCreated(browser);
    }
    std::vector<CefRefPtr<CefBrowser>> All() {
        std::lock_guard lock(mutex_);
        return all_;
    }

private:
    std::mutex mutex_;
    std::vector<CefRefPtr<CefBrowser>> all_;
};

// Gives each test a visible GTK window whose overlay holds the browser views. Delegates are added
// to a client before Open is called, so that they miss neither the browser's creation nor its
// first messages.
class WebClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window_), 640, 480);
        overlay_ = GTK_OVERLAY(gtk_overlay_new());
        // The drawing area is the overlay's main child; the browser view is placed in the same
        // overlay by Open.
        gtk_container_add(GTK_CONTAINER(overlay_), gtk_drawing_area_new());
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(overlay_));
        gtk_widget_show_all(window_);
    }
    void TearDown() override { gtk_widget_destroy(window_); }

    // CreateBrowser only starts the work: the browser reaches the client later, through
    // OnAfterCreated, so the main loop has to run until GetBrowser returns it. The result is null
    // when creation is refused or the wait ends without a browser, and tests must check for that.
    CefRefPtr<CefBrowser> Open(const CefRefPtr<CCefWebClient>& client, const std::string& url) {
        CefWindowInfo info;
        info.SetAsChild(overlay_, {0, 0, 640, 480});
        if (!CefBrowserHost::CreateBrowser(info, client, url, {})) return nullptr;
        CefRefPtr<CefBrowser> browser;
        PumpUntil([&] {
            browser = client->GetBrowser();
            return bool(browser);
        });
        return browser;
    }

    GtkWidget* window_ = nullptr;
    GtkOverlay* overlay_ = nullptr;
};

TEST_F(WebClientTest, DelegatesAreAskedInOrderUntilOneHandlesAndUnknownNamesAreDropped) {
    CefRefPtr<CCefWebClient> client = new CCefWebClient();
    std::vector<CefRefPtr<RecordingMessageDelegate>> delegates = {new RecordingMessageDelegate({}),
                                                                  new RecordingMessageDelegate({"probe"}),
                                                                  new RecordingMessageDelegate({"probe"})};
    for (const auto& delegate : delegates) client->AddProcessMessageDelegate(delegate);
    // A second registration of the same delegate must not count: it would be asked twice about
    // "nobody_knows", and the count of 1 below would fail.
    client->AddProcessMessageDelegate(delegates[0]);  // once only
    CefRefPtr<CefBrowser> browser = Open(client, kesto::test::WebWorld::StoreUrl());
    ASSERT_TRUE(kesto::test::WaitForPage(browser, kesto::test::WebWorld::StoreUrl()));

    kesto::test::SendFromPage(browser, "probe", std::string("{}"));
    kesto::test::SendFromPage(browser, "nobody_knows", std::string("{}"));
    // The client asks in address order: delegates before the first that handles see the message,
    // the ones after it do not.
    std::vector<RecordingMessageDelegate*> order;
    for (const auto& delegate : delegates) order.push_back(delegate.get());
    std::sort(order.begin(), order.end());
    // The lowest address is asked first, so no other delegate can take "probe" away from it, and
    // two names there mean that both messages have reached the client.
    ASSERT_TRUE(PumpUntil([&] { return order.front()->Asked().size() == 2; }));
    // The delegates further down the order may still be waiting for their turn with the second
    // message, so they get a little more time.
    kesto::test::PumpFor(100ms);
    // Walks the delegates in the order asked. If the one that claims nothing has the middle
    // address, the first sees "probe" once, and the other two see it no times. Since nobody claims
    // "nobody_knows", it must reach all three.
    bool handled = false;
    for (RecordingMessageDelegate* delegate : order) {
        const auto asked = delegate->Asked();
        const bool handles = delegate != delegates[0].get();
        EXPECT_EQ(std::count(asked.begin(), asked.end(), "probe"), handled ? 0 : 1);
        EXPECT_EQ(std::count(asked.begin(), asked.end(), "nobody_knows"), 1);
        handled = handled || handles;
    }
}

TEST_F(WebClientTest, PageMessagesCrossBothWaysWithTheirValues) {
    CefRefPtr<CCefWebClient> client = new CCefWebClient();
    CefRefPtr<KeepingDelegate> keeper = new KeepingDelegate();
    client->AddProcessMessageDelegate(keeper);
    CefRefPtr<CefBrowser> browser = Open(client, kesto::test::WebWorld::StoreUrl());
    ASSERT_TRUE(kesto::test::WaitForPage(browser, kesto::test::WebWorld::StoreUrl()));

    // Page to program: each value by the conversion table.
    kesto::test::Evaluate(browser, "kestopc.sendMessage('kinds', [1, 2.5, true, 's', [3], null, {}]); true");
    CefRefPtr<CefListValue> kinds;
    // The assignment inside the condition is meant: kinds keeps the list that ended the wait.
    ASSERT_TRUE(PumpUntil([&] { return bool(kinds = keeper->Last("kinds")); }));
    ASSERT_EQ(kinds->GetSize(), 7u);
    // The whole number 1 crosses as an int and 2.5 as a double, while [3] becomes a nested list.
    // An object has no counterpart of its own, so {} arrives as null, like the null before it.
    const cef_value_type_t types[] = {VTYPE_INT,  VTYPE_DOUBLE, VTYPE_BOOL, VTYPE_STRING,
                                      VTYPE_LIST, VTYPE_NULL,   VTYPE_NULL};
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(kinds->GetType(i), types[i]) << i;
    EXPECT_EQ(kinds->GetInt(0), 1);
    EXPECT_EQ(kinds->GetDouble(1), 2.5);
    EXPECT_EQ(kinds->GetString(3).ToString(), "s");
    EXPECT_EQ(kinds->GetList(4)->GetInt(0), 3);
    // Here the second argument is a string and not an array, and the message still arrives, but
    // with no arguments.
    kesto::test::Evaluate(browser, "kestopc.sendMessage('bare', '{}'); true");
    CefRefPtr<CefListValue> bare;
    ASSERT_TRUE(PumpUntil([&] { return bool(bare = keeper->Last("bare")); }));
    EXPECT_EQ(bare->GetSize(), 0u);

    // Program to page: the callback of the name gets the text; without the callback, nothing.
    EXPECT_TRUE(SendTextToPage(browser, "test_reply", R"({"a":1})"));
    const auto replies = kesto::test::WaitForReceived(browser, "test_reply", 1);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].text, R"({"a":1})");
    // The first removal finds the callback and answers true; the second finds nothing left to
    // remove and answers false.
    EXPECT_EQ(kesto::test::Evaluate(browser,
                                    "[kestopc.removeMessageCallback('test_reply'), "
                                    "kestopc.removeMessageCallback('test_reply')]"),
              "[true,false]");
    SendTextToPage(browser, "test_reply", "{}");
    kesto::test::PumpFor(300ms);
    // The count is still 1 from the earlier reply. The pause before it gives an unwanted second
    // delivery time to show up.
    EXPECT_EQ(kesto::test::ReceivedNamed(browser, "test_reply").size(), 1u);
}

TEST_F(WebClientTest, TheFirstBrowserIsTheMainOneAndPopupsStayApart) {
    CefRefPtr<SpyClient> client = new SpyClient();
    CefRefPtr<RecordingLifeSpan> lifeSpan = new RecordingLifeSpan();
    // Added before Open, since the main browser's creation is reported during it and would be
    // missed otherwise.
    client->AddLifeSpanDelegate(lifeSpan);
    CefRefPtr<CefBrowser> browser = Open(client, kesto::test::WebWorld::StoreUrl());
    ASSERT_TRUE(kesto::test::WaitForPage(browser, kesto::test::WebWorld::StoreUrl()));
    const int mainId = client->GetBrowserId();
    EXPECT_EQ(mainId, browser->GetIdentifier());

    kesto::test::Evaluate(
        browser,
        "window.open(" + kesto::test::JsString(kesto::test::WebWorld::StoreUrl("/www/plain")) + "); true");
    // The popup shares the opener's client, so the spy sees it too. The main browser was reported
    // first, which makes the popup entry 1.
    ASSERT_TRUE(PumpUntil([&] { return client->All().size() == 2; }));
    CefRefPtr<CefBrowser> popup = client->All()[1];
    EXPECT_NE(popup->GetIdentifier(), mainId);
    EXPECT_EQ(client->GetBrowser()->GetIdentifier(), mainId);

    // A popup closes as usual and leaves the main page's registrations; the main browser's
    // close request is kept from the window that holds the view.
    EXPECT_FALSE(client->DoClose(popup));
    // Called by hand, so the client's bookkeeping is checked without waiting for a real window to
    // close.
    client->OnBeforeClose(popup);
    EXPECT_EQ(client->GetBrowser()->GetIdentifier(), mainId);
    EXPECT_TRUE(client->DoClose(browser));
    // Lets the delegate thread finish before the unlocked vectors are read. Only mainId may be in
    // them, although the client was told of two browsers and of the popup's closing.
    kesto::test::PumpFor(100ms);
    EXPECT_EQ(lifeSpan->created, (std::vector<int>{mainId}));
    EXPECT_TRUE(lifeSpan->closed.empty());

    client->OnBeforeClose(browser);
    // Nothing pumps the main loop before this check, so the delegate has to be told by the time
    // OnBeforeClose returns.
    EXPECT_EQ(lifeSpan->closed, (std::vector<int>{mainId}));
    EXPECT_FALSE(client->GetBrowser());
    // The identifier outlasts the browser: GetBrowser is empty after the close, yet GetBrowserId
    // still names the one that was there.
    EXPECT_EQ(client->GetBrowserId(), mainId);
}

TEST_F(WebClientTest, CancelledLoadsChangeNothingAndOtherFailuresShowTheErrorPage) {
    CefRefPtr<CCefWebClient> client = new CCefWebClient();
    CefRefPtr<RecordingLoad> load = new RecordingLoad();
    client->AddLoadDelegate(load);
    client->AddLoadDelegate(new BrowserLoadErrorDelegate());
    CefRefPtr<CefBrowser> browser = Open(client, kesto::test::WebWorld::StoreUrl());
    ASSERT_TRUE(kesto::test::WaitForPage(browser, kesto::test::WebWorld::StoreUrl()));

    // The failures are reported by hand and nothing is really loaded. Neither code may reach the
    // load delegates, and the store page must stay where it is.
    for (cef_errorcode_t code : {ERR_ABORTED, ERR_UNKNOWN_URL_SCHEME}) {
        client->OnLoadError(browser, browser->GetMainFrame(), code, "x", "http://127.0.0.1:1/");
    }
    kesto::test::PumpFor(300ms);
    EXPECT_TRUE(load->errors.empty());
    EXPECT_EQ(browser->GetMainFrame()->GetURL().ToString(), kesto::test::WebWorld::StoreUrl());

    // A port nobody listens on: the error page, with the address encoded in its query.
    int closedPort = 0;
    {
        // The server takes a port and gives it up at the end of this block. Its number is kept, so
        // the load below is refused at the connection.
        kesto::test::FakeHttpServer gone;
        closedPort = gone.port();
    }
    // The address has a query of its own, so "?", "=" and "&" must be encoded: left as they are,
    // "&y=2" would read as a second parameter of the error page and be lost from the address.
    const std::string failed = "http://127.0.0.1:" + std::to_string(closedPort) + "/a?x=1&y=2";
    browser->GetMainFrame()->LoadURL(failed);
    ASSERT_TRUE(kesto::test::WaitForShown(browser, "kesto://app/network_error.html"));
    EXPECT_EQ(browser->GetMainFrame()->GetURL().ToString(), NetworkErrorPageUrl(failed));
    EXPECT_EQ(NetworkErrorPageUrl(failed).substr(std::string("kesto://app/network_error.html?rl=").size()),
              "http%3A%2F%2F127.0.0.1%3A" + std::to_string(closedPort) + "%2Fa%3Fx%3D1%26y%3D2");
    // The page decodes the parameter again and shows the address as it was requested.
    EXPECT_EQ(kesto::test::Evaluate(browser, "document.getElementById('address').textContent"),
              kesto::test::JsString(failed));
    // Exactly one error is expected: loading the error page itself must not report another, or the
    // two could follow each other without end.
    EXPECT_EQ(load->errors, (std::vector<int>{ERR_CONNECTION_REFUSED}));
}

// An address the layer refuses to open (empty, a bare path as made from an unset server address,
// a file outside the web folder) fails like an unreachable one: the error page shows it within a
// few seconds (30 s is the bound on a busy machine), whether it is the browser's first address or a later load.
TEST_F(WebClientTest, RefusedAndEmptyAddressesEndOnTheErrorPage) {
    const std::string refused[] = {"", "/www/appstore", "/music/view-v2", "file:///etc/passwd", "www/appstore"};
    for (const std::string& address : refused) {
        SCOPED_TRACE("address \"" + address + "\"");
        for (const bool first : {true, false}) {
            SCOPED_TRACE(first ? "as the first address" : "as a later load");
            // A client keeps its first browser, so each round needs a new one; this also starts
            // the error count from zero.
            CefRefPtr<CCefWebClient> client = new CCefWebClient();
            CefRefPtr<RecordingLoad> load = new RecordingLoad();
            client->AddLoadDelegate(load);
            client->AddLoadDelegate(new BrowserLoadErrorDelegate());
            // An empty first address is the blank page by design; a bare path is refused.
            if (first && address.empty()) continue;
            CefRefPtr<CefBrowser> browser = Open(client, first ? address : kesto::test::WebWorld::StoreUrl());
            ASSERT_TRUE(browser);
            // A later load starts from a store page that has finished loading, so the error page
            // found afterwards can only come from the refused address.
            if (!first) {
                ASSERT_TRUE(kesto::test::WaitForPage(browser, kesto::test::WebWorld::StoreUrl()));
                browser->GetMainFrame()->LoadURL(address);
            }
            // Waits for the complete error page address, with the refused one encoded in it, so an
            // error page for some other address would not pass.
            ASSERT_TRUE(kesto::test::WaitForShown(browser, NetworkErrorPageUrl(address), 30s));
            EXPECT_EQ(kesto::test::Evaluate(browser, "document.getElementById('address').textContent"),
                      kesto::test::JsString(address));
            // One failure gives one report in both rounds: neither the store page nor the error
            // page adds to it.
            EXPECT_EQ(load->errors.size(), 1u);
        }
    }
}

// The page itself must load normally from the other host; only the bridge is withheld from it.
TEST_F(WebClientTest, APageOnAHostNotAllowedHasNoBridge) {
    CefRefPtr<CCefWebClient> client = new CCefWebClient();
    CefRefPtr<CefBrowser> browser = Open(client, kesto::test::WebWorld::ForeignUrl("/www/plain"));
    ASSERT_TRUE(kesto::test::WaitForPage(browser, kesto::test::WebWorld::ForeignUrl("/www/plain")));
    // Evaluate answers in JSON, so the expected value is the text "undefined" within quotes, not a
    // missing value.
    EXPECT_EQ(kesto::test::Evaluate(browser, "window.bridgeSeen"), "\"undefined\"");
}

}  // namespace
}  // namespace kesto::webview
