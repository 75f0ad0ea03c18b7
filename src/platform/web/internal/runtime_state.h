#pragma once
// The running layer: its queues, WebKit context and settings, and the browsers it made.

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/web/internal/dispatch.h"
#include "platform/web/runtime.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitSettings WebKitSettings;

namespace kesto::web::internal {

struct ViewHost;

class BrowserImpl : public CefBrowser {
public:
    BrowserImpl(int id, CefRefPtr<CefClient> client, bool popup) : id_(id), client_(std::move(client)), popup_(popup) {}

    int GetIdentifier() override { return id_; }
    CefRefPtr<CefBrowserHost> GetHost() override;
    CefRefPtr<CefFrame> GetMainFrame() override;
    void StopLoad() override;
    void ReloadIgnoreCache() override;
    bool SendProcessMessage(cef_process_id_t target, CefRefPtr<CefProcessMessage> message) override;

    CefRefPtr<CefClient> client() const { return client_; }
    bool popup() const { return popup_; }
    std::string url() const;
    void set_url(std::string url);
    CefWindowHandle handle() const { return handle_.load(); }
    void set_handle(CefWindowHandle handle) { handle_.store(handle); }

private:
    const int id_;
    const CefRefPtr<CefClient> client_;
    const bool popup_;
    mutable std::mutex mutex_;
    std::string url_;
    std::atomic<CefWindowHandle> handle_{nullptr};
};

struct Runtime {
    Runtime();   // view_host.cpp
    ~Runtime();
    std::unique_ptr<GtkQueue> gtk;
    std::unique_ptr<DelegateThread> delegate;
    // Both made with the first web view (MakeWebKit), GTK thread.
    WebKitWebContext* context = nullptr;
    WebKitSettings* settings = nullptr;
    std::string locale;  // the pages' preferred language
    std::filesystem::path webFolder;
    std::vector<std::string> bridgeOrigins;  // normalised; the local origin first
    std::string mac;
    CefRefPtr<CefApp> app;
    std::atomic<int> nextId{1};
    std::atomic<bool> closing{false};
    std::map<int, std::unique_ptr<ViewHost>> hosts;  // GTK thread
};

// The running layer, or empty.
std::shared_ptr<Runtime> Current();

// Queue work; false when the layer is not running.
bool PostGtk(Work work);
bool PostDelegate(Work work);
// Runs at once on the GTK thread, else queues.
bool RunOnGtk(Work work);

// Calls `call` with the browser's client on the delegate thread.
void NotifyClient(CefRefPtr<BrowserImpl> browser, std::function<void(CefClient&, CefRefPtr<BrowserImpl>)> call);

bool IsBridgeOrigin(const Runtime& runtime, const std::string& url);

// Makes the WebKit context and settings when they do not exist yet. WebKit's own start (its
// graphics set-up included) takes longer than a window's first frame, so it waits for the first
// web view instead of running in CefInitialize. GTK thread.
void MakeWebKit(Runtime& runtime);

// GTK-thread side of browsers (view_host.cpp).
void CreateHost(Runtime& runtime, CefRefPtr<BrowserImpl> browser, const CefWindowInfo& info);
void DestroyAllHosts(Runtime& runtime);
void HostLoad(int id, const std::string& address);
void HostStop(int id);
void HostReloadIgnoreCache(int id);
void HostFocus(int id);
void HostSetBounds(int id, const CefRect& bounds, std::optional<CefRect> clip);
void HostSetVisible(int id, bool visible);
void HostSendToPage(int id, const std::string& name, const std::string& taggedArgs);

}  // namespace kesto::web::internal
