#pragma once
// What a web view hands its browser client: delegates of four kinds, installed before the browser
// exists and asked by the client for every page message, life-span event, load and request.
// Every call runs on the browser layer's delegate thread (TID_UI).

#include "platform/web/handlers.h"

namespace kesto::webview {

class CCefWebClient;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// Handles the page messages it knows; true stops the client's walk.
class ProcessMessageDelegate : public virtual CefBase {
public:
    virtual bool OnProcessMessageReceived(CefRefPtr<CCefWebClient> client, CefRefPtr<CefBrowser> browser,
                                          cef_process_id_t sourceProcess,
                                          CefRefPtr<CefProcessMessage> message) {
        return false;
    }
};

// Told when the view's main browser exists and when it closes (never about popups).
class LifeSpanDelegate : public virtual CefBase {
public:
    virtual void OnAfterCreated(CefRefPtr<CefBrowser> browser) {}
    virtual void OnBeforeClose(CefRefPtr<CefBrowser> browser) {}
};

// Told about main-frame loads (start, end, and failures other than cancelled and unknown scheme).
class BrowserLoadDelegate : public CefLoadHandler {};

// Asked in turn for a handler of each resource request; the first answer is used.
class RequestDelegate : public virtual CefBase {
public:
    virtual CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CCefWebClient> client,
                                                             CefRefPtr<CefBrowser> browser,
                                                             CefRefPtr<CefFrame> frame,
                                                             CefRefPtr<CefRequest> request) {
        return nullptr;
    }
};

#pragma GCC diagnostic pop

}  // namespace kesto::webview
