/*
 * Keeps a phone's media files in a cache of days and turns that cache into rows of thumbnail
 * cells. RequestList empties the cache and sends the command, MergeGroups adds a batch to it, and
 * MessageHandler passes the page's list code on to ShowCachedList, for which ShowList does the row
 * work. Thumbnails take a second path: UpdateItemThumbnail queues a check, OnThumbnailChecked
 * stores the path and posts it, and OnIconUpdated puts it into the cells. The cache and its change
 * marks are shared between threads under mutex_. Init has to build the controls before a list can
 * show.
 */
#include "pages/media/media_grid_page.h"

#include "connection/adb/adb_device.h"
#include "connection/bus/window_message_ids.h"
#include "connection/socket/device_connection_manager.h"
#include "connection/socket/phone_info.h"
#include "foundation/folders/app_folders.h"
#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "pages/control_name.h"
#include "pages/media/media_link.h"
#include "pages/media/media_page_parts.h"
#include "pages/media/picture_grid_element.h"
#include "phonedata/files/media_thumbnails.h"
#include "platform/os/encoding.h"
#include "shell/app/closing_note.h"
#include "shell/controls/grid_layout.h"
#include "shell/controls/group_by_date_list.h"
#include "shell/controls/multi_check_box.h"
#include "shell/controls/picture_list_item.h"

#include <cmath>
#include <cwchar>
#include <filesystem>
#include <unordered_map>
#include <utility>

