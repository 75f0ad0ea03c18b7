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
    void OnAfterCreated(CefRefPtr<CefBrowser>) override { created = true; }
    std::atomic<bool> created{false};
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

}  // namespace
