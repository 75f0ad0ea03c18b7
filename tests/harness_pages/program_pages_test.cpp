// The staged program on the demo phone (scripts/start.sh --demo) as a newcomer uses it: the
// my-phone tab's pages opened with real clicks and keys, what they show checked on the screen and
// in the program's log, the screens kept in build/test-artifacts.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "../pages/csv/csv_test_support.h"
#include "program_walk.h"
#include "support/window_manager.h"

namespace kesto::test {
namespace {

using namespace std::chrono_literals;

// Places in the main window (962 × 632), in window coordinates.
enum Option { kHome = 0, kApps, kPictures, kMusic, kVideo, kSms, kContacts };
constexpr int kContentX = 118, kContentY = 97, kContentWidth = 844, kContentHeight = 509;
// The contacts page: its first contact and the detail panel sliding in at the right.
constexpr int kContactRowX = 269, kContactRowY = 266;
constexpr int kDetailX = 712, kDetailY = 97, kDetailWidth = 250, kDetailHeight = 509;
// The pictures page: the first day's first cell and its check box, the export button.
constexpr int kCellX = 196, kCellY = 243, kMediaExportX = 241;
constexpr int kDayCheckX = 145, kFirstDayY = 158, kSecondDayY = 442;  // the check boxes of the first two days
// The music page: its rows (28 high below the header) and their song-name and detail columns.
constexpr int kSongNameX = 148, kSongNameWidth = 230, kSongDetailsX = 378, kSongDetailsWidth = 500;
int SongRowY(int row) { return 172 + 28 * row; }
constexpr int kSongRowHeight = 28;
constexpr int kDemoPhoneSongs = 11;
constexpr uint32_t kSongNameText = 0x333333, kSongDetailText = 0x666666;
// The summary page: a place where nothing is.
constexpr int kBlankX = 700, kBlankY = 500;
// The file manager (792 × 552): its "Download" row at the root and its close button.
constexpr int kDownloadRowX = 256, kDownloadRowY = 251, kFileManagerCloseX = 757, kFileManagerCloseY = 34;
// The title band: the main menu's button and the phone's name (the connection menu).
constexpr int kMainMenuX = 857, kTitleBandY = 36, kPhoneNameX = 672, kPhoneNameY = 70;
// The SMS page.
constexpr int kSmsRowX = 280;
int SmsRowY(int row) { return 206 + 65 * row; }
constexpr int kNewSmsX = 173, kExportX = 331, kImportX = 403, kToolBarY = 117;
constexpr int kThreadX = 630, kThreadY = 185, kThreadWidth = 316, kThreadHeight = 295;  // the bubbles
constexpr int kReplyX = 790, kReplyY = 540;
// The search box of the SMS and contacts pages (its middle), and the bands search mode changes: the
// SMS page's tool bar (返回 and the count of hits) and the contacts list's head (返回联系人).
constexpr int kSearchBoxX = 820, kSearchBoxY = 118, kSearchBoxWidth = 160;
constexpr int kResultsX = 125, kResultsWidth = 475, kResultsHeight = 24;
constexpr int kSmsResultsY = 106, kContactsResultsY = 146;
// The reply box's bottom border (grey, green while the box has the focus) and its first line.
constexpr int kReplyBorderX = 640, kReplyBorderY = 559, kReplyBorderWidth = 300;
constexpr int kReplyTextX = 636, kReplyTextY = 498, kReplyTextWidth = 150, kReplyTextHeight = 24;
constexpr uint32_t kReplyBorder = 0xB9B9B9, kReplyFocusBorder = 0x8FC320, kReplyText = 0x404040;
// The reply's counter line below the box (已输入…个字符，共…条短信).
constexpr int kReplyCounterX = 632, kReplyCounterY = 568, kReplyCounterWidth = 240, kReplyCounterHeight = 24;
constexpr uint32_t kSentBubble = 0xDDF0B8, kReceivedBubble = 0xFFFFFF;
// The compose window (532 × 452), its recipient picker (452 × 492) and the sending window (472 × 432).
constexpr int kPickerButtonX = 479, kPickerButtonY = 106, kComposeTextX = 263, kComposeTextY = 256;
constexpr int kComposeSendX = 451, kComposeSendY = 405;
constexpr int kPickerCheckX = 51, kPickerOkX = 271, kPickerOkY = 448;
int PickerRowY(int row) { return 172 + 30 * row; }
constexpr int kSendingDoneX = 391, kSendingDoneY = 387;
// The import window's (432 × 262) button.
constexpr int kImportCloseX = 216, kImportCloseY = 215;
// The export window (472 × 290).
constexpr int kAllMessagesX = 61, kAllMessagesY = 144, kBrowseX = 395, kBrowseY = 185, kDoExportX = 184,
              kDoExportY = 239;

const char* CurrentTest() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

size_t Lines(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

class ProgramPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (UnderWindowManager()) {
            windowManager_ = std::make_unique<WindowManager>();  // on the harness's display
            ASSERT_TRUE(windowManager_->ok()) << "the window manager (openbox) did not take the display";
        }
        ASSERT_TRUE(walk_.StartDemo()) << walk_.harness().Output();
        ASSERT_TRUE(walk_.WaitForLog("the contacts sync ended: 150 contacts cached", 90s))
            << walk_.harness().Output();
    }
    void TearDown() override { walk_.End(std::string(CurrentTest()) + ".log"); }
    ScreenPart Content() { return walk_.Grab(kContentX, kContentY, kContentWidth, kContentHeight); }
    ScreenPart Thread() { return walk_.Grab(kThreadX, kThreadY, kThreadWidth, kThreadHeight); }
    // Chooses the option until it shows selected (a click the busy program let pass, or the home
    // page it returns to when the phone's connection reaches it late, is clicked again), then waits
    // until the page holds still.
    ScreenPart Open(Option option) {
        EXPECT_TRUE(walk_.ClickUntil(kOptionX, OptionY(option), [&] { return walk_.OptionChosen(option); }))
            << "option " << option << " never showed selected";
        return walk_.Settle(kContentX, kContentY, kContentWidth, kContentHeight);
    }

