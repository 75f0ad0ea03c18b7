/*
 * Serves the program's side of the embedded browser: CefInitialize fills one shared Runtime, later
 * calls reach it through Current(), and CefShutdown takes it apart. Requests on an existing
 * browser cross to the GTK thread as closures that carry its id rather than its view; client
 * callbacks go the other way, through NotifyClient to the delegate thread. Before initialisation
 * and after shutdown Current() is empty, and work offered then is turned down. Once closeBegun is
 * set, new browsers and loads are refused while queued work still runs.
 */
#include "platform/web/runtime.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <future>

#include "platform/os/log.h"
#include "platform/web/internal/bridge_codec.h"
#include "platform/web/internal/runtime_state.h"
#include "platform/web/internal/webkit_backend.h"

namespace kesto::web::internal {
namespace {

// Guards the pointer g_runtime, not the Runtime behind it. Current() copies the pointer under this
// lock, so a caller's copy stays usable while another thread resets the original.
std::mutex g_runtimeMutex;
std::shared_ptr<Runtime> g_runtime;

class ClosureTask : public CefTask {
public:
    explicit ClosureTask(std::function<void()> function) : function_(std::move(function)) {}
    void Execute() override {
        if (function_) function_();
    }

private:
    std::function<void()> function_;
};

// A refused address fails like an unreachable one: the client hears of it as a load error, so
// that a view showing its error page on failures shows it here too.
void ReportRefusedLoad(CefRefPtr<BrowserImpl> browser, std::string failedUrl) {
    const bool file = !failedUrl.empty() && (failedUrl[0] == '/' || failedUrl[0] == '\\' ||
                                            g_ascii_strncasecmp(failedUrl.c_str(), "file:", 5) == 0);
    const cef_errorcode_t code = file ? ERR_ACCESS_DENIED : ERR_INVALID_URL;
    NotifyClient(std::move(browser), [code, failedUrl = std::move(failedUrl)](CefClient& client,
                                                                               CefRefPtr<BrowserImpl> target) {
        if (auto handler = client.GetLoadHandler()) {
            handler->OnLoadError(target, target->GetMainFrame(), code, "The address was refused", failedUrl);
        }
    });
}

// Holds nothing but the browser, so GetMainFrame can make a new one for each call; two of them for
// the same browser are interchangeable.
class FrameImpl : public CefFrame {
public:
    explicit FrameImpl(CefRefPtr<BrowserImpl> browser) : browser_(std::move(browser)) {}
    bool IsValid() override { return true; }
    bool IsMain() override { return true; }
    CefString GetName() override { return CefString(); }
    CefString GetURL() override { return browser_->url(); }
    void LoadURL(const CefString& url) override { Load(url, true); }
    void LoadErrorPage(const CefString& url) override { Load(url, false); }
    CefRefPtr<CefBrowser> GetBrowser() override { return browser_; }

private:
    // The flag asked travels on to the GTK half, where true gives the view its one automatic
    // reload back. An error page passes false; otherwise a page whose web process keeps ending
    // would earn a new reload each time its error page opened.
    void Load(const CefString& url, bool asked) {
        std::shared_ptr<Runtime> runtime = Current();
        if (!runtime || runtime->closeBegun) return;
        std::optional<std::string> address = LoadableAddress(url.ToString(), runtime->webFolder);
        if (!address) {
            KLOG_ERROR("web layer: refused to load an address that is neither a web address nor a file of the web "
                       "folder (browser %d)",
                       browser_->GetIdentifier());
            ReportRefusedLoad(browser_, url.ToString());
            return;
        }
        // Set before the load is handed over, so that GetURL answers the new address at once. The
        // GTK half overwrites it whenever WebKit reports another address.
        browser_->set_url(*address);
        const int id = browser_->GetIdentifier();
        // Only the id crosses to the GTK thread: if the browser is closed before this runs, the
        // lookup by id finds nothing and the load is dropped.
        RunOnGtk([id, a = *address, asked] { HostLoad(id, a, asked); });
    }

