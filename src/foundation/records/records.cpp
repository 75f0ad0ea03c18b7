/*
 * Defines the record classes' virtual destructors out of line, in one place.
 */
#include "foundation/records/app_info.h"
#include "foundation/records/download_task_info.h"
#include "foundation/records/object_info.h"

ObjectInfo::~ObjectInfo() = default;
AppInfo::~AppInfo() = default;
DownloadTaskInfo::~DownloadTaskInfo() = default;
