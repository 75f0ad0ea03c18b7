#pragma once
// A download listener of the downloaded tabs: they hear only of completed downloads (and may take
// the icon reports); every other report is ignored.

#include "foundation/records/download_task_info.h"

namespace kesto::pages {

class SucceededTaskHandler : public IDownloadTaskStatusHandler {
public:
    void OnTaskCreated(const DownloadTaskInfo&) override {}
    void OnTaskWaiting(const DownloadTaskInfo&) override {}
    void OnTaskStarted(const DownloadTaskInfo&) override {}
    void OnTaskProgress(const DownloadTaskInfo&) override {}
    void OnTaskSize(const DownloadTaskInfo&) override {}
    void OnTaskFailed(const DownloadTaskInfo&) override {}
    void OnTaskStatusChanged(const DownloadTaskInfo&) override {}
    void OnTaskCanceled(const DownloadTaskInfo&) override {}
    void OnUpdateAppIcon(const DownloadTaskInfo&) override {}
};

}  // namespace kesto::pages
