// The layer running over WebKitGTK on a private display: the page bridge both ways, its argument
// rules, who gets it, load errors and the error page, popups, threads, placement and the local
// scheme.

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <fstream>

#include "platform/web/web_fixture.h"
#include "platform/web/web_session.h"

namespace kesto::test::web {
namespace {

using namespace std::chrono_literals;

// gtest builds this object anew for every test, so events and windows do not carry over. The
// layer, the web folder and the server do, being shared by the whole program.
class WebLayerTest : public ::testing::Test {
protected:
    HostWindow host_;
    CefRefPtr<RecordingClient> client_ = new RecordingClient();
};

// Keeps the recorded order, which lets tests compare positions as well as names.
std::vector<Event> MessagesOf(const std::vector<Event>& events, int browser) {
    std::vector<Event> out;
    for (const Event& e : events) {
        if (e.kind == "message" && e.browser == browser) out.push_back(e);
    }
    return out;
}

// A null fill leaves the argument list empty, which is how the test of dropped messages gets its
// input.
CefRefPtr<CefProcessMessage> Push(const std::string& name, const std::function<void(CefListValue&)>& fill) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
    if (fill) fill(*message->GetArgumentList());
    return message;
}

TEST_F(WebLayerTest, SendMessageDeliversEveryArgumentKindInOrderOnTheDelegateThread) {
    CefRefPtr<CefBrowser> browser = OpenBrowser(host_, client_, LocalPage("bridge.html?case=types"));
    ASSERT_TRUE(browser);
    ASSERT_TRUE(client_->WaitForMessage("done"));
    // "done" is the page's last message. Since delivery keeps the order, everything sent before it
    // is already in the list and one copy is enough.
    const std::vector<Event> messages = MessagesOf(client_->Events(), browser->GetIdentifier());
    std::vector<std::string> names;
    for (const Event& e : messages) {
        names.push_back(e.text);
        EXPECT_TRUE(e.onDelegateThread) << e.text;
    }
    // Quote, backslash and a closing script tag in a name would show up as a changed or missing
    // message if the name were pasted into script text unescaped.
    const std::string weird = "we\"ird\\</script>'name";
    ASSERT_EQ(names, (std::vector<std::string>{"types", "json_only", "not_an_array", "name_only", "empty_array",
                                               weird, "done"}));

    CefRefPtr<CefListValue> args = messages[0].message->GetArgumentList();
    ASSERT_EQ(args->GetSize(), 13u);
    // One entry per argument, checked before the values. Whole numbers in int32 range arrive as
    // ints (1 and -7), while 2.5, 2147483648 (one above the largest int32) and NaN arrive as
    // doubles. Indexes 5 to 7 and 11 must arrive as nulls and still hold their places, or the
    // later indexes would shift.
    const cef_value_type_t types[] = {VTYPE_INT,  VTYPE_DOUBLE, VTYPE_BOOL, VTYPE_STRING, VTYPE_LIST,
                                      VTYPE_NULL, VTYPE_NULL,   VTYPE_NULL, VTYPE_INT,    VTYPE_DOUBLE,
                                      VTYPE_STRING, VTYPE_NULL, VTYPE_DOUBLE};
    for (std::size_t i = 0; i < 13; ++i) EXPECT_EQ(args->GetType(i), types[i]) << "item " << i;
    EXPECT_EQ(args->GetInt(0), 1);
    EXPECT_DOUBLE_EQ(args->GetDouble(1), 2.5);
    EXPECT_TRUE(args->GetBool(2));
    EXPECT_EQ(args->GetString(3).ToString(), "s");
    CefRefPtr<CefListValue> nested = args->GetList(4);
    ASSERT_EQ(nested->GetSize(), 2u);
    EXPECT_EQ(nested->GetInt(0), 3);
    // The inner list of the nested list is read too, so conversion has to go deeper than one
    // level.
    EXPECT_DOUBLE_EQ(nested->GetList(1)->GetDouble(0), 4.5);
    EXPECT_EQ(nested->GetList(1)->GetString(1).ToString(), "x");
    EXPECT_EQ(args->GetInt(8), -7);
    EXPECT_DOUBLE_EQ(args->GetDouble(9), 2147483648.0);  // beyond int32: a double
    EXPECT_EQ(args->GetString(10).ToString(), "ünï\"</script><b>\\");
    // NaN is not equal to itself, so an equality check could not pass here.
    EXPECT_TRUE(std::isnan(args->GetDouble(12)));

    EXPECT_EQ(messages[1].message->GetArgumentList()->GetString(0).ToString(), "{}");
    // Positions 2 to 4 are "not_an_array", "name_only" and "empty_array": all three arrive with an
    // empty list, not without a message.
    for (int i : {2, 3, 4}) EXPECT_EQ(messages[i].message->GetArgumentList()->GetSize(), 0u) << names[i];
    EXPECT_EQ(messages[5].message->GetArgumentList()->GetString(0).ToString(),
              "\"</script><script>alert(1)</script>\\'");
}

TEST_F(WebLayerTest, PushedMessagesReachTheRegisteredCallbackUntilItIsRemoved) {
    CefRefPtr<CefBrowser> browser = OpenBrowser(host_, client_, LocalPage("bridge.html?case=callbacks"));
    ASSERT_TRUE(browser);
    ASSERT_TRUE(client_->WaitForMessage("ready"));
    // The page answers a push with "got", carrying the pushed name and the arguments it received
    // as JSON text. Joined, they read like "push [1,2.5]".
    auto gotMessages = [&] {
        std::vector<std::string> got;
        for (const Event& e : MessagesOf(client_->Events(), browser->GetIdentifier())) {
            if (e.text == "got") {
                got.push_back(e.message->GetArgumentList()->GetString(0).ToString() + " " +
                              e.message->GetArgumentList()->GetString(1).ToString());
            }
        }
        return got;
    };

    EXPECT_FALSE(browser->SendProcessMessage(PID_RENDERER, Push("push", nullptr)));  // no arguments: dropped
    // Has an argument but is addressed to the browser process, so it is refused as well. Neither
    // of these two may appear among the results below.
    EXPECT_FALSE(browser->SendProcessMessage(PID_BROWSER, Push("push", [](CefListValue& l) { l.SetString(0, ""); })));
    EXPECT_TRUE(browser->SendProcessMessage(PID_RENDERER, Push("push", [](CefListValue& l) {
        l.SetString(0, "{\"a\":1}");
    })));
    // One argument of each kind, including a nested list and a null; the page must see them as
    // [1,2.5,true,"s",[3],null].
    EXPECT_TRUE(browser->SendProcessMessage(PID_RENDERER, Push("push", [](CefListValue& l) {
        CefRefPtr<CefListValue> inner = CefListValue::Create();
        inner->SetInt(0, 3);
        l.SetInt(0, 1);
        l.SetDouble(1, 2.5);
        l.SetBool(2, true);
        l.SetString(3, "s");
        l.SetList(4, inner);
        l.SetNull(5);
    })));
    const std::string weird = "we\"ird\\</script>'name";
    const std::string payload = "\"');alert(1);//</script>\\u0041\\";
    EXPECT_TRUE(browser->SendProcessMessage(PID_RENDERER, Push(weird, [&](CefListValue& l) { l.SetString(0, payload); })));
    // Waits for at least three, and the comparison below then fails if there are more.
    ASSERT_TRUE(PumpUntil([&] { return gotMessages().size() >= 3; }));
    const std::vector<std::string> expected = {
        "push [\"{\\\"a\\\":1}\"]",
        "push [1,2.5,true,\"s\",[3],null]",
        weird + " [\"\\\"');alert(1);//</script>\\\\u0041\\\\\"]",
    };
    EXPECT_EQ(gotMessages(), expected);

    // From another thread too: the page removes its callback, then pushes no longer reach it.
    std::thread([&] {
        // The empty string is there because a message with no arguments is dropped, as shown
        // above.
        browser->SendProcessMessage(PID_RENDERER, Push("remove_push", [](CefListValue& l) { l.SetString(0, ""); }));
    }).join();
    std::optional<Event> removed = client_->WaitForMessage("removed");
    ASSERT_TRUE(removed);
    EXPECT_TRUE(removed->message->GetArgumentList()->GetBool(0));
    EXPECT_FALSE(removed->message->GetArgumentList()->GetBool(1));
    browser->SendProcessMessage(PID_RENDERER, Push("push", [](CefListValue& l) { l.SetString(0, "late"); }));
    // "ping" works as a barrier. It is sent after the late push, so once "pong" is back the push
    // has had its turn, and a count still at three proves that it did not reach the callback. No
    // fixed delay is needed.
    browser->SendProcessMessage(PID_RENDERER, Push("ping", [](CefListValue& l) { l.SetString(0, ""); }));
    ASSERT_TRUE(client_->WaitForMessage("pong"));
    EXPECT_EQ(gotMessages().size(), 3u);
}

TEST_F(WebLayerTest, WrongArgumentsThrowAndGetMacAddressAnswersTheInjectedAddress) {
    CefRefPtr<CefBrowser> browser = OpenBrowser(host_, client_, LocalPage("bridge.html?case=errors"));
    ASSERT_TRUE(browser);
    std::optional<Event> report = client_->WaitForMessage("errors");
    ASSERT_TRUE(report);
    CefRefPtr<CefListValue> results = report->message->GetArgumentList();
    ASSERT_EQ(results->GetSize(), 13u);
    // The page makes its calls in turn and reports all outcomes in one message. Entries 0 to 8
    // hold the text of the error thrown, and 9 to 12 the four remaining answers, 13 in total.
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(results->GetString(i).ToString(), "Invalid method arguments") << "call " << i;
    }
    EXPECT_EQ(results->GetString(9).ToString(), kTestMac);
    EXPECT_EQ(results->GetString(10).ToString(), "none");
    EXPECT_TRUE(results->GetBool(11));
    EXPECT_FALSE(results->GetBool(12));
}

