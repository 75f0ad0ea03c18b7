// The picture page against the simulated phone: days and their heights, merging batches, days kept
// over rebuilds, the filter, thumbnail pacing and fill-in, saved thumbnails, refresh while a
// request is pending, no SD card, an empty phone, and selection counted only on the page's own tab.
#include "media_test_support.h"

#include "connection/socket/phone_info.h"
#include "pages/media/picture_grid_element.h"
#include "phonedata/files/file_list.h"
#include "phonedata/files/media_thumbnails.h"
#include "pages/media/thumbnail_checks.h"
#include "shell/app/closing_note.h"
#include "shell/controls/gdiplus_control.h"
#include "shell/controls/grid_layout.h"
#include "shell/controls/multi_check_box.h"
#include "shell/controls/group_by_date_list.h"
#include "shell/controls/picture_list_item.h"
#include "support/log_capture.h"
#include "support/png_pixels.h"
#include "support/gate.h"
#include "support/test_pictures.h"
#include "support/wait_until.h"

#include <atomic>
#include <fstream>
#include <thread>

namespace kesto::test {
namespace {

using namespace DuiLib;
using kesto::pages::PictureGridElementUI;
using kesto::phonesim::MediaItem;
using Days = std::vector<std::pair<std::wstring, std::vector<std::string>>>;

class PicturePageTest : public MediaPageTest {
protected:
    kesto::shell::GroupByDateListUI* List() {
        return ControlAs<kesto::shell::GroupByDateListUI>(pictures->FindSubControl(L"PictureList"), L"PictureList");
    }
    kesto::shell::PictureListItemUI* Day(int i) {
        return ControlAs<kesto::shell::PictureListItemUI>(List()->GetItemAt(i), L"day");
    }
    PictureGridElementUI* Cell(int day, int i) {
        return ControlAs<PictureGridElementUI>(Day(day)->GetGrid()->GetItemAt(i), L"cell");
    }
    bool Enabled(const wchar_t* name) { return pictures->FindSubControl(name)->IsEnabled(); }
    // Thumbnail replies go to a channel the pages do not listen on: no chain goes on.
    void HoldThumbnailReplies() {
        auto script = server->Script();
        script.replyChannel[{0x50, 0x130}] = "default";
        server->SetScript(script);
    }
    // Every day shown has its box unticked and no cell selected, checked or coloured.
    void ExpectNothingSelected() {
        EXPECT_EQ(List()->GetSelectedCount(), 0);
        for (int day = 0; day < List()->GetCount(); ++day) {
            EXPECT_FALSE(Day(day)->GetChecker()->GetCheck()) << day;
            EXPECT_EQ(Day(day)->GetGrid()->GetSelectedCount(), 0) << day;
            for (int i = 0; i < Day(day)->GetGrid()->GetCount(); ++i) {
                EXPECT_FALSE(Cell(day, i)->GetChecker()->GetCheck()) << day << "," << i;
                EXPECT_EQ(Cell(day, i)->GetBkColor(), PictureGridElementUI::kNormalColor) << day << "," << i;
            }
        }
    }
    // Hands the page one batch of one picture as a link thread does, and waits for its rebuild.
    void DeliverPicture(const std::string& date, const std::string& name) {
        kesto::phonedata::CFileListResponse response;
        response.HandleReply(0x60, 1, 1, "1",
                             "[{\"date\":\"" + date + "\",\"group\":[{\"name\":\"" + name +
                                 "\",\"path\":\"/sdcard/DCIM/" + name +
                                 "\",\"isPhoto\":true,\"mimeType\":\"image/jpeg\",\"size\":1000}]}]",
                             nullptr, nullptr);
        const size_t acks = SentCount(0x60, "picture_trans_ack");
        std::thread([&] { pictures->OnFileListResponse(response); }).join();
        ASSERT_TRUE(PumpUntil([&] { return SentCount(0x60, "picture_trans_ack") > acks; }));
    }
};

TEST_F(PicturePageTest, DaysComeNewestFirstWithTheirHeightsAndBatchesOfOneDateMerge) {
    std::vector<MediaItem> first = PicturesOn({"2026-10-27"}, 6, "A_");
    for (const MediaItem& m : PicturesOn({"2026-10-28"}, 3, "B_")) first.push_back(m);
    media.SetPictureBatches({first, PicturesOn({"2026-10-28"}, 2, "C_")});
    LoadPictures();
    EXPECT_EQ(ShownDays(*pictures),
              (Days{{L"2026-10-28", {"B_0.jpg", "B_1.jpg", "B_2.jpg", "C_0.jpg", "C_1.jpg"}},
                    {L"2026-10-27", {"A_0.jpg", "A_1.jpg", "A_2.jpg", "A_3.jpg", "A_4.jpg", "A_5.jpg"}}}));
    EXPECT_EQ(Day(0)->GetFixedHeight(), 168);
    EXPECT_EQ(Day(1)->GetFixedHeight(), 284);
    // Each redraw acknowledges: after both batches and after the end.
    EXPECT_TRUE(Eventually([&] { return SentCount(0x60, "picture_trans_ack") >= 3; }));
    EXPECT_FALSE(pictures->FindSubControl(L"PictureList_empty")->IsVisible());
    EXPECT_FALSE(pictures->IsWaiting());
    EXPECT_TRUE(Enabled(L"menu_refresh_picture_list"));
    EXPECT_TRUE(Enabled(L"menu_restore_picture"));
}

TEST_F(PicturePageTest, FortyFivePicturesAskForTwentyTwentyAndFiveOneRequestAtATime) {
    HoldThumbnailReplies();
    media.SetPictureBatches({PicturesOn({"2026-11-01", "2026-11-02", "2026-11-03"}, 15)});
    LoadPictures();
    // One request is out; the other two wait for its reply.
    ASSERT_TRUE(Eventually([&] { return media.ThumbnailPayloads().size() == 1; }));
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    ASSERT_EQ(media.ThumbnailPayloads().size(), 1u);
    const auto queued = pictures->QueuedThumbnailPayloads();
    ASSERT_EQ(queued.size(), 2u);
    auto count = [](const std::string& payload) {
        return std::count(payload.begin(), payload.end(), ':') + (payload.back() == ':' ? 0 : 1);
    };
    EXPECT_EQ(count(media.ThumbnailPayloads()[0]), 20);
    EXPECT_EQ(count(queued[0]), 20);
    EXPECT_EQ(count(queued[1]), 5);
    EXPECT_NE(media.ThumbnailPayloads()[0].back(), ':');
    EXPECT_EQ(queued[1].back(), ':');
    pictures->OnThumbnailsSaved();  // as the thumbnail processor does after a reply: the next one goes
    EXPECT_TRUE(Eventually([&] { return media.ThumbnailPayloads().size() == 2; }));
    EXPECT_EQ(pictures->QueuedThumbnailPayloads().size(), 1u);
}

// The log is UTF-8 throughout: a thumbnail request names a picture with a Chinese name in UTF-8.
TEST_F(PicturePageTest, AThumbnailRequestIsLoggedInUtf8) {
    HoldThumbnailReplies();
    LogCapture log;
    media.SetPictureBatches({{MediaItem{"2026-11-06", "海边.jpg", "/sdcard/DCIM/海边.jpg", 1000, true, "image/jpeg"}}});
    LoadPictures();
    ASSERT_TRUE(Eventually([&] { return log.Contains("start to request next batch pictures"); }));
    EXPECT_TRUE(log.Contains("海边.jpg"));
}

TEST_F(PicturePageTest, ThumbnailsFillTheCellsInWithoutARebuild) {
    media.SetPictureBatches({PicturesOn({"2026-11-05"}, 3)});
    LoadPictures();
    ASSERT_TRUE(PumpUntil([&] { return !Cell(0, 2)->GetFileInfo().thumbnail.empty(); }));
    const std::string saved = Cell(0, 2)->GetFileInfo().thumbnail;
    EXPECT_EQ(saved, kesto::phonedata::SavedThumbnailPath(ThumbnailFolder(), "IMG_2.jpg").string());
    EXPECT_EQ(Cell(0, 2)->GetThumbnailControl()->GetImageFile(), Utf8ToWide(saved));
    PictureGridElementUI* before = Cell(0, 1);
    const std::string fresh = (home.root() / "fresh.jpg").string();
    std::ofstream(fresh, std::ios::binary) << kesto::phonesim::MediaPhone::Jpeg(0x224466);
    std::thread([&] { pictures->UpdateItemThumbnail("IMG_1.jpg", fresh); }).join();  // a link thread
    ASSERT_TRUE(PumpUntil([&] { return Cell(0, 1)->GetFileInfo().thumbnail == fresh; }));
    EXPECT_EQ(Cell(0, 1), before);
    EXPECT_EQ(Cell(0, 1)->GetThumbnailControl()->GetImageFile(), Utf8ToWide(fresh));
}

// A thumbnail from the phone is checked on the link thread as a picture from outside: one that is
// no raster picture within the limits is removed and the cell keeps its placeholder; a large one
// is kept scaled down to the thumbnail box.
TEST_F(PicturePageTest, OnlyThumbnailsWithinThePictureLimitsAreShown) {
    media.SetPictureBatches({PicturesOn({"2026-11-05"}, 3)});
    HoldThumbnailReplies();
    LoadPictures();
    const std::filesystem::path svg = home.root() / "svg.jpg", huge = home.root() / "huge.jpg",
                                large = home.root() / "large.jpg";
    std::ofstream(svg, std::ios::binary)
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect width=\"10\" height=\"10\"/></svg>";
    kesto::test::WriteSolidPng(huge, 8200, 8000, 0x808080);
    kesto::test::WriteSolidPng(large, 1024, 512, 0x336699);
    std::thread([&] {
        pictures->UpdateItemThumbnail("IMG_0.jpg", svg.string());
        pictures->UpdateItemThumbnail("IMG_1.jpg", huge.string());
        pictures->UpdateItemThumbnail("IMG_2.jpg", large.string());
    }).join();
    ASSERT_TRUE(PumpUntil([&] { return Cell(0, 2)->GetFileInfo().thumbnail == large.string(); }));
    EXPECT_EQ(Cell(0, 0)->GetFileInfo().thumbnail, "");
    EXPECT_EQ(Cell(0, 1)->GetFileInfo().thumbnail, "");
    EXPECT_FALSE(std::filesystem::exists(svg));
    EXPECT_FALSE(std::filesystem::exists(huge));
    EXPECT_EQ(kesto::test::PngRgbPixels(large.string()).size(), 256u * 128u * 3u);
}

// Thumbnails are held to a thumbnail's limits (the phone's own are 140 x 106 and a few hundred
// pixels a side at most): one within them is kept (scaled down to the box of 256 when larger), one
// a pixel over a side, or a 523-byte JPEG announcing 4096 x 4096, is removed.
TEST_F(PicturePageTest, ThumbnailsAreKeptOnlyWithinAThumbnailsLimits) {
    media.SetPictureBatches({PicturesOn({"2026-11-05"}, 4)});
    HoldThumbnailReplies();
    LoadPictures();
    const struct {
        const char* what;
        std::string bytes;
        size_t keptPixels;  // of the PNG kept, 0: kept as it came
        bool shown;
    } cases[] = {
        {"the phone's own 140 x 106", kesto::test::ColourfulJpeg(140, 106), 0, true},
        {"1024 x 768, the largest sides", kesto::test::ColourfulJpeg(1024, 768), 256 * 192, true},
        {"1025 x 100, a pixel over a side", kesto::test::ColourfulJpeg(1025, 100), 0, false},
        {"523 bytes announcing 4096 x 4096", kesto::test::ProgressiveJpegAnnouncing(4096, 4096), 0, false},
    };
    std::vector<std::filesystem::path> files;
    for (size_t i = 0; i < std::size(cases); ++i) {
        files.push_back(home.root() / ("thumbnail" + std::to_string(i)));
        kesto::test::WritePictureFile(files.back(), cases[i].bytes);
    }
    std::thread([&] {  // a link thread
        for (size_t i = 0; i < std::size(cases); ++i)
            pictures->UpdateItemThumbnail("IMG_" + std::to_string(i) + ".jpg", files[i].string());
    }).join();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        if (cases[i].shown) {
            EXPECT_TRUE(PumpUntil([&] { return Cell(0, static_cast<int>(i))->GetFileInfo().thumbnail == files[i].string(); }));
        } else {
            EXPECT_TRUE(PumpUntil([&] { return !std::filesystem::exists(files[i]); }));
            EXPECT_EQ(Cell(0, static_cast<int>(i))->GetFileInfo().thumbnail, "");
        }
        if (cases[i].keptPixels > 0) EXPECT_EQ(kesto::test::PngRgbPixels(files[i].string()).size(), cases[i].keptPixels * 3);
    }
}

// The link's thread that saved a thumbnail hands it over and goes on: the check runs on another
// thread, and the cell takes the thumbnail once it passed.
TEST_F(PicturePageTest, AThumbnailIsCheckedOffTheLinksThread) {
    media.SetPictureBatches({PicturesOn({"2026-11-05"}, 1)});
    HoldThumbnailReplies();
    LoadPictures();
    kesto::test::Gate held;
    std::atomic<bool> onLinkThread{false};
    std::thread::id linkThread;
    std::mutex idLock;
    kesto::pages::SetThumbnailStoreForTest([&](const std::wstring&) {
        {
            std::lock_guard<std::mutex> guard(idLock);
            onLinkThread = std::this_thread::get_id() == linkThread;
        }
        held.Pass();
        return true;
    });
    const std::filesystem::path thumbnail = home.root() / "held.jpg";
    kesto::test::WritePictureFile(thumbnail, kesto::test::ColourfulJpeg(140, 106));
    std::atomic<bool> returned{false};
    std::unique_lock<std::mutex> naming(idLock);
    std::thread link([&] {
        pictures->UpdateItemThumbnail("IMG_0.jpg", thumbnail.string());
        returned = true;
    });
    linkThread = link.get_id();
    naming.unlock();
    ASSERT_TRUE(held.WaitForCalls(1));
    EXPECT_TRUE(kesto::test::WaitUntil([&] { return returned.load(); }, std::chrono::seconds(2), std::chrono::milliseconds(5)))
        << "the link's thread waited for the check";
    EXPECT_FALSE(onLinkThread);
    held.Open();
    link.join();
    kesto::pages::SetThumbnailStoreForTest(nullptr);
    EXPECT_TRUE(PumpUntil([&] { return Cell(0, 0)->GetFileInfo().thumbnail == thumbnail.string(); }));
}

// The close comes while the phone's reply of thumbnails is being checked, each of them costly
// decoded whole (4096 x 4096): as the program closes (the pages told, the link shut down, the
// window gone), the page stops its checks, the link's thread goes through the rest at once, and
// all of it ends well within the close's time.
TEST_F(PicturePageTest, ACloseDuringABurstOfThumbnailsEndsInTime) {
    std::vector<MediaItem> items = PicturesOn({"2026-11-05"}, 12);
    const std::filesystem::path costly = home.root() / "costly.png";
    kesto::test::WriteSolidPng(costly, 4096, 4096, 0x336699);
    std::ifstream in(costly, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (MediaItem& item : items) item.thumbnail = bytes;
    media.SetPictureBatches({items});
    LoadPictures();
    const auto first = kesto::phonedata::SavedThumbnailPath(ThumbnailFolder(), "IMG_0.jpg");
    ASSERT_TRUE(kesto::test::WaitUntil([&] { return std::filesystem::exists(first); }, std::chrono::seconds(20),
                                       std::chrono::milliseconds(1)));
    const auto start = std::chrono::steady_clock::now();
    host->pm().SendNotify(pictures, kesto::shell::DUI_MSGTYPE_USER_CLOSING);
    manager->Shutdown();
    DestroyWindow(host->GetHWND());
    while (bus::PumpPendingMessages()) {
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(2))
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
}

TEST_F(PicturePageTest, ASavedThumbnailIsShownAndNotAskedFor) {
    HoldThumbnailReplies();
    const auto saved = kesto::phonedata::SavedThumbnailPath(ThumbnailFolder(), "IMG_0.jpg");
    std::filesystem::create_directories(saved.parent_path());
    std::ofstream(saved, std::ios::binary) << kesto::phonesim::MediaPhone::Jpeg(0x336699);
    media.SetPictureBatches({PicturesOn({"2026-11-06"}, 3)});
    LoadPictures();
    ASSERT_TRUE(Eventually([&] { return media.ThumbnailPayloads().size() == 1; }));
    EXPECT_EQ(media.ThumbnailPayloads()[0], "/sdcard/DCIM/IMG_1.jpg:/sdcard/DCIM/IMG_2.jpg:");
    EXPECT_EQ(Cell(0, 0)->GetFileInfo().thumbnail, saved.string());
}

TEST_F(PicturePageTest, RefreshWhileARequestIsPendingSendsNothing) {
    auto script = server->Script();
    script.replyChannel[{0x50, 0x60}] = "default";  // the list never comes back
    server->SetScript(script);
    media.SetPictureBatches({PicturesOn({"2026-11-07"}, 2)});
    SelectTab(2);
    ShowPictures();
    ASSERT_TRUE(Eventually([&] { return SentCount(0x60, "") == 1; }));
    EXPECT_TRUE(pictures->IsRequestPending());
    host->pm().SendNotify(pictures->FindSubControl(L"menu_refresh_picture_list"), DUI_MSGTYPE_CLICK);
    PumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(SentCount(0x60, ""), 1u);
}

TEST_F(PicturePageTest, WithoutAnSdCardTheHintShowsTheMenusAreOffAndNothingIsAsked) {
    kesto::connection::SetPhoneSdPaths("", "");
    SelectTab(2);
    ShowPictures();
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(pictures->FindSubControl(L"No_sdcard")->IsVisible());
    for (const wchar_t* name : {L"menu_backup_picture", L"menu_restore_picture", L"menu_refresh_picture_list",
                                L"menu_delete_picture"})
        EXPECT_FALSE(Enabled(name)) << WideToUtf8(name);
    EXPECT_EQ(SentCount(0x60, ""), 0u);
}

// A list shown again over shown days (here a refresh) shows what a list built afresh shows: days
// gone are dropped, a kept day shows its new pictures, and nothing stays selected.
TEST_F(PicturePageTest, AListShownAgainShowsOnlyThePhonesDaysAndNothingSelected) {
    media.SetPictureBatches({PicturesOn({"2026-11-11", "2026-11-10"}, 6, "A_")});
    LoadPictures();
    Day(0)->GetGrid()->SelectItem(1, true, false);
    Day(1)->OnSelectChanged(true);  // as a tick on the day's box
    ASSERT_EQ(Day(1)->GetGrid()->GetSelectedCount(), 6);
    ASSERT_TRUE(Enabled(L"menu_backup_picture"));
    media.SetPictureBatches({PicturesOn({"2026-11-12"}, 1, "C_"), PicturesOn({"2026-11-11"}, 2, "B_")});
    const size_t acks = media.Acknowledgements(0x60);
    host->pm().SendNotify(pictures->FindSubControl(L"menu_refresh_picture_list"), DUI_MSGTYPE_CLICK);
    ASSERT_TRUE(PumpUntil([&] { return !pictures->IsRequestPending() && media.Acknowledgements(0x60) > acks; }));
    EXPECT_EQ(ShownDays(*pictures), (Days{{L"2026-11-12", {"C_0.jpg"}}, {L"2026-11-11", {"B_0.jpg", "B_1.jpg"}}}));
    EXPECT_EQ(Day(1)->GetFixedHeight(), 168);
    ExpectNothingSelected();
    EXPECT_FALSE(Enabled(L"menu_backup_picture"));
}

// Days no batch changed keep their rows and cells when the list is shown again, and lose their
// selection all the same.
TEST_F(PicturePageTest, UnchangedDaysKeepTheirCellsAndNothingStaysSelected) {
    media.SetPictureBatches({PicturesOn({"2026-11-14", "2026-11-13"}, 3)});
    LoadPictures();
    PictureGridElementUI* kept = Cell(1, 2);
    Day(0)->GetGrid()->SelectItem(1, true, false);
    Day(1)->OnSelectChanged(true);
    ASSERT_TRUE(Enabled(L"menu_backup_picture"));
    pictures->ShowPictureList();
    EXPECT_EQ(Cell(1, 2), kept);
    EXPECT_EQ(ShownDays(*pictures), (Days{{L"2026-11-14", {"IMG_0.jpg", "IMG_1.jpg", "IMG_2.jpg"}},
                                          {L"2026-11-13", {"IMG_3.jpg", "IMG_4.jpg", "IMG_5.jpg"}}}));
    ExpectNothingSelected();
    EXPECT_TRUE(PumpUntil([&] { return !Enabled(L"menu_backup_picture"); }));
}

// A day out of sight that a later batch gives one more picture (same height) shows it in its
// place once scrolled into sight: rows out of sight are laid out when they come into sight.
TEST_F(PicturePageTest, ACellAddedToADayOutOfSightIsInPlaceWhenScrolledTo) {
    media.SetPictureBatches({PicturesOn({"2026-11-26", "2026-11-25", "2026-11-24", "2026-11-23"}, 6, "A_"),
                             PicturesOn({"2026-11-23"}, 1, "B_")});
    LoadPictures();
    const int last = List()->GetCount() - 1;
    ASSERT_EQ(Day(last)->GetGrid()->GetCount(), 7);
    ASSERT_GT(Day(last)->GetPos().top, List()->GetList()->GetPos().bottom);  // below the view
    List()->EndDown();
    host->pm().LayoutIfNeeded();
    const RECT grid = Day(last)->GetGrid()->GetPos();
    const RECT seventh = Cell(last, 6)->GetPos();
    EXPECT_EQ(seventh.left, Cell(last, 1)->GetPos().left);
    EXPECT_EQ(seventh.top, Cell(last, 5)->GetPos().top);
    EXPECT_GT(seventh.top, grid.top);
    EXPECT_LT(seventh.bottom, grid.bottom);
}

// A thumbnail saved while its day was already shown reaches the day's cell with the next batch,
// though that batch brings another day.
TEST_F(PicturePageTest, AThumbnailSavedBetweenBatchesReachesAnEarlierDay) {
    HoldThumbnailReplies();
    SelectTab(2);
    DeliverPicture("2026-11-15", "OLD.jpg");
    ASSERT_EQ(Cell(0, 0)->GetFileInfo().thumbnail, "");
    const auto saved = kesto::phonedata::SavedThumbnailPath(ThumbnailFolder(), "OLD.jpg");
    std::filesystem::create_directories(saved.parent_path());
    std::ofstream(saved, std::ios::binary) << kesto::phonesim::MediaPhone::Jpeg(0x446688);
    DeliverPicture("2026-11-16", "NEW.jpg");
    ASSERT_EQ(ShownDays(*pictures), (Days{{L"2026-11-16", {"NEW.jpg"}}, {L"2026-11-15", {"OLD.jpg"}}}));
    EXPECT_EQ(Cell(1, 0)->GetFileInfo().thumbnail, saved.string());
    EXPECT_EQ(Cell(1, 0)->GetThumbnailControl()->GetImageFile(), Utf8ToWide(saved.string()));
}

// The page's filter (the wParam it is shown with) picks photos, other pictures or all, each time
// over the same cached days.
TEST_F(PicturePageTest, TheFilterShowsPhotosOtherPicturesOrAll) {
    std::vector<MediaItem> items = PicturesOn({"2026-11-18", "2026-11-17"}, 2);
    items[1].isPhoto = items[3].isPhoto = false;
    media.SetPictureBatches({items});
    LoadPictures();
    struct Case {
        int filter;
        Days days;
    } cases[] = {
        {2, {{L"2026-11-18", {"IMG_0.jpg"}}, {L"2026-11-17", {"IMG_2.jpg"}}}},
        {3, {{L"2026-11-18", {"IMG_1.jpg"}}, {L"2026-11-17", {"IMG_3.jpg"}}}},
        {1, {{L"2026-11-18", {"IMG_0.jpg", "IMG_1.jpg"}}, {L"2026-11-17", {"IMG_2.jpg", "IMG_3.jpg"}}}},
    };
    for (const Case& c : cases) {
        ShowPage(DUI_MSGTYPE_USER_PICTURE, L"PhoneContentPanelPictures", c.filter);
        EXPECT_TRUE(PumpUntil([&] { return ShownDays(*pictures) == c.days; })) << c.filter;
    }
}

// The grid fills the page's width: a wider window holds more cells a row, each day as tall as its
// rows, and back in the page's first width the rows hold five again.
TEST_F(PicturePageTest, TheGridFillsTheWindowsWidth) {
    media.SetPictureBatches({PicturesOn({"2026-11-20"}, 12)});
    LoadPictures();
    const struct {
        int width;
        int perRow;
        int dayHeight;
    } cases[] = {{1600, 10, 284}, {800, 5, 400}};
    for (const auto& c : cases) {
        host->ResizeClient(c.width, 560);
        host->pm().LayoutIfNeeded();
        kesto::shell::GridLayoutUI* grid = Day(0)->GetGrid();
        int inFirstRow = 0;
        for (int i = 0; i < grid->GetCount(); ++i) inFirstRow += Cell(0, i)->GetPos().top == Cell(0, 0)->GetPos().top;
        EXPECT_EQ(inFirstRow, c.perRow) << c.width;
        EXPECT_EQ(Day(0)->GetFixedHeight(), c.dayHeight) << c.width;
        EXPECT_LE(Cell(0, grid->GetCount() - 1)->GetPos().bottom, Day(0)->GetPos().bottom) << c.width;
        // Beside the row's last cell less room is left than another cell takes.
        EXPECT_LT(List()->GetPos().right - Cell(0, c.perRow - 1)->GetPos().right,
                  PictureGridElementUI::kWidth + kesto::pages::MediaGridPageUI::kCellPadding)
            << c.width;
    }
}

TEST_F(PicturePageTest, AnEmptyPhoneShowsTheEmptyHint) {
    media.SetPictureBatches({});
    LoadPictures();
    EXPECT_TRUE(ShownDays(*pictures).empty());
    EXPECT_TRUE(pictures->FindSubControl(L"PictureList_empty")->IsVisible());
}

TEST_F(PicturePageTest, SelectionCountsOnlyWhileThePicturesTabShows) {
    media.SetPictureBatches({PicturesOn({"2026-11-08"}, 2)});
    LoadPictures();
    struct Case {
        int tab;
        bool enabled;
    } cases[] = {{3, false}, {2, true}};
    for (const Case& c : cases) {
        SelectTab(c.tab);
        Day(0)->GetGrid()->SelectItem(0, true, false);
        EXPECT_EQ(Enabled(L"menu_backup_picture"), c.enabled) << c.tab;
        EXPECT_EQ(Enabled(L"menu_delete_picture"), c.enabled) << c.tab;
        Day(0)->GetGrid()->SelectItem(0, false, false);
    }
    // Every cell of the day selected ticks the day's box.
    Day(0)->GetGrid()->SelectItem(0, true, false);
    Day(0)->GetGrid()->SelectItem(1, true, false);
    EXPECT_TRUE(Day(0)->GetChecker()->GetCheck());
}

TEST_F(PicturePageTest, DisconnectionEmptiesThePageAndItsCache) {
    media.SetPictureBatches({PicturesOn({"2026-11-09"}, 3)});
    LoadPictures();
    host->pm().SendNotify(pictures, DUI_MSGTYPE_USER_DISCONNECTED);
    EXPECT_TRUE(ShownDays(*pictures).empty());
    EXPECT_TRUE(pictures->CachedNames().empty());
    EXPECT_FALSE(pictures->IsWaiting());
    EXPECT_FALSE(pictures->FindSubControl(L"PictureList_empty")->IsVisible());
    EXPECT_FALSE(pictures->FindSubControl(L"No_sdcard")->IsVisible());
    // The next showing asks for the list again.
    const size_t requests = SentCount(0x60, "");
    ShowPictures();
    EXPECT_TRUE(Eventually([&] { return SentCount(0x60, "") == requests + 1; }));
}

}  // namespace
}  // namespace kesto::test
