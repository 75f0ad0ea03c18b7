/*
 * Runs the web layer once for the whole test program and lets tests watch it through one kind of
 * client. A global gtest environment starts the display, the copied pages and the loopback server,
 * then initializes the layer with that server's port among the bridge origins. Client callbacks
 * append events to a list under a mutex, while the test thread pumps GTK and searches the same
 * list until something matches. Tests must therefore wait through the client or PumpUntil and not
 * block the GTK thread.
 */
#include "platform/web/web_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "platform/web/web_session.h"
#include "support/temp_dirs.h"

namespace kesto::test::web {
namespace {

// With the bridge present the title becomes "kestopc:object", without it "kestopc:undefined". The
// last statement posts to the WebKit message handler directly, going round the bridge object;
// tests check that no event named "forged" results. The try is needed because reading a missing
// handler throws.
const char kRemotePage[] =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>remote</title></head><body><script>"
    "document.title = 'kestopc:' + typeof window.kestopc;"
    "if (window.kestopc) window.kestopc.sendMessage('remote_hello', [location.host]);"
    "try { window.webkit.messageHandlers.kestopc.postMessage({ t: 'guess', n: 'forged', a: null }); } catch (e) {}"
    "</script></body></html>";

}  // namespace

// Port 0 in the zeroed address lets the kernel pick a free port, which getsockname reads back. On
// failure port_ stays 0 and no thread starts; SetUp checks for that.
LoopbackPageServer::LoopbackPageServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

// The thread must be joined before the listener is closed, since Serve polls that descriptor. An
// idle Serve sees stop_ after at most about 100 ms.
LoopbackPageServer::~LoopbackPageServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
}

void LoopbackPageServer::Serve() {
    while (!stop_) {
        pollfd waiting{listener_, POLLIN, 0};
        // The timeout exists so that stop_ is looked at again even when nobody connects.
        if (poll(&waiting, 1, 100) <= 0) continue;
        const int peer = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) continue;
        std::string request;
        char buf[2048];
        // Reads up to the blank line that ends the request head, or gives up at 64 KiB, after 2 s
        // of silence or when the peer closes. Whatever has arrived by then is still answered.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            pollfd readable{peer, POLLIN, 0};
            if (poll(&readable, 1, 2000) <= 0) break;
            const ssize_t n = read(peer, buf, sizeof buf);
            if (n <= 0) break;
            request.append(buf, static_cast<std::size_t>(n));
        }
        // The browser may ask for an icon on its own; that gets an empty 404 instead of a second
        // copy of the page.
        const std::string body = request.starts_with("GET /favicon") ? std::string() : std::string(kRemotePage);
        const std::string status = body.empty() ? "404 Not Found" : "200 OK";
        const std::string response = "HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\n" +
                                     "Content-Length: " + std::to_string(body.size()) +
                                     "\r\nConnection: close\r\n\r\n" + body;
        const ssize_t written = write(peer, response.data(), response.size());
        (void)written;
        close(peer);
    }
}

namespace {
Event MakeEvent(std::string kind, int browser, std::string text = {}, int code = 0,
                CefRefPtr<CefProcessMessage> message = nullptr) {
    Event event;
    event.kind = std::move(kind);
    event.browser = browser;
    event.text = std::move(text);
    event.code = code;
    event.message = std::move(message);
    return event;
}
}  // namespace

// Must run on the thread that made the callback, because the thread check is taken here. The stamp
// is taken before the lock, so waiting for the mutex does not delay it.
void RecordingClient::Record(Event event) {
    event.onDelegateThread = CefCurrentlyOn(TID_UI);
    event.at = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
}

bool RecordingClient::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, cef_process_id_t,
                                               CefRefPtr<CefProcessMessage> message) {
    // The reaction runs first, so a test that sees the event knows the reaction has returned.
    // While a reaction blocks, its message is not in the list yet.
    const bool handled = onMessage ? onMessage(browser, message) : false;
    Record(MakeEvent("message", browser->GetIdentifier(), message->GetName().ToString(), 0, message));
    return handled;
}

void RecordingClient::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
    {
        // The lock has its own scope because Record takes the same non-recursive mutex. Storing
        // first_ before recording means that whoever sees "created" can also get the browser.
        // Later browsers, such as popups, leave first_ alone.
        std::lock_guard lock(mutex_);
        if (!first_) first_ = browser;
    }
    Record(MakeEvent("created", browser->GetIdentifier(), browser->GetMainFrame()->GetURL().ToString()));
}

void RecordingClient::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
    {
        std::lock_guard lock(mutex_);
        // Drops the client's reference when the browser it kept closes; the closing of another one
        // leaves it in place.
        if (first_ && first_->GetIdentifier() == browser->GetIdentifier()) first_ = nullptr;
    }
    Record(MakeEvent("closed", browser->GetIdentifier()));
}

void RecordingClient::OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {
    Record(MakeEvent("load_start", browser->GetIdentifier(), frame->GetURL().ToString()));
}

void RecordingClient::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int status) {
    Record(MakeEvent("load_end", browser->GetIdentifier(), frame->GetURL().ToString(), status));
}

void RecordingClient::OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, cef_errorcode_t code,
                                  const CefString&, const CefString& failedUrl) {
    if (onLoadError) onLoadError(browser, frame, failedUrl.ToString());
    Record(MakeEvent("load_error", browser->GetIdentifier(), failedUrl.ToString(), static_cast<int>(code)));
}

void RecordingClient::OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, cef_termination_status_t status) {
    Record(MakeEvent("terminated", browser->GetIdentifier(), "", static_cast<int>(status)));
}

void RecordingClient::OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) {
    Record(MakeEvent("title", browser->GetIdentifier(), title.ToString()));
}

