#pragma once
// One download or install task; also the entry of an application in the phone's app list.
//
// Copies share the attached record (`app`): a change made to it through one copy is seen by all,
// and it is deleted with the last copy that holds it. Every other field is copied.
// "Narrow" texts are "ANSI" text; wide texts are std::wstring.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/records/app_info.h"

class DownloadTaskInfo {
public:
    DownloadTaskInfo() = default;
    DownloadTaskInfo(const DownloadTaskInfo&) = default;
    DownloadTaskInfo& operator=(const DownloadTaskInfo&) = default;
    virtual ~DownloadTaskInfo();

    // The attached record as an application record; null when there is none or it is another kind.
    AppInfo* GetAppInfo() const { return dynamic_cast<AppInfo*>(app.get()); }

    std::string id;
    std::wstring title;
    std::string category;  // "software", "game" or "music"
    std::int64_t size = 0;
    std::string downloadUrl;
    std::wstring localPath;
    std::string imageUrl;
    std::wstring localImage;
    std::string checksum;
    std::string phoneLocation;  // contains "mnt" for external storage
    std::wstring taskFilePath;  // ends in ".kestodownload"
    std::wstring offerTitle;
    std::int64_t offerSize = 0;
    std::string offerImageUrl;
    std::string offerChecksum;
    std::string detailUrl;
    std::string contentId;
    std::string device;
    // The validator (strong ETag, else Last-Modified) of the answer the partial file came from;
    // empty when it gave none.
    std::string validator;
    // A digest of the address the file came from and its cookies; stands for them in a task read
    // back from its task file, which keeps neither.
    std::string offerAddressDigest;

    // The status block, always copied together.
    std::int32_t control = 0;  // 0 none, 1 cancel, 2 pause, 3 resume
    std::int32_t status = 0;   // install status code
    std::int32_t progressType = 0;
    float progress = 0;      // fraction downloaded, 0 to 1
    std::int32_t speed = 0;  // bytes per second
    std::int32_t installedOnPhone = 0;
    std::int32_t failureReason = 0;

    std::vector<std::string> cookies;
    std::string origin;       // "onekey" for tasks of a one-key install
    double modifiedTime = 0;  // package's last-modified time on the phone, ms since 1970
    std::string statusText;
    std::int64_t fileTime = 0;  // last write time of the task's file on the PC, s since 1970

    // Declared last so that it is released first. An AppInfo for applications and games, a song
    // record for music.
    std::shared_ptr<ObjectInfo> app;
};

// Listener through which the download manager reports tasks. A handler whose category is
// "downloading" hears about every task, any other only about tasks of its own category.
class IDownloadTaskStatusHandler {
public:
    virtual ~IDownloadTaskStatusHandler() = default;
    virtual void OnTaskCreated(const DownloadTaskInfo& task) = 0;
    virtual void OnTaskWaiting(const DownloadTaskInfo& task) = 0;
    virtual void OnTaskStarted(const DownloadTaskInfo& task) = 0;
    virtual void OnTaskProgress(const DownloadTaskInfo& task) = 0;
    virtual void OnTaskSize(const DownloadTaskInfo& task) = 0;
    virtual void OnTaskSucceeded(const DownloadTaskInfo& task) = 0;
    virtual void OnTaskFailed(const DownloadTaskInfo& task) = 0;
    virtual void OnTaskStatusChanged(const DownloadTaskInfo& task) = 0;
    virtual void OnTaskCanceled(const DownloadTaskInfo& task) = 0;
    virtual void OnUpdateAppIcon(const DownloadTaskInfo& task) = 0;

    std::string category;
};
