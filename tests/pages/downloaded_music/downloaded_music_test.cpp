// The music tab in the download manager dialog over a download manager of its own: what it lists
// and in which order, its buttons with and without a phone, the singer column and deleting.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "connection/bus/window_message_ids.h"
#include "downloaded_music_support.h"
#include "pages/downloads/list_checks.h"
#include "platform/os/encoding.h"
#include "services/download/music_info.h"
#include "shell/controls/multi_select_list.h"
#include "support/modal_answers.h"
#include "support/temp_dirs.h"

namespace kesto::test {
namespace {

using namespace DuiLib;
using kesto::pages::IsBoxChecked;
namespace fs = std::filesystem;

class DownloadedMusicPageTest : public DownloadedMusicTest {};

TEST(DownloadedMusicRow, SingerColumnLeavesAnUnknownSingerOut) {
    const std::pair<std::wstring, std::wstring> cases[] = {{L"林小川", L"林小川"}, {L"<unknown>", L""}, {L"", L""}};
    for (const auto& [singer, shown] : cases) EXPECT_EQ(kesto::pages::SingerColumnText(FinishedSong("s", L"歌", singer)), shown);
    DownloadTaskInfo blankSinger = FinishedSong("s", L"歌", L"x");
    static_cast<kesto::services::MusicInfo*>(blankSinger.app.get())->singer.clear();
    EXPECT_EQ(kesto::pages::SingerColumnText(blankSinger), L"");
}

TEST_F(DownloadedMusicPageTest, ListsTheManagersSongsInItsOrderAndCountsThem) {
    ListSongs({FinishedSong("m1", L"第一首"), FinishedSong("m2", L"第二首"), FinishedSong("m3", L"第三首")});
    OpenWithSongs(3);
    EXPECT_EQ(SongIds(), Manager().GetDownloadedTasksList()->GetTaskIds("music"));
    ASSERT_TRUE(PumpUntil([&] { return Counters()[4] == L"3"; }));
    EXPECT_EQ(Counters()[1], L"3");
    EXPECT_FALSE(Find(L"DownloadDoneMusicListEmpty")->IsVisible());
    EXPECT_TRUE(Find(L"DownloadDoneMusicList")->IsVisible());
}

TEST_F(DownloadedMusicPageTest, ButtonsFollowThePhoneAndTheSelection) {
    ListSongs({FinishedSong("m1", L"一"), FinishedSong("m2", L"二")});
    OpenWithSongs(2);
    CControlUI* push = Find(L"download_music_upload");
    CControlUI* del = Find(L"download_music_delete");
    EXPECT_FALSE(push->IsEnabled());
    EXPECT_FALSE(del->IsEnabled());

    SelectRows(Music()->List(), {0});
    EXPECT_FALSE(push->IsEnabled());  // no phone
    EXPECT_TRUE(del->IsEnabled());
    Click(Music()->RowAt(1)->PushButton());  // a row's push without a phone: the wizard
    EXPECT_EQ(bus.Messages(ASYNC_UM_SHOW_CONNECT_WIZARD).size(), 1u);
    EXPECT_TRUE(files.RestorePrefixes().empty());

    Notify(L"user_message_connected");
    EXPECT_TRUE(push->IsEnabled());
    Click(L"select_all_musics");
    EXPECT_EQ(Music()->List()->GetSelectedCount(), 2);
    EXPECT_TRUE(IsBoxChecked(Find(L"select_all_musics")));
    Notify(L"user_message_disconnected");
    EXPECT_FALSE(push->IsEnabled());
    EXPECT_FALSE(del->IsEnabled());
    SelectRows(Music()->List(), {1});
    EXPECT_TRUE(del->IsEnabled());  // the next selection
    EXPECT_EQ(Music()->GetItemCount(), 2);  // the list stays
}

TEST_F(DownloadedMusicPageTest, AnsweringNoDeletesNothing) {
    ListSongs({FinishedSong("m1", L"一"), FinishedSong("m2", L"二")});
    OpenWithSongs(2);
    Click(L"select_all_musics");
    ModalAnswers answers;
    answers.PressButton(L"PopupDialog", L"btnNo");
    Click(L"download_music_delete");
    EXPECT_EQ(answers.PopupTexts(), (std::vector<std::wstring>{L"您确定删除选中的音乐吗？"}));
    EXPECT_THAT(SongIds(), testing::UnorderedElementsAre("m1", "m2"));
    for (const char* id : {"m1", "m2"}) {
        const DownloadTaskInfo task = Manager().GetDownloadedTasksList()->FindTask(id);
        EXPECT_FALSE(task.id.empty()) << id;
        EXPECT_TRUE(fs::exists(kesto::platform::FsPath(task.localPath))) << id;
    }
}

// A song whose file cannot be deleted keeps its row and its record, and the user is told; the
// others go with their files.
TEST_F(DownloadedMusicPageTest, AnUndeletableSongKeepsItsRow) {
    TempDir elsewhere;
    DownloadTaskInfo outside = FinishedSong("out", L"外面的歌");
    std::ofstream(elsewhere / "out.mp3") << "mp3";
    outside.localPath = kesto::platform::WideFromPath(elsewhere / "out.mp3");  // not the manager's to delete
    ListSongs({FinishedSong("m1", L"一"), FinishedSong("m2", L"二")});
    Manager().GetDownloadedTasksList()->Add(std::make_unique<DownloadTaskInfo>(outside));
    OpenWithSongs(3);
    const fs::path deleted = kesto::platform::FsPath(Manager().GetDownloadedTasksList()->FindTask("m1").localPath);

    ModalAnswers answers;
    for (int i = 0; i < 3; ++i) answers.PressButton(L"PopupDialog", L"btnYes");
    Click(L"select_all_musics");
    Click(L"download_music_delete");
    EXPECT_EQ(SongIds(), std::vector<std::string>{"out"});
    EXPECT_FALSE(fs::exists(deleted));
    EXPECT_TRUE(fs::exists(elsewhere / "out.mp3"));
    EXPECT_FALSE(Manager().GetDownloadedTasksList()->FindTask("out").id.empty());

    Click(Music()->RowAt(0)->DeleteButton());
    EXPECT_EQ(SongIds(), std::vector<std::string>{"out"});
    EXPECT_EQ(answers.PopupTexts(),
              (std::vector<std::wstring>{L"您确定删除选中的音乐吗？", L"删除失败，文件可能正在使用", L"删除失败，文件可能正在使用"}));
    ASSERT_TRUE(PumpUntil([&] { return Counters()[4] == L"1"; }));
}

// A song record beside a song that is a FIFO nobody writes: the page's loader lists the song
// without it, and closing the dialog (which ends the loader) does not wait. Should the loader
// wait on the FIFO anyway, a writer comes and goes after the test's bound, so the test fails
// instead of hanging.
TEST_F(DownloadedMusicPageTest, ASongRecordThatIsAFifoHoldsNeitherTheListNorTheClose) {
    const fs::path folder =
        kesto::platform::FsPath(Manager().GetDownloadedTasksList()->GetStorageFolder("music"));
    std::ofstream(folder / "管道.mp3", std::ios::binary) << "mp3";
    const fs::path record = folder / "管道.mp3.kestosong";
    ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0);
    std::atomic<bool> finished{false};
    std::thread writer([&] {
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        while (!finished.load()) {
            if (std::chrono::steady_clock::now() > bound) {
                const int fd = ::open(record.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) ::close(fd);  // a waiting reader gets the end of the file
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const auto start = std::chrono::steady_clock::now();
    OpenDialog();
    const bool listed =
        Music() && PumpUntil([&] { return Music()->GetItemCount() == 1; }, std::chrono::seconds(5));
    DestroyWindow(window);
    Pump();
    const auto took = std::chrono::steady_clock::now() - start;
    finished = true;
    writer.join();
    EXPECT_TRUE(listed);
    EXPECT_LT(took, std::chrono::seconds(6));
}

}  // namespace
}  // namespace kesto::test