TEST_F(WebLayerTest, OnlyAllowedOriginsGetTheBridge) {
    const std::string port = std::to_string(WebWorld::HttpPort());
    struct Case {
        std::string url;
        std::string title;
    };
    // Both addresses reach the same server and get the same page; only the host name differs, so a
    // difference in the title comes from the origin check.
    const Case cases[] = {
        {"http://127.0.0.1:" + port + "/page.html", "kestopc:undefined"},  // not on the list
        {"http://localhost:" + port + "/page.html", "kestopc:object"},     // a configured operator host
    };
    CefRefPtr<CefBrowser> browser = OpenBrowser(host_, client_, "about:blank");
    ASSERT_TRUE(browser);
    for (const Case& c : cases) {
        browser->GetMainFrame()->LoadURL(c.url);
        // The two expected titles differ, so the event left by the first page cannot satisfy the
        // wait for the second.
        EXPECT_TRUE(client_->WaitFor([&](const Event& e) { return e.kind == "title" && e.text == c.title; })) << c.url;
    }
    std::optional<Event> hello = client_->WaitForMessage("remote_hello");
    ASSERT_TRUE(hello);
    // location.host includes the port, so this also shows which page sent the greeting.
    EXPECT_EQ(hello->message->GetArgumentList()->GetString(0).ToString(), "localhost:" + port);
    // The remote page also posts to the message handler without the bridge object. Had that been
    // accepted, its name would be the text of an event.
    for (const Event& e : client_->Events()) EXPECT_NE(e.text, "forged");

    // The page of another origin receives nothing pushed to the browser.
    browser->GetMainFrame()->LoadURL(cases[0].url);
    ASSERT_TRUE(client_->WaitFor([&](const Event& e) { return e.kind == "load_end" && e.text == cases[0].url; }));
    EXPECT_FALSE(EvaluateJson(ViewIn(browser->GetHost()->GetWindowHandle()), "typeof window.kestopc").empty());
    EXPECT_EQ(EvaluateJson(ViewIn(browser->GetHost()->GetWindowHandle()),
                           "typeof window.webkit.messageHandlers.kestopc"),
              "\"undefined\"");
}

