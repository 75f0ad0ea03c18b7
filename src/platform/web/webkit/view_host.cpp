// The layer's WebKit half (webkit_backend.h): the GTK-thread side of browsers, the web view in its
// host overlay or popup window, the WebKit context with the local scheme, the page bridge's
// scripts and message handlers, and WebKit's signals turned into client callbacks.

#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <map>
#include <random>

#include "platform/os/log.h"
#include "platform/web/internal/bridge_codec.h"
#include "platform/web/internal/webkit_backend.h"

namespace kesto::web::internal {

// The GTK-side state of one browser, owned by g_hosts under its id. A main browser has a frame
// from the start and gets its view when it is first shown or loaded; a popup has no frame, gets
// its view at once and its window when WebKit is ready to show it. Signal handlers hold the id,
// not a pointer to this.
struct ViewHost {
    int id = 0;
    CefRefPtr<BrowserImpl> browser;
    GtkOverlay* overlay = nullptr;  // weak
    GtkWidget* frame = nullptr;     // clip container inside the overlay (main browsers)
    GtkWidget* window = nullptr;    // top-level window (popups)
    // Null until Materialise. The host holds its own reference to the view and to the content
    // manager, so both outlast the widgets around them until DestroyHost.
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
    // Random for each host. It is written into the bridge script, and a page message has to bring
    // it back.
    std::string token;
    // The address to load as soon as the view exists; empty once it has been handed to WebKit.
    std::string pendingUrl;
    // The whole page's rectangle within the overlay. The clip, in the same coordinates, limits the
    // part that shows.
    CefRect bounds;
    std::optional<CefRect> clip;
    // What the program asked for; an empty clip can still keep the frame hidden.
    bool visible = false;
    // The current load has replaced the old page; OnLoadEnd is reported only for such loads.
    bool committed = false;
    bool failed = false;
    int status = 0;
    // The link last reported under the pointer, kept so that moving within it is not reported
    // again.
    std::string statusText;
    // The drag over the view was reported; cleared when it leaves or drops.
    bool dragNotified = false;
    // The reload after an ended web process: pending (its timer), or spent since the last load
    // asked for (Load, a reload by the user).
    guint reloadTimer = 0;
    bool reloadSpent = false;
    // The ended process's load error was reported since the last load asked for: later ends (of
    // the error page's process) are not reported again.
    bool endReported = false;
    // A load began and WebKit has not yet told of the web process running it.
    bool awaitingProcess = false;
};

namespace {

// The layer this half works for, and what it made; GTK thread.
LayerServices* g_layer = nullptr;
// Shared by the views and made with the first of them. The settings below are shared in the same
// way.
WebKitWebContext* g_context = nullptr;
WebKitSettings* g_settings = nullptr;
// Ordered by id. Ids grow, so a popup comes after the view that opened it, which DestroyAllHosts
// relies on.
std::map<int, std::unique_ptr<ViewHost>> g_hosts;

// Signals and timers carry the id in the pointer itself. A late one then finds no host instead of
// a freed one, and DestroyHost can disconnect by this value.
gpointer Tag(int id) { return GINT_TO_POINTER(id); }

ViewHost* FindHost(int id) {
    // After the shutdown has taken the Runtime away, lookups find nothing.
    if (!g_layer->Current()) return nullptr;
    auto it = g_hosts.find(id);
    return it == g_hosts.end() ? nullptr : it->second.get();
}

ViewHost* HostOf(gpointer data) { return FindHost(GPOINTER_TO_INT(data)); }

// The close began: no view is made, loaded or reloaded.
bool CloseBegun() {
    // A layer that is no longer running counts as closing.
    std::shared_ptr<Runtime> runtime = g_layer->Current();
    return !runtime || runtime->closeBegun;
}

// A load the program or the user asked for: the reload after an ended process is given back.
void LoadAsked(ViewHost& host) {
    host.reloadSpent = false;
    host.endReported = false;
}

std::string RandomToken() {
    std::random_device device;
    // Four numbers of 8 hex digits make 32 characters plus the end mark. Each call writes 9 bytes
    // at i * 8, and the next one overwrites the end mark; the last fills bytes 24 to 32.
    char buf[33];
    for (int i = 0; i < 4; ++i) std::snprintf(buf + i * 8, 9, "%08x", static_cast<unsigned>(device()));
    return buf;
}

std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

void Notify(ViewHost& host, std::function<void(CefClient&, CefRefPtr<BrowserImpl>)> call) {
    // The call runs later on the delegate thread, when the host may be gone: closures passed in
    // must capture copies of its fields, not the host.
    g_layer->NotifyClient(host.browser, std::move(call));
}

// --- placement ---------------------------------------------------------------------------------

void ApplyPlacement(ViewHost& host) {
    // Popups have no frame; their window places the view.
    if (!host.frame) return;
    CefRect visible = host.bounds;
    if (host.clip) {
        // Intersects the page with the clip. Bounds {10, 20, 300, 200} and clip {50, 0, 100, 100}
        // give left 50, top 20, right 150 and bottom 100, so {50, 20, 100, 80}.
        const int left = std::max(visible.x, host.clip->x);
        const int top = std::max(visible.y, host.clip->y);
        const int right = std::min(visible.x + visible.width, host.clip->x + host.clip->width);
        const int bottom = std::min(visible.y + visible.height, host.clip->y + host.clip->height);
        visible = {left, top, right - left, bottom - top};
    }
    // The position becomes a margin, which cannot be negative, so the part left of the overlay is
    // cut off: x -30 and width 200 become x 0 and width 170.
    if (visible.x < 0) {
        visible.width += visible.x;
        visible.x = 0;
    }
    if (visible.y < 0) {
        visible.height += visible.y;
        visible.y = 0;
    }
    // A clip that misses the page leaves a width or height of zero or less, which must not reach
    // the size request.
    if (visible.IsEmpty() || !host.visible) {
        gtk_widget_hide(host.frame);
        return;
    }
    gtk_widget_set_margin_start(host.frame, visible.x);
    gtk_widget_set_margin_top(host.frame, visible.y);
    gtk_widget_set_size_request(host.frame, visible.width, visible.height);
    gtk_layout_set_size(GTK_LAYOUT(host.frame), static_cast<guint>(visible.width), static_cast<guint>(visible.height));
    if (host.view) {
        GtkWidget* view = GTK_WIDGET(host.view);
        // The view keeps the page's full size, so that clipping does not lay the page out again;
        // GTK needs at least 1. The view is moved within the frame instead: in the example above
        // by 10 - 50 = -40 across and 20 - 20 = 0 down.
        gtk_widget_set_size_request(view, std::max(host.bounds.width, 1), std::max(host.bounds.height, 1));
        gtk_layout_move(GTK_LAYOUT(host.frame), view, host.bounds.x - visible.x, host.bounds.y - visible.y);
    }
    // Shown last, when position and size are set, so the frame does not appear in its old place.
    gtk_widget_show(host.frame);
}

// --- signals -----------------------------------------------------------------------------------

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    ViewHost* host = HostOf(data);
    if (!host) return;
    // Any load event shows that the launch has got through, so the shutdown need not wait for this
    // view.
    host->awaitingProcess = false;
    switch (event) {
        // Clears what the previous load left, so its commit or status is not taken for this
        // load's.
        case WEBKIT_LOAD_STARTED:
            host->committed = false;
            host->failed = false;
            host->status = 0;
            break;
        case WEBKIT_LOAD_COMMITTED: {
            host->committed = true;
            WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
            // There may be no resource or response yet; the status is then 0.
            WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
            host->status = response ? static_cast<int>(webkit_uri_response_get_status_code(response)) : 0;
            Notify(*host, [](CefClient& client, CefRefPtr<BrowserImpl> browser) {
                if (auto handler = client.GetLoadHandler()) handler->OnLoadStart(browser, browser->GetMainFrame());
            });
            break;
        }
        case WEBKIT_LOAD_FINISHED:
            // WebKit also sends FINISHED after a failed load. When a connection is refused nothing
            // was committed, so the client hears OnLoadError without an OnLoadEnd.
            if (host->committed) {
                Notify(*host, [status = host->status](CefClient& client, CefRefPtr<BrowserImpl> browser) {
                    if (auto handler = client.GetLoadHandler()) {
                        handler->OnLoadEnd(browser, browser->GetMainFrame(), status);
                    }
                });
            }
            break;
        default: break;
    }
}

void ReportLoadError(ViewHost& host, cef_errorcode_t code, std::string text, std::string failedUrl) {
    // Takes its texts by value because WebKit's error and address are gone by the time the
    // delegate thread runs this.
    Notify(host, [code, text = std::move(text), failedUrl = std::move(failedUrl)](CefClient& client,
                                                                                  CefRefPtr<BrowserImpl> browser) {
        if (auto handler = client.GetLoadHandler()) {
            handler->OnLoadError(browser, browser->GetMainFrame(), code, text, failedUrl);
        }
    });
}

gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingUri, GError* error, gpointer data) {
    ViewHost* host = HostOf(data);
    if (!host || !error) return FALSE;
    // A failure also settles the launch; without this the shutdown could wait its full limit for
    // this view.
    host->awaitingProcess = false;
    host->failed = true;
    const cef_errorcode_t code = MapLoadError(error->domain, error->code);
    KLOG_DEBUG("web layer: browser %d load failed (%s %d -> %d)", host->id, g_quark_to_string(error->domain),
               error->code, static_cast<int>(code));
    ReportLoadError(*host, code, Text(error->message), Text(failingUri));
    // No built-in error page: it would race the error page a load handler opens.
    return TRUE;
}

