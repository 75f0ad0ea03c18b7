// The demo phone's files, media and apps used as a newcomer uses them (scripts/start.sh --demo,
// real clicks and keys): a file pushed with the file manager's 导入到手机 comes back with
// 导出到电脑 byte for byte and is gone after 删除 and 刷新; a video and a song exported from their
// pages hold the phone's bytes; a chart song of the music centre plays (GStreamer logs a change to
// PLAYING, the player's position moves), and its 导入 to the phone is told though the phone is
// pulled out as the notice shows in the download manager; a user app uninstalled on the apps page
// leaves the counts and is installed again from the PC. The screens are kept in
// build/test-artifacts as files_walk_*.png.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "apkutils/apk_builder.h"
#include "phonesim/demo/demo_phone.h"
#include "phonesim/media/media_phone.h"
#include "phonesim/model/phone_model.h"
#include "program_walk.h"

namespace kesto::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Places in the main window (962 × 632), in window coordinates.
enum Option { kHome = 0, kApps, kPictures, kMusic, kVideo };
constexpr int kMyPhoneTab = 0, kMusicCentreTab = 2;
constexpr int kContentX = 118, kContentY = 97, kContentWidth = 844, kContentHeight = 509;
// The file manager (792 × 552): its tool bar, its "Download" row at the root, its first row, its list.
constexpr int kFmToolY = 75, kFmExportX = 289, kFmImportX = 381, kFmDeleteX = 459, kFmRefreshX = 736;
constexpr int kDownloadRowX = 256, kDownloadRowY = 251, kFirstFileX = 256, kFirstFileY = 139;
constexpr int kFmListX = 169, kFmListY = 126, kFmListWidth = 594, kFmListHeight = 397;
constexpr int kFileManagerCloseX = 757, kFileManagerCloseY = 34;
// 导出到电脑's text (dark once a row is selected, grey before).
constexpr int kFmExportTextX = 259, kFmExportTextY = 64, kFmExportTextWidth = 62, kFmExportTextHeight = 22;
// The media pages: the export button, the first video's check box, the first song's check box.
constexpr int kMediaExportX = 241, kToolBarY = 117, kVideoCheckX = 250, kVideoCheckY = 205;
constexpr int kSongCheckX = 133, kSongCheckY = 184;
// The music centre: the chart's first 试听 and the player's position bar.
constexpr int kListenX = 588, kListenY = 196;
constexpr int kPositionX = 744, kPositionY = 186, kPositionWidth = 206, kPositionHeight = 16;
// The music centre's chart: the first song's 下载 (orange; greyed once it answered 已加入下载).
constexpr int kBuyX = 637, kBuyY = 196, kBuyAreaX = 580, kBuyAreaWidth = 100, kBuyAreaHeight = 18;
constexpr uint32_t kBuyColour = 0xE07B53, kAnsweredColour = 0xB9C9AD;
// The download manager (832 × 582 with its shadow): 已下载 (it opens its pages) and its 音乐 in the
// left menu, the first song's 导入, the close button.
constexpr int kDownloadedX = 79, kDownloadedY = 103, kMusicPageX = 85, kMusicPageY = 205, kSongImportX = 711, kSongImportY = 142;
constexpr int kDownloadsCloseX = 798, kDownloadsCloseY = 34;
// The apps page: the mode box ("所有应用(N)") and 安装.
constexpr int kModeX = 132, kModeY = 104, kModeWidth = 150, kModeHeight = 26;
constexpr int kInstallX = 343, kInstallY = 117;

std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file()) found.push_back(entry.path());
    return found;
}

// The bytes the demo phone holds in the file of that name (the demo's media made again here: the
// same generator gives the same bytes); empty when it has none.
std::string PhoneBytes(const std::string& name) {
    phonesim::MediaPhone media;
    phonesim::PhoneModel model;
    phonesim::FillDemoMedia(media, model, phonesim::kDemoMediaDays, phonesim::kDemoSdRoot);
    for (const std::string& path : model.FilesBelow(phonesim::kDemoSdRoot))
        if (fs::path(path).filename() == name) return model.ReadFile(path, 0, model.FileSize(path).value_or(0));
    return {};
}

