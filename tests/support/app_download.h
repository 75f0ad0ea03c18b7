#pragma once
// A software download as the tests hand it to a download manager, and a listener of every task.

#include <memory>
#include <string>

#include "foundation/records/download_task_info.h"

namespace kesto::test {

// A task for the manager to download from `url`; the offered version is known, so its completion
// reads no badging.
inline DownloadTaskInfo AppDownload(const std::wstring& title, const std::string& url,
                                    const std::string& package) {
    DownloadTaskInfo task;
    task.title = title;
    task.category = "software";
    task.downloadUrl = url;
    auto app = std::make_shared<AppInfo>();
    app->packageName = package;
    app->offerVersionCode = 5;
    task.app = app;
    return task;
}

// The program's main window takes every task's reports for its whole life (`kDownloadingCategory`);
// the reports change the tasks only for handlers that take them.
struct EveryTaskHandler : IDownloadTaskStatusHandler {
    void OnTaskCreated(const DownloadTaskInfo&) override {}
    void OnTaskWaiting(const DownloadTaskInfo&) override {}
    void OnTaskStarted(const DownloadTaskInfo&) override {}
    void OnTaskProgress(const DownloadTaskInfo&) override {}
    void OnTaskSize(const DownloadTaskInfo&) override {}
    void OnTaskSucceeded(const DownloadTaskInfo&) override {}
    void OnTaskFailed(const DownloadTaskInfo&) override {}
    void OnTaskStatusChanged(const DownloadTaskInfo&) override {}
    void OnTaskCanceled(const DownloadTaskInfo&) override {}
    void OnUpdateAppIcon(const DownloadTaskInfo&) override {}
};

}  // namespace kesto::test