    // Whether the walk runs under a window manager (openbox), as on a desktop.
    virtual bool UnderWindowManager() const { return false; }

    ProgramWalk walk_;
    TempDir files_{"kesto-walk-files"};
    std::unique_ptr<WindowManager> windowManager_;
};

// The SMS page under openbox, its windows and the desktop's dialogs placed and focused by it.
class SmsWalk : public ProgramPagesTest {
protected:
    bool UnderWindowManager() const override { return true; }

    // Imports a CSV file of messages through the SMS page's open dialog (its path typed), waits for
    // the phone's answer that ends the import and closes the progress window showing its summary.
    void ImportMessages(const std::filesystem::path& file, const std::string& lastAnswer, const std::string& screen) {
        const unsigned long main = walk_.TopWindow();
        walk_.Click(kImportX, kToolBarY);
        const unsigned long dialog = walk_.WaitForTopWindowOtherThan(main);
        ASSERT_NE(dialog, 0u) << "no open dialog";
        walk_.SettleWindow(dialog);
        walk_.Key("ctrl+l");
        walk_.Type(file.string());
        walk_.Key("Return");
        const X11Window progress = walk_.WaitForWindow("ImportProgressWnd");
        ASSERT_NE(progress.id, 0u);
        EXPECT_TRUE(walk_.WaitForLog(lastAnswer, 60s)) << file.filename();
        walk_.Settle(0, 0, walk_.main().width, walk_.main().height, 3s);
        walk_.Keep(screen);
        walk_.ClickIn(progress, kImportCloseX, kImportCloseY);
        EXPECT_TRUE(walk_.WaitForNoWindow("ImportProgressWnd"));
    }
};

// The conversation slides in with bubbles on both sides; a reply (click, type, Ctrl+Enter) reaches
// the phone, whose sync brings it back, sent.
void ReplyInAConversation(ProgramWalk& walk, const std::function<ScreenPart()>& thread) {
    walk.Click(kSmsRowX, SmsRowY(1));
    const ScreenPart conversation = walk.Settle(kThreadX, kThreadY, kThreadWidth, kThreadHeight);
    EXPECT_GT(conversation.Count(kReceivedBubble, 2), 2000);
    walk.Keep("program_sms_conversation.png");

    // The box is clicked once it is drawn, until its border shows the focus, and the text is sent
    // once it shows in the box: keys sent before the busy program took the click are lost.
    const auto border = [&](uint32_t colour) {
        return walk.Grab(kReplyBorderX, kReplyBorderY - 6, kReplyBorderWidth, 12).Count(colour, 8) >= kReplyBorderWidth - 20;
    };
    EXPECT_TRUE(WaitUntil([&] { return border(kReplyBorder); }, 60s)) << "the reply box was never drawn";
    EXPECT_TRUE(walk.ClickUntil(kReplyX, kReplyY, [&] { return border(kReplyFocusBorder); }))
        << "the reply box never showed the focus";
    walk.Type("OK, see you at five");
    const bool typed = WaitUntil(
        [&] { return walk.Grab(kReplyTextX, kReplyTextY, kReplyTextWidth, kReplyTextHeight).Count(kReplyText, 0x30) > 40; },
        30s);
    walk.Keep("program_sms_typed.png");
    ASSERT_TRUE(typed) << "the typed reply never showed in the box";
    walk.Key("ctrl+Return");
    EXPECT_TRUE(walk.WaitForLog("get the sent sms content : {\"sms_id\":301,\"sent_result\":-1}", 60s));
    EXPECT_TRUE(walk.WaitForLog("MyPhoneSmsUI: sent status of sms 301", 60s));
    const ScreenPart replied = walk.WaitForChange(thread());
    EXPECT_GT(replied.Differing(conversation), 0);
    EXPECT_GT(replied.Count(kSentBubble, 2), 2000);
    EXPECT_GT(replied.Count(kReceivedBubble, 2), 2000);
    walk.Keep("program_sms_reply.png");
}

// The compose window sends one text to three contacts picked in the recipient picker.
void SendToThreePickedContacts(ProgramWalk& walk) {
    walk.Click(kNewSmsX, kToolBarY);
    const X11Window compose = walk.WaitForWindow("ComposeSmsUI");
    ASSERT_NE(compose.id, 0u);
    walk.Settle(compose);
    walk.ClickIn(compose, kPickerButtonX, kPickerButtonY);
    const X11Window picker = walk.WaitForWindow("ChooseContactUI");
    ASSERT_NE(picker.id, 0u);
    walk.Settle(picker);
    for (int row : {0, 1, 8}) walk.ClickIn(picker, kPickerCheckX, PickerRowY(row));
    walk.ClickIn(picker, kPickerOkX, kPickerOkY);
    ASSERT_TRUE(walk.WaitForNoWindow("ChooseContactUI"));
    walk.ClickIn(compose, kComposeTextX, kComposeTextY);
    walk.Type("Dinner at seven");
    walk.ClickIn(compose, kComposeSendX, kComposeSendY);
    const X11Window sending = walk.WaitForWindow("ComposeSmsSendingUI");
    ASSERT_NE(sending.id, 0u);
    EXPECT_TRUE(walk.WaitForLog("ComposeSmsSendingUI: sent status of sms", 15s, 3));
    walk.Settle(sending);
    walk.Keep("program_sms_sending.png");
    walk.ClickIn(sending, kSendingDoneX, kSendingDoneY);
    EXPECT_TRUE(walk.WaitForNoWindow("ComposeSmsSendingUI"));
    EXPECT_TRUE(walk.WaitForNoWindow("ComposeSmsUI"));
}

// The export window over the SMS page: all messages, a target typed in the save dialog, export.
void ExportAllMessages(ProgramWalk& walk, const std::filesystem::path& target) {
    walk.Click(kExportX, kToolBarY);
    const X11Window exporter = walk.WaitForWindow("ImportExportWnd");
    ASSERT_NE(exporter.id, 0u);
    walk.ClickIn(exporter, kAllMessagesX, kAllMessagesY);
    const unsigned long before = walk.TopWindow();
    walk.ClickIn(exporter, kBrowseX, kBrowseY);
    // The desktop's save dialog comes up with its name selected.
    const unsigned long dialog = walk.WaitForTopWindowOtherThan(before);
    ASSERT_NE(dialog, 0u) << "no save dialog";
    walk.SettleWindow(dialog);
    walk.Type(target.string());
    walk.Key("Return");
    EXPECT_TRUE(walk.WaitUntilNotOnTop(dialog));
    walk.Settle(exporter);
    walk.Keep("program_csv_export.png");
    walk.ClickIn(exporter, kDoExportX, kDoExportY);
    EXPECT_TRUE(walk.WaitForNoWindow("ImportExportWnd"));
    // "导出短信成功！", answered with its only button.
    EXPECT_TRUE(walk.Answer(kNoticeOkX, kNoticeOkY, "program_csv_exported.png")) << "no notice, or it stayed";
}

TEST_F(SmsWalk, RepliesSendsToPickedContactsAndExportsAndImportsTheMessages) {
    Open(kSms);
    walk_.Keep("program_sms_list.png");
    ReplyInAConversation(walk_, [&] { return Thread(); });
    SendToThreePickedContacts(walk_);

    // 300 messages, the reply and the three sent ones.
    const std::filesystem::path exported = files_ / "exported.csv";
    ExportAllMessages(walk_, exported);
    WaitUntil([&] { return Lines(ReadFile(exported)) >= 305; }, 60s);
    EXPECT_EQ(Lines(ReadFile(exported)), 305u);
    EXPECT_NE(ReadFile(exported).find("OK, see you at five"), std::string::npos);

    // A file of 2,000 messages, imported through the open dialog: the phone's last answer counts
    // all 2,000 stored.
    const std::filesystem::path imported = files_ / "import.csv";
    WriteCsv(imported, SmsFile(2000, 2000));
    ImportMessages(imported, "\"start\" : 2000,\n\t\"total\" : 2000,\n\t\"count\" : 0", "program_csv_import.png");

    // The exported file imported again adds nothing: the phone finds all 304 already stored.
    ImportMessages(exported, "\"start\" : 304,\n\t\"total\" : 0,\n\t\"count\" : 304", "program_csv_import_again.png");
    EXPECT_EQ(walk_.CountInLog("CSV import ended with result"), 0u);  // reported only when it fails
}

// A row clicked while the conversation panel is closed: the conversation slides in with its newest
// message in sight (the wheel turned down moves nothing).
TEST_F(SmsWalk, AConversationOpenedShowsItsNewestMessage) {
    Open(kSms);
    walk_.Click(kSmsRowX, SmsRowY(1));
    const ScreenPart opened = walk_.Settle(kThreadX, kThreadY, kThreadWidth, kThreadHeight);
    ASSERT_GT(opened.Count(kReceivedBubble, 2) + opened.Count(kSentBubble, 2), 2000) << "no conversation";
    walk_.Keep("program_sms_conversation_newest.png");
    walk_.WheelDown(kThreadX + kThreadWidth / 2, kThreadY + kThreadHeight / 2, 5);
    walk_.Hover(kSmsRowX, SmsRowY(1));  // a bubble under the pointer shows its delete button
    const ScreenPart wheeled = walk_.Settle(kThreadX, kThreadY, kThreadWidth, kThreadHeight);
    walk_.Keep("program_sms_conversation_wheeled.png");
    EXPECT_EQ(wheeled.Differing(opened), 0) << "the conversation opened above its newest message";
}

// Chinese typed (the input method hands the characters over, no key of theirs goes up): in the SMS
// reply box the counter below it counts it (it read 已输入0个字符 while it followed key releases
// alone); in the search boxes of the SMS and contacts pages Enter then shows the search results.
// (The boxes took their text's state from key releases alone: Enter found them still showing the
// placeholder and did nothing.)
TEST_F(SmsWalk, ChineseTypedIsCountedInTheReplyBoxAndSearchedWithEnter) {
    Open(kSms);
    walk_.Click(kSmsRowX, SmsRowY(1));
    walk_.Settle(kThreadX, kThreadY, kThreadWidth, kThreadHeight);
    const auto border = [&](uint32_t colour) {
        return walk_.Grab(kReplyBorderX, kReplyBorderY - 6, kReplyBorderWidth, 12).Count(colour, 8) >= kReplyBorderWidth - 20;
    };
    EXPECT_TRUE(WaitUntil([&] { return border(kReplyBorder); }, 60s)) << "the reply box was never drawn";
    ASSERT_TRUE(walk_.ClickUntil(kReplyX, kReplyY, [&] { return border(kReplyFocusBorder); }))
        << "the reply box never showed the focus";
    const ScreenPart counter =
        walk_.Settle(kReplyCounterX, kReplyCounterY, kReplyCounterWidth, kReplyCounterHeight, 5s);
    walk_.Type("回复一下");
    const bool typed = WaitUntil(
        [&] { return walk_.Grab(kReplyTextX, kReplyTextY, kReplyTextWidth, kReplyTextHeight).Count(kReplyText, 0x30) > 40; },
        30s);
    ASSERT_TRUE(typed) << "the typed reply never showed in the box";
    const bool counted = walk_.WaitForChange(counter, 10s).Differing(counter) > 0;
    walk_.Keep("program_sms_reply_counted.png");
    EXPECT_TRUE(counted) << "the counter did not follow the composed reply";
    walk_.Key("ctrl+a");
    walk_.Key("BackSpace");

    struct Case {
        Option page;
        const char* text;
        int resultsY;        // the band that search mode changes (the tool bar, the list's head)
        const char* screen;
    } const cases[] = {
        {kSms, "验证码", kSmsResultsY, "program_sms_searched.png"},
        {kContacts, "布朗", kContactsResultsY, "program_contacts_searched.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        Open(c.page);
        const ScreenPart band = walk_.Grab(kResultsX, c.resultsY, kResultsWidth, kResultsHeight);
        walk_.Click(kSearchBoxX, kSearchBoxY);
        const ScreenPart box = walk_.Settle(kSearchBoxX - kSearchBoxWidth / 2, kSearchBoxY - 10, kSearchBoxWidth, 20, 5s);
        walk_.Type(c.text);
        EXPECT_GT(walk_.WaitForChange(box, 10s).Differing(box), 0) << "the typed text never showed in the box";
        walk_.Key("Return");
        const bool searched = WaitUntil(
            [&] { return walk_.Grab(kResultsX, c.resultsY, kResultsWidth, kResultsHeight).Differing(band) > 200; }, 15s,
            200ms);
        walk_.Settle(kContentX, kContentY, kContentWidth, kContentHeight, 5s);
        walk_.Keep(c.screen);
        EXPECT_TRUE(searched) << "Enter in the search box did not search";
    }
}

// A default application for pictures in the program's home that notes what it was asked to open.
std::filesystem::path RecordOpenedFiles(const TempHome& home, const std::filesystem::path& folder) {
    const std::filesystem::path opened = folder / "opened.txt", opener = folder / "opener.sh";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << opened.string() << "'\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    std::filesystem::create_directories(home.dataHome() / "applications");
    std::filesystem::create_directories(home.configHome());
    std::ofstream(home.dataHome() / "applications" / "kesto-opener.desktop")
        << "[Desktop Entry]\nType=Application\nName=Opener\nExec=" << opener.string()
        << " %f\nMimeType=image/jpeg;\n";
    std::ofstream(home.configHome() / "mimeapps.list")
        << "[Default Applications]\nimage/jpeg=kesto-opener.desktop\n";
    return opened;
}

bool IsJpeg(const std::filesystem::path& file) { return ReadFile(file).rfind("\xFF\xD8\xFF", 0) == 0; }

std::vector<std::filesystem::path> Pictures(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".jpg") found.push_back(entry.path());
    return found;
}

class ProgramPagesWalk : public ProgramPagesTest {
protected:
    // The contacts page; a chosen contact slides in its details.
    void ContactDetails() {
        Open(kContacts);
        walk_.Keep("program_contacts.png");
        const ScreenPart right = walk_.Grab(kDetailX, kDetailY, kDetailWidth, kDetailHeight);
        walk_.Click(kContactRowX, kContactRowY);
        EXPECT_GT(walk_.WaitForChange(right).Differing(right), 10000) << "no detail panel slid in";
        walk_.Keep("program_contacts_details.png");
    }