// A view whose web process ended is reloaded once, kReloadAfterEnd later; views whose processes
// ended together (their display went, the machine ran short of memory) are reloaded one after
// another, kReloadAfterEnd apart, so that a cause that is still there does not meet a new process
// for every view at once. A process that ends again before the next load asked for is not
// reloaded again: the view reports a load error for its page instead, whose error page offers the
// retry (a load asked for, which gives the reload back).
constexpr gint64 kReloadAfterEnd = 1000 * 1000;  // µs
gint64 g_lastReloadAt = 0;                        // monotonic µs of the latest reload planned

gboolean ReloadAfterEnd(gpointer data) {
    if (ViewHost* host = HostOf(data)) {
        // The source ends with this call. Its id is cleared first, so that DestroyHost does not
        // remove a source that no longer exists.
        host->reloadTimer = 0;
        if (host->view && !CloseBegun()) {
            KLOG_INFO("web layer: browser %d is reloaded after its web process ended", host->id);
            // The reload starts a new web process, which the shutdown has to wait for like a first
            // launch.
            host->awaitingProcess = true;
            webkit_web_view_reload(host->view);
        }
    }
    return G_SOURCE_REMOVE;
}

// Goes through three stages between two loads asked for: the first end plans a reload, the next
// one reports a load error, and later ones are only logged. The client is told of the ended
// process each time.
void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    ViewHost* host = HostOf(data);
    if (!host) return;
    // Reasons other than a crash, such as the memory limit, are reported as killed.
    const cef_termination_status_t status = reason == WEBKIT_WEB_PROCESS_CRASHED ? TS_PROCESS_CRASHED
                                                                                  : TS_PROCESS_WAS_KILLED;
    host->awaitingProcess = false;
    KLOG_ERROR("web layer: the web process of browser %d ended (%d)", host->id, static_cast<int>(reason));
    Notify(*host, [status](CefClient& client, CefRefPtr<BrowserImpl> browser) {
        if (auto handler = client.GetLoadHandler()) handler->OnRenderProcessTerminated(browser, status);
    });
    if (host->reloadTimer != 0) return;  // the reload planned comes
    if (host->reloadSpent) {
        if (host->endReported) {
            KLOG_ERROR("web layer: browser %d stays as it is until a new load", host->id);
            return;
        }
        KLOG_ERROR("web layer: browser %d is not reloaded again before a new load", host->id);
        host->endReported = true;
        ReportLoadError(*host, ERR_FAILED, "the web process ended", host->browser->url());
        return;
    }
    // Spent when the reload is planned, not when it has worked, so a process that dies during the
    // reload does not earn another.
    host->reloadSpent = true;
    const gint64 now = g_get_monotonic_time();
    // Takes the next free place after the latest reload planned. If three views end together at 10
    // s, they get 11, 12 and 13 s, that is delays of 1000, 2000 and 3000 ms. An old plan in the
    // past has no effect, since now is then the larger.
    g_lastReloadAt = std::max(now, g_lastReloadAt) + kReloadAfterEnd;
    // Adding 999 rounds the microseconds up to whole milliseconds, so the timer is not set short
    // of its place.
    host->reloadTimer =
        g_timeout_add(static_cast<guint>((g_lastReloadAt - now + 999) / 1000), ReloadAfterEnd, data);
}

