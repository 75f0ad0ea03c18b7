#pragma once
// The running layer for web tests: a private display, a temporary web folder holding the test
// pages, a loopback HTTP server for pages of other origins, host windows and a client that records
// every callback.

#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/web/runtime.h"

namespace kesto::test::web {

constexpr const char* kTestMac = "0A-1B-2C-3D-4E-5F";

// Serves one page for every GET on 127.0.0.1: it shows in its title whether it sees the bridge and,
// when it does, says hello through it.
class LoopbackPageServer {
public:
    LoopbackPageServer();
    ~LoopbackPageServer();
    int port() const { return port_; }

private:
    void Serve();
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// One callback the client saw.
struct Event {
    std::string kind;  // "created", "closed", "load_start", "load_end", "load_error", "message", "title", ...
    int browser = 0;
    std::string text;  // message name, title, address, failed address
    int code = 0;      // HTTP status, error code
    CefRefPtr<CefProcessMessage> message;
    bool onDelegateThread = false;
    std::chrono::steady_clock::time_point at;  // when the client saw it
};

class RecordingClient : public CefClient,
                        public CefLifeSpanHandler,
                        public CefLoadHandler,
                        public CefDisplayHandler,
                        public CefRequestHandler {
public:
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
    CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }

    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, cef_process_id_t source,
                                  CefRefPtr<CefProcessMessage> message) override;
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;
    void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override;
    void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int status) override;
    void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, cef_errorcode_t code,
                     const CefString& text, const CefString& failedUrl) override;
    void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, cef_termination_status_t status) override;
    void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;
    bool OnConsoleMessage(CefRefPtr<CefBrowser> browser, const CefString& message, const CefString& source,
                          int line) override;
    CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                     CefRefPtr<CefRequest> request) override;

    // Optional reactions, run on the delegate thread before the event is recorded.
    std::function<bool(CefRefPtr<CefBrowser>, CefRefPtr<CefProcessMessage>)> onMessage;
    std::function<void(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const std::string& failedUrl)> onLoadError;

    std::vector<Event> Events();
    // Pumps the GTK loop until an event matches.
    std::optional<Event> WaitFor(const std::function<bool(const Event&)>& match,
                                 std::chrono::milliseconds limit = std::chrono::seconds(20));
    std::optional<Event> WaitForMessage(const std::string& name);
    CefRefPtr<CefBrowser> WaitForBrowser();

private:
    void Record(Event event);
    std::mutex mutex_;
    std::vector<Event> events_;
    CefRefPtr<CefBrowser> first_;
};

// Test pages copied into a temporary web folder; the layer runs for the whole test program.
struct WebWorld {
    static std::filesystem::path WebFolder();
    static int HttpPort();
};

// A top-level window with an overlay to host browsers.
class HostWindow {
public:
    HostWindow();
    ~HostWindow();
    GtkOverlay* overlay() const { return overlay_; }
    GtkWindow* window() const { return GTK_WINDOW(window_); }
    // The window's own content under the browsers; it can take the keyboard.
    GtkWidget* content() const { return content_; }

private:
    GtkWidget* window_ = nullptr;
    GtkOverlay* overlay_ = nullptr;
    GtkWidget* content_ = nullptr;
};

// Opens a browser in a new host on the given page and waits for it to exist.
CefRefPtr<CefBrowser> OpenBrowser(HostWindow& host, CefRefPtr<RecordingClient> client, const std::string& url,
                                  bool hidden = false);

std::string LocalPage(const std::string& relative);

}  // namespace kesto::test::web