class DemoPhoneFilesWalk : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(walk_.StartDemo({"KESTO_PHONESIM_OPTIONS=--adb-journal " + (scratch_.path() / "adb.txt").string(),
                                     "KESTO_PHONESIM_CONTROL=" + Control().string(),
                                     "GST_DEBUG=GST_STATES:4", "GST_DEBUG_NO_COLOR=1",
                                     "GST_DEBUG_FILE=" + (scratch_.path() / "gst.txt").string()}))
            << walk_.harness().Output();
        ASSERT_TRUE(walk_.WaitForLog("the contacts sync ended: 150 contacts cached", 90s))
            << walk_.harness().Output();
    }
    // phonesim's control FIFO (see Tell): the demo phone pulled out.
    std::filesystem::path Control() const { return scratch_.path() / "phonesim.control"; }
    // The title band's ↓, then 已下载 → 音乐 in the download manager; the manager's window (id 0
    // when none came).
    X11Window OpenDownloadedSongs() {
        walk_.Click(kDownloadsX, kDownloadsY);
        const X11Window downloads = walk_.WaitForWindow("DownloadManagerDialog");
        if (downloads.id == 0) return downloads;
        walk_.SettleWindow(downloads.id, 10s);
        walk_.ClickIn(downloads, kDownloadedX, kDownloadedY);
        walk_.SettleWindow(downloads.id, 10s);
        walk_.ClickIn(downloads, kMusicPageX, kMusicPageY);
        walk_.SettleWindow(downloads.id, 10s);
        return downloads;
    }
    void TearDown() override {
        walk_.End(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".log");
    }

    ScreenPart Open(Option option) {
        EXPECT_TRUE(walk_.ClickUntil(kOptionX, OptionY(option), [&] { return walk_.OptionChosen(option); }))
            << "option " << option << " never showed selected";
        return walk_.Settle(kContentX, kContentY, kContentWidth, kContentHeight);
    }
    ScreenPart PartOf(const X11Window& window, int x, int y, int width, int height) {
        return walk_.Grab(window.x - walk_.main().x + x, window.y - walk_.main().y + y, width, height);
    }
    ScreenPart SettlePart(const X11Window& window, int x, int y, int width, int height) {
        return walk_.Settle(window.x - walk_.main().x + x, window.y - walk_.main().y + y, width, height);
    }

    bool FileExportEnabled(const X11Window& files) {
        return PartOf(files, kFmExportTextX, kFmExportTextY, kFmExportTextWidth, kFmExportTextHeight)
                   .Count(kEnabledText, 40) > 10;
    }
    // Checks an item of a media page until its export button is enabled; an item still checked is
    // left alone (a click would uncheck it).
    void CheckForExport(int x, int y) {
        if (walk_.MediaExportEnabled()) return;
        EXPECT_TRUE(walk_.ClickUntil(x, y, [&] { return walk_.MediaExportEnabled(); })) << "导出 never enabled";
    }
    // Selects a row of the file manager until its 导出到电脑 is enabled.
    void SelectForExport(const X11Window& files, int x, int y) {
        if (FileExportEnabled(files)) return;
        EXPECT_TRUE(WaitUntil(
            [&] {
                walk_.ClickIn(files, x, y);
                return WaitUntil([&] { return FileExportEnabled(files); }, 5s, 100ms);
            },
            60s, 0ms))
            << "导出到电脑 never enabled";
    }
    // Exports to a new folder: `select` makes the export button usable (checks an item again when
    // a list the page rebuilt at its end took the check away), `click` presses it; again when the
    // press brought no folder dialog. The file written there once it holds `size` bytes (waits,
    // bounded), empty when none came. `over` is the window the folder dialog covers (0: the one in
    // front once no progress window is left).
    fs::path ExportTo(unsigned long over, const std::function<void()>& select, const std::function<void()>& click,
                      const fs::path& folder, const std::function<size_t(const fs::path&)>& size) {
        fs::create_directories(folder);
        // The window in front is ours again once an earlier transfer's progress is gone.
        EXPECT_TRUE(walk_.WaitForNoWindow("ProgressWnd", 60s));
        if (over == 0) over = walk_.TopWindow();
        std::vector<fs::path> files;
        const auto written = [&] {
            files = FilesIn(folder);
            return files.size() == 1 && ReadFile(files[0]).size() == size(files[0]);
        };
        for (int attempt = 0; attempt < 3 && files.empty(); ++attempt) {
            select();
            click();
            if (walk_.WaitForTopWindowOtherThan(over, 20s) == 0) continue;
            walk_.ChooseFolder(over, folder);
            WaitUntil(written, 60s, 200ms);
        }
        if (files.size() != 1) walk_.Keep("files_walk_export_failed.png");
        EXPECT_TRUE(walk_.WaitForNoWindow("ProgressWnd", 60s));
        return files.size() == 1 ? files[0] : fs::path();
    }
    // A media page's export of its item at (x, y) to a new folder; the file is complete once it
    // holds as many bytes as the phone's file of its name.
    fs::path ExportMedia(int x, int y, const fs::path& folder) {
        std::map<std::string, size_t> sizes;
        return ExportTo(
            0, [&] { CheckForExport(x, y); }, [&] { walk_.Click(kMediaExportX, kToolBarY); }, folder,
            [&](const fs::path& file) {
                const std::string name = file.filename().string();
                if (!sizes.count(name)) sizes[name] = PhoneBytes(name).size();
                return sizes[name];
            });
    }
    std::string Journal() const { return ReadFile(scratch_.path() / "adb.txt"); }

    TempDir scratch_{"kesto-files-walk"};
    ProgramWalk walk_;
};