void OnUriChanged(WebKitWebView* view, GParamSpec*, gpointer data) {
    ViewHost* host = HostOf(data);
    if (!host) return;
    std::string uri = Text(webkit_web_view_get_uri(view));
    // Updated here on the GTK thread, before the client is told, so a client asking for the
    // address inside the callback does not get the previous one.
    host->browser->set_url(uri);
    Notify(*host, [uri](CefClient& client, CefRefPtr<BrowserImpl> browser) {
        if (auto handler = client.GetDisplayHandler()) handler->OnAddressChange(browser, browser->GetMainFrame(), uri);
    });
}

void OnTitleChanged(WebKitWebView* view, GParamSpec*, gpointer data) {
    ViewHost* host = HostOf(data);
    if (!host) return;
    Notify(*host, [title = Text(webkit_web_view_get_title(view))](CefClient& client, CefRefPtr<BrowserImpl> browser) {
        if (auto handler = client.GetDisplayHandler()) handler->OnTitleChange(browser, title);
    });
}

void OnMouseTargetChanged(WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer data) {
    ViewHost* host = HostOf(data);
    if (!host) return;
    std::string link =
        webkit_hit_test_result_context_is_link(hit) ? Text(webkit_hit_test_result_get_link_uri(hit)) : std::string();
    // The signal comes with each new element under the pointer; only a change of link is passed
    // on. Leaving a link reports an empty text once.
    if (link == host->statusText) return;
    host->statusText = link;
    Notify(*host, [link](CefClient& client, CefRefPtr<BrowserImpl> browser) {
        if (auto handler = client.GetDisplayHandler()) handler->OnStatusMessage(browser, link);
    });
}

void OnResourceLoadStarted(WebKitWebView*, WebKitWebResource*, WebKitURIRequest* request, gpointer data);

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
    // For other decisions, such as those on responses, FALSE leaves WebKit's default in force.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && g_ascii_strncasecmp(uri, "file:", 5) == 0) {
        // Pages never open files; the program's own pages come through the local scheme.
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // The user's own navigation (a link, the error page's retry) is a load asked for.
    ViewHost* host = HostOf(data);
    // A navigation by script does not count, or a page that redirects itself could renew its
    // reload. A new window does not count either, since it leaves this view's page alone.
    if (host && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && webkit_navigation_action_is_user_gesture(action))
        LoadAsked(*host);
    return FALSE;
}

void ReloadView(int id) {
    ViewHost* host = FindHost(id);
    // Checked again because this may come through the queue, after the view was closed or the
    // close began.
    if (!host || !host->view || CloseBegun()) return;
    LoadAsked(*host);
    host->awaitingProcess = true;
    webkit_web_view_reload_bypass_cache(host->view);
}

void OnReloadActivated(GSimpleAction*, GVariant*, gpointer data) {
    ViewHost* host = HostOf(data);
    if (!host) return;
    const int id = host->id;
    // The client decides on the delegate thread, and the GTK thread does not wait for the answer.
    // An unhandled reload therefore comes back as queued work with the id, not the host.
    Notify(*host, [id](CefClient& client, CefRefPtr<BrowserImpl> browser) {
        CefRefPtr<CefContextMenuHandler> handler = client.GetContextMenuHandler();
        const bool handled = handler && handler->OnContextMenuCommand(browser, browser->GetMainFrame(),
                                                                      CefContextMenuHandler::kReloadCommandId, 0);
        if (!handled) g_layer->PostGtk([id] { ReloadView(id); });
    });
}

gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer data) {
    // The menu holds nothing but the reload item. FALSE below lets WebKit show the menu as changed
    // here.
    webkit_context_menu_remove_all(menu);
    GSimpleAction* action = g_simple_action_new("kesto-reload", nullptr);
    g_signal_connect(action, "activate", G_CALLBACK(OnReloadActivated), data);
    webkit_context_menu_append(menu, webkit_context_menu_item_new_from_gaction(G_ACTION(action), "刷新(_R)", nullptr));
    // The menu item keeps its own reference to the action.
    g_object_unref(action);
    return FALSE;
}

gboolean OnDragMotion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer data) {
    // An action of 0 tells the drag's source that nothing can be dropped here. TRUE below keeps
    // WebKit's own drag handling from running and offering the drop to the page.
    gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
    ViewHost* host = HostOf(data);
    // Motion arrives again and again during a drag; the client hears of it once until the drag
    // leaves or drops.
    if (host && !host->dragNotified) {
        host->dragNotified = true;
        Notify(*host, [](CefClient& client, CefRefPtr<BrowserImpl> browser) {
            if (auto handler = client.GetDragHandler()) handler->OnDragEnter(browser);
        });
    }
    return TRUE;
}

void OnDragLeave(GtkWidget*, GdkDragContext*, guint, gpointer data) {
    if (ViewHost* host = HostOf(data)) host->dragNotified = false;
}

gboolean OnDragDrop(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer data) {
    // Ends the drag as failed and without deleting the source's data.
    gtk_drag_finish(context, FALSE, FALSE, time);
    if (ViewHost* host = HostOf(data)) host->dragNotified = false;
    return TRUE;
}

gboolean OnFocusIn(GtkWidget*, GdkEvent*, gpointer data) {
    if (ViewHost* host = HostOf(data)) {
        Notify(*host, [](CefClient& client, CefRefPtr<BrowserImpl> browser) {
            if (auto handler = client.GetFocusHandler()) handler->OnGotFocus(browser);
        });
    }
    // WebKit still has to handle the event itself to give the page the keyboard.
    return FALSE;
}

// A short string property (a page message's token or name, a console line); empty when it is
// missing, not a string or longer than `maxUnits` (not converted then).
std::string StringProperty(JSCValue* object, const char* name, std::size_t maxUnits = kMaxMessageNameUnits) {
    JSCValue* value = jsc_value_object_get_property(object, name);
    std::optional<std::string> text = ShortString(value, maxUnits);
    if (value) g_object_unref(value);
    return text.value_or(std::string());
}

void OnBridgeMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    ViewHost* host = HostOf(data);
    std::shared_ptr<Runtime> runtime = g_layer->Current();
    if (!host || !host->view || !runtime) return;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_object(value)) return;
    // A message needs both the token of this host's bridge script and a page whose present address
    // has a bridge origin. The address is read now, since the view may have moved on from the page
    // that got the script.
    if (StringProperty(value, "t") != host->token ||
        !IsBridgeOrigin(*runtime, Text(webkit_web_view_get_uri(host->view)))) {
        KLOG_ERROR("web layer: dropped a page message of browser %d from a page without the bridge", host->id);
        return;
    }
    const std::string name = StringProperty(value, "n");
    if (name.empty()) return;
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
    JSCValue* args = jsc_value_object_get_property(value, "a");
    // Missing, null or undefined arguments mean an empty list. If decoding fails halfway, the
    // message is dropped with its partly filled list.
    const bool ok = !args || jsc_value_is_null(args) || jsc_value_is_undefined(args) ||
                    DecodeTaggedList(args, *message->GetArgumentList());
    if (args) g_object_unref(args);
    if (!ok) {
        KLOG_ERROR("web layer: dropped the malformed page message %s of browser %d", name.c_str(), host->id);
        return;
    }
    KLOG_DEBUG("ClientAppExtensionHandler::Execute %d, %s, %s, %s", host->id, "", "sendMessage", name.c_str());
    // From here the message belongs to the delegate thread; its list is not thread-safe and must
    // not be touched on this one again.
    Notify(*host, [message](CefClient& client, CefRefPtr<BrowserImpl> browser) {
        client.OnProcessMessageReceived(browser, PID_RENDERER, message);
    });
}

void OnConsoleMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    ViewHost* host = HostOf(data);
    if (!host) return;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_object(value)) return;
    // The console script cuts lines at 4,096 and sources at 2,048 units; a page posting longer
    // ones itself gets them dropped unread.
    std::string text = StringProperty(value, "m", 4096);
    std::string source = StringProperty(value, "s", 2048);
    JSCValue* lineValue = jsc_value_object_get_property(value, "l");
    // A line that is missing or not a number is reported as 0.
    const int line = lineValue && jsc_value_is_number(lineValue) ? jsc_value_to_int32(lineValue) : 0;
    if (lineValue) g_object_unref(lineValue);
    Notify(*host, [text, source, line](CefClient& client, CefRefPtr<BrowserImpl> browser) {
        if (auto handler = client.GetDisplayHandler()) handler->OnConsoleMessage(browser, text, source, line);
    });
}

void DestroyHost(int id, bool widgetsGone);

// The frame is going away together with its overlay, so DestroyHost must not destroy the widgets a
// second time.
void OnFrameDestroyed(GtkWidget*, gpointer data) { DestroyHost(GPOINTER_TO_INT(data), true); }

gboolean OnPopupDelete(GtkWidget*, GdkEvent*, gpointer data) {
    DestroyHost(GPOINTER_TO_INT(data), false);
    // Keeps GTK from destroying the window itself, which DestroyHost has already done.
    return TRUE;
}