    // Days of pictures with thumbnails; a copy opened; two days exported to a folder.
    void PicturesOpenedAndExported() {
        const std::filesystem::path opened = RecordOpenedFiles(walk_.harness().home(), files_.path());
        const size_t thumbnails = walk_.CountInLog("update icon for IMG_");
        const size_t lists = walk_.CountInLog("the picture list ended");
        Open(kPictures);
        EXPECT_TRUE(walk_.WaitForLog("update icon for IMG_", 20s, thumbnails + 10));
        // Until the whole list is in, each batch shows the days afresh, nothing checked.
        EXPECT_TRUE(walk_.WaitForLog("the picture list ended", 20s, lists + 1));
        walk_.Settle(kContentX, kContentY, kContentWidth, kContentHeight);
        walk_.Keep("program_pictures.png");

        // A double-clicked cell opens its copy with the desktop's application for pictures.
        walk_.DoubleClick(kCellX, kCellY);
        ASSERT_TRUE(WaitUntil([&] { return !ReadFile(opened).empty(); }, 20s));
        const std::filesystem::path copy = ReadFile(opened).substr(0, ReadFile(opened).find('\n'));
        EXPECT_EQ(copy.extension(), ".jpg");
        EXPECT_TRUE(IsJpeg(copy)) << copy;

        // The first two days' pictures (7 and 6) exported to a folder. Its path is typed in the
        // desktop's dialog, whose completion can garble a path typed while it still reads a folder
        // of many names (/tmp): the pictures then land in the garbled folder, and the export is
        // done again, as a user would.
        bool exported = false;
        for (int attempt = 0; attempt < 3 && !exported; ++attempt) {
            EXPECT_TRUE(walk_.WaitForNoWindow("ProgressWnd", 60s));
            if (attempt == 0 || !walk_.MediaExportEnabled()) {  // the export keeps what was checked
                walk_.Click(kDayCheckX, kFirstDayY);
                walk_.Click(kDayCheckX, kSecondDayY);
                ASSERT_TRUE(WaitUntil([&] { return walk_.MediaExportEnabled(); }, 10s))
                    << "导出 stayed off with two days checked";
            }
            const unsigned long main = walk_.TopWindow();
            walk_.Click(kMediaExportX, kToolBarY);
            walk_.ChooseFolder(main, files_.path());
            if (walk_.WaitForWindow("ProgressWnd", 3s).id != 0) walk_.Keep("program_pictures_export.png");
            exported = WaitUntil([&] { return Pictures(files_.path()).size() == 13; }, 20s);
        }
        EXPECT_TRUE(exported) << Pictures(files_.path()).size();
        for (const std::filesystem::path& picture : Pictures(files_.path()))
            EXPECT_TRUE(IsJpeg(picture)) << picture;
    }