TEST_F(DemoPhoneFilesWalk, AFilePushedWithTheFileManagerComesBackByteIdenticalAndIsDeleted) {
    // A file of odd size and unlike bytes, so that a lost, repeated or shifted chunk shows.
    const fs::path sent = scratch_.path() / "pushed.bin";
    {
        std::string bytes(300017, '\0');
        uint32_t x = 12345;
        for (char& c : bytes) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
        std::ofstream(sent, std::ios::binary) << bytes;
    }
    Open(kHome);
    walk_.Click(kFileManagerX, kFileManagerY);
    const X11Window files = walk_.WaitForWindow("FileManagerDialog");
    ASSERT_NE(files.id, 0u);
    const ScreenPart root = walk_.Settle(files);
    walk_.DoubleClickIn(files, kDownloadRowX, kDownloadRowY);
    walk_.WaitForChange(root);
    const ScreenPart before = SettlePart(files, kFmListX, kFmListY, kFmListWidth, kFmListHeight);
    walk_.Keep("files_walk_download.png");

    // 导入到手机: the file appears in the folder once the import's progress window (over the
    // list, and modal) is gone.
    walk_.ClickIn(files, kFmImportX, kFmToolY);
    walk_.ChooseFile(files.id, sent);
    EXPECT_TRUE(walk_.WaitForLog("restore file name(pushed.bin),size(300017)!", 30s)) << walk_.Log();
    EXPECT_TRUE(WaitUntil(
        [&] {
            return walk_.harness().display().Windows("ProgressWnd").empty() &&
                   PartOf(files, kFmListX, kFmListY, kFmListWidth, kFmListHeight).Differing(before) > 500;
        },
        60s, 200ms))
        << "no row came for the pushed file";
    SettlePart(files, kFmListX, kFmListY, kFmListWidth, kFmListHeight);
    walk_.Keep("files_walk_pushed.png");

    // 导出到电脑 of the new row: the same bytes.
    const fs::path pulled = ExportTo(
        files.id, [&] { SelectForExport(files, kFirstFileX, kFirstFileY); },
        [&] { walk_.ClickIn(files, kFmExportX, kFmToolY); }, scratch_.path() / "back",
        [](const fs::path&) { return size_t{300017}; });
    EXPECT_EQ(pulled.filename(), "pushed.bin");
    EXPECT_TRUE(ReadFile(pulled) == ReadFile(sent)) << "the file came back changed";
    walk_.Keep("files_walk_pulled.png");

    // 删除 → 确定, then 刷新: the folder is as before the push.
    walk_.ClickIn(files, kFirstFileX, kFirstFileY);
    walk_.ClickIn(files, kFmDeleteX, kFmToolY);
    EXPECT_TRUE(walk_.Answer(kQuestionOkX, kQuestionOkY, "files_walk_delete_question.png")) << "no question, or it stayed";
    walk_.ClickIn(files, kFmRefreshX, kFmToolY);
    EXPECT_TRUE(WaitUntil(
        [&] { return PartOf(files, kFmListX, kFmListY, kFmListWidth, kFmListHeight).rgb == before.rgb; }, 30s, 300ms))
        << "the deleted file is still listed after 刷新";
    walk_.Keep("files_walk_deleted.png");
    walk_.ClickIn(files, kFileManagerCloseX, kFileManagerCloseY);
    EXPECT_TRUE(walk_.WaitForNoWindow("FileManagerDialog"));
}

