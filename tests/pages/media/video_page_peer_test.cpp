// The video page against the simulated phone: a day's height fixed from its videos, thumbnails
// asked for 45 at a time all at once, its own cache against count changes, and its delete
// request and the reload after the answer.
#include "media_test_support.h"

#include "pages/media/picture_grid_element.h"
#include "shell/controls/grid_layout.h"
#include "shell/controls/group_by_date_list.h"
#include "shell/controls/picture_list_item.h"
#include "support/modal_answers.h"

namespace kesto::test {
namespace {

using namespace DuiLib;
using kesto::phonesim::MediaItem;

// Gives the simulated phone batches of videos, loads the video page and compares what the page
// shows and caches with what it sent. The items are numbered from VID_0.mp4, and the delete test
// relies on these names and paths to the letter. Work that runs through messages or the phone is
// awaited with Eventually or PumpUntil before the results are read.
std::vector<MediaItem> Videos(const std::string& date, int count) {
    std::vector<MediaItem> items;
    for (int i = 0; i < count; ++i) {
        const std::string name = "VID_" + std::to_string(i) + ".mp4";
        items.push_back(MediaItem{date, name, "/sdcard/Movies/" + name, 5000, false, "video/mp4"});
    }
    return items;
}

class VideoPageTest : public MediaPageTest {
protected:
    // Looks the row up again on each call, so a test need not hold a row pointer across a reload.
    kesto::shell::PictureListItemUI* Day(int i) {
        auto* list = ControlAs<kesto::shell::GroupByDateListUI>(videos->FindSubControl(L"VideoList"), L"list");
        return ControlAs<kesto::shell::PictureListItemUI>(list->GetItemAt(i), L"day");
    }
};

TEST_F(VideoPageTest, ADayOfElevenVideosIsFourHundredHigh) {
    media.SetVideoBatches({Videos("2026-12-10", 11)});
    LoadVideos();
    ASSERT_EQ(ShownDays(*videos).size(), 1u);
    EXPECT_EQ(Day(0)->GetFixedHeight(), 400);
    EXPECT_EQ(Day(0)->GetGrid()->GetCount(), 11);
    EXPECT_GE(SentCount(0x80, "video_trans_ack"), 1u);
    EXPECT_FALSE(videos->IsWaiting());
}

TEST_F(VideoPageTest, FiftyVideosAskForFortyFiveAndFiveThumbnailsAtOnce) {
    // Changes one entry of the current script and leaves its other replies as they were; it must
    // be in place before the page loads and sends its first request.
    auto script = server->Script();
    script.replyChannel[{0x50, 0x130}] = "default";  // no answer: nothing waits for one
    server->SetScript(script);
    media.SetVideoBatches({Videos("2026-12-11", 50)});
    LoadVideos();
    ASSERT_TRUE(Eventually([&] { return media.ThumbnailPayloads().size() == 2; }));
    const auto payloads = media.ThumbnailPayloads();
    // The 50 videos split into 45 and 5. Colons separate the entries, so 45 entries have 44
    // between them; the last payload also ends with one, which makes 5 for its 5 entries.
    EXPECT_EQ(std::count(payloads[0].begin(), payloads[0].end(), ':'), 44);
    EXPECT_EQ(std::count(payloads[1].begin(), payloads[1].end(), ':'), 5);
    EXPECT_EQ(payloads[1].back(), ':');
    for (const auto& r : server->Received())
        if (r.packet.subcmd == 0x130) {
            EXPECT_EQ(r.channel, "file_video_channel");
            EXPECT_EQ(r.packet.meta, "video");
        }
}

TEST_F(VideoPageTest, OnlyItsOwnCountChangeDropsTheCache) {
    media.SetVideoBatches({Videos("2026-12-12", 2)});
    LoadVideos();
    const auto cached = videos->CachedNames();
    // Without a cached name to begin with, the empty cache expected at the end would prove
    // nothing.
    ASSERT_EQ(cached.size(), 1u);
    PostMessage(host->GetHWND(), ASYNC_UM_MEDIA_COUNT_CHANGED, PAGE_PICTURES, 0);
    // The condition is never true, so this pumps for the full 50 ms; otherwise the cache could
    // look unchanged only because the message was still queued.
    PumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(videos->CachedNames(), cached);
    PostMessage(host->GetHWND(), ASYNC_UM_MEDIA_COUNT_CHANGED, PAGE_VIDEOS, 0);
    EXPECT_TRUE(PumpUntil([&] { return videos->CachedNames().empty(); }));
}

TEST_F(VideoPageTest, ADeleteGoesAsPicturesOnTheVideoChannelAndTheAnswerReloads) {
    media.SetVideoBatches({Videos("2026-12-13", 2)});
    LoadVideos();
    Day(0)->GetGrid()->SelectItem(1, true, false);
    ModalAnswers answers;
    // Queued before the click, because the modal dialog has to be answered while the click is
    // being handled.
    answers.PressButton(L"PopupDialog", L"btnYes");
    const size_t requests = SentCount(0x80, "");
    host->pm().SendNotify(videos->FindSubControl(L"menu_delete_video"), DUI_MSGTYPE_CLICK);
    ASSERT_TRUE(Eventually([&] { return media.Deletions().size() == 1; }));
    EXPECT_EQ(media.Deletions()[0].meta, "picture");
    EXPECT_EQ(media.Deletions()[0].channel, "file_video_channel");
    EXPECT_EQ(media.Deletions()[0].paths, (std::vector<std::string>{"/sdcard/Movies/VID_1.mp4"}));
    // The count alone would match as soon as the reload request is sent; waiting for the pending
    // flag to clear as well means the list is read after the answer.
    ASSERT_TRUE(PumpUntil([&] { return SentCount(0x80, "") == requests + 1 && !videos->IsRequestPending(); }));
    EXPECT_EQ(ShownDays(*videos), (std::vector<std::pair<std::wstring, std::vector<std::string>>>{
                                      {L"2026-12-13", {"VID_0.mp4"}}}));
}

}  // namespace
}  // namespace kesto::test
