// The layer's WebKit half is loaded when the first browser is asked for, from the file the
// settings name, on a thread of its own: a missing file, a relative path, a file that is no
// library, a module of another interface version or one without the entry leave the layer
// without browsers, failing cleanly; the real module after them still works.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <link.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/web/handlers.h"
#include "platform/web/runtime.h"
#include "support/gui_support.h"
#include "support/private_session.h"
#include "support/temp_dirs.h"

namespace {

namespace fs = std::filesystem;
using kesto::test::PrivateSession;
using kesto::test::TempDir;

class CreatedClient : public CefClient, public CefLifeSpanHandler {
public:
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    void OnAfterCreated(CefRefPtr<CefBrowser> made) override {
        {
            std::lock_guard lock(mutex);
            browser = made;
        }
        created = true;
    }
    std::atomic<bool> created{false};
    std::mutex mutex;
    CefRefPtr<CefBrowser> browser;
};

// True when the process has WebKit mapped.
bool WebKitMapped() {
    bool found = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && std::string(info->dlpi_name).find("libwebkit2gtk") != std::string::npos) {
                *static_cast<bool*>(data) = true;
            }
            return 0;
        },
        &found);
    return found;
}

// One X server and one GTK for the whole program: GTK cannot be started again on another display.
class WebKitLoaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        session_ = new PrivateSession;
        gtk_ = session_->ok() && gtk_init_check(nullptr, nullptr);
    }
    static void TearDownTestSuite() {  // GTK is used no more
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(gtk_) << "Xvfb or GTK did not start"; }

private:
    static inline PrivateSession* session_ = nullptr;
    static inline bool gtk_ = false;
};

struct Case {
    const char* name;
    fs::path module;
    bool initialises;
    bool browsers;
};

// The layer's shutdown waits for a load under way: the loading thread runs the module's
// constructors and logs, which must not meet the program's end (a window closed at once).
TEST_F(WebKitLoaderTest, ShutdownWaitsForALoadUnderWay) {
    TempDir folder("kesto-web-loader");
    const fs::path mark = folder.path() / "loaded";
    setenv("KESTO_SLOW_MODULE_MARK", mark.c_str(), 1);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(window), overlay);
    CefSettings settings;
    settings.web_folder = folder.path();
    settings.webkit_module = KESTO_SLOW_MODULE;
    ASSERT_TRUE(CefInitialize({}, settings, nullptr));
    CefRefPtr<CreatedClient> client = new CreatedClient;
    CefWindowInfo info;
    info.SetAsChild(GTK_OVERLAY(overlay), {0, 0, 200, 100});
    info.hidden = true;
    EXPECT_TRUE(CefBrowserHost::CreateBrowser(info, client, "about:blank", {}));  // starts the load
    CefShutdown();
    EXPECT_TRUE(fs::exists(mark)) << "the layer shut down while its module was still loading";
    EXPECT_FALSE(client->created);
    gtk_widget_destroy(window);
    unsetenv("KESTO_SLOW_MODULE_MARK");
}

