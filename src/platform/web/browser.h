#pragma once
// Browsers, their main frame and host, and the request seen by request handlers.
//
// A browser is created as a child of a host window (a GtkOverlay) at a rectangle. Its methods may
// be called from any thread: the work is handed to the GTK main thread, which alone drives
// WebKit. Readers answer from what the GTK thread last reported.

#include <optional>

#include "platform/web/values.h"

typedef struct _GtkOverlay GtkOverlay;
typedef struct _GtkWidget GtkWidget;

// The native window of a browser: the widget that holds the page inside its host (empty before
// the browser exists on the GTK thread).
using CefWindowHandle = GtkWidget*;

class CefBrowser;
class CefBrowserHost;
class CefClient;

class CefFrame : public virtual CefBase {
public:
    virtual bool IsValid() = 0;
    virtual bool IsMain() = 0;
    // Empty for the main frame.
    virtual CefString GetName() = 0;
    // The address the frame shows or is loading.
    virtual CefString GetURL() = 0;
    // Addresses may be web addresses, addresses of the local scheme, or paths (and file: addresses)
    // below the program's web folder, which are turned into local-scheme addresses; the query and
    // fragment of a path are kept. Any other path is refused.
    virtual void LoadURL(const CefString& url) = 0;
    // Loads a page shown in place of one that failed, as LoadURL does; unlike a load asked for, it
    // does not give back the reload after an ended web process (handlers.h, OnRenderProcessTerminated).
    virtual void LoadErrorPage(const CefString& url) = 0;
    virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
};

class CefBrowser : public virtual CefBase {
public:
    // 1, 2, ... in the order of creation.
    virtual int GetIdentifier() = 0;
    virtual CefRefPtr<CefBrowserHost> GetHost() = 0;
    virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
    virtual void StopLoad() = 0;
    virtual void ReloadIgnoreCache() = 0;
    // Only PID_RENDERER: the page's callback registered for the message's name receives the name
    // and the argument list. A message without arguments is not delivered (false), nor one for a
    // browser whose page is not allowed the bridge.
    virtual bool SendProcessMessage(cef_process_id_t target, CefRefPtr<CefProcessMessage> message) = 0;
};

// Where a browser is created: a child of a host window's overlay at a rectangle given in the
// host's coordinates, optionally clipped, and whether it starts hidden.
struct CefWindowInfo {
    GtkOverlay* parent = nullptr;
    CefRect bounds;
    std::optional<CefRect> clip;
    bool hidden = false;

    void SetAsChild(GtkOverlay* host, const CefRect& rect) {
        parent = host;
        bounds = rect;
    }
};

struct CefBrowserSettings {};

class CefBrowserHost : public virtual CefBase {
public:
    // Asynchronous: the client's life-span handler hears OnAfterCreated on the delegate thread.
    // Answers false (and creates nothing) when the layer is not initialised or no host is given.
    static bool CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                              const CefString& url, const CefBrowserSettings& settings);

    virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
    virtual CefWindowHandle GetWindowHandle() = 0;
    virtual void SetFocus(bool focus) = 0;
    // Placement inside the host: the page fills `bounds`; only its part inside `clip` (when given)
    // is visible. Both in the host's coordinates.
    virtual void SetBounds(const CefRect& bounds, std::optional<CefRect> clip) = 0;
    // Shows or hides the page; the web view itself is made the first time the browser is shown or
    // its main frame is asked to load an address (a hidden browser then loads it unseen).
    virtual void SetVisible(bool visible) = 0;
};

// A request seen by a request handler (a snapshot).
class CefRequest : public virtual CefBase {
public:
    virtual CefString GetURL() = 0;
};

// What a request handler could serve a request with. The layer observes requests only, so a
// handler a request handler answers is not used.
class CefResourceHandler : public virtual CefBase {};
