#pragma once
// The music page of the my-phone tab (skin "Music.xml", tag "MusicTab"): the phone's songs in one
// multi-select list with name, duration, artist, album, type and size, and refresh, delete,
// export, import and select-all. The phone sends the songs in acknowledged batches; the list is
// rebuilt after each one. A list already shown is not loaded again by choosing the tab.
//
// Threads: replies arrive on link threads, which only append to the songs under the page's mutex
// and post the page's message; controls are touched on the UI thread only.

#include <mutex>
#include <string>
#include <vector>

#include "pages/media/media_page_parts.h"
#include "pages/media/media_transfers.h"
#include "pages/media/registered_processors.h"
#include "phonedata/files/file_list.h"
#include "shell/controls/basic_panel.h"

namespace kesto::shell {
class CMultiCheckBoxUI;
class MultiSelectListUI;
}  // namespace kesto::shell

namespace kesto::pages {

class MusicManagerUI : public kesto::shell::BasicPanel,
                       public MainWindowUpdater,
                       public DuiLib::IDialogBuilderCallback {
public:
    DUI_DECLARE_CONTROL(MusicManagerUI, DuiLib::CContainerUI, L"MusicManagerUI", L"MusicManagerUI")
    static constexpr int kWaitingSide = 48;

    MusicManagerUI();
    ~MusicManagerUI() override;

    void Init() override;
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::LRESULT MessageHandler(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                   bool& bHandled) override;

    // IFileListUpdater
    void OnFileListResponse(const kesto::phonedata::CFileListResponse& response) override;
    std::string GetUpdaterName() override { return "MusicManagerUI"; }
    void NotifyEvent(const std::string& text) override;
    void UpdateProgress(kesto::phonedata::FileTransferProgress progress) override;

    void LoadMusicList();
    void ShowMusicList();
    bool AddMusicItem(kesto::shell::MultiSelectListUI& list, const kesto::phonedata::MusicFileInfo& song, bool atEnd);
    void ClearMusicList();
    void StartWaiting();
    void StopWaiting();
    void DeleteSelectedMusic();
    void ExportMusic();
    void ImportMusic();
    uint64_t GetSelectedSize();
    std::vector<std::string> GetSelectedPaths(bool onlyNonEmpty);

    bool IsBusy() const { return busy_; }
    bool IsListFilled() const { return listFilled_; }
    size_t SongCount();
    const MediaTransfers& Transfers() const { return transfers_; }

private:
    void RegisterProcessors();
    kesto::shell::MultiSelectListUI* List();
    void OnShown();
    void OnSelectAll();
    // Backup and delete follow the selection.
    void ApplyButtonRule();
    void OnRowSelection();
    void OnDisconnected();
    void OnListEnd();
    DuiLib::HWND OwnerWindow() const;
    static void SetEnabled(DuiLib::CControlUI* control, bool enabled);
    template <class Visit>
    void ForEachSelectedRow(Visit visit);

    std::mutex mutex_;  // guards songs_
    std::vector<kesto::phonedata::MusicFileInfo> songs_;
    bool busy_ = false;
    bool listFilled_ = false;
    RegisteredProcessors processors_;
    MediaTransfers transfers_;  // after the processors: its import uses the restore processor

    DuiLib::CControlUI* waiting_ = nullptr;
    DuiLib::CControlUI* backup_ = nullptr;
    DuiLib::CControlUI* restore_ = nullptr;
    DuiLib::CControlUI* remove_ = nullptr;
    DuiLib::CControlUI* refresh_ = nullptr;
    kesto::shell::CMultiCheckBoxUI* selectAll_ = nullptr;
    DuiLib::CControlUI* empty_ = nullptr;
    DuiLib::CControlUI* noSdCard_ = nullptr;
    kesto::shell::MultiSelectListUI* list_ = nullptr;
};

}  // namespace kesto::pages
