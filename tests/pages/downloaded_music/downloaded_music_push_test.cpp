// Pushing downloaded songs to the simulated phone: the selected ones under the progress window,
// cancelling it, a song finished while a phone is connected, and a push started while another
// one is being interrupted.
#include <gmock/gmock.h>
#include <glib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "connection/bus/window_message_ids.h"
#include "downloaded_music_support.h"
#include "foundation/text/text_convert.h"
#include "platform/os/encoding.h"
#include "shell/controls/multi_select_list.h"
#include "shell/controls/popup_dialog_impl_base.h"
#include "support/log_capture.h"
#include "shell/app/ui_poster.h"
#include "support/modal_answers.h"
#include "support/wait_until.h"

namespace kesto::test {
namespace {

using namespace DuiLib;
namespace fs = std::filesystem;

class DownloadedMusicPushTest : public DownloadedMusicTest {
protected:
    // The download manager's listener call for a finished song, from a thread of its own.
    void Finish(const DownloadTaskInfo& song) {
        std::thread([page = Music(), song] { page->OnTaskSucceeded(song); }).join();
    }
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> guard(eventsLock);
        return events;
    }
    size_t ToldByMainWindow() const {
        size_t told = 0;
        for (const PostedMessage& posted : bus.Messages(WM_APP_DOWNLOAD_EVENT))
            told += posted.wParam == DOWNLOADED_MUSIC_PUSH_TOLD_BY_MAIN ? 1 : 0;
        return told;
    }
    size_t Position(const std::string& event) {
        const std::vector<std::string> seen = Events();
        return static_cast<size_t>(std::find(seen.begin(), seen.end(), event) - seen.begin());
    }
};

TEST_F(DownloadedMusicPushTest, ThreeSelectedWithOneFileMissingPushTheOtherTwo) {
    phoneReady = true;
    ListSongs({FinishedSong("s1", L"一"), FinishedSong("s2", L"二"), FinishedSong("s3", L"三")}, 3000);
    OpenWithSongs(3);
    const DownloadTaskInfo gone = Manager().GetDownloadedTasksList()->FindTask("s2");
    fs::remove(kesto::platform::FsPath(gone.localPath));
    LogCapture log;
    ModalAnswers answers;
    answers.PressButton(L"PopupDialog", L"btnYes");
    Click(L"select_all_musics");
    Click(L"download_music_upload");  // returns once the push's end closed its progress window
    EXPECT_FALSE(Music()->IsProgressOpen());
    EXPECT_EQ(PushEnds(), 1u);
    EXPECT_EQ(answers.PopupTexts(), std::vector<std::wstring>{L"导入音乐成功！"}) << "the push ended without a word";
    const std::map<std::string, std::string> pushed = files.RestoredFiles();
    EXPECT_THAT(pushed, testing::ElementsAre(testing::Key(PhonePath("s1")), testing::Key(PhonePath("s3"))));
    EXPECT_EQ(pushed.at(PhonePath("s1")), std::string(3000, 's'));
    EXPECT_TRUE(log.Contains("The file " + kesto::UnicodeToUtf8(gone.localPath) + " hasn't exists!"));
}

// Cancel closes the window and interrupts the push; the window's end joins it, so the job's own
// end (slow to be posted here) is posted before that message has been handled.
TEST_F(DownloadedMusicPushTest, CancellingTheProgressWindowInterruptsAndJoinsThePush) {
    phoneReady = true;
    ListSongs({FinishedSong("big", L"长歌")}, 4 * kChunk);
    OpenWithSongs(1);
    SlowPhone(std::chrono::milliseconds(300));
    mainWindow->beforeEnd = [] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); };
    ModalAnswers answers;
    answers.PressButton(L"ProgressWnd", L"button_cancel");
    SelectRows(Music()->List(), {0});
    Click(L"download_music_upload");
    ASSERT_EQ(answers.Answered().size(), 1u);
    EXPECT_FALSE(Music()->IsProgressOpen());
    Pump();  // the window's end: the push is joined
    EXPECT_EQ(PushEnds(), 1u);
    EXPECT_LT(files.RestoredBytes(), 4 * kChunk);
    EXPECT_TRUE(answers.PopupTexts().empty()) << "a cancelled push was told as done";
}