TEST_F(WebKitLoaderTest, OnlyThisBuildsModuleNamedByAnAbsolutePathGivesBrowsers) {
    TempDir folder("kesto-web-loader");
    const fs::path text = folder.path() / "kesto_web_webkit.so";
    std::ofstream(text) << "not a library\n";
    EXPECT_FALSE(WebKitMapped()) << "the test program itself must not link WebKit";

    const Case cases[] = {
        {"missing", folder.path() / "absent.so", false, false},
        {"relative", "kesto_web_webkit.so", false, false},
        {"not a library", text, true, false},
        {"another version", KESTO_FOREIGN_MODULE, true, false},
        {"no entry", KESTO_ENTRYLESS_MODULE, true, false},
        {"this build's", KESTO_WEBKIT_MODULE, true, true},
    };
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(window), overlay);
    gtk_widget_show_all(window);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CefSettings settings;
        settings.web_folder = folder.path();
        settings.webkit_module = c.module;
        ASSERT_EQ(CefInitialize({}, settings, nullptr), c.initialises);
        if (!c.initialises) continue;
        CefRefPtr<CreatedClient> client = new CreatedClient;
        CefWindowInfo info;
        info.SetAsChild(GTK_OVERLAY(overlay), {0, 0, 200, 100});
        info.hidden = true;
        // The first request waits for the module, loaded on a thread of its own.
        EXPECT_TRUE(CefBrowserHost::CreateBrowser(info, client, "about:blank", {}));
        if (c.browsers) {
            EXPECT_TRUE(kesto::test::RunUntil([&] { return client->created.load(); }, std::chrono::seconds(10)));
            EXPECT_TRUE(WebKitMapped());
        } else {
            // Once the load has failed, every request is refused and none of them made a browser.
            EXPECT_TRUE(kesto::test::RunUntil(
                [&] { return !CefBrowserHost::CreateBrowser(info, client, "about:blank", {}); },
                std::chrono::seconds(10)));
            EXPECT_FALSE(kesto::test::RunUntil([&] { return client->created.load(); }, std::chrono::milliseconds(200)));
            EXPECT_FALSE(WebKitMapped());
        }
        CefShutdown();
    }
    gtk_widget_destroy(window);

    // The module of another version was looked at, never started.
    void* foreign = dlopen(KESTO_FOREIGN_MODULE, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(foreign, nullptr);
    auto opened = reinterpret_cast<int (*)()>(dlsym(foreign, "kesto_foreign_module_opened"));
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened(), 0);
    dlclose(foreign);
}

// The layer over this build's WebKit half, with a window to host browsers and one page in its web
// folder.
class RunningLayer {
public:
    RunningLayer() {
        std::ofstream(folder_ / "page.html") << "<!doctype html><title>page</title><p>page</p>";
        CefSettings settings;
        settings.web_folder = folder_.path();
        settings.webkit_module = KESTO_WEBKIT_MODULE;
        running_ = CefInitialize({}, settings, nullptr);
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        overlay_ = gtk_overlay_new();
        gtk_container_add(GTK_CONTAINER(window_), overlay_);
        gtk_widget_show_all(window_);
    }
    ~RunningLayer() {
        CefShutdown();
        gtk_widget_destroy(window_);
    }
    bool running() const { return running_; }
    CefWindowInfo Info(bool hidden) const {
        CefWindowInfo info;
        info.SetAsChild(GTK_OVERLAY(overlay_), {0, 0, 200, 100});
        info.hidden = hidden;
        return info;
    }
    // A browser made on the blank page, hidden (without a web view) or shown.
    CefRefPtr<CefBrowser> Open(bool hidden) {
        CefRefPtr<CreatedClient> client = new CreatedClient;
        if (!CefBrowserHost::CreateBrowser(Info(hidden), client, "", {})) return nullptr;
        if (!kesto::test::RunUntil([&] { return client->created.load(); }, std::chrono::seconds(20))) return nullptr;
        std::lock_guard lock(client->mutex);
        return client->browser;
    }

private:
    TempDir folder_{"kesto-web-close"};
    bool running_ = false;
    GtkWidget* window_ = nullptr;
    GtkWidget* overlay_ = nullptr;
};

// The web view in a browser's host, or null while it has none.
GtkWidget* ViewOf(const CefRefPtr<CefBrowser>& browser) {
    auto* frame = static_cast<GtkWidget*>(browser->GetHost()->GetWindowHandle());
    if (!frame || !GTK_IS_CONTAINER(frame)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(frame));
    GtkWidget* view = children ? GTK_WIDGET(children->data) : nullptr;
    g_list_free(children);
    return view;
}

