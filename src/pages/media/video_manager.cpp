/*
 * Collects the phone's videos batch by batch into groups by day and keeps the page in step with
 * them. A batch is merged into the shared groups, its missing thumbnails are requested, the batch
 * is acknowledged, and then the window is told by a posted message, since this work runs on the
 * link thread. mutex_ guards the groups and the set of changed days; the behaviour of the grid
 * itself comes from MediaGridPageUI.
 */
#include "pages/media/video_manager.h"

#include "connection/bus/window_message_ids.h"
#include "connection/socket/media_requests.h"
#include "pages/media/saved_thumbnails.h"

namespace kesto::pages {

using kesto::phonedata::CFileListResponse;

namespace {

// The initialiser is positional: each value must keep the place of its field in
// MediaGridPageSetup, and two neighbouring strings swapped by mistake would still compile.
const MediaGridPageSetup kVideoSetup{
    L"Video.xml", L"VideoList", L"video_waiting", L"menu_backup_video", L"menu_restore_video", L"menu_delete_video",
    L"menu_refresh_video_list", L"VideoList_empty", DuiLib::DUI_MSGTYPE_VIDEO_START_WAITING,
    DuiLib::DUI_MSGTYPE_VIDEO_STOP_WAITING, DuiLib::DUI_MSGTYPE_USER_VIDEO, 4, "VideoManagerUI", 0x80,
    kesto::connection::kFileVideoChannel, L"default_video.png", ASYNC_UM_VIDEO_LIST_UPDATED,
    ASYNC_UM_VIDEO_ICON_UPDATED, kesto::connection::DeletingPage::Videos,
    MediaTransferSetup{static_cast<int32_t>(WM_VIDEO_EVENT), L"Video Files (*.mp4;*.avi)|*.mp4;*.avi| All Files (*.*)|*.*||",
                       "video"},
    true};

}  // namespace

VideoManagerUI::VideoManagerUI() : MediaGridPageUI(kVideoSetup) {}

void VideoManagerUI::OnShown(int) {
    bool cached = false;
    {
        // The lock covers only this look at the groups, so it is free again when the list is shown
        // or requested.
        std::lock_guard<std::mutex> guard(mutex_);
        cached = !groups_.empty();
    }
    if (waiting_ || cached) ShowVideoList();
    else requestVideoList();
}

void VideoManagerUI::requestVideoList() { RequestList(kesto::connection::VideoListRequest().command); }

void VideoManagerUI::MergeVideoGroups(const CFileListResponse& response) {
    std::lock_guard<std::mutex> guard(mutex_);
    // mutex_ is held here and is not recursive, so MergeGroups must not lock it again.
    MergeGroups(response);
}

void VideoManagerUI::RequestVideoThumbnails(const CFileListResponse& response) {
    const SavedThumbnails saved(ThumbnailFolder());  // one walk of the folder, outside the lock
    std::vector<std::string> missing;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (const auto& [date, group] : response.dateGroups)
            for (const auto& record : group.files) {
                // Read before Take, which may fill in the record: only a thumbnail gained by this
                // call marks the day as changed.
                const bool known = !record->thumbnail.empty();
                if (!saved.Take(*record)) missing.push_back(record->path);
                else if (!known) changedDays_.insert(date);  // a rebuild may have shown the day since
            }
    }
    // Sent once the lock is released, so a slow link does not hold up the other users of the
    // groups.
    for (const std::string& payload :
         kesto::connection::ThumbnailPayloads(missing, kesto::connection::kVideoThumbnailsPerRequest)) {
        auto request = kesto::connection::ThumbnailRequest(kesto::connection::MediaKind::Videos, payload);
        Send(request.command, request.channel);
    }
}

void VideoManagerUI::OnListBatch(const CFileListResponse& response) {
    MergeVideoGroups(response);
    RequestVideoThumbnails(response);
    Send(kesto::connection::VideoListAck().command, kesto::connection::kFileChannel);
    PostWindowMessage(WM_VIDEO_EVENT, ASYNC_UM_VIDEO_LIST_UPDATED, 0);
}

void VideoManagerUI::OnDeleteAnswered() {
    if (!pending_) PostWindowMessage(WM_VIDEO_EVENT, ASYNC_UM_VIDEO_DELETE_ANSWERED, 0);
}

bool VideoManagerUI::HandlePageCode(int32_t wParam, DuiLib::LPARAM lParam) {
    if (wParam == ASYNC_UM_VIDEO_DELETE_ANSWERED) {
        // Tested again because a list may have been requested between the post and this call.
        if (!pending_) requestVideoList();
        return true;
    }
    return MediaGridPageUI::HandlePageCode(wParam, lParam);
}

void VideoManagerUI::OnListEnd() {
    pending_ = false;
    SetEnabled(refresh_, true);
    SetEnabled(restore_, true);
    ShowVideoList();
}

void VideoManagerUI::ShowVideoList() { ShowList(true, false); }

void VideoManagerUI::AfterRebuild() { SendNotify(DuiLib::DUI_MSGTYPE_VIDEO_STOP_WAITING); }

}  // namespace kesto::pages