TEST_F(WebLayerTest, InnerFramesHaveNoBridgeAndEachBrowserKeepsItsOwnCallbacks) {
    CefRefPtr<CefBrowser> framed = OpenBrowser(host_, client_, LocalPage("framed.html"));
    ASSERT_TRUE(framed);
    ASSERT_TRUE(client_->WaitFor([](const Event& e) { return e.kind == "load_end"; }));
    WebKitWebView* view = ViewIn(framed->GetHost()->GetWindowHandle());
    EXPECT_EQ(EvaluateJson(view, "typeof window.kestopc"), "\"object\"");
    // The title is "inner:" followed by what the inner document sees. The same page opened as the
    // main document gives "inner:object" in the local scheme test, so being in a frame is what
    // makes the difference.
    EXPECT_EQ(EvaluateJson(view, "document.querySelector('iframe').contentDocument.title"), "\"inner:undefined\"");

    // Two browsers register the same name; a push reaches only the browser it was sent to.
    HostWindow otherHost;
    CefRefPtr<RecordingClient> otherClient = new RecordingClient();
    CefRefPtr<CefBrowser> a = OpenBrowser(otherHost, otherClient, LocalPage("bridge.html?case=callbacks"));
    ASSERT_TRUE(a);
    ASSERT_TRUE(otherClient->WaitForMessage("ready"));
    // A new client although host_ is reused: client_ already holds the framed browser and would
    // hand that one back.
    CefRefPtr<RecordingClient> secondClient = new RecordingClient();
    CefRefPtr<CefBrowser> b = OpenBrowser(host_, secondClient, LocalPage("bridge.html?case=callbacks"));
    ASSERT_TRUE(b);
    ASSERT_TRUE(secondClient->WaitForMessage("ready"));
    b->SendProcessMessage(PID_RENDERER, Push("push", [](CefListValue& l) { l.SetString(0, "to b"); }));
    ASSERT_TRUE(secondClient->WaitForMessage("got"));
    // The push to b was sent first, so when a answers this ping a stray copy of the push would
    // already have been recorded. Checking a without this step could pass just because it was too
    // early.
    a->SendProcessMessage(PID_RENDERER, Push("ping", [](CefListValue& l) { l.SetString(0, ""); }));
    ASSERT_TRUE(otherClient->WaitForMessage("pong"));
    for (const Event& e : otherClient->Events()) EXPECT_NE(e.text, "got");
}