// Once the close began nothing makes, loads or shows a view: a hidden browser asked to load or to
// be shown stays without one, a shown one loads nothing, and no browser is made.
TEST_F(WebKitLoaderTest, OnceTheCloseBeganNoViewIsMadeOrLoaded) {
    RunningLayer layer;
    ASSERT_TRUE(layer.running());
    CefRefPtr<CefBrowser> hidden = layer.Open(true);
    CefRefPtr<CefBrowser> shown = layer.Open(false);
    ASSERT_TRUE(hidden && shown);
    ASSERT_EQ(ViewOf(hidden), nullptr);
    ASSERT_TRUE(kesto::test::RunUntil([&] { return ViewOf(shown) != nullptr; }, std::chrono::seconds(10)));

    kesto::web::BeginWebClose();
    hidden->GetMainFrame()->LoadURL("kesto://app/page.html");
    shown->GetMainFrame()->LoadURL("kesto://app/page.html");
    hidden->GetHost()->SetVisible(true);
    shown->ReloadIgnoreCache();
    CefRefPtr<CreatedClient> late = new CreatedClient;
    EXPECT_FALSE(CefBrowserHost::CreateBrowser(layer.Info(false), late, "kesto://app/page.html", {}));
    kesto::test::RunUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(ViewOf(hidden), nullptr) << "a view was made after the close began";
    EXPECT_EQ(shown->GetMainFrame()->GetURL().ToString(), "about:blank");
    EXPECT_FALSE(late->created);
}

// What a web view went through, in order: its load's start ("started", once the web process runs
// it), a failure, its process's end, its going.
struct ViewEvents {
    std::vector<std::string> seen;
    static void LoadChanged(GtkWidget*, int event, gpointer data) {
        if (event == 0) static_cast<ViewEvents*>(data)->seen.push_back("started");  // WEBKIT_LOAD_STARTED
    }
    static gboolean LoadFailed(GtkWidget*, int, char*, GError*, gpointer data) {
        static_cast<ViewEvents*>(data)->seen.push_back("failed");
        return FALSE;
    }
    static void Ended(GtkWidget*, int, gpointer data) { static_cast<ViewEvents*>(data)->seen.push_back("ended"); }
    static void Gone(gpointer data, GObject*) { static_cast<ViewEvents*>(data)->seen.push_back("gone"); }
};

// Watches a view's events.
void Watch(GtkWidget* view, ViewEvents& events) {
    g_signal_connect(view, "load-changed", G_CALLBACK(&ViewEvents::LoadChanged), &events);
    g_signal_connect(view, "load-failed", G_CALLBACK(&ViewEvents::LoadFailed), &events);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(&ViewEvents::Ended), &events);
    g_object_weak_ref(G_OBJECT(view), &ViewEvents::Gone, &events);
}

// A shutdown right after a load began lets the web process being launched for it settle before
// the view goes (WebKit ends the program when a process it launches goes missing under it).
TEST_F(WebKitLoaderTest, TheShutdownLetsAWebProcessBeingLaunchedSettle) {
    ViewEvents first;
    ViewEvents events;
    {
        RunningLayer layer;
        ASSERT_TRUE(layer.running());
        // WebKit's first start (its own helper processes) is over before the view under test loads.
        CefRefPtr<CefBrowser> warm = layer.Open(true);
        ASSERT_TRUE(warm);
        warm->GetMainFrame()->LoadURL("kesto://app/page.html");
        ASSERT_NE(ViewOf(warm), nullptr);
        Watch(ViewOf(warm), first);
        ASSERT_TRUE(kesto::test::RunUntil([&] { return !first.seen.empty(); }, std::chrono::seconds(30)));
        CefRefPtr<CefBrowser> browser = layer.Open(true);
        ASSERT_TRUE(browser);
        browser->GetMainFrame()->LoadURL("kesto://app/page.html");  // makes the view and its process
        GtkWidget* view = ViewOf(browser);
        ASSERT_NE(view, nullptr);
        Watch(view, events);
    }  // the shutdown, at once
    ASSERT_FALSE(events.seen.empty());
    EXPECT_EQ(events.seen.back(), "gone");
    EXPECT_GE(events.seen.size(), 2u) << "the view went while its web process was being launched";
}

}  // namespace
