// "batch_apps_status_message" for 500 apps from the store stand-in page against phonesim: the
// round trip the page observes (sendMessage to its callback) and the reply's size, against the
// download manager's BatchFetchAppStatus for the same 500 tasks in the same run. The ratio is the
// bridge's and the JSON's cost on top of the phone request. Each run checks its answer (500 apps,
// the installed half reported installed).

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <list>
#include <sstream>

#include "connection/socket/device_connection_manager.h"
#include "harness/compare.h"
#include "phonesim/apps/apps_model.h"
#include "phonesim/link/link_server.h"
#include "phonesim/model/phone_model.h"
#include "platform/os/encoding.h"
#include "platform/web/runtime.h"
#include "platform/web/web_session.h"
#include "services/download/download_manager.h"
#include "support/fake_http/fake_http_server.h"
#include "support/main_loop_pump.h"
#include "support/private_session.h"
#include "support/recording_bus.h"
#include "support/temp_dirs.h"
#include "webview/app_process_message_delegate.h"
#include "webview/cef_web_client.h"
#include "webview/store_services.h"

namespace {

using kesto::test::PumpUntil;
// Must stay even: the phone installs apps 0, 2, ... 498, which is 250, and the checks expect kApps
// / 2. With 501 the phone would hold 251 against an expected 250.
constexpr int kApps = 500;

// The phone, the page's request and the direct tasks all take their names from here; a different
// spelling in one of them would leave its apps without a match.
std::string Package(int i) { return "com.bench.app" + std::to_string(i); }

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds [{"package":"com.bench.app0","versioncode":1,"contentid":"c0"},...], with a comma before
// each item but the first.
std::string BatchRequest() {
    std::string text = "[";
    for (int i = 0; i < kApps; ++i) {
        text += (i ? "," : "") + std::string(R"({"package":")") + Package(i) +
                R"(","versioncode":1,"contentid":"c)" + std::to_string(i) + "\"}";
    }
    return text + "]";
}

// The result is JSON text, so callers compare a boolean with "true" and parse a number from its
// digits.
std::string Evaluate(const CefRefPtr<CefBrowser>& browser, const std::string& script) {
    return kesto::test::web::EvaluateJson(kesto::test::web::ViewIn(browser->GetHost()->GetWindowHandle()),
                                          script);
}

struct Page {
    CefRefPtr<CefBrowser> browser;
    int received = 0;
    std::vector<double> roundTrips;  // milliseconds, as the page saw them
    std::size_t replySize = 0;

    // One request; true when the reply holds every app and the installed half says so.
    bool Ask(const std::string& request) {
        Evaluate(browser, "send('batch_apps_status_message', " + Quote(request) + "); true");
        // Counts requests sent, so request k is answered by window.received[k - 1]. One request at
        // a time is assumed, since window.sentAt holds a single start time.
        ++received;
        const std::string count = "window.received.length >= " + std::to_string(received);
        if (!PumpUntil([&] { return Evaluate(browser, count) == "true"; }, std::chrono::seconds(60)))
            return false;
        const std::string last = "window.received[" + std::to_string(received - 1) + "]";
        // Both times come from the page itself, so the polling in PumpUntil, which only notices
        // the reply later, does not lengthen the figure.
        roundTrips.push_back(std::stod(Evaluate(browser, last + ".at - window.sentAt")));
        replySize = std::stoul(Evaluate(browser, last + ".text.length"));
        return Evaluate(browser,
                        last + ".parsed.length === " + std::to_string(kApps) + " && " + last +
                            ".parsed.filter(function (a) { return a.install_status === 1; }).length === " +
                            std::to_string(kApps / 2)) == "true";
    }
    // Makes a single-quoted JavaScript literal: it's becomes 'it\'s'. Only the apostrophe is
    // escaped, so the text must have no backslash or line break; BatchRequest produces neither.
    static std::string Quote(const std::string& text) {
        std::string quoted = "'";
        for (char c : text) quoted += c == '\'' ? std::string("\\'") : std::string(1, c);
        return quoted + "'";
    }
};

// phonesim with every other of the 500 apps installed, and the program's link to it.
struct SimulatedPhone {
    // The apps are in place before the server listens, and the bus is hooked up before the link
    // starts, so the connected message cannot be missed.
    SimulatedPhone()
        : server(model),
          names(kesto::connection::DataChannelNames().begin(), kesto::connection::DataChannelNames().end()),
          link(names, {}) {
        for (int i = 0; i < kApps; i += 2) {
            kesto::phonesim::SimApp app;
            app.package = Package(i);
            app.versionCode = 7;
            apps.Install(app);
        }
        const uint16_t port = server.Listen();
        server.SetRequestHook(apps.Hook());
        kesto::connection::SetMainWindowPoster(&bus);
        link.SetMessageHandler(&bus);
        link.SetAddress("127.0.0.1", port);
        link.StartAllConnections();
        kesto::bench::Require(
            bus.WaitForMessage(kesto::WM_SOCKET_CONNECTION_EVENT, kesto::SOCKET_CONNECTED, 0),
            "the phone link");
    }
    ~SimulatedPhone() {
        kesto::connection::SetMainWindowPoster(nullptr);
        server.Stop();
    }