    // The videos with their thumbnails, and the songs.
    void VideosAndMusic() {
        const size_t videoThumbnails = walk_.CountInLog("update icon for VID_");
        Open(kVideo);
        EXPECT_TRUE(walk_.WaitForLog("update icon for VID_", 20s, videoThumbnails + 1));
        walk_.Settle(kContentX, kContentY, kContentWidth, kContentHeight);
        walk_.Keep("program_videos.png");
        Open(kMusic);
        walk_.Keep("program_music.png");
        // The demo phone's eleven songs (its own three and the store chart's eight), one a row with its
        // name and details; nothing below them.
        for (int row = 0; row < kDemoPhoneSongs; ++row) {
            const ScreenPart name = walk_.Grab(kSongNameX, SongRowY(row), kSongNameWidth, kSongRowHeight);
            const ScreenPart details = walk_.Grab(kSongDetailsX, SongRowY(row), kSongDetailsWidth, kSongRowHeight);
            EXPECT_GT(name.Count(kSongNameText, 40), 20) << "song " << row;
            EXPECT_GT(details.Count(kSongDetailText, 40), 100) << "song " << row;
        }
        const ScreenPart below =
            walk_.Grab(kSongNameX, SongRowY(kDemoPhoneSongs), kSongNameWidth + kSongDetailsWidth, kSongRowHeight);
        EXPECT_EQ(below.Count(kSongNameText, 40) + below.Count(kSongDetailText, 40), 0);
    }

