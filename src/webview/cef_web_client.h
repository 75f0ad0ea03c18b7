#pragma once
// The browser client of one web view: answers what is the same for every page (context menu,
// drops, console lines, load failures, the first browser's bookkeeping) and hands the rest to the
// delegates the view installed.
//
// Threads: delegates are added on the UI thread before the browser is created and only read
// afterwards; every callback runs on the delegate thread. The main browser is written there and
// read from the UI thread under the client's lock.

#include <mutex>
#include <set>

#include "platform/web/handlers.h"
#include "webview/delegates.h"

namespace kesto::webview {

class CCefWebClient : public CefClient,
                      public CefLifeSpanHandler,
                      public CefContextMenuHandler,
                      public CefLoadHandler,
                      public CefRequestHandler,
                      public CefDisplayHandler,
                      public CefFocusHandler,
                      public CefDragHandler {
public:
    CCefWebClient() = default;
    ~CCefWebClient() override;

    void AddProcessMessageDelegate(CefRefPtr<ProcessMessageDelegate> delegate);
    void AddLifeSpanDelegate(CefRefPtr<LifeSpanDelegate> delegate);
    void AddLoadDelegate(CefRefPtr<BrowserLoadDelegate> delegate);
    void AddRequestDelegate(CefRefPtr<RequestDelegate> delegate);

    // The first browser created for this client while it is open (popups never); may be empty.
    CefRefPtr<CefBrowser> GetBrowser() const;
    // The main browser's identifier: 0 before it exists, kept after it closed.
    int GetBrowserId() const;

    CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
    CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
    CefRefPtr<CefDragHandler> GetDragHandler() override { return this; }
    CefRefPtr<CefFocusHandler> GetFocusHandler() override { return this; }
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }

    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, cef_process_id_t sourceProcess,
                                  CefRefPtr<CefProcessMessage> message) override;

    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
    bool DoClose(CefRefPtr<CefBrowser> browser) override;
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

    bool OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int commandId,
                              int eventFlags) override;

    void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override;
    void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) override;
    void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, cef_errorcode_t errorCode,
                     const CefString& errorText, const CefString& failedUrl) override;

    bool OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                              CefRefPtr<CefRequest> request) override;
    CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                     CefRefPtr<CefRequest> request) override;

    void OnStatusMessage(CefRefPtr<CefBrowser> browser, const CefString& value) override;
    bool OnConsoleMessage(CefRefPtr<CefBrowser> browser, const CefString& message, const CefString& source,
                          int line) override;

    bool OnDragEnter(CefRefPtr<CefBrowser> browser) override;

private:
    bool IsMainBrowser(const CefRefPtr<CefBrowser>& browser) const;

    std::set<CefRefPtr<ProcessMessageDelegate>> processMessageDelegates_;
    std::set<CefRefPtr<LifeSpanDelegate>> lifeSpanDelegates_;
    std::set<CefRefPtr<BrowserLoadDelegate>> loadDelegates_;
    std::set<CefRefPtr<RequestDelegate>> requestDelegates_;

    mutable std::mutex mutex_;
    CefRefPtr<CefBrowser> browser_;
    int browserId_ = 0;
};

}  // namespace kesto::webview
