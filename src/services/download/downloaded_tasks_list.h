#pragma once
// Finished downloads by category, kept as plain files in three storage folders under the download
// root ("apps" for "software", "games" for "game", "music" for "music"), and their records.
// Records are built from the folders on request, added when downloads complete, and marked
// installed or not as the phone reports packages. Lock order: list mutex before file mutex.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/records/download_task_info.h"

namespace kesto::services {

class DownloadedTasksList {
public:
    // Stores the root and creates the three storage folders when missing.
    void SetRoot(const std::wstring& root);
    std::wstring GetRoot() const;
    // The category's folder; empty (logged) for an unknown category.
    std::wstring GetStorageFolder(const std::string& category) const;
    bool EnsureStorageFolder(const std::string& category) const;
    static bool HasTaskFile(const std::wstring& path);

    void Add(std::unique_ptr<DownloadTaskInfo> task);
    void ClearCategory(const std::string& category);
    void ClearAll();
    void Sort(const std::string& category);
    std::vector<std::string> GetTaskIds(const std::string& category) const;
    DownloadTaskInfo FindTask(const std::string& id) const;
    bool ContainsLocalPath(const std::wstring& path) const;
    // Deletes a file of the storage folders; true when it is gone (also when it never existed).
    // A path outside the download root is refused (false).
    bool DeleteFile(const std::wstring& path);
    bool DeleteTask(const DownloadTaskInfo& task);
    void UpdateInstallStates(const std::string& category, const std::vector<std::string>& packages, bool installed);
    // Gives records the installing (3) or waiting (12) status the install queue reports for them.
    void MarkQueuedInstalls(const std::string& category, const std::function<int(const DownloadTaskInfo&)>& queuedStatus);

    // Reads the category's folder. With `reload` every file is listed anew, otherwise only files
    // not yet listed. Unfinished downloads (with a task file) are skipped. `stop` is polled
    // between entries. `iconFolder` receives the extracted icons of APKs.
    void LoadFromFolder(const std::string& category, bool reload, const std::wstring& iconFolder,
                        const std::vector<std::string>& installedPackages, const std::function<bool()>& stop);

private:
    mutable std::mutex listMutex_;
    std::mutex fileMutex_;
    std::map<std::string, std::vector<std::unique_ptr<DownloadTaskInfo>>> tasks_;
    std::wstring root_;
    std::map<std::string, std::wstring> folders_;
};

// A new random UUID in its 36-character lower-case text form.
std::string NewTaskId();

}  // namespace kesto::services
