#pragma once
// The file page of the phone's file manager (skin tag "FileManager", built from
// "FileManagerUI.xml"): the list of one phone folder, its tools (back, export to the PC, import
// from the PC, delete, refresh, select all), the context menu (new folder, copy, cut, paste) and
// the progress window of a transfer. Requests go to the phone on "file_channel" and
// "file_transmission_channel"; the replies come back through the page's processors, which the
// phone link owns once registered, as messages posted to the page's window (2774). Everything
// runs on the UI thread but the import worker and the processors' calls, which only post to the
// page's window; the import worker is joined before the page goes.

#include <boost/thread/thread.hpp>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "phonedata/files/file_backup.h"
#include "phonedata/files/file_list.h"
#include "phonedata/files/file_restore.h"
#include "platform/ui/ui_menu.h"
#include "shell/controls/basic_panel.h"

namespace kesto::shell {
class MultiSelectListUI;
class CMultiCheckBoxUI;
class ProgressWnd;
}  // namespace kesto::shell

namespace kesto::pages {

// The notification the page sends its window while a transfer would be left undone by the phone's
// going (lParam: the notice that tells it, a static text) and once it no longer would (lParam 0).
inline constexpr const wchar_t* kTransferLeftUndone = L"transfer_left_undone";

class FileManagerUI : public shell::BasicPanel,
                      public phonedata::IFileListUpdater,
                      public DuiLib::IDialogBuilderCallback,
                      public DuiLib::ReceiverImpl<int, DuiLib::ContextMenuParam> {
public:
    DUI_DECLARE_CONTROL(FileManagerUI, shell::BasicPanel, L"FileManagerUI", L"FileManager")

    static constexpr const char* kInitialFolder = "/mnt/sdcard";
    // Waiting for a listing ends after this long even when none came.
    static constexpr unsigned kWaitLimitMs = 30000;
    // The timer that looks, every request time of the link, whether an export still arrives.
    static constexpr unsigned kExportWatchTimer = 32;

    explicit FileManagerUI(std::string folder = kInitialFolder);
    ~FileManagerUI() override;

    void Init() override;
    void DoEvent(DuiLib::TEventUI& event) override;
    // Keeps the waiting animation in the middle of the list as the page is laid out.
    void SetPos(DuiLib::RECT rc, bool bNeedInvalidate = true) override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::LRESULT MessageHandler(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam, bool& bHandled) override;
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;

    // IFileListUpdater, called from the link's threads.
    void PostWindowMessage(uint32_t message, int32_t wParam, intptr_t lParam) override;
    void PostWindowMessage(uint32_t message, int32_t wParam, connection::WindowPayload payload) override;
    void OnFileListResponse(const phonedata::CFileListResponse& response) override;
    std::string GetUpdaterName() override { return "FileManagerUI"; }
    void NotifyEvent(const std::string& text) override;
    void UpdateProgress(phonedata::FileTransferProgress progress) override;

    // The menu extension's notifications: 0 a menu was built, 4 an entry was chosen.
    bool Receive(DuiLib::ContextMenuParam param) override;
    void UpdateContextMenu(DuiLib::CControlUI* menuRoot);
    void OnMenuCommand(const std::wstring& name);
    // Files dropped on the window (WM_DROPFILES) while the page shows: nothing is transferred.
    void OnDropFiles(const DuiLib::DropFiles& drop);

    void ListFolder(const std::string& folder);
    const std::string& CurrentFolder() const { return m_folder; }
    bool IsBusy() const { return m_busy; }

private:
    enum TransferKind { kNoTransfer = 0, kImport = 1, kExport = 2 };
    enum Root { kNoRoot = 0, kPhoneRoot = 1, kSdRoot = 2 };

    void FindControls();
    void RegisterProcessors();
    void RemoveProcessors();
    void OnRootSwitch(DuiLib::WPARAM which);
    void StartWaiting();
    void PlaceWaiting();
    void StopWaiting();
    void ShowListing(std::unique_ptr<phonedata::CFileListResponse> response);
    void OnListMessage(DuiLib::WPARAM wParam, DuiLib::LPARAM lParam);
    // 1 the user cancelled on the progress window, 2 a transfer ended, 4 the progress window went;
    // 18534 to 18536 the phone refused a new folder, a paste or a deletion.
    // An import's end carries TRANSFER_FAILED when the phone stopped answering.
    void OnTransferMessage(int32_t code, DuiLib::LPARAM lParam);
    void ShowTransferProgress(DuiLib::LPARAM lParam);
    // An export the phone has sent nothing for during the link's request time fails.
    void WatchExport();
    void OnExportWatch();
    void FailTransfer(const wchar_t* notice);
    void OnSelectionChanged(bool updateSelectAll);
    void OnSelectAllClick();
    void OnDisconnected();
    void GoBack();
    void RefreshStorage();
    std::vector<std::string> SelectedPaths() const;
    // The number of selected rows when every one is a file; 0 when a folder is among them.
    int32_t SelectedFilesOnly() const;
    bool HasRows() const;
    void UnselectAll();
    void SetToolsEnabled(bool enabled);

    // Actions.
    void OpenContextMenu(DuiLib::POINT client);
    void Copy(const char* mode);
    void Paste();
    void NewFolder();
    void Delete();
    void Export();
    void Import();
    void ShowProgress(const wchar_t* title);
    void CloseProgress();
    void CancelTransfer();
    void StopImportWorker();
    // True when the phone's going closed the notice before the user saw it through.
    bool ShowNotice(const wchar_t* text);
    // Tells the window what the phone's going would leave undone now (null: nothing).
    void LeaveUndone(const wchar_t* notice);

    // Controls of the skin.
    DuiLib::CControlUI* m_back = nullptr;
    DuiLib::CControlUI* m_export = nullptr;
    DuiLib::CControlUI* m_import = nullptr;
    DuiLib::CControlUI* m_delete = nullptr;
    DuiLib::CControlUI* m_refresh = nullptr;
    shell::CMultiCheckBoxUI* m_selectAll = nullptr;
    DuiLib::CControlUI* m_waiting = nullptr;
    DuiLib::CControlUI* m_noSdcard = nullptr;
    shell::MultiSelectListUI* m_list = nullptr;

    bool m_busy = false;
    bool m_loaded = false;
    int m_root = kNoRoot;
    std::string m_folder;
    std::vector<std::unique_ptr<phonedata::PhoneFileInfo>> m_records;
    boost::thread m_importWorker;
    phonedata::CFileRestoreProcessor* m_restoreProcessor = nullptr;
    phonedata::CFileBackupProcessor* m_backupProcessor = nullptr;
    std::vector<phonedata::CFileListProcessor*> m_listProcessors;
    std::string m_clipboardMode;
    std::vector<std::string> m_clipboard;
    std::atomic<DuiLib::HWND> m_window{0};  // the page's window, for the processors' posts
    shell::ProgressWnd* m_progress = nullptr;  // UI thread only
    int m_transfer = kNoTransfer;
};

}  // namespace kesto::pages
