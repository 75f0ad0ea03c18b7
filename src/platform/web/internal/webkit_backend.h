#pragma once
// The layer's two halves. The layer itself (queues, delegate thread, values, the bridge's rules)
// needs no WebKit; what drives WebKit (web views, their signals, the context and the local scheme)
// is a module, kesto_web_webkit.so beside the program, loaded the first time a browser is asked
// for. The process then maps WebKit and everything it pulls in only once a web view is wanted,
// not at start. The module stays loaded until the process ends (WebKit registers GObject types).
//
// Both halves are built from this tree together: the module's entry answers its interface
// version and the sizes of what crosses, and a module that differs is not used.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/web/internal/runtime_state.h"

namespace kesto::web::internal {

// What the WebKit half asks of the layer. Any thread unless said.
class LayerServices {
public:
    // The running layer, or empty.
    virtual std::shared_ptr<Runtime> Current() = 0;
    // Queue work for the GTK thread; false when the layer is not running.
    virtual bool PostGtk(Work work) = 0;
    // Calls `call` with the browser's client on the delegate thread.
    virtual void NotifyClient(CefRefPtr<BrowserImpl> browser,
                              std::function<void(CefClient&, CefRefPtr<BrowserImpl>)> call) = 0;
    // A browser object of the layer (popups are made by WebKit).
    virtual CefRefPtr<BrowserImpl> NewBrowser(int id, CefRefPtr<CefClient> client, bool popup) = 0;

protected:
    ~LayerServices() = default;
};

// The WebKit half: the GTK-thread side of browsers. Every call on the GTK thread.
class WebKitBackend {
public:
    // A browser's host in the overlay; its web view is made when first shown or asked to load.
    virtual void CreateHost(Runtime& runtime, CefRefPtr<BrowserImpl> browser, const CefWindowInfo& info) = 0;
    virtual void DestroyAllHosts() = 0;
    // `asked`: a load the program or the user asked for, which gives back the reload after an
    // ended web process; an error page's load does not.
    virtual void Load(int id, const std::string& address, bool asked) = 0;
    virtual void Stop(int id) = 0;
    virtual void ReloadIgnoreCache(int id) = 0;
    virtual void Focus(int id) = 0;
    virtual void SetBounds(int id, const CefRect& bounds, std::optional<CefRect> clip) = 0;
    virtual void SetVisible(int id, bool visible) = 0;
    virtual void SendToPage(int id, const std::string& name, const std::string& taggedArgs) = 0;
    // Whether a view waits for its web process: a load began and WebKit has not yet reported the
    // process running it (its load's start, a failure or the process's end).
    virtual bool LaunchesInFlight() = 0;
    // Releases the WebKit context and settings (after the last host). WebKit itself stays.
    virtual void Release() = 0;

protected:
    ~WebKitBackend() = default;
};

constexpr std::uint32_t kWebKitBackendVersion = 2;
constexpr const char* kWebKitModuleFile = "kesto_web_webkit.so";
constexpr const char* kWebKitModuleEntry = "kesto_web_webkit_entry";

// What the module's entry answers.
struct WebKitBackendEntry {
    std::uint32_t version;       // kWebKitBackendVersion
    std::uint32_t entrySize;     // sizeof(WebKitBackendEntry)
    std::uint32_t runtimeSize;   // sizeof(Runtime)
    std::uint32_t browserSize;   // sizeof(BrowserImpl)
    // The backend, working for `services` from now on (one for the process).
    WebKitBackend* (*open)(LayerServices* services);
};

using WebKitBackendEntryFunction = const WebKitBackendEntry* (*)();

// The module file the layer loads when the settings name none: beside the running program
// (/proc/self/exe), never found through a search path. Empty when the program's file is unknown.
std::filesystem::path DefaultWebKitModule();

// The backend, loading the module at `module` the first time (any thread; it takes a few hundred
// milliseconds). Empty, with the reason logged, when the file is missing, cannot be loaded or is
// not a module of this build; the process's first successful load is kept until it ends and
// answers every later call (another file is then refused).
WebKitBackend* LoadWebKitBackend(const std::filesystem::path& module);

// The backend when it is loaded, else empty.
WebKitBackend* LoadedWebKitBackend();

// Runs `work` on the GTK thread with the WebKit half loaded: as RunOnGtk once it is; before, the
// work waits while a thread of its own loads the runtime's module, so that the GTK thread does not
// wait for the load, and runs in posting order once it is loaded. When the load fails the waiting
// work is dropped and the runtime takes no more (webkitFailed). False when the layer is not
// running or the module could not be loaded.
bool RunWithWebKit(const std::shared_ptr<Runtime>& runtime, Work work);

// GTK thread, at the layer's shutdown: returns once a load under way has ended and its thread is
// joined (the GTK main context runs meanwhile), so that no load runs on while the program ends.
void WaitForWebKitLoad();

// GTK thread, at the layer's shutdown: runs the GTK main context until no view waits for its web
// process any more (LaunchesInFlight), at most `limit`, so that no launch is under way while the
// views go.
void WaitForWebProcessLaunches(std::chrono::milliseconds limit);

}  // namespace kesto::web::internal