namespace kesto::pages {

using namespace DuiLib;
using kesto::phonedata::CFileListResponse;
using kesto::phonedata::MediaDateGroup;
using kesto::phonedata::PhoneFileInfo;
using kesto::shell::GridLayoutUI;
using kesto::shell::GroupByDateListUI;
using kesto::shell::PictureListItemUI;
namespace fs = std::filesystem;

namespace {

constexpr wchar_t kTabs[] = L"PhoneContentPanelTabs";
constexpr int32_t kDeleteSubcmd = 0x30;  // the answer to a delete

using ThumbnailPair = std::pair<std::string, std::string>;  // file name, thumbnail path

}  // namespace

// The setup is kept by reference, so it must outlive the page. A thumbnail whose check ends with
// `shown` false goes no further than the callback here.
MediaGridPageUI::MediaGridPageUI(const MediaGridPageSetup& setup)
    : setup_(setup),
      processors_(MediaConnection()),
      transfers_(*this, setup.transfers),
      thumbnails_([this](const std::string& name, const std::string& path, bool shown) {
          if (shown) OnThumbnailChecked(name, path);
      }) {}

MediaGridPageUI::~MediaGridPageUI() {
    // Replies stop before the cache is emptied, so none adds to it afterwards. A derived page has
    // normally done this already in its own destructor.
    StopReplies();
    ClearGroups();
}

void MediaGridPageUI::StopReplies() {
    // The import goes first because it uses the restore processor, which RemoveAll takes away
    // last.
    transfers_.Stop();
    thumbnails_.Stop();
    processors_.RemoveAll();
}

// Rows are rounded up and padding lies only between rows. For 11 cells in 5 columns, (11 + 4) / 5
// gives 3 rows, so the height is 3 × 106 + 2 × 10 + 62 = 400. A column count below 1 is taken as
// 1, which keeps the division valid.
int MediaGridPageUI::DayHeight(size_t cells, int columns) {
    const auto perRow = static_cast<size_t>(std::max(1, columns));
    const int rows = static_cast<int>((cells + perRow - 1) / perRow);
    return rows * PictureGridElementUI::kHeight + (rows - 1) * kCellPadding + kDayFrame;
}

// A row of n cells has n − 1 paddings, so one padding is added to the width before dividing by
// cell plus padding. With cells 100 wide, a width of 540 gives 550 / 110 = 5, and 539 gives 4.
int MediaGridPageUI::ColumnsFor(int width) {
    return std::max(1, (width + kCellPadding) / (PictureGridElementUI::kWidth + kCellPadding));
}

void MediaGridPageUI::SetPos(RECT rc, bool bNeedInvalidate) {
    BasicPanel::SetPos(rc, bNeedInvalidate);
    // The first pass gives the list body the position that FitColumns reads. The new day heights
    // need a second pass, which runs only when the column count changed.
    if (FitColumns()) BasicPanel::SetPos(rc, bNeedInvalidate);
}

// The rows' width is the list body's less its inset and its bar's width, bar shown or not: a bar
// that comes with the taller days so never takes the room that made them shorter.
bool MediaGridPageUI::FitColumns() {
    GroupByDateListUI* list = List();
    CContainerUI* body = list ? list->GetList() : nullptr;
    if (!body) return false;
    const RECT pos = body->GetPos();
    const RECT inset = body->GetInset();
    const CScrollBarUI* bar = body->GetVerticalScrollBar();
    const int width = (pos.right - pos.left) - inset.left - inset.right - (bar ? bar->GetFixedWidth() : 0);
    // Before the list has a real position the width is zero or negative; the last column count
    // stays then, instead of falling to one.
    if (width <= 0) return false;
    const int columns = ColumnsFor(width);
    if (columns == columns_) return false;
    columns_ = columns;
    ForEachDay([&](PictureListItemUI& day) {
        day.GetGrid()->SetColumns(columns_);
        // The height follows the cells the grid holds now, which can be fewer than the day's
        // cached records when Admits turns some away.
        day.SetFixedHeight(DayHeight(static_cast<size_t>(day.GetGrid()->GetCount()), columns_));
    });
    return true;
}

void MediaGridPageUI::Init() {
    KLOG_DEBUG("%s::Init", setup_.updaterName);
    ClearGroups();
    BasicPanel::Init();
    // A repeated Init empties the cache but keeps the controls already built, so the pointers
    // found below stay valid.
    if (GetCount() > 0) return;
    CDialogBuilder builder;
    // The page is passed as the builder's callback, so the skin's list element is made by
    // CreateControl.
    CControlUI* root = builder.Create(setup_.skin, L"xml", this, m_pManager, nullptr);
    if (!root) {
        RemoveAll();
        return;
    }
    Add(root);
    waitingControl_ = FindSubControl(setup_.waiting);
    backup_ = FindSubControl(setup_.backup);
    restore_ = FindSubControl(setup_.restore);
    remove_ = FindSubControl(setup_.remove);
    refresh_ = FindSubControl(setup_.refresh);
    empty_ = FindSubControl(setup_.empty);
    noSdCard_ = FindSubControl(L"No_sdcard");
    // The pointer is kept without ownership, and List() returns null until this line has run,
    // which the methods using it check for.
    list_ = ControlAs<GroupByDateListUI>(FindSubControl(setup_.list), setup_.list);
    RegisterProcessors();
}

void MediaGridPageUI::RegisterProcessors() {
    // Registers once only; a second set of processors would deliver each reply twice.
    if (!processors_.empty()) return;
    transfers_.SetRestoreProcessor(
        RegisterListPageProcessors(processors_, this, setup_.listSubcmd, setup_.mediaChannel));
    processors_.Add(new kesto::phonedata::MediaFileProcessor(this), setup_.mediaChannel);
}

CControlUI* MediaGridPageUI::CreateControl(LPCTSTR pstrClass) {
    KLOG_DEBUG("%s::CreateControl", setup_.updaterName);
    if (Is(pstrClass, L"CommonCIList")) return new GroupByDateListUI();
    return nullptr;
}

// --- link threads ---------------------------------------------------------------------------------

void MediaGridPageUI::OnFileListResponse(const CFileListResponse& response) {
    if (response.subcmd == kDeleteSubcmd) OnDeleteAnswered();
    else OnListBatch(response);
}

void MediaGridPageUI::UpdateProgress(kesto::phonedata::FileTransferProgress progress) {
    transfers_.PostProgress(std::move(progress));
}

void MediaGridPageUI::UpdateItemThumbnail(const std::string& itemName, const std::string& thumbnailPath) {
    KLOG_DEBUG("update icon for %s, icon path = %s", kesto::AnsiToUtf8(itemName).c_str(),
               kesto::AnsiToUtf8(thumbnailPath).c_str());
    // Checked as a picture from outside on the page's thumbnail thread; one that is refused is
    // removed there and the item keeps its placeholder.
    thumbnails_.Add(itemName, thumbnailPath);
}

// Records are matched by file name without the folder, so files of the same name on several days
// all take this thumbnail. Their days are marked changed, so the next ShowList compares their
// cells again.
void MediaGridPageUI::OnThumbnailChecked(const std::string& itemName, const std::string& thumbnailPath) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (auto& [date, group] : groups_)
            for (auto& record : group.files)
                if (record->name == itemName) {
                    record->thumbnail = thumbnailPath;
                    changedDays_.insert(date);
                }
    }
    // Posted after the lock is released, with its own copy of both strings, so the UI thread needs
    // no access to the records to use it.
    PostWindowMessage(static_cast<uint32_t>(setup_.transfers.pageMessage), setup_.iconUpdated,
                      std::make_unique<ThumbnailPair>(itemName, thumbnailPath));
}