    // The order matters. `link` is built from `names`, which must come before it, and members are
    // destroyed in reverse, so `link` goes while the bus and the server it uses are still there.
    kesto::phonesim::PhoneModel model;
    kesto::phonesim::AppsModel apps;
    kesto::phonesim::LinkServer server;
    kesto::test::RecordingBus bus;
    std::deque<std::string> names;
    kesto::connection::DeviceConnectionManager link;
};

// A window with one browser on the store stand-in, whose client answers the app-store messages.
struct StoreWindow {
    explicit StoreWindow(const std::string& url) : client(new kesto::webview::CCefWebClient()) {
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkOverlay* overlay = GTK_OVERLAY(gtk_overlay_new());
        gtk_container_add(GTK_CONTAINER(overlay), gtk_drawing_area_new());
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(overlay));
        gtk_widget_show_all(window);
        // The delegate is added before the browser is created, so the page's first message already
        // finds it.
        client->AddProcessMessageDelegate(new kesto::webview::AppProcessMessageDelegate());
        CefWindowInfo info;
        info.SetAsChild(overlay, {0, 0, 640, 480});
        CefBrowserHost::CreateBrowser(info, client, url, {});
        // The assignment inside the condition is intended: each poll stores what the client has,
        // and the wait ends once it is not null. The check of page.browser below then keeps
        // Evaluate from a null browser if the wait ran out.
        PumpUntil([&] { return bool(page.browser = client->GetBrowser()); });
        kesto::bench::Require(page.browser && PumpUntil([&] {
                                  return Evaluate(page.browser, "window.storeReady === true") == "true";
                              }),
                              "the store page");
    }
    // The wait gives the client turns of the main loop in which to drop its browser; after five
    // seconds it goes on regardless. main calls this before CefShutdown.
    void Close() {
        gtk_widget_destroy(window);
        PumpUntil([&] { return !client->GetBrowser(); }, std::chrono::seconds(5));
    }

    GtkWidget* window = nullptr;
    CefRefPtr<kesto::webview::CCefWebClient> client;
    Page page;
};

// Sorts its own copy, so the caller's order stays. Of 10 values, share 0.95 gives index 9 (9.5 cut
// down) and 0.5 gives index 5; the min keeps a share of 1 on the last one. Needs at least one
// value.
double Percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(share * values.size()))];
}

}  // namespace

int main() {
    kesto::test::PrivateSession session;
    kesto::bench::Require(session.ok() && gtk_init_check(nullptr, nullptr), "a private display");
    kesto::test::TempHome home;
    kesto::test::TempDir root;

    // Declared before `downloads`, which is given a pointer to phone.link in its settings, so the
    // phone is destroyed after it.
    SimulatedPhone phone;
    kesto::services::DownloadManagerSettings settings;
    settings.downloadRoot = kesto::platform::WideFromPath(root.path());
    settings.iconFolder = kesto::platform::WideFromPath(root / "icons");
    settings.connection = &phone.link;
    kesto::services::DownloadManager downloads(settings);
    kesto::webview::SetStoreDownloadManager(&downloads);

    kesto::test::FakeHttpServer store;
    store.route("/www/appstore", {200,
                                  {{"Content-Type", "text/html; charset=utf-8"}},
                                  ReadFile(kesto::test::TestsSourceDir() / "support/web/appstore.html")});
    CefSettings web;
    web.web_folder = root.path();
    web.bridge_origins = {store.url("")};
    kesto::bench::Require(CefInitialize({}, web, nullptr), "the browser layer");
    StoreWindow window(store.url("/www/appstore"));
    Page& page = window.page;
    const std::string request = BatchRequest();
    const auto comparison = kesto::bench::Alternate(
        // Ours: the round trip as the page measured it (performance.now() around sendMessage).
        [&] { return page.Ask(request) ? page.roundTrips.back() / 1000.0 : -1.0; },
        [&] {
            return kesto::bench::Timed([&] {
                // Built anew in each run because the fetch writes its answer into the tasks. Every
                // status starts as 2, so a 1 can only come from this run's BatchFetchAppStatus;
                // `owned` keeps the tasks alive behind the bare pointers.
                std::list<std::unique_ptr<DownloadTaskInfo>> owned;
                std::list<DownloadTaskInfo*> tasks;
                for (int i = 0; i < kApps; ++i) {
                    auto task = std::make_unique<DownloadTaskInfo>();
                    auto app = std::make_shared<AppInfo>();
                    app->packageName = Package(i);
                    task->app = app;
                    task->contentId = "c" + std::to_string(i);
                    task->status = 2;
                    tasks.push_back(task.get());
                    owned.push_back(std::move(task));
                }
                downloads.BatchFetchAppStatus(tasks);
                return std::count_if(tasks.begin(), tasks.end(), [](auto* t) { return t->status == 1; }) ==
                       kApps / 2;
            });
        });
    const bool ok = kesto::bench::Report("webview/batch_apps_status_500", comparison);
    char figure[96];
    std::snprintf(figure, sizeof figure, "p50 %.1f ms, p95 %.1f ms", Percentile(page.roundTrips, 0.5),
                  Percentile(page.roundTrips, 0.95));
    kesto::bench::ReportFigure("webview/batch_apps_status_500 page round trip", figure, "-");
    kesto::bench::ReportFigure("webview/batch_apps_status_500 reply size",
                               std::to_string(page.replySize) + " bytes", "-");

    // The browser goes first, then the layer, and the manager is unhooked while it still exists,
    // since `downloads` is destroyed only when main returns.
    window.Close();
    CefShutdown();
    kesto::webview::SetStoreDownloadManager(nullptr);
    return ok ? 0 : 1;
}