void OnClose(WebKitWebView*, gpointer data) {
    ViewHost* host = HostOf(data);
    if (!host) return;
    const int id = host->id;
    Notify(*host, [id](CefClient& client, CefRefPtr<BrowserImpl> browser) {
        CefRefPtr<CefLifeSpanHandler> handler = client.GetLifeSpanHandler();
        // A client that answers true from DoClose keeps the view. Otherwise the view is destroyed
        // back on the GTK thread, by id, since it may have been closed meanwhile.
        if (!handler || !handler->DoClose(browser)) g_layer->PostGtk([id] { DestroyHost(id, false); });
    });
}

GtkWidget* OnCreatePopup(WebKitWebView* view, WebKitNavigationAction* action, gpointer data);
void OnReadyToShow(WebKitWebView* view, gpointer data);

// --- web views ---------------------------------------------------------------------------------

WebKitUserContentManager* MakeContent(const Runtime& runtime, ViewHost& host) {
    // Each host has its own manager, because the bridge script contains the host's token.
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Connected before the handlers are registered, so no message can arrive unheard. The name
    // after the colons has to be the one registered below, or the signal does not fire.
    g_signal_connect(content, "script-message-received::kestopc", G_CALLBACK(OnBridgeMessage), Tag(host.id));
    g_signal_connect(content, "script-message-received::kestoconsole", G_CALLBACK(OnConsoleMessage), Tag(host.id));
    // Registered in the bridge's script world, so the page's own scripts do not see this handler;
    // the console handler below is in the page's world.
    webkit_user_content_manager_register_script_message_handler_in_world(content, kBridgeHandler, kBridgeWorld);
    webkit_user_content_manager_register_script_message_handler(content, kConsoleHandler);

    std::vector<std::string> patterns;
    for (const std::string& origin : runtime.bridgeOrigins) patterns.push_back(OriginPattern(origin));
    // These pointers lead into the strings of patterns, so they are taken only when that vector
    // has stopped growing. WebKit expects the list to end with a null.
    std::vector<const gchar*> allow;
    for (const std::string& pattern : patterns) allow.push_back(pattern.c_str());
    allow.push_back(nullptr);

    const std::string pageScript = PageWorldScript(runtime.mac, runtime.bridgeOrigins);
    const std::string bridgeScript = BridgeWorldScript(host.token);
    const std::string consoleScript = ConsoleScript();
    // The first two scripts go only to top frames that match the patterns. The console script goes
    // to all frames, and its null lists mean no restriction by address.
    WebKitUserScript* scripts[] = {
        webkit_user_script_new(pageScript.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow.data(), nullptr),
        webkit_user_script_new_for_world(bridgeScript.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, allow.data(),
                                         nullptr),
        webkit_user_script_new(consoleScript.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr),
    };
    for (WebKitUserScript* script : scripts) {
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }
    return content;
}

void ConnectView(ViewHost& host) {
    WebKitWebView* view = host.view;
    // The same tag goes with each signal, so DestroyHost can disconnect them in one call. A
    // handler connected with other data would outlive the host.
    const gpointer tag = Tag(host.id);
    g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), tag);
    g_signal_connect(view, "load-failed", G_CALLBACK(OnLoadFailed), tag);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), tag);
    g_signal_connect(view, "notify::uri", G_CALLBACK(OnUriChanged), tag);
    g_signal_connect(view, "notify::title", G_CALLBACK(OnTitleChanged), tag);
    g_signal_connect(view, "mouse-target-changed", G_CALLBACK(OnMouseTargetChanged), tag);
    g_signal_connect(view, "resource-load-started", G_CALLBACK(OnResourceLoadStarted), tag);
    g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), tag);
    g_signal_connect(view, "context-menu", G_CALLBACK(OnContextMenu), tag);
    g_signal_connect(view, "create", G_CALLBACK(OnCreatePopup), tag);
    g_signal_connect(view, "ready-to-show", G_CALLBACK(OnReadyToShow), tag);
    g_signal_connect(view, "close", G_CALLBACK(OnClose), tag);
    g_signal_connect(view, "drag-motion", G_CALLBACK(OnDragMotion), tag);
    g_signal_connect(view, "drag-leave", G_CALLBACK(OnDragLeave), tag);
    g_signal_connect(view, "drag-drop", G_CALLBACK(OnDragDrop), tag);
    g_signal_connect(view, "focus-in-event", G_CALLBACK(OnFocusIn), tag);
}

// --- the WebKit context and the local scheme ----------------------------------------------------

void ServeLocalFile(WebKitURISchemeRequest* request, gpointer data);

WebKitWebContext* MakeContext(Runtime* runtime) {
    // An ephemeral context keeps cookies, caches and page storage in memory only; they end with
    // the context.
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    const gchar* languages[] = {runtime->locale.c_str(), nullptr};
    webkit_web_context_set_preferred_languages(context, languages);
    // The Runtime is handed over as a plain pointer without a reference, so the context has to be
    // released before the Runtime goes.
    webkit_web_context_register_uri_scheme(context, kLocalScheme, &ServeLocalFile, runtime, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Lets local pages use features that need a secure origin. The display isolation below keeps
    // pages of other schemes from linking to or embedding local files.
    webkit_security_manager_register_uri_scheme_as_secure(security, kLocalScheme);
    webkit_security_manager_register_uri_scheme_as_display_isolated(security, kLocalScheme);
    return context;
}

WebKitSettings* MakeSettings() {
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, TRUE);
    // Scripts may open windows without a click; OnCreatePopup decides whether one is made.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
    return settings;
}

