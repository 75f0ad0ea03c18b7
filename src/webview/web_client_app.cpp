/*
 * Constructing the application object does no more than log a debug line.
 */
#include "webview/web_client_app.h"

#include "foundation/log.h"

namespace kesto::webview {

WebClientApp::WebClientApp() { KLOG_DEBUG("Create WebClientApp......"); }

}  // namespace kesto::webview