TEST_F(WebLayerTest, UnreachableAddressReportsItsCodeAndTheErrorPageGetsTheAddressEncoded) {
    // Binding to port 0 without listening finds a port that is free at the moment. Closing the
    // socket leaves an address that refuses connections.
    int closed = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(closed, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(closed, reinterpret_cast<sockaddr*>(&address), &length);
    // Contains a space, an escape, an ampersand and a fragment, the parts most easily lost when
    // one address travels inside another's query.
    const std::string failing = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/a?x=1&y=%41 b#frag";
    close(closed);  // nobody listens there now

    client_->onLoadError = [](CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, const std::string& failedUrl) {
        // Reacts to the loopback address only. If the error page itself failed to load, answering
        // that too would start an endless round of loads.
        if (failedUrl.rfind("http://127.0.0.1:", 0) == 0) {
            // Without the encoding, "&y=" would start a second parameter and "#frag" would cut the
            // query off, so the page would see only the beginning of the address.
            frame->LoadURL(LocalPage("network_error.html") + "?rl=" + CefURIEncode(failedUrl, false).ToString());
        }
    };
    CefRefPtr<CefBrowser> browser = OpenBrowser(host_, client_, failing);
    ASSERT_TRUE(browser);
    std::optional<Event> error = client_->WaitFor([](const Event& e) { return e.kind == "load_error"; });
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->code == ERR_CONNECTION_REFUSED || error->code == ERR_NAME_NOT_RESOLVED) << error->code;
    EXPECT_TRUE(error->onDelegateThread);
    std::optional<Event> page = client_->WaitForMessage("error_page");
    ASSERT_TRUE(page);
    // The page sends back the address it read from its query. Equality with the reported one shows
    // that encoding and decoding lose nothing on the way.
    EXPECT_EQ(page->message->GetArgumentList()->GetString(0).ToString(), error->text);
    EXPECT_NE(error->text.find("x=1&y="), std::string::npos) << error->text;
}

