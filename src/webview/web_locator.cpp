/*
 * Sends the stored address to the page's view; the force flag is spent even when nothing was
 * loaded.
 */
#include "webview/web_locator.h"

#include "foundation/log.h"
#include "webview/log_text.h"
#include "webview/web_view_ui.h"

namespace kesto::webview {

void IWebLocator::Locate() {
    if (view_ && !url_.empty()) {
        KLOG_DEBUG("start locate to %s!", AddressForLog(url_).c_str());
        view_->LoadUrl(url_, force_ != 0);
    }
    force_ = 0;
}

}  // namespace kesto::webview