TEST_F(DemoPhoneFilesWalk, AVideoAndASongExportWithThePhonesBytesAndAChartSongPlays) {
    const size_t videoThumbnails = walk_.CountInLog("update icon for VID_");
    Open(kVideo);
    EXPECT_TRUE(walk_.WaitForLog("update icon for VID_", 30s, videoThumbnails + 1));
    walk_.Settle(kContentX, kContentY, kContentWidth, kContentHeight);
    CheckForExport(kVideoCheckX, kVideoCheckY);
    walk_.Keep("files_walk_videos.png");
    const fs::path video = ExportMedia(kVideoCheckX, kVideoCheckY, scratch_.path() / "videos");
    ASSERT_FALSE(video.empty()) << "no video exported";
    EXPECT_EQ(video.extension(), ".avi");
    const std::string phoneVideo = PhoneBytes(video.filename().string());
    EXPECT_FALSE(phoneVideo.empty()) << video;
    EXPECT_TRUE(ReadFile(video) == phoneVideo) << video << ": " << ReadFile(video).size() << " bytes, the phone's "
                                               << phoneVideo.size();
    walk_.Keep("files_walk_video_exported.png");

    Open(kMusic);
    CheckForExport(kSongCheckX, kSongCheckY);
    walk_.Keep("files_walk_songs.png");
    const fs::path song = ExportMedia(kSongCheckX, kSongCheckY, scratch_.path() / "songs");
    ASSERT_FALSE(song.empty()) << "no song exported";
    EXPECT_EQ(song.extension(), ".wav");
    const std::string phoneSong = PhoneBytes(song.filename().string());
    EXPECT_FALSE(phoneSong.empty()) << song;
    EXPECT_TRUE(ReadFile(song) == phoneSong) << song << ": " << ReadFile(song).size() << " bytes, the phone's "
                                             << phoneSong.size();
    walk_.Keep("files_walk_song_exported.png");

    // The music centre: 试听 of the chart's first song; the player opens it and plays.
    walk_.Click(TabX(kMusicCentreTab), kTabY);
    walk_.Settle(kContentX, kContentY, kContentWidth, kContentHeight);
    walk_.Keep("files_walk_music_centre.png");
    const ScreenPart still = walk_.Grab(kPositionX, kPositionY, kPositionWidth, kPositionHeight);
    walk_.Click(kListenX, kListenY);
    EXPECT_TRUE(walk_.WaitForLog("MusicUI:  Complete to load music", 30s)) << walk_.Log();
    EXPECT_TRUE(WaitUntil(
        [&] { return ReadFile(scratch_.path() / "gst.txt").find("completed state change to PLAYING") != std::string::npos; },
        30s, 200ms))
        << "GStreamer never reported playing";
    // The position moves on (the song lasts 15 s): the bar changes, and changes again.
    ScreenPart moved;
    EXPECT_TRUE(WaitUntil(
        [&] {
            moved = walk_.Grab(kPositionX, kPositionY, kPositionWidth, kPositionHeight);
            return moved.rgb != still.rgb;
        },
        10s, 100ms))
        << "the position never moved";
    walk_.Keep("files_walk_playing.png");
    EXPECT_TRUE(WaitUntil(
        [&] { return walk_.Grab(kPositionX, kPositionY, kPositionWidth, kPositionHeight).rgb != moved.rgb; }, 10s,
        100ms))
        << "the position stopped";
    walk_.Click(TabX(kMyPhoneTab), kTabY);
}

