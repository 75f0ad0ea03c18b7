// Loading the layer's WebKit half, and the layer's side of the calls that go to it.

#include <glib.h>
#include <gmodule.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/os/log.h"
#include "platform/web/internal/webkit_backend.h"

namespace kesto::web::internal {
namespace {

namespace fs = std::filesystem;

class Services final : public LayerServices {
public:
    std::shared_ptr<Runtime> Current() override { return internal::Current(); }
    bool PostGtk(Work work) override { return internal::PostGtk(std::move(work)); }
    void NotifyClient(CefRefPtr<BrowserImpl> browser,
                      std::function<void(CefClient&, CefRefPtr<BrowserImpl>)> call) override {
        internal::NotifyClient(std::move(browser), std::move(call));
    }
    CefRefPtr<BrowserImpl> NewBrowser(int id, CefRefPtr<CefClient> client, bool popup) override {
        return new BrowserImpl(id, std::move(client), popup);
    }
};

Services g_services;
std::mutex g_loadMutex;  // one load at a time
fs::path g_loadedFrom;   // set once, before g_backend
std::atomic<WebKitBackend*> g_backend{nullptr};

// The thread that loads the module while browsers wait; the layer's shutdown waits for it. Never
// destroyed: a layer never shut down may leave it running when the process ends.
struct Loader {
    std::mutex mutex;
    bool loading = false;
    std::thread thread;
};
Loader& TheLoader() {
    static Loader* const loader = new Loader;
    return *loader;
}

bool Fits(const WebKitBackendEntry* entry) {
    return entry && entry->version == kWebKitBackendVersion && entry->entrySize == sizeof(WebKitBackendEntry) &&
           entry->runtimeSize == sizeof(Runtime) && entry->browserSize == sizeof(BrowserImpl) && entry->open;
}

}  // namespace

fs::path DefaultWebKitModule() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error || !program.is_absolute()) return {};
    return program.parent_path() / kWebKitModuleFile;
}

WebKitBackend* LoadWebKitBackend(const fs::path& module) {
    std::lock_guard lock(g_loadMutex);
    if (WebKitBackend* loaded = g_backend.load()) {
        std::error_code error;
        if (fs::equivalent(module, g_loadedFrom, error)) return loaded;
        KLOG_ERROR("web layer: the WebKit half is loaded from %s already; %s is not used", g_loadedFrom.c_str(),
                   module.c_str());
        return nullptr;
    }
    // Only a named file: a bare name would be looked for along the library search path.
    if (!module.is_absolute()) {
        KLOG_ERROR("web layer: the WebKit half must be named by an absolute path, not \"%s\"", module.c_str());
        return nullptr;
    }
    std::error_code error;
    if (!fs::is_regular_file(module, error)) {
        KLOG_ERROR("web layer: the WebKit half %s is missing", module.c_str());
        return nullptr;
    }
    const auto begun = std::chrono::steady_clock::now();
    // Through GModule (dlopen with RTLD_NOW | RTLD_LOCAL), not dlopen itself: the load runs on a
    // thread of its own, and libraries WebKit pulls in open modules from their constructors. GTK's
    // thread takes GModule's lock before the dynamic loader's (looking up types, loading its own
    // modules); so must the loading thread, or each would wait for the other's lock.
    GModule* handle = g_module_open(module.c_str(), G_MODULE_BIND_LOCAL);
    if (!handle) {
        KLOG_ERROR("web layer: the WebKit half %s could not be loaded (%s)", module.c_str(), g_module_error());
        return nullptr;
    }
    gpointer symbol = nullptr;
    const WebKitBackendEntry* table = nullptr;
    if (g_module_symbol(handle, kWebKitModuleEntry, &symbol) && symbol) {
        table = reinterpret_cast<WebKitBackendEntryFunction>(symbol)();
    }
    if (!Fits(table)) {
        KLOG_ERROR("web layer: %s is not the WebKit half of this program (version %d)", module.c_str(),
                   table ? static_cast<int>(table->version) : -1);
        g_module_close(handle);
        return nullptr;
    }
    // Never unloaded: WebKit and GTK keep the types it registers until the process ends.
    g_module_make_resident(handle);
    WebKitBackend* backend = table->open(&g_services);
    if (!backend) {
        KLOG_ERROR("web layer: the WebKit half %s did not start", module.c_str());
        return nullptr;
    }
    g_loadedFrom = module;
    g_backend.store(backend);
    KLOG_DEBUG("web layer: loaded the WebKit half %s in %lld ms", module.c_str(),
               static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - begun)
                                          .count()));
    return backend;
}

WebKitBackend* LoadedWebKitBackend() { return g_backend.load(); }