// An address the layer will not open (empty, a bare or relative path, a file outside the web
// folder) is a failed load like an unreachable one: the client hears a load error carrying the
// address, on the delegate thread, whether it was the browser's first address or a later one.
TEST_F(WebLayerTest, RefusedAddressesAreReportedAsLoadErrors) {
    const std::string outside = (WebWorld::WebFolder().parent_path() / "outside.html").string();
    // An address with neither a scheme nor a leading slash is invalid; an absolute path or file
    // address outside the web folder is well formed but denied. With the empty first address
    // skipped, the four cases make seven runs.
    const struct {
        std::string address;
        int code;
    } cases[] = {
        {"", ERR_INVALID_URL},
        {"www/appstore", ERR_INVALID_URL},
        {"/www/appstore", ERR_ACCESS_DENIED},
        {"file://" + outside, ERR_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        for (const bool first : {true, false}) {
            if (first && c.address.empty()) continue;  // an empty first address is the blank page
            SCOPED_TRACE("\"" + c.address + (first ? "\" as the first address" : "\" loaded later"));
            // New for each run, as an error recorded in the previous run would satisfy the wait
            // below at once.
            HostWindow host;
            CefRefPtr<RecordingClient> client = new RecordingClient();
            CefRefPtr<CefBrowser> browser = OpenBrowser(host, client, first ? c.address : LocalPage("sub/inner.html"));
            ASSERT_TRUE(browser);
            if (!first) {
                // Lets the starting page finish, so that the refused load is not mixed up with one
                // still under way.
                ASSERT_TRUE(client->WaitFor([](const Event& e) { return e.kind == "load_end"; }));
                browser->GetMainFrame()->LoadURL(c.address);
            }
            std::optional<Event> error = client->WaitFor([](const Event& e) { return e.kind == "load_error"; }, 30s);
            ASSERT_TRUE(error);
            // The address comes back exactly as it was given, even when empty, and not completed
            // or turned into another form.
            EXPECT_EQ(error->text, c.address);
            EXPECT_EQ(error->code, c.code);
            EXPECT_TRUE(error->onDelegateThread);
        }
    }
}

TEST_F(WebLayerTest, APopupOpensAsItsOwnBrowserWithoutTheBridge) {
    const std::string target = "http://127.0.0.1:" + std::to_string(WebWorld::HttpPort()) + "/popup.html";
    // Encoded when it is put into the opener's query, so that the page gets the whole target back
    // as one parameter.
    CefRefPtr<CefBrowser> browser =
        OpenBrowser(host_, client_, LocalPage("bridge.html?case=popup&target=") + CefURIEncode(target, false).ToString());
    ASSERT_TRUE(browser);
    // Relies on identifiers being handed out in sequence with no other browser created in between.
    // With opener 7 the popup must be 8.
    const int popupId = browser->GetIdentifier() + 1;
    std::optional<Event> created =
        client_->WaitFor([&](const Event& e) { return e.kind == "created" && e.browser == popupId; });
    ASSERT_TRUE(created);
    EXPECT_TRUE(client_->WaitFor([&](const Event& e) {
        return e.kind == "title" && e.browser == popupId && e.text == "kestopc:undefined";
    }));
    EXPECT_TRUE(client_->WaitForMessage("opened"));
}

TEST_F(WebLayerTest, ADelegateThatBlocksDoesNotBlockTheUiThread) {
    std::mutex mutex;
    std::condition_variable release;
    bool blocked = false;
    bool released = false;
    // Holds the delegate thread inside the callback until the test releases it, or for 2 s so that
    // a failing run still ends. Waiting on the condition gives up the mutex, which lets the test
    // read blocked meanwhile. Other messages pass through untouched.
    client_->onMessage = [&](CefRefPtr<CefBrowser>, CefRefPtr<CefProcessMessage> message) {
        if (message->GetName().ToString() != "block") return false;
        std::unique_lock lock(mutex);
        blocked = true;
        release.wait_for(lock, 2s, [&] { return released; });
        blocked = false;
        return true;
    };
    int ticks = 0;
    GSourceFunc tick = [](gpointer data) -> gboolean {
        ++*static_cast<int*>(data);
        return G_SOURCE_CONTINUE;
    };
    // The callback runs from the GTK main loop, so ticks grows only while the UI thread is free to
    // pump.
    const guint timer = g_timeout_add(20, tick, &ticks);
    CefRefPtr<CefBrowser> browser = OpenBrowser(host_, client_, LocalPage("bridge.html?case=block"));
    ASSERT_TRUE(browser);
    ASSERT_TRUE(PumpUntil([&] {
        std::lock_guard lock(mutex);
        return blocked;
    }));
    // Five more ticks take about 100 ms. The limit of 1.5 s is shorter than the 2 s the delegate
    // waits, so a UI thread stuck behind the delegate could not pass by waiting it out.
    const int ticksAtBlock = ticks;
    // The UI thread keeps running its timer while the delegate waits.
    const bool uiRan = PumpUntil([&] { return ticks >= ticksAtBlock + 5; }, 1500ms);
    bool stillBlocked;
    {
        std::lock_guard lock(mutex);
        // Read under the same lock that sets released, so a true value means the delegate was
        // still held when the ticks were counted.
        stillBlocked = blocked;
        released = true;
    }
    release.notify_all();
    g_source_remove(timer);
    EXPECT_TRUE(uiRan);
    EXPECT_TRUE(stillBlocked);
    // The delegate thread goes on to later messages once the blocked callback has returned.
    EXPECT_TRUE(client_->WaitForMessage("after_block"));
}

TEST_F(WebLayerTest, TheLocalSchemeServesTheWebFolderOnly) {
    // Lies beside the web folder, within the same temporary folder. It really exists, so the
    // failures below cannot be put down to a missing file.
    std::filesystem::path outside = WebWorld::WebFolder().parent_path() / "outside.html";
    std::ofstream(outside) << "<title>outside</title>";
    std::error_code ignored;
    // A link inside the web folder whose target is outside it. The error_code overload is used so
    // that a link already there does not throw.
    std::filesystem::create_symlink(outside, WebWorld::WebFolder() / "link.html", ignored);

    CefRefPtr<CefBrowser> browser = OpenBrowser(host_, client_, LocalPage("sub/inner.html"));
    ASSERT_TRUE(browser);
    std::optional<Event> loaded = client_->WaitFor([](const Event& e) { return e.kind == "load_end"; });
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->code, 200);
    // The page was asked for by its path on disk, but is loaded and reported under the local
    // scheme.
    EXPECT_EQ(loaded->text, "kesto://app/sub/inner.html");
    EXPECT_TRUE(client_->WaitFor([](const Event& e) { return e.kind == "title" && e.text == "inner:object"; }));

    // Four ways to miss: no such file, a link leading outside, ".." written as %2E%2E, and a host
    // other than app. All are reported as not found, so the answer does not reveal that the
    // outside file exists.
    const std::string missing[] = {LocalPage("missing.html"), "kesto://app/link.html", "kesto://app/%2E%2E/outside.html",
                                   "kesto://other/bridge.html"};
    auto notFound = [&] {
        int count = 0;
        for (const Event& e : client_->Events()) count += e.kind == "load_error" && e.code == ERR_FILE_NOT_FOUND;
        return count;
    };
    for (const std::string& url : missing) {
        // The same error is expected four times, so a new one is recognized by the growing count;
        // WaitFor would return the first one again.
        const int before = notFound();
        browser->GetMainFrame()->LoadURL(url);
        EXPECT_TRUE(PumpUntil([&] { return notFound() > before; }, 10s)) << url;
    }
    // "outside" is the title of the file beyond the folder, so an event with that text would mean
    // it had been shown.
    for (const Event& e : client_->Events()) EXPECT_NE(e.text, "outside");
    // Paths outside the folder are refused before anything loads.
    const std::string shown = browser->GetMainFrame()->GetURL().ToString();
    browser->GetMainFrame()->LoadURL(outside.string());
    browser->GetMainFrame()->LoadURL("/etc/hostname");
    // Compared right after the calls, without pumping: the refused addresses must not replace the
    // current one even for a moment.
    EXPECT_EQ(browser->GetMainFrame()->GetURL().ToString(), shown);
}

