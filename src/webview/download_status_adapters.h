#pragma once
// Download and install progress pushed to an app-store page: an adapter listens to the download
// manager for one page's browser and sends each event as "check_app_status_message" (download
// started, or the phone gained or lost the app outside an install) or "install_app_message"
// (everything after a start). The life-span delegates register an
// adapter when the view's browser exists and remove it when the browser closes; the removal
// waits for a call in flight, then the adapter goes. The tasks themselves go on.

#include <memory>
#include <string>

#include "foundation/records/download_task_info.h"
#include "platform/web/browser.h"
#include "services/download/install_task_queue.h"
#include "webview/delegates.h"
#include "webview/store_requests.h"

namespace kesto::services {
class DownloadManager;
}

namespace kesto::webview {

class AppsDownloadStatusHandlerWebAdapter : public IDownloadTaskStatusHandler,
                                            public kesto::services::IInstallTaskStatusHandler {
public:
    explicit AppsDownloadStatusHandlerWebAdapter(CefRefPtr<CefBrowser> browser)
        : browser_(std::move(browser)) {}

    void OnTaskCreated(const DownloadTaskInfo&) override {}
    void OnTaskWaiting(const DownloadTaskInfo&) override {}
    void OnTaskStarted(const DownloadTaskInfo& task) override {
        SendTaskStatus(task, "check_app_status_message");
    }
    void OnTaskProgress(const DownloadTaskInfo& task) override { ReportInstallAppMessage(task); }
    void OnTaskSize(const DownloadTaskInfo&) override {}
    void OnTaskSucceeded(const DownloadTaskInfo& task) override { ReportInstallAppMessage(task); }
    void OnTaskFailed(const DownloadTaskInfo& task) override { ReportInstallAppMessage(task); }
    void OnTaskStatusChanged(const DownloadTaskInfo& task) override { ReportInstallAppMessage(task); }
    void OnTaskCanceled(const DownloadTaskInfo& task) override { ReportInstallAppMessage(task); }
    void OnUpdateAppIcon(const DownloadTaskInfo&) override {}

    void OnInstallWaiting(const DownloadTaskInfo& task) override { ReportInstallStatus(task); }
    void OnInstallStarted(const DownloadTaskInfo& task) override { ReportInstallStatus(task); }
    void OnInstallSucceeded(const DownloadTaskInfo& task) override { ReportInstallStatus(task); }
    void OnInstallAborted(const DownloadTaskInfo& task) override { ReportInstallStatus(task); }
    void OnInstallFailed(const DownloadTaskInfo& task) override { ReportInstallStatus(task); }
    // An uninstall, or an install the phone reported by itself: the page hears the app's state as
    // a status check would answer it, so its button follows.
    void OnPhoneAppChanged(const DownloadTaskInfo& task) override {
        TellPhoneAppChange([&] { SendTaskStatus(task, "check_app_status_message"); });
    }

    void SendTaskStatus(const DownloadTaskInfo& task, const std::string& name);
    void ReportInstallAppMessage(const DownloadTaskInfo& task) {
        SendTaskStatus(task, "install_app_message");
    }
    void ReportInstallStatus(const DownloadTaskInfo& task) { SendTaskStatus(task, "install_app_message"); }

private:
    CefRefPtr<CefBrowser> browser_;
};

// The three kinds differ only in their class (and the category their delegate registers).
class SoftDownloadStatusHandlerWebAdapter : public AppsDownloadStatusHandlerWebAdapter {
    using AppsDownloadStatusHandlerWebAdapter::AppsDownloadStatusHandlerWebAdapter;
};
class GameDownloadStatusHandlerWebAdapter : public AppsDownloadStatusHandlerWebAdapter {
    using AppsDownloadStatusHandlerWebAdapter::AppsDownloadStatusHandlerWebAdapter;
};
class MusaraDownloadStatusHandlerWebAdapter : public AppsDownloadStatusHandlerWebAdapter {
    using AppsDownloadStatusHandlerWebAdapter::AppsDownloadStatusHandlerWebAdapter;
};

// Registers an adapter under its category for the view's main browser while it is open.
class DownloadPushLifeSpanDelegate : public LifeSpanDelegate {
public:
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

protected:
    explicit DownloadPushLifeSpanDelegate(const char* category) : category_(category) {}
    virtual std::unique_ptr<AppsDownloadStatusHandlerWebAdapter> MakeAdapter(
        CefRefPtr<CefBrowser> browser) = 0;

private:
    const char* category_;
    kesto::services::DownloadManager* manager_ = nullptr;  // the one the adapter is registered with
    std::unique_ptr<AppsDownloadStatusHandlerWebAdapter> adapter_;
};

// The delegate that makes adapters of one kind.
template <typename Adapter>
class AdapterLifeSpanDelegate : public DownloadPushLifeSpanDelegate {
protected:
    using DownloadPushLifeSpanDelegate::DownloadPushLifeSpanDelegate;
    std::unique_ptr<AppsDownloadStatusHandlerWebAdapter> MakeAdapter(CefRefPtr<CefBrowser> browser) override {
        return std::make_unique<Adapter>(std::move(browser));
    }
};

class SoftLifeSpanDelegate : public AdapterLifeSpanDelegate<SoftDownloadStatusHandlerWebAdapter> {
public:
    SoftLifeSpanDelegate() : AdapterLifeSpanDelegate("software") {}
};

class GameLifeSpanDelegate : public AdapterLifeSpanDelegate<GameDownloadStatusHandlerWebAdapter> {
public:
    GameLifeSpanDelegate() : AdapterLifeSpanDelegate("game") {}
};

class MusaraLifeSpanDelegate : public AdapterLifeSpanDelegate<MusaraDownloadStatusHandlerWebAdapter> {
public:
    MusaraLifeSpanDelegate() : AdapterLifeSpanDelegate("software") {}
};

}  // namespace kesto::webview
