#pragma once
// What the picture and video pages share: the phone's files of one kind grouped by day, each day a
// titled grid of thumbnail cells, with refresh, selection, export, import, delete and a waiting
// animation over the list. The phone sends the list in batches (each acknowledged) that the page
// merges by date and shows after every batch; thumbnails fill in cell by cell.
//
// Threads: replies arrive on link threads (OnFileListResponse, UpdateItemThumbnail,
// OnThumbnailsSaved), which touch only the date groups under the page's mutex and post the page's
// message; thumbnails are checked on the page's thumbnail thread (ThumbnailChecks), stopped at the
// close; controls are touched on the UI thread only.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "connection/socket/file_requests.h"
#include "pages/media/media_page_parts.h"
#include "pages/media/media_transfers.h"
#include "pages/media/registered_processors.h"
#include "pages/media/thumbnail_checks.h"
#include "phonedata/files/file_list.h"
#include "shell/controls/basic_panel.h"

namespace kesto::shell {
class GridLayoutUI;
class GroupByDateListUI;
class PictureListItemUI;
}  // namespace kesto::shell

namespace kesto::pages {

class PictureGridElementUI;

struct MediaGridPageSetup {
    const wchar_t* skin;              // "Picture.xml"
    const wchar_t* list;              // "PictureList"
    const wchar_t* waiting;           // the waiting animation
    const wchar_t* backup;            // export
    const wchar_t* restore;           // import
    const wchar_t* remove;            // delete
    const wchar_t* refresh;
    const wchar_t* empty;             // the empty-list hint
    const wchar_t* startWaiting;      // "picture_start_waiting"
    const wchar_t* stopWaiting;
    const wchar_t* shown;             // "user_message_picture"
    int tabIndex;                     // the page's index in "PhoneContentPanelTabs"
    const char* updaterName;          // "PictureManagerUI"
    int32_t listSubcmd;               // 0x60
    const char* mediaChannel;         // deletes and thumbnails
    const wchar_t* defaultThumbnail;  // "default_image.png"
    int32_t listUpdated;              // codes of the page message
    int32_t iconUpdated;
    kesto::connection::DeletingPage deletingPage;
    MediaTransferSetup transfers;
    bool anonymousSelection;  // selections from a sender without a name count too
};

class MediaGridPageUI : public kesto::shell::BasicPanel,
                        public DuiLib::IDialogBuilderCallback,
                        public MainWindowUpdater,
                        public kesto::phonedata::IMediaFileUpdaterItem {
public:
    static constexpr int kCellsPerRow = 5;  // until the page knows its width
    static constexpr int kCellPadding = 10;
    static constexpr int kDayFrame = 62;  // title band and margins of a day
    static constexpr int kWaitingSide = 48;

    explicit MediaGridPageUI(const MediaGridPageSetup& setup);
    // StopReplies().
    ~MediaGridPageUI() override;

    // Height of a day of `cells` cells in rows of `columns`: rows × 106 + (rows − 1) × 10 + 62.
    static int DayHeight(size_t cells, int columns = kCellsPerRow);
    // The cells a row of a day holds in a list whose rows are `width` wide (at least one).
    static int ColumnsFor(int width);
    int Columns() const { return columns_; }

    void Init() override;
    // Lays the page out; when the list's width makes rows of another number of cells, every day
    // takes them and its height, and the page is laid out again.
    void SetPos(DuiLib::RECT rc, bool bNeedInvalidate = true) override;
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::LRESULT MessageHandler(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                   bool& bHandled) override;

    // IFileListUpdater
    void OnFileListResponse(const kesto::phonedata::CFileListResponse& response) override;
    std::string GetUpdaterName() override { return setup_.updaterName; }
    void NotifyEvent(const std::string& text) override;
    void UpdateProgress(kesto::phonedata::FileTransferProgress progress) override;
    // IMediaFileUpdaterItem (link thread): hands the thumbnail to the page's checks.
    void UpdateItemThumbnail(const std::string& itemName, const std::string& thumbnailPath) override;

    void StartWaiting();
    void StopWaiting();
    void Export();
    void Import();
    void Delete();
    // The phone paths of the selected cells, day by day; with `onlyNonEmpty` only files above 0 bytes.
    std::vector<std::string> GetSelectedPaths(bool onlyNonEmpty);
    uint64_t GetSelectedTotalSize();

    bool IsWaiting() const { return waiting_; }
    const wchar_t* GetListName() const { return setup_.list; }
    bool IsRequestPending() const { return pending_; }
    const MediaTransfers& Transfers() const { return transfers_; }
    // Under the page's mutex: the days and their files.
    std::map<std::string, std::vector<std::string>> CachedNames();

protected:
    using DateGroups = std::map<std::string, kesto::phonedata::MediaDateGroup>;

    // Stops the import and the thumbnail checks and removes the reply processors: the pages call it
    // first in their destructors, so no reply reaches a page half gone.
    void StopReplies();

    // Hooks of the two pages.
    virtual void OnShown(int wParam) = 0;
    // Asks for the list again (refresh, the end of an import).
    virtual void Refresh() = 0;
    // Rebuilds the grids from the cache (after every batch).
    virtual void ShowCachedList() = 0;
    virtual void OnListBatch(const kesto::phonedata::CFileListResponse& response) = 0;  // link thread
    virtual void OnDeleteAnswered() = 0;                                                // link thread
    // The list's end (the video page's ASYNC_UM_VIDEO_LIST_END; the picture page has a code).
    virtual void OnListEnd() {}
    virtual bool HandlePageCode(int32_t wParam, DuiLib::LPARAM lParam);
    virtual bool Admits(const kesto::phonedata::PhoneFileInfo&) const { return true; }
    virtual void AfterRebuild() = 0;
    // The second reply processor's subcmd is 0x30 on the media channel; the list's is set up.
    virtual void RegisterProcessors();

    // Shows every day of the cache, newest first and nothing selected, keeping the day rows and
    // cells already shown (a batch costs its new cells); `heightFirst`: a day's height is fixed
    // from its records before its cells are added.
    void ShowList(bool heightFirst, bool scrollToTop);
    void ClearGroups();
    // Under the mutex: merges the batch and marks its days changed.
    void MergeGroups(const kesto::phonedata::CFileListResponse& response);
    // The next ShowList fills every day's cells again (the filter changed).
    void ShowEveryDayAfresh();
    // Sends the list request after the waiting state and an empty cache.
    void RequestList(const kesto::connection::CRequestCommand& request);
    void Send(const kesto::connection::CRequestCommand& command, const char* channel);
    void SendNotify(const wchar_t* type);
    kesto::shell::GroupByDateListUI* List();
    DuiLib::HWND OwnerWindow() const;
    bool ShowsThisTab() const;
    void OnDisconnected();
    using BasicPanel::SetEnabled;
    void SetEnabled(DuiLib::CControlUI* control, bool enabled);
    // The thumbnail folder of the current phone (read with SavedThumbnails).
    static std::filesystem::path ThumbnailFolder();

    const MediaGridPageSetup& setup_;
    std::mutex mutex_;  // guards groups_, the records, changedDays_ and what the pages add under it
    DateGroups groups_;
    // The days whose records were added or changed since they were last shown: ShowList fills the
    // cells of these only, and moves the other days' rows.
    std::set<std::string> changedDays_;
    bool everyDayChanged_ = false;
    bool waiting_ = false;
    int columns_ = kCellsPerRow;  // cells a row, from the list's width
    std::atomic<bool> pending_{false};  // read on link threads by the video page
    RegisteredProcessors processors_;
    MediaTransfers transfers_;  // after the processors: its import uses the restore processor
    ThumbnailChecks thumbnails_;

    DuiLib::CControlUI* waitingControl_ = nullptr;
    DuiLib::CControlUI* backup_ = nullptr;
    DuiLib::CControlUI* restore_ = nullptr;
    DuiLib::CControlUI* remove_ = nullptr;
    DuiLib::CControlUI* refresh_ = nullptr;
    DuiLib::CControlUI* empty_ = nullptr;
    DuiLib::CControlUI* noSdCard_ = nullptr;
    kesto::shell::GroupByDateListUI* list_ = nullptr;  // found once: a walk passes every cell

private:
    // The thumbnail thread: the item's records take the checked thumbnail, and the page is told.
    void OnThumbnailChecked(const std::string& itemName, const std::string& thumbnailPath);
    void OnSelectionChanged();
    // Sets columns_ from the list's width; true when it changed and the days took it.
    bool FitColumns();
    void OnIconUpdated(DuiLib::LPARAM lParam);
    void OnShownMessage(DuiLib::TNotifyUI& msg);
    using ShownDays = std::unordered_map<std::wstring, kesto::shell::PictureListItemUI*>;  // by date
    bool ShowDay(kesto::shell::GroupByDateListUI& list, ShownDays& shown, int& index,
                 const kesto::phonedata::MediaDateGroup& group, bool heightFirst, bool unchanged);
    bool PlaceShownDay(kesto::shell::GroupByDateListUI& list, kesto::shell::PictureListItemUI& day, int index);
    kesto::shell::PictureListItemUI* NewDay(kesto::shell::GroupByDateListUI& list, int index, const std::wstring& date,
                                            int height);
    void FillCells(kesto::shell::GridLayoutUI& grid, const std::vector<const kesto::phonedata::PhoneFileInfo*>& records);
    void ShowRecord(PictureGridElementUI& cell, const kesto::phonedata::PhoneFileInfo& record);
    std::wstring ThumbnailImage(const kesto::phonedata::PhoneFileInfo& record) const;
    PictureGridElementUI* MakeCell(const kesto::phonedata::PhoneFileInfo& record);
    template <class Visit>
    void ForEachDay(Visit visit);
};

}  // namespace kesto::pages