void FailRequest(WebKitURISchemeRequest* request, int code, const char* text) {
    GError* error = g_error_new_literal(G_IO_ERROR, code, text);
    webkit_uri_scheme_request_finish_error(request, error);
    // WebKit does not take over the error, so it is freed here.
    g_error_free(error);
}

// The local scheme: kesto://app/<path below the web folder>.
void ServeLocalFile(WebKitURISchemeRequest* request, gpointer data) {
    auto* runtime = static_cast<Runtime*>(data);
    // The escapes in the path are kept, so LocalFileFor can still tell an escaped slash, %2F, from
    // a real one. An address that cannot be parsed gives null and ends as not found.
    GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
    std::optional<std::filesystem::path> file;
    if (uri) {
        const char* host = g_uri_get_host(uri);
        // Only the one local host name is served, in any letter case; other hosts under the scheme
        // end as not found.
        if (host && g_ascii_strcasecmp(host, kLocalHost) == 0) {
            file = LocalFileFor(g_uri_get_path(uri), runtime->webFolder);
        }
        g_uri_unref(uri);
    }
    if (!file) {
        FailRequest(request, G_IO_ERROR_NOT_FOUND, "No such page in the program's web folder");
        return;
    }
    GFile* gfile = g_file_new_for_path(file->c_str());
    GFileInputStream* stream = g_file_read(gfile, nullptr, nullptr);
    g_object_unref(gfile);
    if (!stream) {
        FailRequest(request, G_IO_ERROR_NOT_FOUND, "The page could not be read");
        return;
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(*file, ec);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(G_INPUT_STREAM(stream), ec ? -1 : static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, MimeTypeFor(*file).c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    // WebKit holds its own references while it reads, so these can be dropped as soon as the
    // request is answered.
    g_object_unref(response);
    g_object_unref(stream);
}


// Makes the WebKit context and settings when they do not exist yet. WebKit's own start (its
// graphics set-up included) takes longer than a window's first frame, so it waits for the first
// web view instead of running when the layer starts.
void MakeWebKit(Runtime& runtime) {
    if (!g_context) g_context = MakeContext(&runtime);
    if (!g_settings) g_settings = MakeSettings();
}

// Makes the web view (first show of a main browser, or a popup at once).
void Materialise(Runtime& runtime, ViewHost& host, WebKitWebView* related) {
    // Does nothing for a view that exists, so showing or loading a browser again may call it
    // freely.
    if (host.view || runtime.closeBegun) return;
    MakeWebKit(runtime);
    host.content = MakeContent(runtime, host);
    // A popup has to be related to its opener: it then shares the opener's web process and takes
    // its context, which is why none is given for it.
    auto* object = static_cast<GObject*>(related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                                             host.content, "settings", g_settings, nullptr)
                              : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", g_context,
                                             "user-content-manager", host.content, "settings", g_settings,
                                             nullptr));
    // Takes the floating reference as the host's own, so the view is not freed when its container
    // lets go of it.
    host.view = WEBKIT_WEB_VIEW(g_object_ref_sink(object));
    // Connected before the first load, or the start of that load would be missed.
    ConnectView(host);
    // A popup has no frame; OnReadyToShow puts its view into a window.
    if (host.frame) {
        gtk_layout_put(GTK_LAYOUT(host.frame), GTK_WIDGET(host.view), 0, 0);
        gtk_widget_show(GTK_WIDGET(host.view));
        ApplyPlacement(host);
    }
    if (!host.pendingUrl.empty()) {
        // Set before the load, which may start a web process that the shutdown has to wait for.
        host.awaitingProcess = true;
        webkit_web_view_load_uri(host.view, host.pendingUrl.c_str());
        host.pendingUrl.clear();
    }
}

GtkWidget* OnCreatePopup(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
    ViewHost* opener = HostOf(data);
    std::shared_ptr<Runtime> runtime = g_layer->Current();
    // Null tells WebKit to open no window.
    if (!opener || !runtime || runtime->closeBegun) return nullptr;
    auto host = std::make_unique<ViewHost>();
    host->id = runtime->nextId++;
    // The popup reports to its opener's client, under an id of its own.
    host->browser = g_layer->NewBrowser(host->id, opener->browser->client(), true);
    host->token = RandomToken();
    host->visible = true;
    // Only recorded for the client. The pending address stays empty because WebKit loads the
    // popup's page itself.
    host->browser->set_url(Text(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action))));
    ViewHost& ref = *host;
    // Entered before the view is made, since the view's signals look the host up by id.
    g_hosts.emplace(host->id, std::move(host));
    Materialise(*runtime, ref, view);
    ref.browser->set_handle(GTK_WIDGET(ref.view));
    Notify(ref, [](CefClient& client, CefRefPtr<BrowserImpl> browser) {
        if (auto handler = client.GetLifeSpanHandler()) handler->OnAfterCreated(browser);
    });
    return GTK_WIDGET(ref.view);
}

void OnReadyToShow(WebKitWebView* view, gpointer data) {
    ViewHost* host = HostOf(data);
    if (!host || host->window) return;
    // Holds the size the page asked for; a side it left out stays 0 and gets its default. With
    // only a width of 400 given, the window is 400 by 600.
    GdkRectangle geometry{0, 0, 0, 0};
    webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &geometry);
    host->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(host->window), geometry.width > 0 ? geometry.width : 800,
                                geometry.height > 0 ? geometry.height : 600);
    g_signal_connect(host->window, "delete-event", G_CALLBACK(OnPopupDelete), data);
    gtk_container_add(GTK_CONTAINER(host->window), GTK_WIDGET(view));
    gtk_widget_show_all(host->window);
}