// A chart song's 下载 in the music centre answers on the page (the song was added to the
// downloads); once downloaded, its 导入 in 下载管理 → 音乐 sends it to the phone under the progress
// window and ends with a notice of how it went.
TEST_F(DemoPhoneFilesWalk, AChartSongsDownloadAndItsImportToThePhoneAreAnswered) {
    walk_.Click(TabX(kMusicCentreTab), kTabY);
    walk_.Settle(kContentX, kContentY, kContentWidth, kContentHeight);
    const auto buyArea = [&] { return walk_.Grab(kBuyAreaX, kBuyY - kBuyAreaHeight / 2, kBuyAreaWidth, kBuyAreaHeight); };
    ASSERT_TRUE(WaitUntil([&] { return buyArea().Count(kBuyColour, 12) > 200; }, 30s)) << "no 下载 on the chart";
    const size_t downloaded = walk_.CountInLog("DownloadStatusHandlerAdapter::OnDownloadSuccess");
    walk_.Click(kBuyX, kBuyY);
    const bool answered = WaitUntil([&] { return buyArea().Count(kAnsweredColour, 12) > 200; }, 10s, 100ms);
    walk_.Keep("files_walk_song_bought.png");
    EXPECT_TRUE(answered) << "下载 gave no answer on the page";
    ASSERT_TRUE(walk_.WaitForLog("DownloadStatusHandlerAdapter::OnDownloadSuccess", 60s, downloaded + 1))
        << "the song was never downloaded";

    const X11Window downloads = OpenDownloadedSongs();
    ASSERT_NE(downloads.id, 0u);
    walk_.Keep("files_walk_downloaded_songs.png");
    walk_.ClickIn(downloads, kSongImportX, kSongImportY);
    // (A song this small goes in a moment: the progress window may be gone before it is seen.)
    EXPECT_TRUE(walk_.Answer(kNoticeOkX, kNoticeOkY, "files_walk_song_imported.png", 20s))
        << "导入 ended without a word on how it went";
    walk_.ClickIn(downloads, kDownloadsCloseX, kDownloadsCloseY);
    EXPECT_TRUE(walk_.WaitForNoWindow("DownloadManagerDialog"));

    // 导入 again, the phone pulled out once its notice is up in the download manager: the
    // manager closes with the phone, and the main window tells that the song went.
    const X11Window again = OpenDownloadedSongs();
    ASSERT_NE(again.id, 0u);
    walk_.ClickIn(again, kSongImportX, kSongImportY);
    std::this_thread::sleep_for(200ms);
    ASSERT_NE(walk_.WaitForWindow("PopupDialog", 20s).id, 0u) << "导入 ended without a word";
    ASSERT_TRUE(Tell(Control(), "unplug"));
    EXPECT_TRUE(walk_.WaitForNoWindow("DownloadManagerDialog", 60s)) << "the download manager stayed after the unplug";
    EXPECT_TRUE(walk_.WaitForLog("the phone went: the user is told \"导入音乐成功！\"", 60s)) << walk_.Log();
    EXPECT_TRUE(walk_.Answer(kNoticeOkX, kNoticeOkY, "files_walk_song_told_after_unplug.png", 30s))
        << "the song's notice went with the phone";
}

TEST_F(DemoPhoneFilesWalk, AUserAppUninstalledChangesTheCountsAndIsInstalledAgainFromThePc) {
    Open(kApps);
    const ScreenPart counts = walk_.Settle(kModeX, kModeY, kModeWidth, kModeHeight);
    walk_.Keep("files_walk_apps.png");

    // 卸载 of the first row (a user app), 确定: the phone removes it and the count goes down.
    walk_.Click(kFirstUninstallX, kFirstUninstallY);
    EXPECT_TRUE(walk_.Answer(kQuestionOkX, kQuestionOkY, "files_walk_uninstall_question.png")) << "no question, or it stayed";
    std::string package;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::string journal = Journal();
            const size_t at = journal.find("pm uninstall -k ");
            if (at == std::string::npos) return false;
            const size_t end = journal.find_first_of("\r\n' ", at + 16);
            package = journal.substr(at + 16, end == std::string::npos ? std::string::npos : end - at - 16);
            return !package.empty();
        },
        30s, 200ms))
        << Journal();
    EXPECT_TRUE(walk_.WaitForLog("succeed to uninstall " + package + " application!", 30s)) << walk_.Log();
    const ScreenPart fewer = walk_.WaitForChange(counts);
    EXPECT_GT(fewer.Differing(counts), 0) << "所有应用 still counts " << package;
    walk_.Keep("files_walk_uninstalled.png");

    // 安装 with an APK of the same package from the PC: the count is back where it was.
    const fs::path apk = apkutils::BuildTestApk(scratch_.path(), package, "9.9", "步行地图");
    ASSERT_FALSE(apk.empty());
    const unsigned long main = walk_.TopWindow();
    walk_.Click(kInstallX, kInstallY);
    walk_.ChooseFile(main, apk);
    EXPECT_TRUE(WaitUntil([&] { return Journal().find("pm install") != std::string::npos; }, 60s, 200ms)) << Journal();
    EXPECT_TRUE(WaitUntil([&] { return walk_.Grab(kModeX, kModeY, kModeWidth, kModeHeight).rgb == counts.rgb; }, 60s,
                          300ms))
        << "所有应用 does not count " << package << " again";
    walk_.Settle(kContentX, kContentY, kContentWidth, kContentHeight);
    walk_.Keep("files_walk_installed_again.png");
}

}  // namespace
}  // namespace kesto::test