fs::path MediaGridPageUI::ThumbnailFolder() {
    const std::wstring serial = kesto::connection::AdbDeviceList::getInstance().getCurrentSerial();
    return kesto::platform::FsPath(GetDeviceThumbnailFolder(serial));
}

// The caller must hold mutex_; it is not recursive, so locking here as well would deadlock. Files
// are appended without a check for duplicates, so a batch merged twice shows its files twice.
void MediaGridPageUI::MergeGroups(const CFileListResponse& response) {
    for (const auto& [date, batch] : response.dateGroups) {
        MediaDateGroup& group = groups_[date];
        group.date = date;
        group.files.insert(group.files.end(), batch.files.begin(), batch.files.end());
        changedDays_.insert(date);
    }
}

void MediaGridPageUI::ShowEveryDayAfresh() {
    std::lock_guard<std::mutex> guard(mutex_);
    everyDayChanged_ = true;
}

// Takes mutex_ itself, so it must not be called with the mutex held. Only the cache is emptied:
// rows on the screen stay until the next ShowList or RemoveAll.
void MediaGridPageUI::ClearGroups() {
    std::lock_guard<std::mutex> guard(mutex_);
    groups_.clear();
    changedDays_.clear();
}

// Returns copies, so the caller can read them after the lock is gone. A day without records gets
// no entry.
std::map<std::string, std::vector<std::string>> MediaGridPageUI::CachedNames() {
    std::lock_guard<std::mutex> guard(mutex_);
    std::map<std::string, std::vector<std::string>> names;
    for (const auto& [date, group] : groups_)
        for (const auto& record : group.files) names[date].push_back(record->name);
    return names;
}

void MediaGridPageUI::Send(const kesto::connection::CRequestCommand& command, const char* channel) {
    MediaConnection().ExecuteCommand(&command, channel);
}

// --- UI thread ------------------------------------------------------------------------------------

HWND MediaGridPageUI::OwnerWindow() const { return m_pManager ? m_pManager->GetPaintWindow() : 0; }

void MediaGridPageUI::SendNotify(const wchar_t* type) {
    if (m_pManager) m_pManager->SendNotify(this, type);
}

void MediaGridPageUI::NotifyEvent(const std::string& text) { SendNotify(kesto::AnsiToUnicode(text).c_str()); }

void MediaGridPageUI::SetEnabled(CControlUI* control, bool enabled) {
    if (control) control->SetEnabled(enabled);
}

GroupByDateListUI* MediaGridPageUI::List() { return list_; }

// Without a manager or a tab control the page counts as shown, so selection messages are still
// handled.
bool MediaGridPageUI::ShowsThisTab() const {
    auto* tabs = m_pManager ? m_pManager->FindControlAs<CTabLayoutUI>(kTabs) : nullptr;
    return !tabs || tabs->GetCurSel() == setup_.tabIndex;
}

// Skips rows that are not days or have no grid, which is why the visitors use GetGrid() without a
// null check.
template <class Visit>
void MediaGridPageUI::ForEachDay(Visit visit) {
    GroupByDateListUI* list = List();
    if (!list) return;
    for (int i = 0; i < list->GetCount(); ++i)
        if (auto* day = ControlAs<PictureListItemUI>(list->GetItemAt(i), L"day"); day && day->GetGrid()) visit(*day);
}

// The order matters because the answer comes in on another thread. The cache is emptied and
// pending_ set before the send; clearing after it could throw away a first batch that came
// quickly.
void MediaGridPageUI::RequestList(const kesto::connection::CRequestCommand& request) {
    SendNotify(setup_.startWaiting);
    ClearGroups();
    pending_ = true;
    Send(request, kesto::connection::kFileChannel);
}

