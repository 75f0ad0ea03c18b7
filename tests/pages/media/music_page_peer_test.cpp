// The music page against the simulated phone: the songs and their texts, Ctrl and Shift
// selection, select-all, no reload when the tab is chosen again (until the song count changed),
// refresh, and deletes.
#include "media_test_support.h"

#include "pages/media/music_list_item.h"
#include "shell/controls/multi_check_box.h"
#include "shell/controls/multi_select_list.h"
#include "support/modal_answers.h"

namespace kesto::test {
namespace {

using namespace DuiLib;
using kesto::pages::MusicListItemUI;
using kesto::phonesim::SongItem;

// Numbering starts at 0 in each call, so two batches built here share names and paths. Song i has
// size 1536 * (i + 1): Songs(3)[1] is "song1" at /sdcard/Music/s1.mp3 with 3072 bytes. Only song 0
// has the artist "<unknown>".
std::vector<SongItem> Songs(int count) {
    std::vector<SongItem> songs;
    for (int i = 0; i < count; ++i)
        songs.push_back(SongItem{"song" + std::to_string(i), "/sdcard/Music/s" + std::to_string(i) + ".mp3", 61000,
                                 i == 0 ? "<unknown>" : "歌手", "专辑", "audio/mpeg", 1536.0 * (i + 1)});
    return songs;
}

class MusicPageTest : public MediaPageTest {
protected:
    kesto::shell::MultiSelectListUI* List() {
        return ControlAs<kesto::shell::MultiSelectListUI>(music->FindSubControl(L"MusicList"), L"MusicList");
    }
    MusicListItemUI* Row(int i) { return ControlAs<MusicListItemUI>(List()->GetItemAt(i), L"row"); }
    // Sorted so that tests can compare with ascending indexes, whatever order the list hands them
    // out in.
    std::vector<int> Selection() {
        std::vector<int> s = List()->GetSelection();
        std::sort(s.begin(), s.end());
        return s;
    }
    bool Enabled(const wchar_t* name) { return music->FindSubControl(name)->IsEnabled(); }
    // Sends the click notification straight to the page without mouse input, so a test that
    // depends on a box's tick sets that tick itself.
    void Click(const wchar_t* name) { host->pm().SendNotify(music->FindSubControl(name), DUI_MSGTYPE_CLICK); }
};

TEST_F(MusicPageTest, SongsAreListedWithTheirTexts) {
    // The second batch repeats song0 with the same path, yet three rows are expected: batches are
    // appended, not merged by path.
    media.SetSongBatches({Songs(2), Songs(1)});
    LoadSongs();
    ASSERT_TRUE(PumpUntil([&] { return List()->GetCount() == 3 && !music->IsBusy(); }));
    EXPECT_EQ(Row(0)->ColumnText(1), L"song0");
    // 61000 ms is 1 minute 1 second; the minutes are padded with a space to two places.
    EXPECT_EQ(Row(0)->ColumnText(2), L" 1:01");
    EXPECT_EQ(Row(0)->ColumnText(3), L"");  // "<unknown>"
    EXPECT_EQ(Row(1)->ColumnText(3), L"歌手");
    EXPECT_EQ(Row(0)->ColumnText(5), L"audio/mpeg");
    // 1536 / 1024 = 1.5, shown with two decimals.
    EXPECT_EQ(Row(0)->ColumnText(6), L"1.50 KB");
    EXPECT_EQ(Row(0)->GetFixedHeight(), MusicListItemUI::kHeight);
    EXPECT_GE(SentCount(0x70, "music_trans_ack"), 2u);
    EXPECT_FALSE(music->FindSubControl(L"MusicList_empty")->IsVisible());
}

TEST_F(MusicPageTest, ShiftAfterCtrlSelectsTheRangeBothWays) {
    media.SetSongBatches({Songs(6)});
    LoadSongs();
    struct Case {
        int anchor, target;
        std::vector<int> selected;
    } cases[] = {{1, 4, {1, 2, 3, 4}}, {4, 1, {1, 2, 3, 4}}, {2, 2, {2}}};
    for (const Case& c : cases) {
        // Each case starts from an empty selection, otherwise the Ctrl click would add to the rows
        // left by the case before.
        List()->UnselectAllItems();
        ClickControl(Row(c.anchor), MK_LBUTTON | MK_CONTROL);
        // The anchor is read from the class, not from a row: the Ctrl click sets it, and the Shift
        // click selects from it to the target in either direction.
        EXPECT_EQ(MusicListItemUI::Anchor(), c.anchor);
        ClickControl(Row(c.target), MK_LBUTTON | MK_SHIFT);
        EXPECT_EQ(Selection(), c.selected) << c.anchor << "->" << c.target;
    }
}

TEST_F(MusicPageTest, SelectAllChecksEveryRowAndEnablesBackupAndDelete) {
    media.SetSongBatches({Songs(3)});
    LoadSongs();
    EXPECT_FALSE(Enabled(L"menu_backup_music"));
    Click(L"select_all_musics");
    EXPECT_EQ(Selection(), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(Enabled(L"menu_backup_music"));
    EXPECT_TRUE(Enabled(L"menu_delete_music"));
    auto* box = ControlAs<kesto::shell::CMultiCheckBoxUI>(music->FindSubControl(L"select_all_musics"), L"box");
    // With the box ticked, the same click notification clears the selection instead of selecting
    // all rows.
    box->SetCheckState(true);
    Click(L"select_all_musics");
    EXPECT_TRUE(Selection().empty());
    EXPECT_FALSE(Enabled(L"menu_backup_music"));
    EXPECT_FALSE(Enabled(L"menu_delete_music"));
}

TEST_F(MusicPageTest, ChoosingTheTabAgainLoadsOnlyAfterTheCountChanged) {
    media.SetSongBatches({Songs(2)});
    LoadSongs();
    const size_t requests = SentCount(0x70, " ");
    ShowPage(DUI_MSGTYPE_USER_MUSIC, L"PhoneContentPanelMusic");
    // The condition never holds, so this pumps messages for the full 50 ms, giving an unwanted
    // request time to appear before the count is compared.
    PumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(SentCount(0x70, " "), requests);
    PostMessage(host->GetHWND(), ASYNC_UM_MEDIA_COUNT_CHANGED, PAGE_MUSIC, 0);
    // The count change was posted, not sent, so it must be pumped through before the tab is chosen
    // again.
    PumpUntil([] { return false; }, std::chrono::milliseconds(20));
    ShowPage(DUI_MSGTYPE_USER_MUSIC, L"PhoneContentPanelMusic");
    EXPECT_TRUE(Eventually([&] { return SentCount(0x70, " ") == requests + 1; }));
}

TEST_F(MusicPageTest, ARefreshAnsweredAtOnceKeepsItsSongs) {
    media.SetSongBatches({Songs(4)});
    LoadSongs();
    // Five rounds give a loss that depends on timing more chances to show; each must end with
    // exactly 4 songs, none lost or doubled.
    for (int i = 0; i < 5; ++i) {
        Click(L"menu_refresh_music");
        ASSERT_TRUE(PumpUntil([&] { return !music->IsBusy() && List()->GetCount() == 4; })) << i;
        EXPECT_EQ(music->SongCount(), 4u);
    }
}

TEST_F(MusicPageTest, ADeleteGoesAsMusicOnTheAudioChannelAndTheListComesBack) {
    media.SetSongBatches({Songs(3)});
    LoadSongs();
    ClickControl(Row(1));
    // The answer is set up before the click, because the modal dialog opens while the click is
    // still being handled.
    ModalAnswers answers;
    answers.PressButton(L"PopupDialog", L"btnYes");
    Click(L"menu_delete_music");
    ASSERT_TRUE(Eventually([&] { return media.Deletions().size() == 1; }));
    EXPECT_EQ(media.Deletions()[0].meta, "music");
    EXPECT_EQ(media.Deletions()[0].channel, "file_audio_channel");
    EXPECT_EQ(media.Deletions()[0].paths, (std::vector<std::string>{"/sdcard/Music/s1.mp3"}));
    ASSERT_TRUE(PumpUntil([&] { return !music->IsBusy() && List()->GetCount() == 2; }));
    // With s1.mp3 gone, song2 moves up from row 2 to row 1.
    EXPECT_EQ(Row(1)->ColumnText(1), L"song2");
}

TEST_F(MusicPageTest, ADoubleClickedSongIsCopiedAndOpened) {
    std::vector<SongItem> songs = Songs(2);
    // The explicit length 5 keeps the zero byte, at which a plain literal would end. The file
    // comes to 5 + 1531 = 1536 bytes.
    const std::string mp3 = std::string("ID3\x03\x00", 5) + std::string(1531, 'm');
    for (SongItem& song : songs) {
        // The listed size must match the file: Songs gave song 1 a size of 3072.
        song.size = static_cast<double>(mp3.size());
        model.AddFile(song.path, mp3);
    }
    media.SetSongBatches({songs});
    LoadSongs();
    DoubleClick(Row(1));
    EXPECT_TRUE(Selection().empty());
    ASSERT_TRUE(PumpUntil([&] {
        // Locked anew for each poll, so the code that records opened files can get in between.
        std::lock_guard<std::mutex> guard(openedLock);
        return opened.size() == 1 && !music->IsBusy();
    }));
    std::lock_guard<std::mutex> guard(openedLock);
    EXPECT_EQ(std::filesystem::path(opened[0].back()).filename(), "s1.mp3");
}

TEST_F(MusicPageTest, APhoneWithoutSongsShowsTheEmptyHint) {
    media.SetSongBatches({});
    SelectTab(3);
    ShowPage(DUI_MSGTYPE_USER_MUSIC, L"PhoneContentPanelMusic");
    // Waits for the end-of-list message, since a row count of 0 would already hold before any
    // reply.
    ASSERT_TRUE(PumpUntil([&] { return messages.Saw(ASYNC_UM_MUSIC_LIST_END, WM_MUSIC_EVENT) && !music->IsBusy(); }));
    EXPECT_TRUE(music->FindSubControl(L"MusicList_empty")->IsVisible());
    EXPECT_EQ(List()->GetCount(), 0);
}

}  // namespace
}  // namespace kesto::test
