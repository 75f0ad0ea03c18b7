#pragma once
// The downloading tab of the download manager ("Downloading.xml", tag "DownLoading"): the
// downloads that have not finished, one DownloadTaskListItemUI each, with tool buttons to start,
// pause or delete the selected ones and to open the download folder.
//
// The page owns no data: it listens to the download manager for every task and for the start-up
// load of unfinished tasks. Each listener call only copies the task and posts it to the page's
// window (2924); rows change on the UI thread. The destructor removes the listeners, which waits
// for calls in flight, before any member goes.

#include <atomic>
#include <cstdint>
#include <string>

#include "foundation/records/download_task_info.h"
#include "pages/downloads/counted_page.h"
#include "services/download/download_manager.h"
#include "shell/controls/basic_panel.h"

namespace kesto::shell {
class MultiSelectListUI;
}

namespace kesto::pages {

class DownloadTaskListItemUI;

class DownloadingUI : public kesto::shell::BasicPanel,
                      public DuiLib::IDialogBuilderCallback,
                      public IDownloadTaskStatusHandler,
                      public kesto::services::ILoadDownloadingListHandler,
                      public IDownloadCountedPage {
public:
    DUI_DECLARE_CONTROL(DownloadingUI, DuiLib::CContainerUI, L"DownloadingUI", L"DownLoading", IDownloadCountedPage)
    ~DownloadingUI() override;

    void Init() override;
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::LRESULT MessageHandler(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                   bool& bHandled) override;
    int GetItemCount() const override { return GetTaskCount(); }

    // Listener calls (download manager threads): copy and post.
    void OnTaskCreated(const DownloadTaskInfo& task) override;
    void OnTaskWaiting(const DownloadTaskInfo& task) override;
    void OnTaskStarted(const DownloadTaskInfo& task) override;
    void OnTaskProgress(const DownloadTaskInfo& task) override;
    void OnTaskSize(const DownloadTaskInfo&) override {}
    void OnTaskSucceeded(const DownloadTaskInfo& task) override;
    void OnTaskFailed(const DownloadTaskInfo& task) override;
    void OnTaskStatusChanged(const DownloadTaskInfo& task) override;
    void OnTaskCanceled(const DownloadTaskInfo& task) override;
    void OnUpdateAppIcon(const DownloadTaskInfo& task) override;
    void OnDownloadingListLoaded() override;

    int GetTaskCount() const;
    DownloadTaskListItemUI* FindItem(const std::string& taskId) const;
    kesto::shell::MultiSelectListUI* List() const { return list_; }

    void AddTaskItem(const DownloadTaskInfo& task);
    void UpdateTaskStatus(const DownloadTaskInfo& task);
    void FillFromDownloadingList();
    void ToggleTask(DuiLib::CControlUI* button);
    void RemoveOneTask(const std::string& taskId);
    void DeleteSelectedTasks();
    void PostCountChanged();
    void UpdateButtons();
    void UpdateCheckAll();
    void UpdateEmptyView();

private:
    void Post(std::int32_t code, const DownloadTaskInfo& task);
    void OnTaskMessage(std::int32_t code, const DownloadTaskInfo& task);
    void OnTaskProgressMessage(const DownloadTaskInfo& task);
    void OnStatusChangedMessage(const DownloadTaskInfo& task);
    void RemoveItem(DownloadTaskListItemUI* item);
    void RemoveFinishedItem(const std::string& taskId);
    void StartSelected();
    void PauseSelected();
    void OpenFolder();
    std::vector<DownloadTaskListItemUI*> SelectedItems() const;
    bool AskToDelete(const wchar_t* question);

    kesto::services::DownloadManager* manager_ = nullptr;
    kesto::shell::MultiSelectListUI* list_ = nullptr;
    DuiLib::CControlUI* empty_ = nullptr;
    DownloadTaskListItemUI* removing_ = nullptr;
    std::atomic<DuiLib::HWND> window_{0};
};

}  // namespace kesto::pages
