// The music centre's offline list against the simulated phone: at most a hundred rows, their
// texts and colours, ring tones from the row and the menu, deletes, and the end of a wait that no
// reply ends.
#include "music_page_fixture.h"

#include "connection/bus/window_message_ids.h"
#include "shell/app/post_helpers.h"
#include "support/modal_answers.h"

namespace kesto::test {
namespace {

using namespace DuiLib;

// Connects the music page to a simulated phone with a chosen number of songs, works it through row
// buttons and menu commands, and compares its rows and hints with what reached the phone. Row i
// shows the title 1000 + i, and rows 1 and 2 carry the singers 歌手1 and 歌手2, which is how the tests
// tell songs apart. Menu commands are posted, so a test selects a row first, posts the command,
// then pumps until the effect is seen. Waits are timed by a virtual clock.
std::wstring RowText(kesto::pages::CMusicListItemUI& row, const wchar_t* name) {
    return std::wstring(row.FindSubControl(name)->GetText());
}

// The message carries only the command's name, not a song, so the row must be selected beforehand.
// The name is handed over as a unique_ptr because it has to outlive this call: the page acts on it
// only when messages are pumped.
void ChooseMenuItem(const wchar_t* name) {
    kesto::shell::PostToMainWindow(WM_MUSIC_CENTER_EVENT, MUSIC_MENU_COMMAND, std::make_unique<CDuiString>(name));
}

TEST_F(MusicPageTest, AHundredOfTheOfflineSongsGetRows) {
    ConnectWithSongs(150);
    EXPECT_EQ(List()->GetCount(), kesto::pages::MusicUI::kMaxRows);
    EXPECT_EQ(page->SongCount(), 150u);
    EXPECT_FALSE(Find(L"empty")->IsVisible());
    EXPECT_FALSE(Find(L"disconnected")->IsVisible());
    EXPECT_FALSE(Find(L"offline_music_waiting")->IsVisible());
    // 150 songs make seven full batches and one of 10, so 8 acknowledgements: songs beyond the row
    // limit are still received and counted.
    EXPECT_EQ(SentCount(0x200, "music_trans_ack"), 8u);  // one a batch of 20
    // A song without a singer gets a single colour run, with no dash after the title.
    EXPECT_EQ(RowText(*Row(0), L"song_info"), L"<c #4D4D4D>1000.live</c>");
    EXPECT_EQ(RowText(*Row(1), L"song_info"), L"<c #4D4D4D>1001.live</c><c #A1A1A1> -  歌手1</c>");
    EXPECT_EQ(Row(0)->GetFixedHeight(), kesto::pages::CMusicListItemUI::kHeight);
}

TEST_F(MusicPageTest, APhoneWithoutOfflineSongsShowsTheEmptyHint) {
    ConnectWithSongs(0);
    EXPECT_EQ(List()->GetCount(), 0);
    EXPECT_TRUE(Find(L"empty")->IsVisible());
}

TEST_F(MusicPageTest, ASelectedRowIsDrawnWhite) {
    ConnectWithSongs(3);
    auto colours = [&](int index) {
        kesto::pages::CMusicListItemUI& row = *Row(index);
        auto* duration = ControlAs<CLabelUI>(row.FindSubControl(L"duration"), L"duration");
        auto* button = ControlAs<CButtonUI>(row.FindSubControl(L"set_ringtone_btn"), L"button");
        return std::make_tuple(RowText(row, L"song_info"), duration->GetTextColor(), std::wstring(button->GetNormalImage()));
    };
    List()->SelectItem(1);
    EXPECT_EQ(colours(1), std::make_tuple(std::wstring(L"<c #FFFFFF>1001.live</c><c #FFFFFF> -  歌手1</c>"),
                                          DWORD(0xFFFFFFFF), std::wstring(L"ringtone_btn_focus.png")));
    // Selecting another row must give row 1 its own colours back, with title, singer and duration
    // each in a different grey.
    List()->SelectItem(2);
    EXPECT_EQ(colours(1), std::make_tuple(std::wstring(L"<c #4D4D4D>1001.live</c><c #A1A1A1> -  歌手1</c>"),
                                          DWORD(0xFF8B8A8A), std::wstring(L"ringtone_btn_nor.png")));
}

TEST_F(MusicPageTest, RingTonesGoForCallsFromTheRowAndAsChosenFromTheMenu) {
    ConnectWithSongs(3);
    ModalAnswers answers;
    // Both answers are queued before the click, in the order the dialogs open: the question first,
    // then the notice of success.
    answers.PressButton(L"PopupDialog", L"btnYes");  // set it?
    answers.PressButton(L"PopupDialog", L"btnYes");  // the phone set it
    host->pm().SendNotify(Row(2)->FindSubControl(L"set_ringtone_btn"), DUI_MSGTYPE_CLICK);
    // The phone's answer may change only after both dialogs are done, or the first ring tone could
    // fail and its notice never come.
    ASSERT_TRUE(PumpUntil([&] { return answers.Pending() == 0; }));
    music.AnswerRingtones("failed");  // no more notices
    List()->SelectItem(1);
    // Both commands act on selected row 1, while the button above used its own row 2; hence the
    // paths with 1001 and 1002.
    ChooseMenuItem(L"menu_set_message_ringtone");
    ChooseMenuItem(L"menu_set_calling_ringtone");
    ASSERT_TRUE(PumpUntil([&] { return music.Ringtones().size() == 3; }));
    const auto ringtones = music.Ringtones();
    EXPECT_EQ(ringtones[0].kind, "calling");
    EXPECT_EQ(ringtones[0].path, "/sdcard/kestomusic/1002.live.mp3");
    EXPECT_EQ(ringtones[0].channel, "file_channel");
    EXPECT_EQ(ringtones[1].kind, "notification");
    EXPECT_EQ(ringtones[1].path, "/sdcard/kestomusic/1001.live.mp3");
    EXPECT_EQ(ringtones[2].kind, "calling");
    // Two texts for three ring tones: the menu commands neither ask first nor, after a failed
    // answer, report anything.
    EXPECT_EQ(answers.PopupTexts(), (std::vector<std::wstring>{L"是否将此歌曲设置为来电铃声？", L"您已成功设置铃声！"}));
}

TEST_F(MusicPageTest, AFailedRingToneSaysNothing) {
    ConnectWithSongs(2);
    music.AnswerRingtones("failed");
    List()->SelectItem(0);
    ChooseMenuItem(L"menu_set_calling_ringtone");
    ASSERT_TRUE(PumpUntil([&] { return music.Ringtones().size() == 1; }));
    ModalAnswers answers;
    // A notice could only follow the phone's answer, so the test keeps pumping for a while after
    // the request has arrived.
    PumpFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(answers.Answered().empty());
}

TEST_F(MusicPageTest, ADeletedSongLeavesAndTheListComesBack) {
    ConnectWithSongs(3);
    // List requests and batch acknowledgements share 0x200 and differ in their meta, so " " counts
    // the requests alone.
    const size_t requests = SentCount(0x200, " ");
    List()->SelectItem(1);
    ModalAnswers answers;
    answers.PressButton(L"PopupDialog", L"btnNo");
    ChooseMenuItem(L"menu_delete_single");
    ASSERT_TRUE(PumpUntil([&] { return answers.Pending() == 0; }));
    // Gives a deletion sent in spite of the "no" time to reach the phone before the check that
    // there is none.
    PumpFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(media.Deletions().empty());
    answers.PressButton(L"PopupDialog", L"btnYes");
    ChooseMenuItem(L"menu_delete_single");
    ASSERT_TRUE(PumpUntil([&] { return media.Deletions().size() == 1; }));
    const auto deletion = media.Deletions()[0];
    EXPECT_EQ(deletion.subcmd, 0x201);
    EXPECT_EQ(deletion.channel, "file_audio_channel");
    EXPECT_EQ(deletion.meta, "music");
    EXPECT_EQ(deletion.paths, (std::vector<std::string>{"/sdcard/kestomusic/1001.live.mp3"}));
    ASSERT_TRUE(PumpUntil([&] { return SentCount(0x200, " ") == requests + 1 && !page->IsWaiting(); }));
    ASSERT_TRUE(PumpUntil([&] { return List()->GetCount() == 2; }));
    // Row 1 now holds 1002, which shows that the selected song went and not merely that one row
    // fewer is left.
    EXPECT_EQ(RowText(*Row(1), L"song_info"), L"<c #4D4D4D>1002.live</c><c #A1A1A1> -  歌手2</c>");
}

TEST_F(MusicPageTest, AListRequestNobodyAnswersStopsWaitingAfterThirtySecondsOrOnDisconnect) {
    // Set before connecting, so that the very first list request already goes unanswered.
    music.IgnoreOfflineListRequests(true);
    Notify(DUI_MSGTYPE_USER_CONNECTED);
    EXPECT_TRUE(page->IsWaiting());
    EXPECT_TRUE(Find(L"offline_music_waiting")->IsVisible());
    // The limit is 30000 ms: at 29999 the page must still wait, and the one millisecond added
    // below ends it. The short pump lets a timer that is due too early show itself.
    VirtualClock::Advance(29999);
    PumpFor(std::chrono::milliseconds(20));
    EXPECT_TRUE(page->IsWaiting());
    VirtualClock::Advance(1);
    ASSERT_TRUE(PumpUntil([&] { return !page->IsWaiting(); }));
    EXPECT_FALSE(Find(L"offline_music_waiting")->IsVisible());
    EXPECT_TRUE(List()->IsMouseEnabled());

    // Opening the music centre again starts a second request, so the disconnect has a wait to end.
    Notify(DUI_MSGTYPE_CLICK, host->pm().FindControl(L"OptionMusicCenter"));
    EXPECT_TRUE(page->IsWaiting());
    Notify(DUI_MSGTYPE_USER_DISCONNECTED);
    EXPECT_FALSE(page->IsWaiting());
    EXPECT_TRUE(Find(L"disconnected")->IsVisible());
    EXPECT_FALSE(Find(L"empty")->IsVisible());
    // One request came from connecting and one from the click; the timeout and the disconnect send
    // none.
    EXPECT_TRUE(Eventually([&] { return SentCount(0x200, " ") == 2; }));
}

TEST_F(MusicPageTest, DisconnectingRemovesTheRowsAndKeepsTheSongsUntilTheNextRequest) {
    ConnectWithSongs(5);
    Notify(DUI_MSGTYPE_USER_DISCONNECTED);
    EXPECT_EQ(List()->GetCount(), 0);
    // The song count outlives the rows, so it must not be taken for the number of rows shown.
    EXPECT_EQ(page->SongCount(), 5u);
    EXPECT_TRUE(Find(L"disconnected")->IsVisible());
}

}  // namespace
}  // namespace kesto::test
