// Speed of the embedded-browser layer against a plain WebKitWebView in the same run:
//  - 1,000 page -> program -> page message round trips (sendMessage, a delegate's reply, the
//    page's callback), and the messages per second that makes;
//  - the time from creating a browser to the first painted frame of a local page.
// The reference uses WebKit directly: a script message handler and a JavaScript function call.
// Each run opens a new browser; ours and the reference alternate, and a run that never sees its
// page's signal (the last round trip, the painted frame) fails the comparison.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/web/runtime.h"
#include "platform/web/web_session.h"
#include "harness/compare.h"

namespace {

using Clock = std::chrono::steady_clock;
using kesto::test::web::PumpUntil;
// Sets the length of both sides' trip run: LayerTrips passes it in the page's address, and
// OnReferenceMessage ends its run when the page's number reaches it.
constexpr int kRoundTrips = 1000;
const auto kLimit = std::chrono::seconds(120);

// The layer's side of both measurements. The messages a page sends are told apart by name, and
// each closing signal stores its time and then raises the flag that PumpUntil polls.
class BenchClient : public CefClient {
public:
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, cef_process_id_t,
                                  CefRefPtr<CefProcessMessage> message) override {
        const std::string name = message->GetName().ToString();
        if (name == "ping") {
            // Ping 0 starts the clock on arrival, which leaves creating the browser and loading
            // the page out of the trip time. The number goes back unchanged in the reply.
            if (message->GetArgumentList()->GetInt(0) == 0) first = Clock::now();
            CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create("ping");
            reply->GetArgumentList()->SetInt(0, message->GetArgumentList()->GetInt(0));
            browser->SendProcessMessage(PID_RENDERER, reply);
        } else if (name == "finished") {
            last = Clock::now();
            finished = true;
        } else if (name == "painted") {
            painted = Clock::now();
            paintedFlag = true;
        }
        return true;
    }
    // Plain fields, to be read only after the matching flag is seen true: the times are written
    // before the atomic flag is raised, so a waiter that sees it sees them too.
    Clock::time_point first, last, painted;
    std::atomic<bool> finished{false}, paintedFlag{false};
};

struct Reference {
    WebKitWebView* view = nullptr;
    Clock::time_point first, last, painted;
    int count = 0;
    bool finished = false, paintedFlag = false;
};

// One handler serves both reference pages. A string is the paint page's signal; a number is the
// trip page's counter, answered by calling onPing with it, which posts the number plus one.
void OnReferenceMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* ref = static_cast<Reference*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (jsc_value_is_string(value)) {  // "painted"
        ref->painted = Clock::now();
        ref->paintedFlag = true;
        return;
    }
    const int n = jsc_value_to_int32(value);
    if (n == 0) ref->first = Clock::now();
    // The page posts 0 first, and each answer brings the next number: 0 to 999 are answered, and
    // 1,000 arrives as the result of the thousandth call. So `first` to `last` spans 1,000 full
    // trips.
    if (n >= kRoundTrips) {
        ref->last = Clock::now();
        ref->finished = true;
        return;
    }
    GVariantBuilder builder;
    // Every dictionary key becomes a parameter of the function body, so the key "n" must match the
    // name used in "onPing(n);". The -1 says that the body ends at its null character.
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&builder, "{sv}", "n", g_variant_new_int32(n));
    webkit_web_view_call_async_javascript_function(ref->view, "onPing(n);", -1, g_variant_builder_end(&builder),
                                                   nullptr, nullptr, nullptr, nullptr, nullptr);
}

WebKitWebView* ReferenceView(Reference& ref, GtkOverlay* overlay) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Connected before the handler is registered, so that no message can come in unheard. The
    // signal's detail, the registered name and the name in the page's script must be the same
    // word.
    g_signal_connect(content, "script-message-received::reference", G_CALLBACK(OnReferenceMessage), &ref);
    webkit_user_content_manager_register_script_message_handler(content, "reference");
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
    g_object_unref(content);
    g_object_unref(context);
    // The same size as NextPlace gives, so both sides paint equal areas. Without the start
    // alignment the overlay would stretch the view over the whole window.
    gtk_widget_set_size_request(GTK_WIDGET(view), 640, 480);
    gtk_widget_set_halign(GTK_WIDGET(view), GTK_ALIGN_START);
    gtk_widget_set_valign(GTK_WIDGET(view), GTK_ALIGN_START);
    gtk_overlay_add_overlay(overlay, GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));
    ref.view = view;
    return view;
}

struct Bench {
    GtkOverlay* overlay;
    std::filesystem::path web;
    int slot = 0;  // each browser gets a place of its own in the window
};

