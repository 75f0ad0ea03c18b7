/*
 * Keeps the phone's pictures in day groups and fetches their thumbnails in a chain of requests. A
 * list batch is merged into the groups, the thumbnail queue is rebuilt from them, a message is
 * posted for the redraw, and the first request goes out. Each time thumbnails are saved the next
 * request follows, until the queue is empty. The mutex guards groups and queue, and is released
 * before anything is sent or posted.
 */
#include "pages/media/picture_manager.h"

#include "connection/bus/window_message_ids.h"
#include "connection/socket/media_requests.h"
#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "pages/media/saved_thumbnails.h"

namespace kesto::pages {

using kesto::phonedata::CFileListResponse;

namespace {

// The values are matched by position, so their order must stay that of the fields of
// MediaGridPageSetup.
const MediaGridPageSetup kPictureSetup{
    L"Picture.xml", L"PictureList", L"picture_waiting", L"menu_backup_picture", L"menu_restore_picture",
    L"menu_delete_picture", L"menu_refresh_picture_list", L"PictureList_empty", DuiLib::DUI_MSGTYPE_PICTURE_START_WAITING,
    DuiLib::DUI_MSGTYPE_PICTURE_STOP_WAITING, DuiLib::DUI_MSGTYPE_USER_PICTURE, 2, "PictureManagerUI", 0x60,
    kesto::connection::kFileImageChannel, L"default_image.png", ASYNC_UM_PICTURE_LIST_UPDATED,
    ASYNC_UM_PICTURE_ICON_UPDATED, kesto::connection::DeletingPage::Pictures,
    MediaTransferSetup{static_cast<int32_t>(WM_PICTURE_EVENT),
                       L"Image Files (*.jpg;*.jpeg;*.png;*.bmp)|*.jpg;*.jpeg;*.png;*.bmp| All Files (*.*)|*.*||",
                       "picture"},
    false};

}  // namespace

PictureManagerUI::PictureManagerUI() : MediaGridPageUI(kPictureSetup) {}

// The filter is stored before the list is shown because Admits reads it. While waiting_ is set, a
// call only remembers the filter; otherwise cached groups are shown as they are, and the phone is
// asked only when there are none.
void PictureManagerUI::ShowPictures(int filterMode) {
    if (filterMode != filterMode_) ShowEveryDayAfresh();
    filterMode_ = filterMode;
    if (waiting_) return;
    bool empty = false;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        empty = groups_.empty();
    }
    if (empty) requestPictureList();
    else ShowPictureList();
}

void PictureManagerUI::requestPictureList() { RequestList(kesto::connection::PictureListRequest().command); }

// For example, a record with isPhoto false is admitted in modes 1 and 3 but not in mode 2.
bool PictureManagerUI::Admits(const kesto::phonedata::PhoneFileInfo& record) const {
    if (filterMode_ == 1) return true;
    return filterMode_ == 2 ? record.isPhoto : !record.isPhoto;
}

void PictureManagerUI::MergePictureGroups(const CFileListResponse& response) {
    std::lock_guard<std::mutex> guard(mutex_);
    MergeGroups(response);
}

void PictureManagerUI::RebuildThumbnailQueue(const SavedThumbnails& saved) {
    std::vector<std::string> missing;
    for (auto& [date, group] : groups_)
        for (auto& record : group.files) {
            // A picture that already has its thumbnail is passed over, so its day is not marked as
            // changed again.
            if (!record->thumbnail.empty()) continue;
            if (saved.Take(*record)) changedDays_.insert(date);
            else missing.push_back(record->path);
        }
    // The queue is replaced, not extended: whatever still waited from an earlier batch is found
    // missing again, and appending would ask for it twice. At 20 paths a request, 45 missing
    // pictures make payloads of 20, 20 and 5.
    const auto payloads = kesto::connection::ThumbnailPayloads(missing, kesto::connection::kPictureThumbnailsPerRequest);
    queue_.assign(payloads.begin(), payloads.end());
}

void PictureManagerUI::OnListBatch(const CFileListResponse& response) {
    const SavedThumbnails saved(ThumbnailFolder());  // one walk of the folder, outside the lock
    {
        std::lock_guard<std::mutex> guard(mutex_);
        MergeGroups(response);
        RebuildThumbnailQueue(saved);
    }
    PostWindowMessage(WM_PICTURE_EVENT, ASYNC_UM_PICTURE_LIST_UPDATED, 0);
    // Called after the guarded block has ended, since RequestNextBatch takes the same
    // non-recursive mutex.
    RequestNextBatch();
}

// Sends at most one payload a call and does nothing on an empty queue, which ends the chain; the
// next list batch starts it again.
void PictureManagerUI::RequestNextBatch() {
    std::string payload;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (queue_.empty()) return;
        payload = std::move(queue_.front());
        queue_.pop_front();
    }
    KLOG_DEBUG("start to request next batch pictures - %s", AnsiToUtf8(payload).c_str());  // the log is UTF-8
    auto request = kesto::connection::ThumbnailRequest(kesto::connection::MediaKind::Pictures, payload);
    Send(request.command, request.channel);
}

std::vector<std::string> PictureManagerUI::QueuedThumbnailPayloads() {
    std::lock_guard<std::mutex> guard(mutex_);
    return {queue_.begin(), queue_.end()};
}

// Posts instead of asking at once, so that HandlePageCode can drop the request while pending_ is
// set.
void PictureManagerUI::OnDeleteAnswered() {
    PostWindowMessage(WM_PICTURE_EVENT, ASYNC_UM_PICTURE_REQUEST_PICTURE_LIST, 0);
}

bool PictureManagerUI::HandlePageCode(int32_t wParam, DuiLib::LPARAM lParam) {
    if (wParam == ASYNC_UM_PICTURE_LIST_END) {
        KLOG_DEBUG("the picture list ended");
        SetEnabled(refresh_, true);
        // Cleared at the end of the list, so later requests for the list are let through again.
        pending_ = false;
        ShowPictureList();
        return true;
    }
    if (wParam == ASYNC_UM_PICTURE_REQUEST_PICTURE_LIST) {
        KLOG_DEBUG("ASYNC_UM_PICTURE_REQUEST_PICTURE_LIST requestPictureList");
        if (!pending_) requestPictureList();
        return true;
    }
    return MediaGridPageUI::HandlePageCode(wParam, lParam);
}

void PictureManagerUI::ShowPictureList() { ShowList(false, true); }

void PictureManagerUI::AfterRebuild() {
    SetEnabled(refresh_, false);
    SendNotify(DuiLib::DUI_MSGTYPE_PICTURE_STOP_WAITING);
    Send(kesto::connection::PictureListAck().command, kesto::connection::kFileChannel);
}

}  // namespace kesto::pages