void MediaGridPageUI::Notify(TNotifyUI& msg) {
    const std::wstring type = msg.sType;
    const std::wstring senderName = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    const LPCTSTR sender = senderName.c_str();
    if (type == DUI_MSGTYPE_CLICK) {
        // A click on refresh is ignored while a list is still on its way, since RequestList would
        // empty the cache under the running answer.
        if (Is(sender, setup_.refresh) && !pending_) Refresh();
        else if (Is(sender, setup_.backup)) Export();
        else if (Is(sender, setup_.restore)) Import();
        else if (Is(sender, setup_.remove)) Delete();
    } else if (type == setup_.shown) {
        OnShownMessage(msg);
    } else if (type == setup_.startWaiting) {
        // Several places can ask for the waiting state; the flag keeps a second request from
        // starting it again.
        if (!waiting_) StartWaiting();
    } else if (type == setup_.stopWaiting) {
        StopWaiting();
    } else if (type == DUI_MSGTYPE_USER_DISCONNECTED) {
        OnDisconnected();
    } else if (type == kesto::shell::DUI_MSGTYPE_USER_CLOSING) {
        // At closing only the import and the thumbnail checks are stopped here; the reply
        // processors stay until StopReplies runs.
        transfers_.Stop();
        thumbnails_.Stop();
    } else if ((type == DUI_MSGTYPE_ITEMSELECT || type == DUI_MSGTYPE_ITEMUNSELECT) && ShowsThisTab() &&
               (Is(sender, L"list_item") || (setup_.anonymousSelection && *sender == L'\0'))) {
        OnSelectionChanged();
    }
}

void MediaGridPageUI::OnShownMessage(TNotifyUI& msg) {
    // Without a storage root on the phone there is nothing to list: the hint appears, all four
    // buttons go off and OnShown is not called, so the derived page gets no chance to request a
    // list.
    if (kesto::connection::PhoneSdRoot().empty()) {
        if (noSdCard_) noSdCard_->SetVisible(true);
        for (CControlUI* control : {backup_, restore_, refresh_, remove_}) SetEnabled(control, false);
        return;
    }
    OnShown(static_cast<int>(msg.wParam));
}

// A day's box is ticked only when all its cells are selected: 7 of 7 ticks it, 6 of 7 unticks it.
// Export and delete depend on the total over all days, so one selected cell anywhere enables both.
void MediaGridPageUI::OnSelectionChanged() {
    int total = 0;
    ForEachDay([&](PictureListItemUI& day) {
        const int selected = day.GetGrid()->GetSelectedCount();
        total += selected;
        auto* box = day.GetChecker();
        // The day's selection is already in the total here, so a day without a box still counts
        // for the buttons.
        if (!box) return;
        if (selected == day.GetGrid()->GetCount()) box->SetCheck(true);
        else box->SetCheckState(false);
    });
    SetEnabled(backup_, total >= 1);
    SetEnabled(remove_, total >= 1);
}

void MediaGridPageUI::StartWaiting() {
    waiting_ = true;
    ShowWaitingOver(waitingControl_, List(), true, kWaitingSide);
    for (CControlUI* control : {backup_, restore_, remove_, refresh_}) SetEnabled(control, false);
}

void MediaGridPageUI::StopWaiting() {
    ShowWaitingOver(waitingControl_, List(), false);
    // Only import and refresh are enabled directly; export and delete need a selection and are
    // left to OnSelectionChanged.
    SetEnabled(restore_, true);
    SetEnabled(refresh_, true);
    ForEachDay([&](PictureListItemUI& day) { day.GetGrid()->ClearSelection(); });
    waiting_ = false;
    OnSelectionChanged();  // nothing is ticked now: export and delete follow
}

// Brings the page back to its state before a phone was shown: no rows, no cached days, no transfer
// state and neither hint. The flag is reset here too, so it does not depend on when the stop
// notification is handled.
void MediaGridPageUI::OnDisconnected() {
    SendNotify(setup_.stopWaiting);
    if (GroupByDateListUI* list = List()) list->RemoveAll();
    ClearGroups();
    waiting_ = false;
    transfers_.Forget();
    if (empty_) empty_->SetVisible(false);
    if (noSdCard_) noSdCard_->SetVisible(false);
}

