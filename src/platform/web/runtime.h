#pragma once
// Initialisation and shutdown of the embedded-browser layer, and its threads.
//
// Threads: WebKit is driven only from the GTK main thread, the thread that calls CefInitialize.
// Client callbacks run on one delegate thread owned by the layer (TID_UI). The GTK thread never
// waits for the delegate thread; the delegate thread may wait for the GTK thread
// (kesto::web::RunOnGtkThreadAndWait, used for modal dialogs).

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/web/handlers.h"

struct CefMainArgs {
    int argc = 0;
    char** argv = nullptr;
};

struct CefSettings {
    // No equivalent over WebKit; accepted and ignored.
    bool single_process = false;
    bool multi_threaded_message_loop = false;
    int log_severity = 0;
    // The preferred language of pages ("zh-CN" when empty).
    CefString locale;
    // The program's web folder, served through the local scheme (kesto://app/...).
    std::filesystem::path web_folder;
    // Origins besides the local scheme whose top frames get the page bridge, such as
    // "https://store.example.com" or "http://localhost:8080" (scheme, host and port).
    std::vector<std::string> bridge_origins;
    // What GetMacAddress answers ("%02X-...", 17 characters); empty: the first network adapter's.
    std::string mac_address;
    // The layer's WebKit half, an absolute path; empty: kesto_web_webkit.so beside the program.
    // It is loaded when the first browser is asked for.
    std::filesystem::path webkit_module;
};

// Call on the GTK main thread after gtk_init. False when already initialised, without a display
// or when the WebKit half's file is missing. WebKit is loaded when the first browser is asked for
// (a WebKit half that cannot be loaded then refuses every browser) and starts with the first web
// view (the first browser shown or asked to load).
bool CefInitialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application);
// Begins the close (BeginWebClose), lets the web processes being launched settle (a few seconds at
// most), closes every browser (OnBeforeClose on the delegate thread), lets the delegate thread
// finish its queue while the GTK main context keeps running, and releases WebKit. Idempotent; GTK
// thread only.
void CefShutdown();

enum CefThreadId {
    TID_UI,  // the delegate thread
};

class CefTask : public virtual CefBase {
public:
    virtual void Execute() = 0;
};

// Runs the task on the thread, after the work queued there before it. False when the layer is not
// running.
bool CefPostTask(CefThreadId threadId, CefRefPtr<CefTask> task);
bool CefCurrentlyOn(CefThreadId threadId);

// Percent-encodes every byte except unreserved characters (letters, digits, "-._~"); with usePlus
// a space becomes "+".
CefString CefURIEncode(const CefString& text, bool usePlus);

namespace kesto::web {

// Chooses how WebKit puts its pages on the screen; the first thing `main` does, before any thread
// runs (it sets an environment variable, which WebKit and its web processes read). WebKit's DMA-BUF
// renderer leaves the places of a page that another window uncovered blank on X11 (seen with
// software rendering: a dialog dragged over a page leaves blank stripes until the page changes),
// so the layer asks for WebKit's other renderer, unless WEBKIT_DISABLE_DMABUF_RENDERER is set
// already ("0" keeps the DMA-BUF renderer).
void ChooseWebRenderer();

// The program begins to close: from now on no browser is made, and no view is created, loaded or
// reloaded (the views shown stay until they are closed). Any thread; nothing when the layer does
// not run.
void BeginWebClose();

// A task that runs a function.
CefRefPtr<CefTask> NewClosureTask(std::function<void()> function);

// Runs the function on the GTK main thread and waits for it (at once when called there). For a
// modal dialog from the delegate thread. False when the layer is not running.
bool RunOnGtkThreadAndWait(std::function<void()> function);

}  // namespace kesto::web
