#pragma once
// The running world of the web-view tests: a private display and session bus, the UI kit on GTK,
// the browser layer over the staged web folder with the store stand-in's origin allowed, and the
// store stand-in on a loopback HTTP server ("/www/appstore", "/www/plain", "/www/halves").

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/web/browser.h"
#include "support/fake_http/fake_http_server.h"
#include "tabs_host_window.h"
#include "webview/web_view_ui.h"

typedef struct _WebKitWebView WebKitWebView;

namespace kesto::test {

struct WebWorld {
    static FakeHttpServer& Store();
    // http://127.0.0.1:<port><path> (allowed the bridge) and http://localhost:<port><path> (not).
    static std::string StoreUrl(const std::string& path = "/www/appstore");
    static std::string ForeignUrl(const std::string& path);
};

// One message a page received: its name, argument 0 (null when it had none) and its arguments' count.
struct PageMessage {
    std::string name;
    std::optional<std::string> text;
    int count = 0;
};

WebKitWebView* ViewOf(const CefRefPtr<CefBrowser>& browser);
// Script evaluated in the page's world; its result as JSON ("" when it failed).
std::string Evaluate(const CefRefPtr<CefBrowser>& browser, const std::string& script);
// Waits until the page shown is at `url` (prefix) and has set window.storeReady.
bool WaitForPage(const CefRefPtr<CefBrowser>& browser, const std::string& url,
                 std::chrono::milliseconds limit = std::chrono::seconds(60));
// Waits until the page shown is at `url` (prefix) and has loaded.
bool WaitForShown(const CefRefPtr<CefBrowser>& browser, const std::string& url,
                  std::chrono::milliseconds limit = std::chrono::seconds(60));
// What the store stand-in received so far.
std::vector<PageMessage> Received(const CefRefPtr<CefBrowser>& browser);
std::vector<PageMessage> ReceivedNamed(const CefRefPtr<CefBrowser>& browser, const std::string& name);
// Waits until the page received `count` messages of that name; answers them.
std::vector<PageMessage> WaitForReceived(const CefRefPtr<CefBrowser>& browser, const std::string& name,
                                         size_t count,
                                         std::chrono::milliseconds limit = std::chrono::seconds(60));
// Has the store stand-in send a request (text null: no argument).
void SendFromPage(const CefRefPtr<CefBrowser>& browser, const std::string& name,
                  const std::optional<std::string>& text);
// A JavaScript string literal of the text.
std::string JsString(const std::string& text);

// Keeps the browser layer's delegate thread busy until released (or destroyed), so that a browser
// asked for meanwhile does not arrive at its view: what the view is asked before that can be seen.
class DelegateThreadHold {
public:
    DelegateThreadHold();
    ~DelegateThreadHold() { Release(); }
    void Release();

private:
    struct State;
    std::shared_ptr<State> state_;
};

// Closes the login dialog with its close button once it shows, from inside the dialog's own modal
// loop (a test's pump does not return while the dialog runs).
class LoginDialogCloser {
public:
    LoginDialogCloser();
    ~LoginDialogCloser();
    // Pumps until the dialog was closed; false when it never showed.
    bool WaitUntilClosed(std::chrono::milliseconds limit = std::chrono::seconds(60));
    // The dialog's owner window.
    DuiLib::HWND owner() const { return owner_; }

private:
    static int Tick(void* self);
    unsigned source_ = 0;
    bool closed_ = false;
    DuiLib::HWND owner_ = 0;
};

// The main-window stand-in (class "KestoPhoneHelperWnd", title "Kesto手机助手") with the web tabs
// and an app-centre view, shown on the display.
class MainWindowStandIn {
public:
    MainWindowStandIn();
    ~MainWindowStandIn();
    TabsHostWindow& window() { return *window_; }
    kesto::webview::CWebViewUI& view();
    // Shows the app-centre tab and waits for the view's browser.
    CefRefPtr<CefBrowser> ShowAppCenter();

    // Closes the window and waits until the view's browser has closed with it.
    void Close();

private:
    std::unique_ptr<TabsHostWindow> window_;
    CefRefPtr<kesto::webview::CCefWebClient> client_;
};

}  // namespace kesto::test
