#pragma once
// The running layer: its queues and settings, and the browsers it made.

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/web/internal/bridge_codec.h"
#include "platform/web/internal/dispatch.h"
#include "platform/web/runtime.h"

namespace kesto::web::internal {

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
    std::string url() const {
        std::lock_guard lock(mutex_);
        return url_;
    }
    void set_url(std::string url) {
        std::lock_guard lock(mutex_);
        url_ = std::move(url);
    }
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

// Shared with the WebKit half (webkit_backend.h), which reads it.
struct Runtime {
    std::unique_ptr<GtkQueue> gtk;
    std::unique_ptr<DelegateThread> delegate;
    std::filesystem::path webkitModule;  // the WebKit half's file
    std::atomic<bool> webkitFailed{false};  // it could not be loaded: no browsers
    std::mutex webkitMutex;
    std::vector<Work> webkitWaiting;  // GTK work for when the WebKit half is loaded; webkitMutex
    std::string locale;  // the pages' preferred language
    std::filesystem::path webFolder;
    std::vector<std::string> bridgeOrigins;  // normalised; the local origin first
    std::string mac;
    CefRefPtr<CefApp> app;
    std::atomic<int> nextId{1};
    std::atomic<bool> closing{false};     // CefShutdown runs
    std::atomic<bool> closeBegun{false};  // no view is made, loaded or reloaded any more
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

inline bool IsBridgeOrigin(const Runtime& runtime, const std::string& url) {
    const std::optional<std::string> origin = OriginOf(url);
    if (!origin) return false;
    for (const std::string& allowed : runtime.bridgeOrigins) {
        if (allowed == *origin) return true;
    }
    return false;
}

// GTK-thread side of browsers, in the WebKit half when it is loaded (webkit_backend.h); without
// it there are no hosts and these do nothing.
void CreateHost(Runtime& runtime, CefRefPtr<BrowserImpl> browser, const CefWindowInfo& info);
void DestroyAllHosts();
void ReleaseWebKit();
// `asked`: a load the program or the user asked for (not an error page).
void HostLoad(int id, const std::string& address, bool asked);
void HostStop(int id);
void HostReloadIgnoreCache(int id);
void HostFocus(int id);
void HostSetBounds(int id, const CefRect& bounds, std::optional<CefRect> clip);
void HostSetVisible(int id, bool visible);
void HostSendToPage(int id, const std::string& name, const std::string& taggedArgs);

}  // namespace kesto::web::internal