TEST_F(WebLayerTest, AHiddenBrowserMakesItsViewOnFirstShowAndIsClippedToItsRectangle) {
    CefRefPtr<CefBrowser> browser = OpenBrowser(host_, client_, LocalPage("sub/inner.html"), true);
    ASSERT_TRUE(browser);
    CefRefPtr<CefBrowserHost> host = browser->GetHost();
    GtkWidget* frame = host->GetWindowHandle();
    ASSERT_NE(frame, nullptr);
    // The frame widget exists from the start and can be placed, but holds no web view yet.
    EXPECT_EQ(ViewIn(frame), nullptr);
    // Gives a load that was wrongly started time to show itself before its absence is checked.
    PumpFor(200ms);
    for (const Event& e : client_->Events()) EXPECT_NE(e.kind, "load_end");

    // The browser covers y 20 to 220 and the clip y 120 to 600, which leaves 120 to 220. The frame
    // therefore gets top margin 120 and height 100. Across, 10 to 310 lies wholly within 0 to 800,
    // so left margin 10 and width 300 stay.
    host->SetBounds({10, 20, 300, 200}, CefRect{0, 120, 800, 480});
    host->SetVisible(true);
    ASSERT_NE(ViewIn(frame), nullptr);
    EXPECT_TRUE(client_->WaitFor([](const Event& e) { return e.kind == "load_end"; }));
    EXPECT_TRUE(gtk_widget_get_visible(frame));
    EXPECT_EQ(gtk_widget_get_margin_start(frame), 10);
    EXPECT_EQ(gtk_widget_get_margin_top(frame), 120);
    int width = 0, height = 0, x = 0, y = 0;
    gtk_widget_get_size_request(frame, &width, &height);
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 100);  // only the lower half lies inside the clip rectangle
    // The view is moved up inside the frame by the part cut off, 20 - 120 = -100. Without that
    // shift the top of the page would show where its lower half belongs.
    gtk_container_child_get(GTK_CONTAINER(frame), GTK_WIDGET(ViewIn(frame)), "x", &x, "y", &y, nullptr);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, -100);

    host->SetVisible(false);
    // Hiding works on the frame, which takes the view inside it off the screen as well.
    EXPECT_FALSE(gtk_widget_get_visible(frame));
}

TEST_F(WebLayerTest, AHiddenBrowserAskedToLoadAnAddressMakesItsViewAndLoadsItUnseen) {
    CefRefPtr<CefBrowser> browser = OpenBrowser(host_, client_, LocalPage("sub/inner.html"), true);
    ASSERT_TRUE(browser);
    GtkWidget* frame = browser->GetHost()->GetWindowHandle();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(ViewIn(frame), nullptr);

    // The added query sets this address apart from the one given at creation, so the check below
    // shows which of the two was loaded.
    browser->GetMainFrame()->LoadURL(LocalPage("sub/inner.html") + "?again");
    EXPECT_TRUE(client_->WaitFor([](const Event& e) { return e.kind == "load_end"; }));
    ASSERT_NE(ViewIn(frame), nullptr);
    EXPECT_EQ(browser->GetMainFrame()->GetURL().ToString(), "kesto://app/sub/inner.html?again");
    // Loading must not bring the browser on screen; that is left to SetVisible.
    EXPECT_FALSE(gtk_widget_get_visible(frame));
}

// A page that ends loading behind the one the user types in does not take the keyboard from it;
// a browser on screen does take it.
TEST_F(WebLayerTest, OnlyABrowserOnScreenTakesTheKeyboard) {
    CefRefPtr<CefBrowser> browser = OpenBrowser(host_, client_, LocalPage("sub/inner.html"), true);
    ASSERT_TRUE(browser);
    CefRefPtr<CefBrowserHost> host = browser->GetHost();
    // A hidden browser has no view until it is asked to load, and without a view there would be
    // nothing that could take the focus wrongly.
    browser->GetMainFrame()->LoadURL(LocalPage("sub/inner.html") + "?unseen");
    ASSERT_TRUE(client_->WaitFor([](const Event& e) { return e.kind == "load_end"; }));
    GtkWidget* view = GTK_WIDGET(ViewIn(host->GetWindowHandle()));
    ASSERT_NE(view, nullptr);
    // Sets a known starting point, so that a later change of focus can only come from the browser.
    gtk_widget_grab_focus(host_.content());
    ASSERT_EQ(gtk_window_get_focus(host_.window()), host_.content());

    host->SetFocus(true);
    // Focus could also move later from the main loop, so the loop runs for a while before the
    // check.
    PumpFor(300ms);
    EXPECT_EQ(gtk_window_get_focus(host_.window()), host_.content()) << "a hidden browser took the keyboard";

    host->SetBounds({0, 0, 640, 480}, std::nullopt);
    host->SetVisible(true);
    // Drawable means visible and mapped, which happens some time after SetVisible. Asking for the
    // focus sooner would test a browser not yet on screen.
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_is_drawable(view); }));
    host->SetFocus(true);
    EXPECT_TRUE(PumpUntil([&] { return gtk_window_get_focus(host_.window()) == view; }));
}

