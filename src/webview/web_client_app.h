#pragma once
// The application object handed to the browser layer at start-up. The page bridge itself (the
// kestopc object, its callbacks and the conversion of values) lives in the layer, so the
// process hooks have nothing to do.

#include "platform/web/handlers.h"

namespace kesto::webview {

class WebClientApp : public CefApp, public CefBrowserProcessHandler, public CefRenderProcessHandler {
public:
    WebClientApp();

    CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
    CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
};

}  // namespace kesto::webview
