// The media pages in a real window under a private Xvfb, as a user sees them: the pictures by day
// with their thumbnails, the songs, and the progress window of an export. The screens are kept in
// build/test-artifacts.
#include "media_test_support.h"

#include "connection/socket/phone_info.h"
#include "shell/controls/grid_layout.h"
#include "shell/controls/group_by_date_list.h"
#include "shell/controls/multi_select_list.h"
#include "shell/controls/picture_list_item.h"
#include "support/gui_support.h"
#include "support/xvfb_environment.h"

namespace kesto::test {
namespace {

using namespace DuiLib;
using kesto::platform::FolderChoice;

// Runs during static initialisation, so the environment is registered before the tests start;
// GoogleTest owns the object and deletes it.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new XvfbUiEnvironment());

class MediaPagesGui : public MediaPageTest {
protected:
    // Makes SetUp skip UseHeadlessBackend, so the host window is created on the real display.
    bool Headless() const override { return false; }
    // The condition never holds, so the loop runs for its whole limit, which gives the requested
    // repaint time to reach the screen before a screenshot.
    void Settle() {
        host->pm().NeedUpdate();
        RunUntil([] { return false; }, 400);
    }
};

TEST_F(MediaPagesGui, PicturesByDayWithTheirThumbnails) {
    FillDemoMedia(media, model, 3);
    LoadPictures();
    // An empty thumbnail queue is not enough, since it is also empty before anything is queued;
    // the cached days and the file on disk show that the work was done.
    ASSERT_TRUE(PumpUntil([&] {
        const auto days = pictures->CachedNames();
        return days.size() == 3 && pictures->QueuedThumbnailPayloads().empty() &&
               std::filesystem::exists(ThumbnailFolder() / "IMG_12-01_4.jpg");
    }));
    Settle();
    SaveScreenshot("media_pictures_page.png");
    EXPECT_EQ(ShownDays(*pictures).front().first, L"2026-12-03");
}

TEST_F(MediaPagesGui, SongsWithTheirDetails) {
    FillDemoMedia(media, model, 1);
    LoadSongs();
    auto* list = ControlAs<kesto::shell::MultiSelectListUI>(music->FindSubControl(L"MusicList"), L"MusicList");
    ASSERT_EQ(list->GetCount(), 11);  // three of its own, eight from the music centre
    ClickControl(list->GetItemAt(1));
    Settle();
    SaveScreenshot("media_music_page.png");
}

TEST_F(MediaPagesGui, TheExportsProgressWindow) {
    FillDemoMedia(media, model, 1);
    LoadPictures();
    TempDir folder;
    desktop.folderAnswers.push_back({FolderChoice::kChosen, Utf8ToWide(folder.path().string())});
    auto script = server->Script();
    // Slowed only after the pictures have loaded, so the delay holds up the export alone and keeps
    // its progress window open long enough to be noticed and captured.
    script.replyDelay = std::chrono::milliseconds(400);
    server->SetScript(script);
    // Called from the watch's timer while the progress window has the focus; the short run of the
    // loop lets the window paint before the capture.
    ProgressWatch watch([&](HWND) {
        RunUntil([] { return false; }, 300);
        SaveScreenshot("media_export_progress.png");
    });
    auto* list = ControlAs<kesto::shell::GroupByDateListUI>(pictures->FindSubControl(L"PictureList"), L"list");
    auto* grid = ControlAs<kesto::shell::PictureListItemUI>(list->GetItemAt(0), L"day")->GetGrid();
    for (int i = 0; i < 3; ++i) grid->SelectItem(i, true, false);
    ClickControl(pictures->FindSubControl(L"menu_backup_picture"));
    // The progress window also counts as closed before it has opened, so a recorded title is
    // needed to tell "finished" from "not started yet".
    ASSERT_TRUE(PumpUntil([&] { return !watch.titles.empty() && !pictures->Transfers().IsProgressOpen(); }));
    EXPECT_EQ(watch.titles, (std::vector<std::wstring>{L"正在导出"}));
}

TEST_F(MediaPagesGui, TheHintsOfAnEmptyPhoneAndOfNoSdCard) {
    media.SetVideoBatches({});
    LoadVideos();
    Settle();
    SaveScreenshot("media_videos_empty.png");
    EXPECT_TRUE(videos->FindSubControl(L"VideoList_empty")->IsVisible());
    // SetUp gave the phone an SD path; it has to be cleared before the music page is shown for the
    // hint to appear. LoadSongs is not used here because it insists on a list-end message.
    kesto::connection::SetPhoneSdPaths("", "");
    SelectTab(3);
    ShowPage(DUI_MSGTYPE_USER_MUSIC, L"PhoneContentPanelMusic");
    Settle();
    SaveScreenshot("media_music_no_sdcard.png");
    EXPECT_TRUE(music->FindSubControl(L"No_sdcard")->IsVisible());
}

}  // namespace
}  // namespace kesto::test