// Two views whose web processes end together are each reloaded once, the first a second later and
// the other a second after it, with no error page; a process that ends again before the next load
// is not reloaded again but reports a load error for its page (the error page with its retry); a
// load asked for afterwards gets the reload back.
TEST_F(WebLayerTest, AViewWhoseWebProcessEndedIsReloadedOnceASecondLaterOneViewAfterAnother) {
    using Clock = std::chrono::steady_clock;
    // Different queries show that each view gets its own address back after the reload.
    const std::string queries[] = {"?first", "?second"};
    CefRefPtr<RecordingClient> clients[] = {client_, new RecordingClient()};
    CefRefPtr<CefBrowser> browsers[2];
    for (size_t i : {0u, 1u}) {
        browsers[i] = OpenBrowser(host_, clients[i], LocalPage("sub/inner.html") + queries[i]);
        ASSERT_TRUE(browsers[i]);
        ASSERT_TRUE(clients[i]->WaitFor([](const Event& e) { return e.kind == "load_end"; }));
    }
    // Looks the view up at each use instead of keeping a pointer across reloads.
    const auto view = [&](size_t i) { return ViewIn(browsers[i]->GetHost()->GetWindowHandle()); };
    // Browser i's first event of that kind after `since`, waited for (or all of them seen so far).
    const auto waitFor = [&](size_t i, const std::string& kind, Clock::time_point since) {
        // The time limit is essential: the first load already left a "load_end", and WaitFor would
        // return that one.
        return clients[i]->WaitFor([&](const Event& e) { return e.kind == kind && e.at > since; });
    };
    const auto seen = [&](size_t i, const std::string& kind, Clock::time_point since) {
        size_t count = 0;
        for (const Event& e : clients[i]->Events()) count += e.kind == kind && e.at > since;
        return count;
    };

    // Taken before either process is ended, so both delays below count from a moment no later than
    // the real end.
    const Clock::time_point ended = Clock::now();
    webkit_web_view_terminate_web_process(view(0));
    webkit_web_view_terminate_web_process(view(1));
    std::vector<Clock::time_point> reloaded;
    for (size_t i : {0u, 1u}) {
        ASSERT_TRUE(waitFor(i, "terminated", ended)) << i;
        const std::optional<Event> end = waitFor(i, "load_end", ended);
        ASSERT_TRUE(end) << "view " << i << " was not reloaded";
        EXPECT_EQ(browsers[i]->GetMainFrame()->GetURL().ToString(), "kesto://app/sub/inner.html" + queries[i]);
        EXPECT_EQ(seen(i, "load_error", ended), 0u) << i;
        reloaded.push_back(end->at);
    }
    // Which view goes first is not fixed, so the times are sorted. The earlier reload must come at
    // least 1 s after the end and the later at least 2 s; two reloads 1.1 s after it would fail
    // the second check.
    std::sort(reloaded.begin(), reloaded.end());
    EXPECT_GE(reloaded[0] - ended, 1s) << "reloaded at once";
    EXPECT_GE(reloaded[1] - ended, 2s) << "both views reloaded together";

    // Ended again before a new load: no second reload (3 s: three times the delay), but the view
    // is not left blank without a word: its page's load error is reported, once.
    const Clock::time_point again = Clock::now();
    // View 0 has had its one reload and nobody has asked for a new load, so this end must lead to
    // an error instead.
    webkit_web_view_terminate_web_process(view(0));
    ASSERT_TRUE(waitFor(0, "terminated", again));
    const std::optional<Event> error = waitFor(0, "load_error", again);
    ASSERT_TRUE(error) << "a view ended twice was left blank with no error";
    EXPECT_EQ(error->text, "kesto://app/sub/inner.html" + queries[0]);
    PumpFor(3s);
    EXPECT_EQ(seen(0, "load_start", again), 0u) << "reloaded a second time";
    // Counted after the pause, so an error repeated during those 3 s would be noticed too.
    EXPECT_EQ(seen(0, "load_error", again), 1u);

    // A load asked for: the next end is reloaded once more.
    browsers[0]->GetMainFrame()->LoadURL(LocalPage("sub/inner.html") + "?third");
    // The mark from before the second end still serves: no load started since then, so the first
    // "load_end" after it belongs to "?third".
    ASSERT_TRUE(waitFor(0, "load_end", again));
    const Clock::time_point loaded = Clock::now();
    webkit_web_view_terminate_web_process(view(0));
    ASSERT_TRUE(waitFor(0, "terminated", loaded));
    EXPECT_TRUE(waitFor(0, "load_end", loaded)) << "no reload after a new load";
    EXPECT_EQ(browsers[0]->GetMainFrame()->GetURL().ToString(), "kesto://app/sub/inner.html?third");
}