    CefRefPtr<BrowserImpl> browser_;
};

class HostImpl : public CefBrowserHost {
public:
    explicit HostImpl(CefRefPtr<BrowserImpl> browser) : browser_(std::move(browser)) {}
    CefRefPtr<CefBrowser> GetBrowser() override { return browser_; }
    CefWindowHandle GetWindowHandle() override { return browser_->handle(); }
    void SetFocus(bool focus) override {
        // Giving up the focus is not passed on; the keyboard leaves the view when another widget
        // takes it.
        if (!focus) return;
        const int id = browser_->GetIdentifier();
        RunOnGtk([id] { HostFocus(id); });
    }
    void SetBounds(const CefRect& bounds, std::optional<CefRect> clip) override {
        const int id = browser_->GetIdentifier();
        RunOnGtk([id, bounds, clip] { HostSetBounds(id, bounds, clip); });
    }
    void SetVisible(bool visible) override {
        const int id = browser_->GetIdentifier();
        RunOnGtk([id, visible] { HostSetVisible(id, visible); });
    }

private:
    CefRefPtr<BrowserImpl> browser_;
};

// How long the shutdown waits for web processes being launched.
constexpr std::chrono::milliseconds kLaunchSettleLimit{3000};

std::vector<std::string> NormalisedOrigins(const std::vector<std::string>& configured) {
    // The local scheme's origin comes first and does not depend on the settings, so the program's
    // own pages keep the bridge even when each configured origin is ignored.
    std::vector<std::string> origins{std::string(kLocalScheme) + "://" + kLocalHost};
    for (const std::string& text : configured) {
        std::optional<std::string> origin = OriginOf(text);
        if (!origin) {
            KLOG_ERROR("web layer: ignored the bridge origin \"%s\"", text.c_str());
            continue;
        }
        origins.push_back(*origin);
    }
    return origins;
}

}  // namespace

std::shared_ptr<Runtime> Current() {
    std::lock_guard lock(g_runtimeMutex);
    return g_runtime;
}

bool PostGtk(Work work) {
    // Queues the work even when called on the GTK thread, unlike RunOnGtk.
    std::shared_ptr<Runtime> runtime = Current();
    return runtime && runtime->gtk->Post(std::move(work));
}

bool RunOnGtk(Work work) {
    std::shared_ptr<Runtime> runtime = Current();
    if (!runtime) return false;
    // On the GTK thread the work runs inside this call, ahead of work that other threads queued
    // earlier. Elsewhere it is queued, and true then means accepted, not done.
    if (runtime->gtk->OnGtkThread()) {
        work();
        return true;
    }
    return runtime->gtk->Post(std::move(work));
}

bool PostDelegate(Work work) {
    std::shared_ptr<Runtime> runtime = Current();
    return runtime && runtime->delegate->Post(std::move(work));
}

void NotifyClient(CefRefPtr<BrowserImpl> browser, std::function<void(CefClient&, CefRefPtr<BrowserImpl>)> call) {
    // The client is looked up when the callback runs, not when it is queued, and a browser without
    // one is skipped. The closure holds a reference to the browser, so callbacks such as
    // OnBeforeClose still have it after its view is gone.
    PostDelegate([browser = std::move(browser), call = std::move(call)] {
        if (CefRefPtr<CefClient> client = browser->client()) call(*client, browser);
    });
}

CefRefPtr<CefBrowserHost> BrowserImpl::GetHost() { return new HostImpl(this); }

CefRefPtr<CefFrame> BrowserImpl::GetMainFrame() { return new FrameImpl(this); }

void BrowserImpl::StopLoad() {
    const int id = id_;
    RunOnGtk([id] { HostStop(id); });
}

void BrowserImpl::ReloadIgnoreCache() {
    const int id = id_;
    RunOnGtk([id] { HostReloadIgnoreCache(id); });
}

bool BrowserImpl::SendProcessMessage(cef_process_id_t target, CefRefPtr<CefProcessMessage> message) {
    if (target != PID_RENDERER || !message) return false;
    CefRefPtr<CefListValue> arguments = message->GetArgumentList();
    // A message without arguments is refused, so a sender needs at least one item, be it null.
    if (!arguments || arguments->GetSize() == 0) return false;
    const int id = id_;
    // The arguments are encoded here, on the caller's thread, because a list is not thread-safe;
    // changes made to it afterwards do not reach the page. True does not mean that the page
    // received the message.
    return RunOnGtk(
        [id, name = message->GetName().ToString(), args = EncodeTaggedList(*arguments)] { HostSendToPage(id, name, args); });
}

}  // namespace kesto::web::internal