// The cell gets its size and record but no picture yet; FillCells sets that once the cell is in
// the grid.
PictureGridElementUI* MediaGridPageUI::MakeCell(const PhoneFileInfo& record) {
    auto* cell = new PictureGridElementUI();
    cell->SetFixedHeight(PictureGridElementUI::kHeight);
    cell->SetFixedWidth(PictureGridElementUI::kWidth);
    cell->SetFileInfo(record);
    return cell;
}

std::wstring MediaGridPageUI::ThumbnailImage(const PhoneFileInfo& record) const {
    return record.thumbnail.empty() ? setup_.defaultThumbnail : kesto::AnsiToUnicode(record.thumbnail);
}

// A cell already in the grid takes the record, and the picture only when the thumbnail changed.
void MediaGridPageUI::ShowRecord(PictureGridElementUI& cell, const PhoneFileInfo& record) {
    PhoneFileInfo& shown = cell.GetFileInfo();
    // Compared before the assignment, because `shown` refers to the cell's own record and the old
    // thumbnail path is lost once it is overwritten.
    const bool samePicture = shown.thumbnail == record.thumbnail;
    shown = record;
    if (!samePicture) cell.SetThumbnail(ThumbnailImage(record));
}

// The day's cells show `records` in order: the cells it has are kept, missing ones added, spare
// ones removed.
void MediaGridPageUI::FillCells(GridLayoutUI& grid, const std::vector<const PhoneFileInfo*>& records) {
    const int count = static_cast<int>(records.size());
    while (grid.GetCount() > count) grid.RemoveAt(grid.GetCount() - 1);
    // Cell i always shows record i. With 3 cells and 5 records, cells 0 to 2 take the new records
    // and cells 3 and 4 are made; with 5 cells and 3 records the last two were removed above.
    for (int i = 0; i < count; ++i) {
        if (i < grid.GetCount()) {
            if (auto* cell = ControlAs<PictureGridElementUI>(grid.GetItemAt(i), L"cell")) ShowRecord(*cell, *records[i]);
            continue;
        }
        PictureGridElementUI* cell = MakeCell(*records[i]);
        grid.Add(cell);
        cell->SetThumbnail(ThumbnailImage(*records[i]));
        // A new cell starts unselected like the kept ones, whose selection PlaceShownDay has
        // cleared.
        cell->Select(false);
    }
}

// A new day row at `index`; a height above 0 is fixed before the row joins the list.
PictureListItemUI* MediaGridPageUI::NewDay(GroupByDateListUI& list, int index, const std::wstring& date, int height) {
    auto* day = new PictureListItemUI();
    day->SetKey(date);
    if (height > 0) {
        day->SetFixedHeight(height);
        day->SetInternVisible(false);
        day->SetInternVisible(true);
    }
    if (!list.AddAt(day, index)) {
        // The list did not take the row, so it still belongs to this method and is deleted here.
        delete day;
        return nullptr;
    }
    GridLayoutUI* grid = day->GetGrid();
    // By now the row belongs to the list, so it is not deleted; ShowList removes all rows when it
    // learns of the failure.
    if (!grid) return nullptr;
    grid->SetInset(RECT{0, 15, 0, 15});
    grid->SetChildPadding(kCellPadding);
    grid->SetItemSize(SIZE{PictureGridElementUI::kWidth, PictureGridElementUI::kHeight});
    grid->SetColumns(columns_);
    day->SetText(date.c_str());
    return day;
}

// Moves a day already shown to `index`, its box unticked and no cell selected.
bool MediaGridPageUI::PlaceShownDay(GroupByDateListUI& list, PictureListItemUI& day, int index) {
    GridLayoutUI* grid = day.GetGrid();
    if (!grid || !list.SetItemIndex(&day, index)) return false;
    if (auto* box = day.GetChecker()) box->SetCheckState(false);
    grid->ClearSelection();
    return true;
}

