#pragma once
// The videos page of the my-phone tab (skin "Video.xml", tag "VideoTab", page 4 of
// "PhoneContentPanelTabs"): the phone's videos by day. Each batch is acknowledged at once from
// the link thread and its thumbnails are asked for right away, 45 paths a request; a day's height
// is fixed before its cells are added.

#include "pages/media/media_grid_page.h"

namespace kesto::pages {

class VideoManagerUI : public MediaGridPageUI {
public:
    DUI_DECLARE_CONTROL(VideoManagerUI, DuiLib::CContainerUI, L"VideoManagerUI", L"VideoManagerUI")

    VideoManagerUI();
    ~VideoManagerUI() override { StopReplies(); }

    void requestVideoList();
    void ShowVideoList();
    void MergeVideoGroups(const kesto::phonedata::CFileListResponse& response);
    void ClearVideos() { ClearGroups(); }
    // Sends the thumbnail requests of one batch's videos without a saved thumbnail (link thread).
    void RequestVideoThumbnails(const kesto::phonedata::CFileListResponse& response);
    void OnThumbnailsSaved() override {}

protected:
    void OnShown(int wParam) override;
    void Refresh() override { requestVideoList(); }
    void ShowCachedList() override { ShowVideoList(); }
    void OnListBatch(const kesto::phonedata::CFileListResponse& response) override;
    void OnDeleteAnswered() override;
    void OnListEnd() override;
    bool HandlePageCode(int32_t wParam, DuiLib::LPARAM lParam) override;
    void AfterRebuild() override;
};

}  // namespace kesto::pages