// Two places side by side, used in turn: slot 0 gives x = 0, slot 1 gives 650, slot 2 gives 0
// again. The right one ends at 1,290, inside the 1,300 wide window.
CefWindowInfo NextPlace(Bench& b) {
    CefWindowInfo info;
    info.SetAsChild(b.overlay, {(b.slot++ % 2) * 650, 0, 640, 480});
    return info;
}

// Each run opens a new browser on the page and waits for its signal; -1 when it never comes.
double LayerPaint(Bench& b) {
    CefRefPtr<BenchClient> client = new BenchClient();
    // Taken before the browser exists, so its creation is part of the figure, as on the reference
    // side.
    const auto start = Clock::now();
    CefBrowserHost::CreateBrowser(NextPlace(b), client, (b.web / "paint.html").string(), {});
    if (!PumpUntil([&] { return client->paintedFlag.load(); }, kLimit)) return -1;
    return std::chrono::duration<double>(client->painted - start).count();
}

double ReferencePaint(Bench& b) {
    Reference ref;
    const auto start = Clock::now();
    webkit_web_view_load_uri(ReferenceView(ref, b.overlay), ("file://" + (b.web / "paint.html").string()).c_str());
    const bool painted = PumpUntil([&] { return ref.paintedFlag; }, kLimit);
    gtk_widget_destroy(GTK_WIDGET(ref.view));  // its handler points at `ref`
    return painted ? std::chrono::duration<double>(ref.painted - start).count() : -1;
}

double LayerTrips(Bench& b) {
    CefRefPtr<BenchClient> client = new BenchClient();
    CefBrowserHost::CreateBrowser(
        NextPlace(b), client, (b.web / ("bridge.html?case=roundtrip&n=" + std::to_string(kRoundTrips))).string(), {});
    if (!PumpUntil([&] { return client->finished.load(); }, kLimit)) return -1;
    return std::chrono::duration<double>(client->last - client->first).count();
}

double ReferenceTrips(Bench& b) {
    Reference ref;
    webkit_web_view_load_uri(ReferenceView(ref, b.overlay), ("file://" + (b.web / "reference.html").string()).c_str());
    const bool finished = PumpUntil([&] { return ref.finished; }, kLimit);
    gtk_widget_destroy(GTK_WIDGET(ref.view));  // its handler points at `ref`
    return finished ? std::chrono::duration<double>(ref.last - ref.first).count() : -1;
}

}  // namespace

int main() {
    kesto::test::web::PrivateSession session;
    if (!session.ok() || !gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    char folderTemplate[] = "/tmp/kesto-web-bench-XXXXXX";
    const std::filesystem::path folder = mkdtemp(folderTemplate);
    std::filesystem::copy(KESTO_WEB_BENCH_PAGES, folder / "web", std::filesystem::copy_options::recursive);
    // The temporary stream is closed at the end of this statement, so the page is complete on disk
    // before a view loads it. Its script posts 0 at load, which starts the exchange without a call
    // from the program.
    std::ofstream(folder / "web" / "reference.html")
        << "<!DOCTYPE html><html><body><script>\n"
           "function onPing(n) { window.webkit.messageHandlers.reference.postMessage(n + 1); }\n"
           "window.webkit.messageHandlers.reference.postMessage(0);\n"
           "</script></body></html>\n";

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1300, 520);
    GtkOverlay* overlay = GTK_OVERLAY(gtk_overlay_new());
    // The drawing area is the overlay's base child; the browsers are laid over it.
    gtk_container_add(GTK_CONTAINER(overlay), gtk_drawing_area_new());
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(overlay));
    gtk_widget_show_all(window);

    CefSettings settings;
    settings.web_folder = folder / "web";
    settings.mac_address = "00-00-00-00-00-00";
    CefInitialize({}, settings, nullptr);

    namespace bench = kesto::bench;
    Bench b{overlay, folder / "web"};
    const auto paint = bench::Alternate([&] { return LayerPaint(b); }, [&] { return ReferencePaint(b); });
    const auto trips = bench::Alternate([&] { return LayerTrips(b); }, [&] { return ReferenceTrips(b); });
    const bool a = bench::Report("browser layer first paint of a local page vs plain WebKitWebView", paint);
    // Both reports are made before the results are joined, so a failed first comparison does not
    // hide the second.
    const bool c = bench::Report("browser layer 1,000 message round trips vs plain WebKitWebView", trips);

    CefShutdown();
    gtk_widget_destroy(window);
    std::filesystem::remove_all(folder);
    return a && c ? 0 : 1;
}
