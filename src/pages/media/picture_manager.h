#pragma once
// The pictures page of the my-phone tab (skin "Picture.xml", tag "PictureTab", page 2 of
// "PhoneContentPanelTabs"): the phone's pictures by day. Thumbnails are asked for 20 paths at a
// time, one request after the other, from a queue rebuilt after every batch; the grids are rebuilt
// after every batch and each redraw acknowledges the batch.

#include <deque>
#include <string>
#include <vector>

#include "pages/media/media_grid_page.h"

namespace kesto::pages {

class SavedThumbnails;

class PictureManagerUI : public MediaGridPageUI {
public:
    DUI_DECLARE_CONTROL(PictureManagerUI, DuiLib::CContainerUI, L"PictureManagerUI", L"PictureManagerUI")

    PictureManagerUI();
    ~PictureManagerUI() override { StopReplies(); }

    void requestPictureList();
    // 1 every picture, 2 photos only, anything else the other pictures.
    void ShowPictures(int filterMode);
    void ShowPictureList();
    void MergePictureGroups(const kesto::phonedata::CFileListResponse& response);
    void ClearPictures() { ClearGroups(); }
    // Sends the first queued thumbnail request (link threads).
    void RequestNextBatch();
    void OnThumbnailsSaved() override { RequestNextBatch(); }

    int GetFilterMode() const { return filterMode_; }
    std::vector<std::string> QueuedThumbnailPayloads();

protected:
    void OnShown(int wParam) override { ShowPictures(wParam); }
    void Refresh() override { requestPictureList(); }
    void ShowCachedList() override { ShowPictureList(); }
    void OnListBatch(const kesto::phonedata::CFileListResponse& response) override;
    void OnDeleteAnswered() override;
    bool HandlePageCode(int32_t wParam, DuiLib::LPARAM lParam) override;
    bool Admits(const kesto::phonedata::PhoneFileInfo& record) const override;
    void AfterRebuild() override;

private:
    // Under the mutex: the payloads of every cached picture without a saved thumbnail; a picture
    // whose thumbnail turned up in `saved` takes it and marks its day changed.
    void RebuildThumbnailQueue(const SavedThumbnails& saved);

    int filterMode_ = 1;
    std::deque<std::string> queue_;  // under the mutex
};

}  // namespace kesto::pages
