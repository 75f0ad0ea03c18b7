/*
 * Finds the web view behind a widget handle, and turns WebKit's asynchronous script evaluation
 * into a blocking call by pumping the main loop until the callback fills a shared result.
 */
#include "platform/web/web_session.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <memory>

namespace kesto::test::web {

WebKitWebView* ViewIn(GtkWidget* handle) {
    if (!handle) return nullptr;
    if (WEBKIT_IS_WEB_VIEW(handle)) return WEBKIT_WEB_VIEW(handle);
    if (!GTK_IS_CONTAINER(handle)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(handle));
    // Only the first child is looked at, so a web view placed after another widget gives null.
    WebKitWebView* view = children && WEBKIT_IS_WEB_VIEW(children->data) ? WEBKIT_WEB_VIEW(children->data) : nullptr;
    // Frees the list alone; the returned view is borrowed, with no reference added.
    g_list_free(children);
    return view;
}

std::string EvaluateJson(WebKitWebView* view, const std::string& script) {
    // The answer is shared with the callback: a wait that ends first (a busy machine) leaves the
    // callback a live place to write to instead of this frame.
    struct Result {
        bool done = false;
        std::string json;
    };
    auto result = std::make_shared<Result>();
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
            // Takes over the heap-allocated shared_ptr passed as user data, so the callback's
            // share is released on return, even after the wait has timed out.
            const std::unique_ptr<std::shared_ptr<Result>> out(static_cast<std::shared_ptr<Result>*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, &error);
            if (value) {
                char* json = jsc_value_to_json(value, 0);
                (*out)->json = json ? json : "";
                g_free(json);
                g_object_unref(value);
            }
            if (error) g_error_free(error);
            (*out)->done = true;
        },
        new std::shared_ptr<Result>(result));
    PumpUntil([&] { return result->done; }, std::chrono::seconds(60));
    // A timeout gives the same empty string as a script error.
    return result->done ? result->json : std::string();
}

}  // namespace kesto::test::web
