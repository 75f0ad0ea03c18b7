// Loading the layer's WebKit half, and the layer's side of the calls that go to it.

#include <dlfcn.h>

#include <atomic>
#include <mutex>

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
std::mutex g_loadMutex;
fs::path g_loadedFrom;  // guarded by g_loadMutex
std::atomic<WebKitBackend*> g_backend{nullptr};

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
    // Never unloaded: WebKit and GTK keep the types it registers until the process ends.
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* reason = dlerror();
        KLOG_ERROR("web layer: the WebKit half %s could not be loaded (%s)", module.c_str(), reason ? reason : "");
        return nullptr;
    }
    auto entry = reinterpret_cast<WebKitBackendEntryFunction>(dlsym(handle, kWebKitModuleEntry));
    const WebKitBackendEntry* table = entry ? entry() : nullptr;
    if (!Fits(table)) {
        KLOG_ERROR("web layer: %s is not the WebKit half of this program (version %d)", module.c_str(),
                   table ? static_cast<int>(table->version) : -1);
        dlclose(handle);
        return nullptr;
    }
    WebKitBackend* backend = table->open(&g_services);
    if (!backend) {
        KLOG_ERROR("web layer: the WebKit half %s did not start", module.c_str());
        return nullptr;
    }
    g_loadedFrom = module;
    g_backend.store(backend);
    KLOG_DEBUG("web layer: loaded the WebKit half %s", module.c_str());
    return backend;
}

WebKitBackend* LoadedWebKitBackend() { return g_backend.load(); }

void CreateHost(Runtime& runtime, CefRefPtr<BrowserImpl> browser, const CefWindowInfo& info) {
    if (WebKitBackend* backend = LoadedWebKitBackend()) backend->CreateHost(runtime, std::move(browser), info);
}

void DestroyAllHosts() {
    if (WebKitBackend* backend = LoadedWebKitBackend()) backend->DestroyAllHosts();
}

void ReleaseWebKit() {
    if (WebKitBackend* backend = LoadedWebKitBackend()) backend->Release();
}

void HostLoad(int id, const std::string& address) {
    if (WebKitBackend* backend = LoadedWebKitBackend()) backend->Load(id, address);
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
