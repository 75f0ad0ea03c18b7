/*
 * Sends task states to a page as JSON, through one adapter that is registered for both download
 * and install events when the browser exists and taken off both before it is destroyed.
 */
#include "webview/download_status_adapters.h"

#include "foundation/log.h"
#include "services/download/download_manager.h"
#include "webview/app_store_json.h"
#include "webview/page_messages.h"
#include "webview/store_services.h"

namespace kesto::webview {

void AppsDownloadStatusHandlerWebAdapter::SendTaskStatus(const DownloadTaskInfo& task,
                                                         const std::string& name) {
    // The status JSON describes an app, so a task without an app record sends nothing.
    if (!task.GetAppInfo()) {
        KLOG_DEBUG("failed to convert object information to application information!");
        return;
    }
    SendTextToPage(browser_, name, BuildTaskStatusJson(task));
}

void DownloadPushLifeSpanDelegate::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
    if (!adapter_) adapter_ = MakeAdapter(browser);
    // Kept, so that the removal goes to the same manager as the registration.
    if (!manager_) manager_ = &StoreDownloadManager();
    manager_->AddDownloadTaskStatusHandler(category_, adapter_.get());
    manager_->AddInstallTaskStatusHandler(adapter_.get());
}

void DownloadPushLifeSpanDelegate::OnBeforeClose(CefRefPtr<CefBrowser>) {
    if (!adapter_ || !manager_) return;
    // Both removals wait for a call in flight, so the adapter is unused when it goes.
    manager_->RemoveDownloadTaskStatusHandler(adapter_.get());
    manager_->RemoveInstallTaskStatusHandler(adapter_.get());
    adapter_.reset();
}

}  // namespace kesto::webview
