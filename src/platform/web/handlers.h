#pragma once
// The client of a browser and the handler interfaces the program implements.
//
// Every callback runs on the layer's delegate thread (the browser-side thread, TID_UI), in the
// order WebKit reported the events, so a handler may wait (for the phone, a dialog) without
// freezing any window. Where WebKit needs an answer at once (context menu, drops, popups, focus)
// the layer answers with the program's fixed behaviour and tells the handler afterwards.

#include "platform/web/browser.h"

// Default bodies ignore their parameters.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

typedef enum {
    TS_ABNORMAL_TERMINATION,
    TS_PROCESS_WAS_KILLED,
    TS_PROCESS_CRASHED,
} cef_termination_status_t;

// Load error codes reported to load handlers.
enum cef_errorcode_t {
    ERR_NONE = 0,
    ERR_FAILED = -2,
    ERR_ABORTED = -3,
    ERR_FILE_NOT_FOUND = -6,
    ERR_ACCESS_DENIED = -10,
    ERR_CONNECTION_REFUSED = -102,
    ERR_NAME_NOT_RESOLVED = -105,
    ERR_CONNECTION_TIMED_OUT = -118,
    ERR_INVALID_URL = -300,
    ERR_UNKNOWN_URL_SCHEME = -302,
};

class CefLifeSpanHandler : public virtual CefBase {
public:
    // Every browser, the ones a page opened (popups, in top-level windows of their own) included.
    virtual void OnAfterCreated(CefRefPtr<CefBrowser> browser) {}
    // The page asked to close its window. True: the client takes care of it and the browser stays;
    // false: the browser closes (OnBeforeClose follows).
    virtual bool DoClose(CefRefPtr<CefBrowser> browser) { return false; }
    // Last call for a browser (closed, or the layer shut down).
    virtual void OnBeforeClose(CefRefPtr<CefBrowser> browser) {}
};

// Only loads of the main frame are reported.
class CefLoadHandler : public virtual CefBase {
public:
    // The navigation committed.
    virtual void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {}
    // The page finished loading; the HTTP status of its main resource (200 for local pages).
    virtual void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) {}
    virtual void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, cef_errorcode_t errorCode,
                             const CefString& errorText, const CefString& failedUrl) {}
    // The web process ended. The layer reloads the page once, a second later (views whose
    // processes ended together one after another, a second apart); a process that ends again
    // before the next load asked for (LoadURL, a reload) leaves the view as it is.
    virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, cef_termination_status_t status) {}
};

// Observes the resources a browser loads (every frame's, reported with the main frame).
class CefRequestHandler : public virtual CefBase {
public:
    virtual bool OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      CefRefPtr<CefRequest> request) {
        return false;
    }
    virtual CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser,
                                                             CefRefPtr<CefFrame> frame,
                                                             CefRefPtr<CefRequest> request) {
        return nullptr;
    }
};

class CefDisplayHandler : public virtual CefBase {
public:
    virtual void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& url) {}
    virtual void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) {}
    // The address of the link under the pointer, or an empty text when the pointer left it.
    virtual void OnStatusMessage(CefRefPtr<CefBrowser> browser, const CefString& value) {}
    // A line the page wrote to its console (or an uncaught error); the result is not used.
    virtual bool OnConsoleMessage(CefRefPtr<CefBrowser> browser, const CefString& message, const CefString& source,
                                  int line) {
        return false;
    }
};

class CefFocusHandler : public virtual CefBase {
public:
    virtual void OnGotFocus(CefRefPtr<CefBrowser> browser) {}
};

// Nothing can be dropped onto a page: the layer refuses every drop and tells the handler.
class CefDragHandler : public virtual CefBase {
public:
    virtual bool OnDragEnter(CefRefPtr<CefBrowser> browser) { return true; }
};

// The context menu of a page holds the single entry "刷新(_R)" with the command id below.
class CefContextMenuHandler : public virtual CefBase {
public:
    static constexpr int kReloadCommandId = 26501;
    // True when handled; an unhandled reload command reloads the page without its cache.
    virtual bool OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int commandId,
                                      int eventFlags) {
        return false;
    }
};

class CefClient : public virtual CefBase {
public:
    virtual CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() { return nullptr; }
    virtual CefRefPtr<CefDisplayHandler> GetDisplayHandler() { return nullptr; }
    virtual CefRefPtr<CefDragHandler> GetDragHandler() { return nullptr; }
    virtual CefRefPtr<CefFocusHandler> GetFocusHandler() { return nullptr; }
    virtual CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() { return nullptr; }
    virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }
    virtual CefRefPtr<CefRequestHandler> GetRequestHandler() { return nullptr; }
    // A page message (sendMessage of the page bridge), PID_RENDERER as source. True when handled.
    virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, cef_process_id_t sourceProcess,
                                          CefRefPtr<CefProcessMessage> message) {
        return false;
    }
};

// Process-wide hooks, each called once on the delegate thread after initialisation. The page
// bridge itself is part of the layer.
class CefBrowserProcessHandler : public virtual CefBase {
public:
    virtual void OnContextInitialized() {}
};

class CefRenderProcessHandler : public virtual CefBase {
public:
    virtual void OnWebKitInitialized() {}
};

class CefApp : public virtual CefBase {
public:
    virtual CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() { return nullptr; }
    virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};

#pragma GCC diagnostic pop