// A push whose phone stopped answering ends with TRANSFER_FAILED (here posted ahead of the slow
// job's own end): the user is told it failed.
TEST_F(DownloadedMusicPushTest, APushThePhoneStoppedAnsweringIsToldAsFailed) {
    phoneReady = true;
    ListSongs({FinishedSong("big", L"长歌")}, 4 * kChunk);
    OpenWithSongs(1);
    SlowPhone(std::chrono::milliseconds(300));
    ModalAnswers answers;
    answers.PressButton(L"PopupDialog", L"btnYes");
    SelectRows(Music()->List(), {0});
    std::thread failed([dialog = window] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kesto::shell::PostToUiWindow(dialog, WM_APP_DOWNLOAD_EVENT, 2, kesto::TRANSFER_FAILED);
    });
    Click(L"download_music_upload");
    failed.join();
    EXPECT_FALSE(Music()->IsProgressOpen());
    EXPECT_EQ(answers.PopupTexts(), std::vector<std::wstring>{L"文件导入失败，请重试！"});
    ASSERT_TRUE(PumpUntil([&] { return PushEnds() == 1; }));  // the job's own end says nothing more
    Pump();
    EXPECT_EQ(answers.PopupTexts().size(), 1u);
}

// The phone goes as a push ends: the notice of how it went stays to be read though the phone's
// going closes the popups (more than once).
TEST_F(DownloadedMusicPushTest, ThePushsNoticeStaysWhenThePhoneGoes) {
    phoneReady = true;
    ListSongs({FinishedSong("s1", L"一")}, 3000);
    OpenWithSongs(1);
    ModalAnswers answers;
    answers.CloseAfterEvent(L"PopupDialog", [] { kesto::shell::PopupDialogImplBase::CloseAllPopups(); });
    SelectRows(Music()->List(), {0});
    Click(L"download_music_upload");
    ASSERT_EQ(answers.PopupTexts(), std::vector<std::wstring>{L"导入音乐成功！"});
    EXPECT_TRUE(answers.Answered().back().outlived) << "the push's notice closed with the phone";
}

// The phone goes while the progress window is open, and the dialog goes with it. A push that had
// already ended whole (its end still on its way to the dialog) is told through the main window,
// which stays; one the phone's going cut short is not told as imported.
TEST_F(DownloadedMusicPushTest, APushEndedAsThePhoneWentIsToldThroughTheMainWindow) {
    struct Case {
        const char* name;
        std::chrono::milliseconds replyDelay;
        bool endsFirst;
    };
    const Case cases[] = {{"the song reached the phone first", std::chrono::milliseconds(0), true},
                          {"the phone went during the song", std::chrono::milliseconds(3000), false}};
    phoneReady = true;
    ListSongs({FinishedSong("s1", L"一")}, 2 * kChunk);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bus.Clear();
        const uint64_t before = files.RestoredBytes();
        OpenWithSongs(1);
        SlowPhone(c.replyDelay);
        // The main window keeps the job's end: the dialog goes with the phone before it would get it.
        mainWindow->relayEnds = !c.endsFirst;
        ModalAnswers answers;
        answers.CloseAfterEvent(L"ProgressWnd", [&] {
            if (c.endsFirst)
                EXPECT_TRUE(WaitUntil([&] { return PushEnds() == 1; }, std::chrono::seconds(10), std::chrono::milliseconds(5)));
            kesto::shell::PopupDialogImplBase::CloseAllPopups();
        });
        answers.PressButton(L"PopupDialog", L"btnYes");  // a notice in the dialog fails the case, never hangs it
        SelectRows(Music()->List(), {0});
        Click(L"download_music_upload");
        ASSERT_EQ(answers.Answered().size(), 1u) << "a notice in the dialog";
        ASSERT_TRUE(PumpUntil([&] { return PushEnds() == 1; }));
        DestroyWindow(window);
        Pump();
        EXPECT_EQ(files.RestoredBytes() - before == 2 * kChunk, c.endsFirst);
        EXPECT_TRUE(answers.PopupTexts().empty());
        EXPECT_EQ(ToldByMainWindow(), c.endsFirst ? 1u : 0u);
        mainWindow->relayEnds = true;
    }
}