namespace {

// The backend when it was loaded from `module`.
WebKitBackend* BackendFrom(const fs::path& module) {
    WebKitBackend* backend = g_backend.load();
    std::error_code error;
    return backend && fs::equivalent(module, g_loadedFrom, error) ? backend : nullptr;
}

void Refuse(Runtime& runtime) {
    runtime.webkitFailed = true;
    std::vector<Work> dropped;
    {
        std::lock_guard lock(runtime.webkitMutex);
        dropped.swap(runtime.webkitWaiting);
    }
    KLOG_ERROR("web layer: no browsers without the WebKit half (%zu not made)", dropped.size());
}

// GTK thread, after a load: the waiting work runs, or is dropped when the module did not load.
gboolean OnLoadFinished(gpointer) {
    std::shared_ptr<Runtime> runtime = Current();
    if (!runtime || runtime->closing) return G_SOURCE_REMOVE;
    if (!BackendFrom(runtime->webkitModule)) {
        {
            std::lock_guard lock(TheLoader().mutex);
            if (TheLoader().loading) return G_SOURCE_REMOVE;  // another load will tell
        }
        Refuse(*runtime);
        return G_SOURCE_REMOVE;
    }
    std::vector<Work> waiting;
    {
        std::lock_guard lock(runtime->webkitMutex);
        waiting.swap(runtime->webkitWaiting);
    }
    for (Work& work : waiting) work();
    return G_SOURCE_REMOVE;
}

void FinishedLoading() {
    {
        std::lock_guard lock(TheLoader().mutex);
        TheLoader().loading = false;
    }
    g_idle_add_full(G_PRIORITY_DEFAULT, &OnLoadFinished, nullptr, nullptr);
}

}  // namespace

bool RunWithWebKit(const std::shared_ptr<Runtime>& runtime, Work work) {
    if (runtime->webkitFailed) return false;
    if (LoadedWebKitBackend()) {
        if (!BackendFrom(runtime->webkitModule)) {
            LoadWebKitBackend(runtime->webkitModule);  // logs why the runtime's module is not used
            Refuse(*runtime);
            return false;
        }
        return RunOnGtk(std::move(work));
    }
    {
        std::lock_guard lock(runtime->webkitMutex);
        runtime->webkitWaiting.push_back(std::move(work));
    }
    Loader& loader = TheLoader();
    std::lock_guard lock(loader.mutex);
    if (LoadedWebKitBackend()) {
        // Loaded meanwhile, perhaps after the last look at the waiting work.
        g_idle_add_full(G_PRIORITY_DEFAULT, &OnLoadFinished, nullptr, nullptr);
        return true;
    }
    if (loader.loading) return true;
    loader.loading = true;
    try {
        if (loader.thread.joinable()) loader.thread.join();  // an earlier load, ended
        loader.thread = std::thread([module = runtime->webkitModule] {
            LoadWebKitBackend(module);
            FinishedLoading();
        });
    } catch (const std::system_error&) {
        KLOG_ERROR("web layer: no thread to load the WebKit half");
        loader.loading = false;
        g_idle_add_full(G_PRIORITY_DEFAULT, &OnLoadFinished, nullptr, nullptr);
    }
    return true;
}

void WaitForWebKitLoad() {
    Loader& loader = TheLoader();
    for (;;) {
        {
            std::lock_guard lock(loader.mutex);
            if (!loader.loading) break;
        }
        g_main_context_iteration(nullptr, TRUE);  // the load's end wakes it (FinishedLoading)
    }
    std::thread thread;
    {
        std::lock_guard lock(loader.mutex);
        thread = std::move(loader.thread);
    }
    if (thread.joinable()) thread.join();
}

void WaitForWebProcessLaunches(std::chrono::milliseconds limit) {
    WebKitBackend* backend = LoadedWebKitBackend();
    if (!backend || !backend->LaunchesInFlight()) return;
    KLOG_DEBUG("web layer: waiting for web processes being launched");
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (backend->LaunchesInFlight()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            KLOG_ERROR("web layer: a web process launch did not settle within %lld ms",
                       static_cast<long long>(limit.count()));
            return;
        }
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
    }
}

void CreateHost(Runtime& runtime, CefRefPtr<BrowserImpl> browser, const CefWindowInfo& info) {
    if (WebKitBackend* backend = LoadedWebKitBackend()) backend->CreateHost(runtime, std::move(browser), info);
}

void DestroyAllHosts() {
    if (WebKitBackend* backend = LoadedWebKitBackend()) backend->DestroyAllHosts();
}

void ReleaseWebKit() {
    if (WebKitBackend* backend = LoadedWebKitBackend()) backend->Release();
}

void HostLoad(int id, const std::string& address, bool asked) {
    if (WebKitBackend* backend = LoadedWebKitBackend()) backend->Load(id, address, asked);
}

void HostStop(int id) {
    if (WebKitBackend* backend = LoadedWebKitBackend()) backend->Stop(id);
}

void HostReloadIgnoreCache(int id) {
    if (WebKitBackend* backend = LoadedWebKitBackend()) backend->ReloadIgnoreCache(id);
}

void HostFocus(int id) {
    if (WebKitBackend* backend = LoadedWebKitBackend()) backend->Focus(id);
}

void HostSetBounds(int id, const CefRect& bounds, std::optional<CefRect> clip) {
    if (WebKitBackend* backend = LoadedWebKitBackend()) backend->SetBounds(id, bounds, clip);
}

void HostSetVisible(int id, bool visible) {
    if (WebKitBackend* backend = LoadedWebKitBackend()) backend->SetVisible(id, visible);
}

void HostSendToPage(int id, const std::string& name, const std::string& taggedArgs) {
    if (WebKitBackend* backend = LoadedWebKitBackend()) backend->SendToPage(id, name, taggedArgs);
}

}  // namespace kesto::web::internal
