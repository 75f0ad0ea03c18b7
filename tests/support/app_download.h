#pragma once
// A software download as the tests hand it to a download manager.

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

}  // namespace kesto::test