// The push ended and its notice opened in the dialog; then the phone goes and the dialog with it.
// A notice the user had not answered is told again through the main window, which stays; one
// already answered is not told twice.
TEST_F(DownloadedMusicPushTest, AnImportNoticeTheDialogTookAlongIsToldThroughTheMainWindow) {
    struct Case {
        const char* name;
        bool answered;
    };
    const Case cases[] = {{"the phone went while the notice was open", false}, {"the notice was answered first", true}};
    // The program's dialog is shown by ShowPopup, which deletes it once its loop has returned: a
    // dialog that goes while its click is delivered outlives the delivery.
    struct KeptDialog final : kesto::pages::DownloadManagerDialog {
        void OnFinalMessage(HWND hWnd) override { DuiLib::WindowImplBase::OnFinalMessage(hWnd); }
    };
    phoneReady = true;
    ListSongs({FinishedSong("s1", L"一")}, 3000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bus.Clear();
        auto kept = std::make_unique<KeptDialog>();
        OpenWithSongs(1, kept.get());
        ModalAnswers answers;
        // What the phone's going does to the download manager: the popups close, the dialog goes.
        const auto phoneGoes = [this] {
            kesto::shell::PopupDialogImplBase::CloseAllPopups();
            dialog->Close(1);
        };
        if (c.answered) answers.PressButton(L"PopupDialog", L"btnYes");
        else answers.CloseAfterEvent(L"PopupDialog", phoneGoes);
        SelectRows(Music()->List(), {0});
        Click(L"download_music_upload");
        ASSERT_EQ(answers.PopupTexts(), std::vector<std::wstring>{L"导入音乐成功！"});
        if (c.answered) phoneGoes();
        ASSERT_TRUE(PumpUntil([&] { return !IsWindow(window); }));
        Pump();
        EXPECT_EQ(ToldByMainWindow(), c.answered ? 0u : 1u);
        dialog = nullptr;
    }
}

TEST_F(DownloadedMusicPushTest, ASongFinishedWithAPhoneIsListedFirstAndPushedWithoutAWindow) {
    phoneReady = true;
    ListSongs({FinishedSong("old", L"旧歌")});
    OpenWithSongs(1);
    ModalAnswers answers;
    answers.Close(L"ProgressWnd");
    DownloadTaskInfo fresh = FinishedSong("new", L"新歌");
    WriteSongFile(fresh, 2000);
    Finish(fresh);
    Pump();
    EXPECT_EQ(SongIds(), (std::vector<std::string>{"new", "old"}));
    ASSERT_TRUE(PumpUntil([&] { return PushEnds() == 1; }));
    EXPECT_THAT(files.RestoredFiles(), testing::ElementsAre(testing::Pair(PhonePath("new"), std::string(2000, 's'))));
    EXPECT_EQ(answers.Pending(), 1u);  // no progress window
    ASSERT_TRUE(PumpUntil([&] { return Counters()[4] == L"2"; }));

    Notify(L"user_message_disconnected");
    DownloadTaskInfo offline = FinishedSong("later", L"后来的歌");
    WriteSongFile(offline, 2000);
    Finish(offline);
    Pump();
    EXPECT_EQ(SongIds().front(), "later");
    EXPECT_EQ(PushEnds(), 1u);  // listed, not pushed
}

// The first push is interrupted by the second while its end is slow to be posted: the second
// sends nothing before the first has ended.
TEST_F(DownloadedMusicPushTest, ANewPushWaitsForTheInterruptedOne) {
    phoneReady = true;
    OpenWithSongs(0);
    SlowPhone(std::chrono::milliseconds(200));
    std::atomic<bool> first{true};
    mainWindow->beforeEnd = [&] {
        if (first.exchange(false)) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::lock_guard<std::mutex> guard(eventsLock);
        events.push_back("end");
    };
    DownloadTaskInfo a = FinishedSong("a", L"甲");
    DownloadTaskInfo b = FinishedSong("b", L"乙");
    WriteSongFile(a, 3 * kChunk);
    WriteSongFile(b, 1000);
    Finish(a);
    ASSERT_TRUE(PumpUntil([&] { return Position("chunk " + PhonePath("a")) < Events().size(); }));
    Finish(b);
    ASSERT_TRUE(PumpUntil([&] { return PushEnds() == 2 && files.RestoredFiles().count(PhonePath("b")) == 1; }));
    const std::vector<std::string> seen = Events();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "chunk " + PhonePath("a")), 1) << testing::PrintToString(seen);
    EXPECT_LT(Position("end"), Position("chunk " + PhonePath("b"))) << testing::PrintToString(seen);
    EXPECT_EQ(files.RestoredFiles().at(PhonePath("b")), std::string(1000, 's'));
}

}  // namespace
}  // namespace kesto::test