void OnResourceLoadStarted(WebKitWebView*, WebKitWebResource*, WebKitURIRequest* request, gpointer data) {
    // A copy of the address for the delegate thread; WebKit's request stays on the GTK thread.
    class Request : public CefRequest {
    public:
        explicit Request(std::string url) : url_(std::move(url)) {}
        CefString GetURL() override { return url_; }

    private:
        std::string url_;
    };
    ViewHost* host = HostOf(data);
    if (!host) return;
    CefRefPtr<CefRequest> snapshot = new Request(Text(webkit_uri_request_get_uri(request)));
    Notify(*host, [snapshot](CefClient& client, CefRefPtr<BrowserImpl> browser) {
        CefRefPtr<CefRequestHandler> handler = client.GetRequestHandler();
        if (!handler) return;
        handler->OnBeforeResourceLoad(browser, browser->GetMainFrame(), snapshot);
        // The client is only told of the load. The answer is not used, and WebKit goes on loading
        // meanwhile.
        handler->GetResourceHandler(browser, browser->GetMainFrame(), snapshot);
    });
}

void DestroyHost(int id, bool widgetsGone) {
    if (!g_layer->Current()) return;
    auto it = g_hosts.find(id);
    if (it == g_hosts.end()) return;
    // Taken out of the map before anything is destroyed, so a signal raised by the steps below
    // finds no host and cannot start a second destruction. The host itself lives until this
    // function returns.
    std::unique_ptr<ViewHost> host = std::move(it->second);
    g_hosts.erase(it);
    // A planned reload must not fire for a browser that is gone.
    if (host->reloadTimer != 0) g_source_remove(host->reloadTimer);
    const gpointer tag = Tag(id);
    // Disconnected before the widgets are destroyed, because destroying them emits signals of its
    // own.
    if (host->view) g_signal_handlers_disconnect_by_data(host->view, tag);
    if (host->content) g_signal_handlers_disconnect_by_data(host->content, tag);
    if (host->window) g_signal_handlers_disconnect_by_data(host->window, tag);
    if (host->frame) g_signal_handlers_disconnect_by_data(host->frame, tag);
    // The weak pointer writes into this host when the overlay dies, so it has to be removed before
    // the host is freed. If the overlay died first, the field is already null.
    if (host->overlay) g_object_remove_weak_pointer(G_OBJECT(host->overlay), reinterpret_cast<gpointer*>(&host->overlay));
    if (!widgetsGone) {
        if (host->window) gtk_widget_destroy(host->window);
        if (host->frame) gtk_widget_destroy(host->frame);
    }
    // These give back the host's own references, taken when each object was made, and are needed
    // whether or not the widgets are already gone.
    if (host->frame) g_object_unref(host->frame);
    if (host->view) g_object_unref(host->view);
    if (host->content) g_object_unref(host->content);
    // The handle is cleared before OnBeforeClose is queued, so the client finds no widget there.
    // The queued call keeps the browser object alive.
    host->browser->set_handle(nullptr);
    g_layer->NotifyClient(host->browser, [](CefClient& client, CefRefPtr<BrowserImpl> browser) {
        if (auto handler = client.GetLifeSpanHandler()) handler->OnBeforeClose(browser);
    });
}

class Backend final : public WebKitBackend {
public:
    void CreateHost(Runtime& runtime, CefRefPtr<BrowserImpl> browser, const CefWindowInfo& info) override {
        auto host = std::make_unique<ViewHost>();
        host->id = browser->GetIdentifier();
        host->browser = browser;
        host->token = RandomToken();
        host->overlay = info.parent;
        host->bounds = info.bounds;
        host->clip = info.clip;
        host->visible = !info.hidden;
        // The address that CreateBrowser recorded. A hidden browser keeps it here, without a view
        // or web process, until it is shown or asked for another page.
        host->pendingUrl = browser->url();
        // GTK sets the field to null when the overlay is destroyed. The field's address stays
        // valid because the host is on the heap and does not move when the map takes it.
        g_object_add_weak_pointer(G_OBJECT(host->overlay), reinterpret_cast<gpointer*>(&host->overlay));
        host->frame = GTK_WIDGET(g_object_ref_sink(gtk_layout_new(nullptr, nullptr)));
        // With both alignments at the start, the margins set by ApplyPlacement act as the x and y
        // position in the overlay.
        gtk_widget_set_halign(host->frame, GTK_ALIGN_START);
        gtk_widget_set_valign(host->frame, GTK_ALIGN_START);
        gtk_overlay_add_overlay(host->overlay, host->frame);
        g_signal_connect(host->frame, "destroy", G_CALLBACK(OnFrameDestroyed), Tag(host->id));
        browser->set_handle(host->frame);
        // Taken before the pointer moves into the map; the host is used through it afterwards.
        ViewHost& ref = *host;
        g_hosts.emplace(host->id, std::move(host));
        if (ref.visible) Materialise(runtime, ref, nullptr);
        // Also needed for a hidden browser, whose frame it hides.
        ApplyPlacement(ref);
        g_layer->NotifyClient(browser, [](CefClient& client, CefRefPtr<BrowserImpl> created) {
            if (auto handler = client.GetLifeSpanHandler()) handler->OnAfterCreated(created);
        });
    }