bool RecordingClient::OnConsoleMessage(CefRefPtr<CefBrowser> browser, const CefString& message, const CefString&,
                                       int) {
    Record(MakeEvent("console", browser->GetIdentifier(), message.ToString()));
    return false;
}

CefRefPtr<CefResourceHandler> RecordingClient::GetResourceHandler(CefRefPtr<CefBrowser> browser,
                                                                  CefRefPtr<CefFrame>,
                                                                  CefRefPtr<CefRequest> request) {
    Record(MakeEvent("resource", browser->GetIdentifier(), request->GetURL().ToString()));
    return nullptr;
}

std::vector<Event> RecordingClient::Events() {
    // Returns a copy, so callers can walk it without the lock while the delegate thread keeps
    // appending.
    std::lock_guard lock(mutex_);
    return events_;
}

// Searches from the oldest event on every pass, so something recorded before the call matches too,
// and the earliest match wins. A test that needs a new occurrence must compare times or counts.
// The predicate runs with mutex_ held and must not call Events() or another locking method of this
// client.
std::optional<Event> RecordingClient::WaitFor(const std::function<bool(const Event&)>& match,
                                              std::chrono::milliseconds limit) {
    std::optional<Event> found;
    PumpUntil(
        [&] {
            std::lock_guard lock(mutex_);
            for (const Event& event : events_) {
                if (match(event)) {
                    found = event;
                    return true;
                }
            }
            return false;
        },
        limit);
    if (!found) {
        // Shown with the failing expectation: what the client did see.
        for (const Event& event : Events()) {
            std::fprintf(stderr, "  seen: %s browser %d \"%s\" %d\n", event.kind.c_str(), event.browser,
                         event.text.c_str(), event.code);
        }
    }
    return found;
}

std::optional<Event> RecordingClient::WaitForMessage(const std::string& name) {
    return WaitFor([&](const Event& e) { return e.kind == "message" && e.text == name; });
}

// Gives the client's first browser, or null when the pump gives up. It can return at once if the
// browser already exists.
CefRefPtr<CefBrowser> RecordingClient::WaitForBrowser() {
    CefRefPtr<CefBrowser> browser;
    PumpUntil([&] {
        std::lock_guard lock(mutex_);
        browser = first_;
        return bool(browser);
    });
    return browser;
}

namespace {

// Filled by SetUp, so tests can read them through WebWorld but static initializers cannot.
std::filesystem::path g_webFolder;
int g_httpPort = 0;

class WebEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The display has to exist before gtk_init_check further down.
        session_ = std::make_unique<PrivateSession>();
        ASSERT_TRUE(session_->ok()) << "Xvfb did not start";
        home_ = std::make_unique<TempHome>();
        folder_ = std::make_unique<TempDir>("kesto-web-pages");
        // The pages go one level below the temporary folder, which leaves room beside them for
        // files that are outside the web folder yet still cleaned up.
        g_webFolder = folder_->path() / "web";
        std::filesystem::copy(KESTO_WEB_TEST_PAGES, g_webFolder, std::filesystem::copy_options::recursive);
        // Started before the settings are built because the allowed origin contains its port.
        server_ = std::make_unique<LoopbackPageServer>();
        g_httpPort = server_->port();
        ASSERT_GT(g_httpPort, 0);
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "GTK found no display";
        CefSettings settings;
        settings.single_process = true;
        settings.web_folder = g_webFolder;
        settings.bridge_origins = {"http://localhost:" + std::to_string(g_httpPort)};
        settings.mac_address = kTestMac;
        ASSERT_TRUE(CefInitialize({}, settings, nullptr));
    }
    void TearDown() override {
        // The layer stops while its server, pages and display still exist; those then go in
        // reverse order of creation. The second call exercises a repeated shutdown.
        CefShutdown();
        CefShutdown();
        server_.reset();
        folder_.reset();
        home_.reset();
        session_.reset();
    }

private:
    std::unique_ptr<PrivateSession> session_;
    std::unique_ptr<TempHome> home_;
    std::unique_ptr<TempDir> folder_;
    std::unique_ptr<LoopbackPageServer> server_;
};

// The initializer registers the environment before main runs; gtest takes ownership of the object.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new WebEnvironment);

}  // namespace

std::filesystem::path WebWorld::WebFolder() { return g_webFolder; }
int WebWorld::HttpPort() { return g_httpPort; }

HostWindow::HostWindow() {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 800, 600);
    overlay_ = GTK_OVERLAY(gtk_overlay_new());
    content_ = gtk_drawing_area_new();
    // A drawing area does not accept focus by default, and the keyboard tests need somewhere other
    // than a browser for it to rest.
    gtk_widget_set_can_focus(content_, TRUE);
    gtk_container_add(GTK_CONTAINER(overlay_), content_);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(overlay_));
    gtk_widget_show_all(window_);
}

// Destroying the top-level window takes the overlay and the content with it.
HostWindow::~HostWindow() { gtk_widget_destroy(window_); }

// Null means that creation was refused or the browser did not appear in time. As the wait returns
// the client's first browser, a second browser needs a client of its own.
CefRefPtr<CefBrowser> OpenBrowser(HostWindow& host, CefRefPtr<RecordingClient> client, const std::string& url,
                                  bool hidden) {
    CefWindowInfo info;
    info.SetAsChild(host.overlay(), {0, 0, 640, 480});
    info.hidden = hidden;
    if (!CefBrowserHost::CreateBrowser(info, client, url, {})) return nullptr;
    return client->WaitForBrowser();
}

// Joins plain text, so a query may follow the file name, as in "bridge.html?case=types".
std::string LocalPage(const std::string& relative) { return (WebWorld::WebFolder() / relative).string(); }

}  // namespace kesto::test::web