// Shows the day at `index` (moved there when it is already shown, else added) and counts it; a
// day without an admitted file is left out, a day shown and `unchanged` is only moved. False when
// the day cannot be built.
bool MediaGridPageUI::ShowDay(GroupByDateListUI& list, ShownDays& shown, int& index, const MediaDateGroup& group,
                              bool heightFirst, bool unchanged) {
    const std::wstring date = kesto::AnsiToUnicode(group.date);
    // Extracting takes the day out of `shown` and yields an empty handle when the day has no row
    // yet.
    auto kept = shown.extract(date);
    // An unchanged day keeps its cells and height as they are; records are not even filtered
    // again, so a changed filter needs ShowEveryDayAfresh first.
    if (kept && unchanged) return PlaceShownDay(list, *kept.mapped(), index++);
    std::vector<const PhoneFileInfo*> records;
    for (const auto& record : group.files)
        if (Admits(*record)) records.push_back(record.get());
    // A day that had a row but has no admitted file now is neither placed nor counted. Its row
    // slips behind the placed ones, where ShowList removes it.
    if (records.empty()) return true;
    const int height = heightFirst ? DayHeight(group.files.size(), columns_) : 0;
    PictureListItemUI* day = nullptr;
    if (kept) {
        day = kept.mapped();
        if (!PlaceShownDay(list, *day, index)) return false;
        if (heightFirst) day->SetFixedHeight(height);
    } else {
        day = NewDay(list, index, date, height);
    }
    GridLayoutUI* grid = day ? day->GetGrid() : nullptr;
    if (!grid) return false;
    FillCells(*grid, records);
    // Without heightFirst the height comes from the cells really in the grid, so it can only be
    // set after FillCells.
    if (!heightFirst) day->SetFixedHeight(DayHeight(static_cast<size_t>(grid->GetCount()), columns_));
    ++index;
    return true;
}

// Shows every day of the cache, newest first, as a list built afresh would (nothing selected),
// reusing the days and cells already shown: a batch costs the days it changed, not the whole grid.
void MediaGridPageUI::ShowList(bool heightFirst, bool scrollToTop) {
    GroupByDateListUI* list = List();
    if (!list) return;
    list->ForgetSelection();
    if (scrollToTop) list->SetScrollPos(SIZE{0, 0});
    ShownDays shown;
    // Collected before anything moves, so ShowDay finds a day's row by its key wherever it stands
    // at that time.
    ForEachDay([&](PictureListItemUI& day) { shown.emplace(day.GetKey(), &day); });
    // Counts the rows placed so far. When the loop ends, rows from this index on belong to days
    // that are gone or filtered out, and they are removed.
    int index = 0;
    {
        // Held for the whole loop, because ShowDay reads the records through plain pointers while
        // link threads may want to add more. Admits runs under it too, so an override must not
        // lock mutex_.
        std::lock_guard<std::mutex> guard(mutex_);
        if (empty_) empty_->SetVisible(groups_.empty());
        // The marks are taken and reset under the same lock as the records, so a batch merged
        // later marks its days for the next call.
        const std::set<std::string> changed = std::exchange(changedDays_, {});
        const bool everyDay = std::exchange(everyDayChanged_, false);
        // The map sorts its keys as text, so walking it backwards gives the newest day first as
        // long as the date strings sort in time order.
        for (auto it = groups_.rbegin(); it != groups_.rend(); ++it) {
            const bool unchanged = !everyDay && !changed.contains(it->first);
            if (ShowDay(*list, shown, index, it->second, heightFirst, unchanged)) continue;
            // A half-built list is not kept. With no rows left, the next call builds every day
            // anew and does not need the marks taken above; AfterRebuild is skipped this time.
            list->RemoveAll();
            return;
        }
    }
    while (list->GetCount() > index) list->RemoveAt(list->GetCount() - 1);
    list->NeedUpdate();
    AfterRebuild();
}

void MediaGridPageUI::OnIconUpdated(LPARAM lParam) {
    // Takes over the pair that OnThumbnailChecked posted, so it is freed on every way out of this
    // method.
    std::unique_ptr<ThumbnailPair> pair = TakePayload<ThumbnailPair>(lParam);
    if (!pair || pair->first.empty() || pair->second.empty()) return;
    const std::wstring image = kesto::AnsiToUnicode(pair->second);
    ForEachDay([&](PictureListItemUI& day) {
        GridLayoutUI* grid = day.GetGrid();
        for (int i = 0; i < grid->GetCount(); ++i) {
            auto* cell = ControlAs<PictureGridElementUI>(grid->GetItemAt(i), L"cell");
            if (!cell || cell->GetFileInfo().name != pair->first) continue;
            // The cell's record takes the path along with the picture. Otherwise the next
            // ShowRecord would see a difference and set the same picture again.
            cell->GetFileInfo().thumbnail = pair->second;
            cell->SetThumbnail(image);
            cell->InvalidateVisiblePart();
        }
    });
}