using namespace kesto::web::internal;

bool CefInitialize(const CefMainArgs& /*args*/, const CefSettings& settings, CefRefPtr<CefApp> application) {
    // The checks up to the module's file come before anything is created, so a refused call leaves
    // no state behind and may be repeated.
    if (Current()) {
        KLOG_ERROR("web layer: already initialised");
        return false;
    }
    if (!gdk_display_get_default()) {
        KLOG_ERROR("web layer: GTK has no display; the embedded browser is not available");
        return false;
    }
    const std::filesystem::path module = settings.webkit_module.empty() ? DefaultWebKitModule() : settings.webkit_module;
    std::error_code moduleError;
    // A relative path is refused even when the file exists. The error code keeps an unreadable
    // path from throwing; it counts as missing.
    if (!module.is_absolute() || !std::filesystem::is_regular_file(module, moduleError)) {
        KLOG_ERROR("web layer: the WebKit half (%s) is missing; the embedded browser is not available",
                   module.c_str());
        return false;
    }
    auto runtime = std::make_shared<Runtime>();
    runtime->webkitModule = module;
    // The calling thread is recorded as the GTK thread; OnGtkThread and the check in CefShutdown
    // depend on it.
    runtime->gtk = std::make_unique<GtkQueue>(std::this_thread::get_id());
    // The callback wakes the default main context, in which CefShutdown may be asleep while it
    // waits for the delegate thread to finish.
    runtime->delegate = std::make_unique<DelegateThread>([] { g_main_context_wakeup(nullptr); });
    std::error_code ec;
    // Resolves links and dots in the part of the path that exists; the folder itself need not
    // exist yet.
    runtime->webFolder = std::filesystem::weakly_canonical(std::filesystem::absolute(settings.web_folder, ec), ec);
    runtime->bridgeOrigins = NormalisedOrigins(settings.bridge_origins);
    runtime->mac = settings.mac_address.empty() ? FirstAdapterMac() : settings.mac_address;
    runtime->app = application;
    runtime->locale = settings.locale.empty() ? "zh-CN" : settings.locale.ToString();
    {
        // Published only when its fields are filled, and before the application's handlers are
        // queued, since these may create browsers and need Current() to answer.
        std::lock_guard lock(g_runtimeMutex);
        g_runtime = runtime;
    }
    if (application) {
        runtime->delegate->Post([application] {
            if (CefRefPtr<CefBrowserProcessHandler> handler = application->GetBrowserProcessHandler()) {
                handler->OnContextInitialized();
            }
            if (CefRefPtr<CefRenderProcessHandler> handler = application->GetRenderProcessHandler()) {
                handler->OnWebKitInitialized();
            }
        });
    }
    KLOG_DEBUG("web layer: initialised (web folder %s)", runtime->webFolder.c_str());
    return true;
}

void CefShutdown() {
    std::shared_ptr<Runtime> runtime = Current();
    if (!runtime) return;
    if (!runtime->gtk->OnGtkThread()) {
        KLOG_ERROR("web layer: shutdown must run on the GTK main thread");
        return;
    }
    // The main context runs further down, so a second call can arrive from inside this one; the
    // exchange turns it away.
    if (runtime->closing.exchange(true)) return;
    runtime->closeBegun = true;
    WaitForWebKitLoad();
    // WebKit ends the program when a web process it is launching goes missing under it: the views
    // go only once their launches have settled.
    WaitForWebProcessLaunches(kLaunchSettleLimit);
    // Each closed browser queues its OnBeforeClose, so this has to come before the delegate queue
    // is stopped.
    DestroyAllHosts();
    runtime->delegate->Stop();
    // The delegate thread may still wait for work of this thread (a modal dialog, a task that
    // runs and waits): keep the GTK main context running until it has finished.
    while (!runtime->delegate->Finished()) {
        // Runs the work that the delegate thread may be blocked on, then sleeps until the main
        // context has an event or is woken.
        runtime->gtk->Drain();
        g_main_context_iteration(nullptr, TRUE);
    }
    runtime->delegate->Join();
    {
        // From here Current() is empty and new work is refused. The local pointer keeps the
        // Runtime alive for the steps below.
        std::lock_guard lock(g_runtimeMutex);
        g_runtime.reset();
    }
    runtime->gtk->Close();
    runtime->gtk->Drain();
    {
        // Browsers still waiting for the WebKit half are not made.
        std::lock_guard lock(runtime->webkitMutex);
        runtime->webkitWaiting.clear();
    }
    DestroyAllHosts();
    // The WebKit context holds a plain pointer to the Runtime for its local scheme, so it is
    // released while the Runtime still exists.
    ReleaseWebKit();
    runtime->app = nullptr;
    KLOG_DEBUG("web layer: shut down");
}