    // The file manager over the link: the phone's storage, then a folder opened by a double click.
    void FileManager() {
        Open(kHome);
        walk_.Click(kFileManagerX, kFileManagerY);
        const X11Window files = walk_.WaitForWindow("FileManagerDialog");
        ASSERT_NE(files.id, 0u);
        const ScreenPart root = walk_.Settle(files);
        walk_.Keep("program_file_manager_root.png");
        walk_.DoubleClickIn(files, kDownloadRowX, kDownloadRowY);
        const ScreenPart download = walk_.WaitForChange(root);
        EXPECT_GT(download.Differing(root), 1000) << "the folder did not open";
        walk_.Keep("program_file_manager.png");
        walk_.ClickIn(files, kFileManagerCloseX, kFileManagerCloseY);
        EXPECT_TRUE(walk_.WaitForNoWindow("FileManagerDialog"));
    }

    // The main menu, then the connection menu whose "断开连接" ends the link.
    void MenusAndDisconnect() {
        // The main menu opens from its button and closes when the window is clicked elsewhere.
        walk_.Click(kMainMenuX, kTitleBandY);
        const X11Window menu = walk_.WaitForWindow("FloatWnd");
        ASSERT_NE(menu.id, 0u);
        walk_.Settle(menu);
        walk_.Keep("program_main_menu.png");
        walk_.Click(kBlankX, kBlankY);
        EXPECT_TRUE(walk_.WaitForNoWindow("FloatWnd"));

        // The connection menu opens from the phone's name; "断开连接" ends the link: the tab goes home.
        walk_.Click(kPhoneNameX, kPhoneNameY);
        const X11Window connection = walk_.WaitForWindow("MenuWnd");
        ASSERT_NE(connection.id, 0u);
        walk_.Settle(connection);
        walk_.Keep("program_connection_menu.png");
        const ScreenPart connected = Content();
        walk_.ClickIn(connection, connection.width / 2, connection.height / 2);
        EXPECT_TRUE(walk_.WaitForLog("The user disconnect the device!", 10s));
        EXPECT_GT(walk_.WaitForChange(connected).Differing(connected), 10000) << "the page stayed";
        walk_.Keep("program_disconnected.png");
    }
};

TEST_F(ProgramPagesWalk, ContactsMediaFileManagerAndMenusOverTheDemoPhone) {
    ContactDetails();
    PicturesOpenedAndExported();
    VideosAndMusic();
    FileManager();
    MenusAndDisconnect();
}

}  // namespace
}  // namespace kesto::test