// Returns whether the code was known, so an override can add its own codes and leave the others to
// this one.
bool MediaGridPageUI::HandlePageCode(int32_t wParam, LPARAM lParam) {
    if (wParam == setup_.listUpdated) {
        ShowCachedList();
        return true;
    }
    if (wParam == setup_.iconUpdated) {
        OnIconUpdated(lParam);
        return true;
    }
    return false;
}

LRESULT MediaGridPageUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    const auto code = static_cast<int32_t>(wParam);
    const uint32_t page = static_cast<uint32_t>(setup_.transfers.pageMessage);
    if (uMsg == ASYNC_UM_STOP_WAITING) {
        // A page whose skin was never built has no waiting control and leaves the message
        // unhandled.
        if (waitingControl_) NotifyEvent(kesto::UnicodeToAnsi(setup_.stopWaiting));
        else bHandled = false;
    } else if (uMsg == ASYNC_UM_TRANSFER_FINISHED) {
        // The message is marked unhandled when the transfer is not this page's, so others can
        // still take it.
        if (!transfers_.OnTransferFinished(OwnerWindow(), lParam)) bHandled = false;
    } else if (uMsg == ASYNC_UM_MEDIA_COUNT_CHANGED && code == setup_.transfers.pageMessage) {
        // The code names the page meant, so a count change for another kind of media leaves this
        // cache alone.
        ClearGroups();
    } else if (uMsg == page) {
        bool reload = false;
        // The transfers see each code first and may ask for a reload through the flag; only codes
        // they do not know reach HandlePageCode.
        if (transfers_.OnPageMessage(OwnerWindow(), code, lParam, reload)) {
            if (reload) Refresh();
        } else {
            HandlePageCode(code, lParam);
        }
    } else if (uMsg == ASYNC_UM_VIDEO_LIST_END && code == setup_.transfers.pageMessage) {
        OnListEnd();
    }
    return 0;
}

// --- actions --------------------------------------------------------------------------------------

std::vector<std::string> MediaGridPageUI::GetSelectedPaths(bool onlyNonEmpty) {
    std::vector<std::string> paths;
    ForEachDay([&](PictureListItemUI& day) {
        // The selection is keyed by cell index, and the path is read from the cell at that index,
        // so it is the file shown there now.
        for (const auto& [index, item] : day.GetGrid()->GetSelection()) {
            auto* cell = ControlAs<PictureGridElementUI>(day.GetGrid()->GetItemAt(index), L"cell");
            if (cell && (!onlyNonEmpty || cell->GetFileInfo().size > 0)) paths.push_back(cell->GetFileInfo().path);
        }
    });
    return paths;
}

// Sizes are floating-point numbers: each is rounded to whole bytes and a negative one counts as 0,
// so 1500.4 and −1 give 1500.
uint64_t MediaGridPageUI::GetSelectedTotalSize() {
    uint64_t total = 0;
    ForEachDay([&](PictureListItemUI& day) {
        for (const auto& [index, item] : day.GetGrid()->GetSelection())
            if (auto* cell = ControlAs<PictureGridElementUI>(day.GetGrid()->GetItemAt(index), L"cell"))
                total += static_cast<uint64_t>(std::llround(std::max(0.0, cell->GetFileInfo().size)));
    });
    return total;
}

void MediaGridPageUI::Export() {
    if (!List()) return;
    // Files of 0 bytes are left out of the paths and add nothing to the total, so the two
    // arguments describe the same files.
    transfers_.Export(OwnerWindow(), GetSelectedPaths(true), GetSelectedTotalSize());
}

void MediaGridPageUI::Import() { transfers_.Import(OwnerWindow()); }

void MediaGridPageUI::Delete() {
    if (!List()) return;
    // Empty files are included here, unlike in Export, so they can be deleted too.
    const std::vector<std::string> paths = GetSelectedPaths(false);
    if (paths.empty()) return;
    if (!AskToDelete(OwnerWindow())) return;
    auto request = kesto::connection::FileDeleteRequest(setup_.deletingPage, paths);
    // Nothing is removed from the grid or the cache here; the page reacts when the phone's answer
    // reaches OnDeleteAnswered.
    Send(request.command, request.channel);
}

}  // namespace kesto::pages
