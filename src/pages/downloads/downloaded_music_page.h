#pragma once
// The downloaded-music tab of the download manager (tag "DownloadedMusic", skin
// "DownloadedMusic.xml"): the finished song downloads, one DownloadedMusicListItemUI each, with
// push-to-phone, delete and open-folder actions. A song that finishes downloading while a phone
// is connected is listed first and pushed at once.
//
// Pushes go through the page's own restore processor on the phone link's "default" channel,
// run on the page's push thread (SongPushes) with the target kind "music"; a push the user
// started shows a modal progress window. The listener calls (download-manager threads) and the
// push job only post to the dialog's window (2764); rows change on the UI thread.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/records/download_task_info.h"
#include "pages/downloads/counted_page.h"
#include "pages/downloads/downloaded_music_push.h"
#include "pages/downloads/succeeded_task_handler.h"
#include "pages/media/registered_processors.h"
#include "phonedata/files/file_updaters.h"
#include "services/download/download_manager.h"
#include "shell/controls/basic_panel.h"

namespace kesto::phonedata {
class CFileRestoreProcessor;
}
namespace kesto::shell {
class MultiSelectListUI;
class ProgressWnd;
}  // namespace kesto::shell

namespace kesto::pages {

class DownloadedMusicListItemUI;

class DownloadedMusicUI : public kesto::shell::BasicPanel,
                          public DuiLib::IDialogBuilderCallback,
                          public SucceededTaskHandler,
                          public kesto::phonedata::IFileListUpdater,
                          public kesto::services::ILoadDownLoadedListHandler,
                          public IDownloadCountedPage {
public:
    DUI_DECLARE_CONTROL(DownloadedMusicUI, DuiLib::CContainerUI, L"DownloadedMusicUI", L"DownloadedMusic", IDownloadCountedPage)
    DownloadedMusicUI();
    ~DownloadedMusicUI() override;

    void Init() override;
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::LRESULT MessageHandler(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                   bool& bHandled) override;
    int GetItemCount() const override;

    // Download-manager threads: copy and post.
    void OnTaskSucceeded(const DownloadTaskInfo& task) override;
    void OnDownloadedListLoaded(const std::string& category) override;

    // The restore processor and the push job (push thread).
    void PostWindowMessage(uint32_t message, int32_t wParam, intptr_t lParam) override;
    void PostWindowMessage(uint32_t message, int32_t wParam, kesto::connection::WindowPayload payload) override;
    void OnFileListResponse(const kesto::phonedata::CFileListResponse&) override {}
    std::string GetUpdaterName() override { return "DownloadedMusicUI"; }
    void NotifyEvent(const std::string& text) override;
    void UpdateProgress(kesto::phonedata::FileTransferProgress progress) override;

    kesto::shell::MultiSelectListUI* List() const { return list_; }
    DownloadedMusicListItemUI* RowAt(int index) const;
    bool IsProgressOpen() const { return progress_ != nullptr; }

    void LoadList();
    void DeleteSelected();
    // True when the window closed with the others (the phone went).
    bool ShowProgress(const wchar_t* title);
    void UpdateButtons();
    void UpdateListVisibility();
    void PostCountChanged();

private:
    void OnPushMessage(int code, DuiLib::LPARAM lParam);
    void OnSongMessage(int code, const DownloadTaskInfo& task);
    void OnClick(DuiLib::TNotifyUI& msg, const std::wstring& sender);
    void AddRow(const DownloadTaskInfo& task, int index);
    std::vector<DownloadedMusicListItemUI*> SelectedRows() const;
    void PushSelected();
    void PushRow(DownloadedMusicListItemUI* row);
    void PushSongs(const std::vector<DownloadedMusicListItemUI*>& rows);
    struct PushEnd;
    void StartPush(std::vector<std::string> paths, std::shared_ptr<PushEnd> end = nullptr);
    void DeleteRow(DownloadedMusicListItemUI* row);
    bool DeleteSong(DownloadedMusicListItemUI* row);
    void AfterRowsChanged();
    void CloseProgress();
    void SetConnected(bool connected);
    void OpenFolder();

    bool connected_ = false;
    DuiLib::CControlUI* checkAll_ = nullptr;
    DuiLib::CControlUI* push_ = nullptr;
    DuiLib::CControlUI* delete_ = nullptr;
    RegisteredProcessors processors_;
    kesto::phonedata::CFileRestoreProcessor* restore_ = nullptr;
    kesto::shell::ProgressWnd* progress_ = nullptr;
    // How the push the user started under the progress window ended, told once that window has
    // gone; a push started by a finished download has none.
    enum class UserPush { kNone, kRunning, kImported, kFailed, kCancelled };
    UserPush userPush_ = UserPush::kNone;
    // A user's push shared with its job. Once the phone's going has closed the progress window
    // (and the dialog goes after it), the push's end is the job's to tell: songs that reached the
    // phone are told through the main window.
    struct PushEnd {
        std::mutex lock;
        bool ended = false;
        bool whole = false;     // every song went whole
        bool handedOn = false;  // the job tells the main window
    };
    kesto::shell::MultiSelectListUI* list_ = nullptr;
    DuiLib::CControlUI* empty_ = nullptr;
    kesto::services::DownloadManager* manager_ = nullptr;
    std::atomic<DuiLib::HWND> window_{0};
    // Declared last: its thread ends before the members it uses go.
    SongPushes pushes_;
};

}  // namespace kesto::pages