bool CefPostTask(CefThreadId threadId, CefRefPtr<CefTask> task) {
    if (threadId != TID_UI || !task) return false;
    return PostDelegate([task] { task->Execute(); });
}

bool CefCurrentlyOn(CefThreadId threadId) {
    std::shared_ptr<Runtime> runtime = Current();
    return threadId == TID_UI && runtime && runtime->delegate->OnThread();
}

CefString CefURIEncode(const CefString& text, bool usePlus) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Works on UTF-8 bytes; unsigned char keeps the shift below from going negative. "é" is C3 A9
    // and becomes "%C3%A9": C3 >> 4 is 12, "C", and C3 & 15 is 3. A "+" in the text becomes "%2B",
    // so it stays distinct from a space written as "+".
    for (const unsigned char c : text.ToString()) {
        if (g_ascii_isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else if (c == ' ' && usePlus) {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

bool CefBrowserHost::CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                                   const CefString& url, const CefBrowserSettings& /*settings*/) {
    std::shared_ptr<Runtime> runtime = Current();
    if (!runtime || runtime->closeBegun || !windowInfo.parent || runtime->webkitFailed) return false;
    // An empty address is a plain request for the blank page and is not reported as refused.
    std::optional<std::string> address =
        url.empty() ? std::optional<std::string>("about:blank") : LoadableAddress(url.ToString(), runtime->webFolder);
    // A refused first address still gives a browser, on the blank page, whose load of it failed.
    const bool refused = !address;
    if (refused) {
        KLOG_ERROR("web layer: refused to open an address that is neither a web address nor a file of the web "
                   "folder");
    }
    // Popups take their ids from the same counter, so an id names one browser within a Runtime.
    CefRefPtr<BrowserImpl> browser = new BrowserImpl(runtime->nextId++, client, false);
    browser->set_url(address.value_or("about:blank"));
    return RunWithWebKit(runtime, [runtime, browser, windowInfo, refused, failed = url.ToString()] {
        // Asked again because the close may have begun while the browser waited for the WebKit
        // half.
        if (runtime->closeBegun) return;
        CreateHost(*runtime, browser, windowInfo);
        // Comes after CreateHost, which queues OnAfterCreated, so the client knows the browser
        // before it hears of the failed load.
        if (refused) ReportRefusedLoad(browser, failed);
    });
}

namespace kesto::web {

void ChooseWebRenderer() { setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0); }

void BeginWebClose() {
    if (std::shared_ptr<Runtime> runtime = Current()) {
        if (!runtime->closeBegun.exchange(true)) KLOG_DEBUG("web layer: the close began; no view is made or loaded");
    }
}

CefRefPtr<CefTask> NewClosureTask(std::function<void()> function) { return new ClosureTask(std::move(function)); }

bool RunOnGtkThreadAndWait(std::function<void()> function) {
    std::shared_ptr<Runtime> runtime = Current();
    if (!runtime) return false;
    if (runtime->gtk->OnGtkThread()) {
        function();
        return true;
    }
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    // The references to this stack frame hold because the caller stays in finished.get() below
    // until the promise is set.
    const bool queued = runtime->gtk->Post([&function, &done] {
        try {
            function();
            done.set_value();
        } catch (...) {
            // An exception is carried back and thrown again by finished.get(), as if the function
            // had been called directly.
            done.set_exception(std::current_exception());
        }
    });
    if (!queued) return false;
    // The wait can last as long as a modal dialog, so the Runtime is not kept alive by it.
    runtime.reset();
    finished.get();
    return true;
}

}  // namespace kesto::web
