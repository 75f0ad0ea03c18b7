#pragma once
// The downloaded software and games tabs of the download manager (tags "DownloadedSoftware" and
// "DownloadedGame"): the finished downloads of one category, one DownloadedAppsListItemUI each,
// newest first, with install, delete, reload and open-folder actions, and a notice to the
// download-completion service for every download of the category that completes.
//
// The tabs own no data: they mirror the download manager (its finished tasks, its download,
// install and list-loaded listener calls) and the apps controller (the phone's packages). Each
// listener call only copies and posts to the tab's window (2764); rows change on the UI thread.
// Both tabs hear every 2764: a task copy of another category is left for the other tab. The
// destructor removes the listeners, which waits for calls in flight, before any member goes.

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/http/transfer_interfaces.h"
#include "foundation/records/download_task_info.h"
#include "pages/downloads/counted_page.h"
#include "pages/downloads/succeeded_task_handler.h"
#include "services/download/download_manager.h"
#include "shell/controls/basic_panel.h"

namespace kesto::shell {
class MultiSelectListUI;
}

namespace kesto::pages {

class CompletionNotifier;
class DownloadedAppsListItemUI;

// What tells the two tabs apart.
struct DownloadedTabKind {
    const char* category;        // "software", "game"
    int code;                    // 1, 2: lParam of the tab's own messages
    const wchar_t* skin;
    const wchar_t* installButton;
    const wchar_t* deleteButton;
    const wchar_t* openFolderButton;
    const wchar_t* refreshButton;
    int packageAdded;            // 2764 code of a package installed on the phone
    int packageRemoved;          // ... and uninstalled
    bool refreshOnAppList;       // 18125 refreshes the install states
};

class DownloadedAppsPage : public kesto::shell::BasicPanel,
                           public DuiLib::IDialogBuilderCallback,
                           public SucceededTaskHandler,
                           public kesto::services::IInstallTaskStatusHandler,
                           public kesto::IFetchResponse,
                           public kesto::services::ILoadDownLoadedListHandler,
                           public IDownloadCountedPage {
public:
    explicit DownloadedAppsPage(const DownloadedTabKind& kind);
    ~DownloadedAppsPage() override;
    void* GetInterface(DuiLib::LPCTSTR pstrName) override;

    void Init() override;
    // Logs the double-clicks and wheel turns that reach the tab itself.
    void DoEvent(DuiLib::TEventUI& event) override;
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::LRESULT MessageHandler(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                   bool& bHandled) override;
    int GetItemCount() const override;

    // Listener calls (manager and request threads): copy and post.
    void OnTaskSucceeded(const DownloadTaskInfo& task) override;
    void OnUpdateAppIcon(const DownloadTaskInfo& task) override;
    void OnInstallWaiting(const DownloadTaskInfo& task) override;
    void OnInstallStarted(const DownloadTaskInfo& task) override;
    void OnInstallSucceeded(const DownloadTaskInfo& task) override;
    void OnInstallAborted(const DownloadTaskInfo& task) override;
    void OnInstallFailed(const DownloadTaskInfo& task) override;
    void OnFetchSucceeded(std::stringstream& body) override;
    void OnFetchFailed(std::int32_t errorCode) override;
    void OnDownloadedListLoaded(const std::string& category) override;

    const std::string& Category() const { return category_; }
    kesto::shell::MultiSelectListUI* List() const { return list_; }
    DownloadedAppsListItemUI* RowAt(int index) const;

    void LoadList();
    void RefreshInstallStates();
    void InstallSelected();
    void DeleteSelected();
    void AddItem(const DownloadTaskInfo& task);
    void RemoveItem(DownloadedAppsListItemUI* row);
    bool IsListed(const DownloadTaskInfo& task) const;
    void UpdateListVisibility();
    void UpdateCheckAll();
    void UpdateButtons();
    void PostCountChanged();

private:
    void Post(int code, const DownloadTaskInfo& task);
    void PostCode(int code);
    bool OnTaskMessage(int code, const DownloadTaskInfo& task);
    bool OnOwnCodeMessage(int code, bool& handled);
    bool OnPackageMessage(int code, DuiLib::LPARAM lParam);
    void OnCompleted(const DownloadTaskInfo& task);
    void OnInstallState(int code, const DownloadTaskInfo& task);
    DownloadedAppsListItemUI* FindRow(const std::string& taskId) const;
    DownloadedAppsListItemUI* RowOfPackage(const std::string& package) const;
    std::vector<DownloadedAppsListItemUI*> SelectedRows() const;
    void OnClick(DuiLib::TNotifyUI& msg, const std::wstring& sender);
    void InstallRow(DownloadedAppsListItemUI* row);
    void DeleteRow(DownloadedAppsListItemUI* row);
    void OpenFolder();
    void SetConnected(bool connected);
    void ShowOneKeyTip();

    const DownloadedTabKind& kind_;
    const std::string category_;
    kesto::services::DownloadManager* manager_ = nullptr;
    std::map<std::string, DownloadedAppsListItemUI*> rows_;
    bool connected_ = false;
    bool tipShown_ = false;
    std::unique_ptr<CompletionNotifier> notifier_;
    kesto::shell::MultiSelectListUI* list_ = nullptr;
    DuiLib::CControlUI* empty_ = nullptr;
    DuiLib::CControlUI* install_ = nullptr;
    DuiLib::CControlUI* delete_ = nullptr;
    DuiLib::CControlUI* checkAll_ = nullptr;
    std::atomic<DuiLib::HWND> window_{0};
};

// The finished downloads of the category "software".
class DownloadedSoftwareUI : public DownloadedAppsPage {
public:
    DUI_DECLARE_CONTROL(DownloadedSoftwareUI, DownloadedAppsPage, L"DownloadedSoftwareUI", L"DownloadedSoftware")
    DownloadedSoftwareUI();
};

// The finished downloads of the category "game".
class DownloadedGameUI : public DownloadedAppsPage {
public:
    DUI_DECLARE_CONTROL(DownloadedGameUI, DownloadedAppsPage, L"DownloadedGameUI", L"DownloadedGame")
    DownloadedGameUI();
};

}  // namespace kesto::pages