TEST_F(WebLayerTest, TasksRunInOrderOnTheDelegateThreadAndMayWaitForTheUiThread) {
    // The test runs on the GTK thread. TID_UI names the delegate thread, which is a different one.
    EXPECT_FALSE(CefCurrentlyOn(TID_UI));
    std::mutex mutex;
    std::vector<int> order;
    bool ranOnGtk = false;
    for (int i = 0; i < 50; ++i) {
        // The index is captured by value because the task runs later, when the loop has moved on.
        ASSERT_TRUE(CefPostTask(TID_UI, kesto::web::NewClosureTask([&, i] {
            std::lock_guard lock(mutex);
            // Records the number only on the right thread, so reaching 50 proves the thread as
            // well as the count.
            if (CefCurrentlyOn(TID_UI)) order.push_back(i);
        })));
    }
    CefPostTask(TID_UI, kesto::web::NewClosureTask([&] {
        // The delegate thread waits here for the GTK thread, which gets to the closure only
        // because the test pumps below. Blocking the test thread instead would leave both waiting
        // for each other. The flag needs no lock, as it is written and read on the GTK thread.
        kesto::web::RunOnGtkThreadAndWait([&] { ranOnGtk = !CefCurrentlyOn(TID_UI); });
    }));
    ASSERT_TRUE(PumpUntil([&] {
        std::lock_guard lock(mutex);
        return ranOnGtk && order.size() == 50;
    }));
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
    CefSettings again;
    // The environment has already initialized the layer, and a second attempt while it runs must
    // be turned down.
    EXPECT_FALSE(CefInitialize({}, again, nullptr));
}

TEST_F(WebLayerTest, TheContextMenuHoldsOneEntryThatReloadsWithoutCache) {
    CefRefPtr<CefBrowser> browser = OpenBrowser(host_, client_, LocalPage("sub/inner.html"));
    ASSERT_TRUE(browser);
    ASSERT_TRUE(client_->WaitFor([](const Event& e) { return e.kind == "load_end"; }));
    WebKitWebView* view = ViewIn(browser->GetHost()->GetWindowHandle());
    // Builds a menu by hand and emits the signal WebKit sends before showing one, so no real click
    // is needed. The two stock entries are there to be removed.
    WebKitContextMenu* menu = webkit_context_menu_new();
    webkit_context_menu_append(menu, webkit_context_menu_item_new_from_stock_action(WEBKIT_CONTEXT_MENU_ACTION_RELOAD));
    webkit_context_menu_append(menu, webkit_context_menu_item_new_from_stock_action(WEBKIT_CONTEXT_MENU_ACTION_GO_BACK));
    auto* hit = static_cast<WebKitHitTestResult*>(
        g_object_new(WEBKIT_TYPE_HIT_TEST_RESULT, "context", WEBKIT_HIT_TEST_RESULT_CONTEXT_DOCUMENT, nullptr));
    GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
    gboolean handled = FALSE;
    g_signal_emit_by_name(view, "context-menu", menu, event, hit, &handled);
    // Two entries went in and one comes out, so the handler must have replaced the stock ones and
    // not merely added its own.
    ASSERT_EQ(webkit_context_menu_get_n_items(menu), 1u);
    WebKitContextMenuItem* item = webkit_context_menu_first(menu);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // The underscore marks R as the mnemonic key and is part of the label. GtkAction is deprecated
    // in GTK 3, hence the silenced warning around this line.
    EXPECT_STREQ(gtk_action_get_label(webkit_context_menu_item_get_action(item)), "刷新(_R)");
#pragma GCC diagnostic pop
    auto loads = [&] {
        int count = 0;
        for (const Event& e : client_->Events()) count += e.kind == "load_end";
        return count;
    };
    // The first load has already left its event, so the reload is recognized by the count going
    // up.
    const int before = loads();
    // Activates the entry's action as choosing it in the menu would.
    g_action_activate(webkit_context_menu_item_get_gaction(item), nullptr);
    EXPECT_TRUE(PumpUntil([&] { return loads() > before; }));
    gdk_event_free(event);
    g_object_unref(hit);
    g_object_unref(menu);
}

TEST_F(WebLayerTest, ConsoleLinesResourcesAndThePreferredLanguage) {
    CefRefPtr<CefBrowser> browser = OpenBrowser(host_, client_, LocalPage("sub/inner.html"));
    ASSERT_TRUE(browser);
    ASSERT_TRUE(client_->WaitFor([](const Event& e) { return e.kind == "load_end"; }));
    // The two logged values are expected as one line, "hello 42". The closing 1 gives the script a
    // result that can be written as JSON, since console.log returns undefined.
    EvaluateJson(ViewIn(browser->GetHost()->GetWindowHandle()), "console.log('hello', 42); 1");
    EXPECT_EQ(EvaluateJson(ViewIn(browser->GetHost()->GetWindowHandle()), "navigator.language"), "\"zh-CN\"");
    EXPECT_TRUE(client_->WaitFor([](const Event& e) { return e.kind == "console" && e.text == "hello 42"; }));
    // The client is asked about the main page's own request too, under the local scheme and not
    // the path on disk.
    EXPECT_TRUE(
        client_->WaitFor([](const Event& e) { return e.kind == "resource" && e.text == "kesto://app/sub/inner.html"; }));
}

}  // namespace
}  // namespace kesto::test::web