    void DestroyAllHosts() override {
        std::vector<int> ids;
        // The ids are copied first because DestroyHost erases from the map, which would upset the
        // loop over it.
        for (const auto& [id, host] : g_hosts) ids.push_back(id);
        // Popups first: they are related to the views that opened them.
        for (auto it = ids.rbegin(); it != ids.rend(); ++it) DestroyHost(*it, false);
    }

    void Load(int id, const std::string& address, bool asked) override {
        ViewHost* host = FindHost(id);
        std::shared_ptr<Runtime> runtime = g_layer->Current();
        if (!host || !runtime || runtime->closeBegun) return;
        // Comes before the load, so that a process ending during it finds the reload available
        // again.
        if (asked) LoadAsked(*host);
        if (host->view) {
            host->awaitingProcess = true;
            webkit_web_view_load_uri(host->view, address.c_str());
        } else {
            // Asked for a page, a hidden browser loads it unseen, as a shown one would.
            host->pendingUrl = address;
            Materialise(*runtime, *host, nullptr);
        }
    }

    void Stop(int id) override {
        if (ViewHost* host = FindHost(id); host && host->view) webkit_web_view_stop_loading(host->view);
    }

    void ReloadIgnoreCache(int id) override { ReloadView(id); }

    // Only a view on screen takes the keyboard: pages that end loading behind the one the user
    // works in (tabs not shown, the store loading at start) would take the keys typed elsewhere in
    // the window, since GTK lets a hidden widget hold its window's focus.
    void Focus(int id) override {
        ViewHost* host = FindHost(id);
        // A view that is hidden, or inside a hidden parent, is not drawable, so this one test
        // covers tabs that are not shown.
        if (host && host->view && gtk_widget_is_drawable(GTK_WIDGET(host->view)))
            gtk_widget_grab_focus(GTK_WIDGET(host->view));
    }

    void SetBounds(int id, const CefRect& bounds, std::optional<CefRect> clip) override {
        ViewHost* host = FindHost(id);
        if (!host || !host->frame) return;
        host->bounds = bounds;
        host->clip = clip;
        ApplyPlacement(*host);
    }

    void SetVisible(int id, bool visible) override {
        ViewHost* host = FindHost(id);
        std::shared_ptr<Runtime> runtime = g_layer->Current();
        if (!host || !host->frame || !runtime) return;
        host->visible = visible;
        // The first show makes the view and loads the pending address. Hiding later keeps the view
        // and its page.
        if (visible) Materialise(*runtime, *host, nullptr);
        ApplyPlacement(*host);
    }

    void SendToPage(int id, const std::string& name, const std::string& taggedArgs) override {
        ViewHost* host = FindHost(id);
        std::shared_ptr<Runtime> runtime = g_layer->Current();
        if (!host || !host->view || !runtime) return;
        // The view may have moved to another site since the message was queued, so the address is
        // checked at delivery; the message is dropped then.
        if (!IsBridgeOrigin(*runtime, Text(webkit_web_view_get_uri(host->view)))) return;
        std::string validName = name;
        // A GVariant string has to be valid UTF-8; wrong bytes are replaced rather than the
        // message lost.
        if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) {
            char* fixed = g_utf8_make_valid(name.data(), static_cast<gssize>(name.size()));
            validName = fixed;
            g_free(fixed);
        }
        // The keys name and args become the variables that the script body below uses.
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&builder, "{sv}", "name", g_variant_new_string(validName.c_str()));
        g_variant_builder_add(&builder, "{sv}", "args", g_variant_new_string(taggedArgs.c_str()));
        // A page where the bridge script has not run lacks the function; the type test makes that
        // a quiet false instead of a script error.
        static const char kBody[] =
            "return typeof __kestopcDeliver === 'function' ? __kestopcDeliver(name, args) : false;";
        webkit_web_view_call_async_javascript_function(
            host->view, kBody, -1, g_variant_builder_end(&builder), kBridgeWorld, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer) {
                // The call must be finished to free its result. The outcome is not passed on, so
                // the sender does not learn whether the page took the message.
                GError* error = nullptr;
                JSCValue* value =
                    webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
                if (value) g_object_unref(value);
                if (error) g_error_free(error);
            },
            nullptr);
    }

    bool LaunchesInFlight() override {
        // A hidden browser without a view has launched nothing and does not hold up the shutdown.
        return std::any_of(g_hosts.begin(), g_hosts.end(),
                           [](const auto& entry) { return entry.second->view && entry.second->awaitingProcess; });
    }

    void Release() override {
        // Clearing also resets the pointers to null, so MakeWebKit makes new objects if the layer
        // is started again.
        g_clear_object(&g_settings);
        g_clear_object(&g_context);
    }
};

WebKitBackend* Open(LayerServices* services) {
    // One object serves for the life of the module; the state is in the globals above. Opening
    // with null detaches the layer and answers null.
    static Backend backend;
    g_layer = services;
    return services ? &backend : nullptr;
}

// Besides the version, the entry gives the sizes of the types that both halves use directly. A
// half built with another layout of Runtime or BrowserImpl would read their fields at the wrong
// places, and the sizes make such a difference visible.
constexpr WebKitBackendEntry kEntry{kWebKitBackendVersion, sizeof(WebKitBackendEntry), sizeof(Runtime),
                                    sizeof(BrowserImpl), &Open};

}  // namespace
}  // namespace kesto::web::internal

// The module's one exported symbol.
extern "C" __attribute__((visibility("default"))) const kesto::web::internal::WebKitBackendEntry*
kesto_web_webkit_entry() {
    return &kesto::web::internal::kEntry;
}
