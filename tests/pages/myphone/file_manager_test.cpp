// The phone's file manager: roots and listings, back, the context menu's copy, cut, paste and new
// folder, delete, export and import, the select-all box, a disconnection and a lost listing.

#include <gtest/gtest.h>

#include <fstream>

#include "connection/bus/window_message_ids.h"
#include "file_manager_fixture.h"
#include "pages/myphone/my_phone_sum_ui.h"
#include "shell/app/post_helpers.h"
#include "connection/socket/device_connection_manager.h"
#include "connection/socket/phone_info.h"
#include "platform/ui/ui_menu.h"
#include "platform/ui/ui_test_support.h"
#include "shell/controls/multi_select_list.h"
#include "shell/controls/popup_dialog_impl_base.h"
#include "support/modal_answers.h"

using namespace DuiLib;

namespace kesto::test {
namespace {

// Drives the file manager through its controls, injected clicks and hand-made phone answers, then
// compares the requests it sent, the rows it holds and the notices it raised. Most tests open the
// dialog, deliver a listing, select rows and clear sent_, so that only the requests of the step
// under test are counted. Transfers run behind a progress window, and the click that starts one
// returns only when that window has gone. Picker answers, popup answers and watch steps must
// therefore be in place before that click. The last two tests open the dialog from the summary
// page instead of through the fixture.
constexpr int32_t kList = 0x50, kNewFolder = 0x20, kDelete = 0x30, kPaste = 0x140, kBackup = 0x110;

// The tests pick these by position: row 0 is a.jpg, row 1 is b.jpg and row 2 is c.txt, which is
// empty. Reordering them changes the paths expected in the requests.
const std::vector<PhoneFile> kCameraFiles = {{"a.jpg", false, 1536}, {"b.jpg", false, 2048}, {"c.txt", false, 0}};

class FileManager : public FileManagerTest {};

// With both roots empty there is no folder to ask for, so the page sends no list request on
// opening and switches off the tools that act on a folder.
TEST_F(FileManager, WithoutStorageItShowsTheNoticeAndSendsNothing) {
    Open("", "");
    EXPECT_TRUE(InDialog(L"No_sdcard")->IsVisible());
    EXPECT_TRUE(sent_.empty());
    for (const wchar_t* tool : {L"menu_back_file", L"menu_backup_file", L"menu_restore_file", L"menu_delete_file",
                                L"menu_refresh_file", L"select_all_files"})
        EXPECT_FALSE(InDialog(tool)->IsEnabled()) << WideToUtf8(tool);
}

TEST_F(FileManager, TheRootShownAlreadyIsNotListedAgainAndTheOtherRootIs) {
    Open();
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].subcmd, kList);
    EXPECT_EQ(sent_[0].content, "/mnt/sdcard");
    EXPECT_EQ(sent_[0].channel, "file_channel");
    Listing("/mnt/sdcard", kCameraFiles);
    // Entry 0 stands for the root already on show, so the count stays at the one request sent on
    // opening. Entry 2 stands for the other root and brings the second request.
    dpm().SendNotify(InDialog(L"FileManagerLeftMenuList"), DUI_MSGTYPE_USER_FILEMANAGER, 0);
    EXPECT_EQ(sent_.size(), 1u);
    dpm().SendNotify(InDialog(L"FileManagerLeftMenuList"), DUI_MSGTYPE_USER_FILEMANAGER, 2);
    ASSERT_EQ(sent_.size(), 2u);
    EXPECT_EQ(sent_[1].content, "/mnt/extSdCard");
    EXPECT_EQ(services_.actions.front(), "myphone/file");
}

TEST_F(FileManager, BackIsOffAtBothRootsAndOnBelowThem) {
    Open();
    struct Step {
        const char* folder;
        bool back;
    };
    // The order matters for the end of the test: the last step leaves the page in
    // /mnt/extSdCard/Music, so the back click below must ask for its parent, /mnt/extSdCard. Each
    // root is followed by a folder below it, which shows the button going both off and on again.
    for (const Step& s : {Step{"/mnt/sdcard", false}, Step{"/mnt/sdcard/DCIM", true}, Step{"/mnt/extSdCard", false},
                          Step{"/mnt/extSdCard/Music", true}}) {
        SCOPED_TRACE(s.folder);
        Listing(s.folder, kCameraFiles);
        EXPECT_EQ(InDialog(L"menu_back_file")->IsEnabled(), s.back);
    }
    sent_.clear();
    dpm().SendNotify(InDialog(L"menu_back_file"), DUI_MSGTYPE_CLICK);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].content, "/mnt/extSdCard");
}

TEST_F(FileManager, ACutPastesOnceWithTheModeAndTheTargetFolder) {
    Open();
    Listing("/mnt/sdcard/DCIM", kCameraFiles);
    ClickRow(1);
    Menu(L"menu_cut");
    // Cutting drops the selection but keeps the path, as the paste below shows.
    EXPECT_TRUE(SelectedRows().empty());
    // The page moves to another folder before pasting, so the source path and the target folder in
    // the request differ and cannot be mixed up unnoticed.
    Listing("/mnt/sdcard/Music", {});
    sent_.clear();
    Menu(L"menu_paste");
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].subcmd, kPaste);
    // The meta joins the mode and the target folder with a colon, while the content is a JSON
    // array of full source paths. Row 1 in DCIM therefore travels as /mnt/sdcard/DCIM/b.jpg.
    EXPECT_EQ(sent_[0].meta, "cut:/mnt/sdcard/Music");
    EXPECT_EQ(sent_[0].content, "[\"/mnt/sdcard/DCIM/b.jpg\"]");
    // The first paste used up the cut, so this one sends nothing and the count stays at 1.
    Menu(L"menu_paste");
    EXPECT_EQ(sent_.size(), 1u);
}

TEST_F(FileManager, APathWithAQuoteOrABackslashTravelsEscaped) {
    Open();
    // The second name holds a single backslash, written as two in this literal.
    Listing("/mnt/sdcard", {{"say \"hi\".txt", false, 10}, {"back\\slash", true, 0}});
    ClickRow(0);
    ClickRow(1, MK_LBUTTON | MK_CONTROL);
    Menu(L"menu_copy");
    sent_.clear();
    Menu(L"menu_paste");
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].meta, "copy:/mnt/sdcard");
    // In the raw string each quote of the name is preceded by a backslash and the one backslash
    // has become two, as JSON requires. Unescaped, the quote would end the path early.
    EXPECT_EQ(sent_[0].content, R"(["/mnt/sdcard/say \"hi\".txt","/mnt/sdcard/back\\slash"])");
}

TEST_F(FileManager, NewFolderAsksForTheCurrentFolder) {
    Open();
    Listing("/mnt/sdcard/DCIM", kCameraFiles);
    sent_.clear();
    Menu(L"menu_new");
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].subcmd, kNewFolder);
    // The current folder travels twice, as meta and as content, and the request holds no name for
    // the new folder.
    EXPECT_EQ(sent_[0].meta, "/mnt/sdcard/DCIM");
    EXPECT_EQ(sent_[0].content, "/mnt/sdcard/DCIM");
}

TEST_F(FileManager, DeletingNeedsTheYesButton) {
    struct Case {
        const wchar_t* button;
        size_t sent;
    };
    Open();
    // Closing the question counts as a refusal just like the No button: both leave sent_ empty,
    // and only Yes lets the one delete request out.
    for (const Case& c : {Case{L"closebtn", 0}, Case{L"btnNo", 0}, Case{L"btnYes", 1}}) {
        SCOPED_TRACE(WideToUtf8(c.button));
        Listing("/mnt/sdcard/DCIM", kCameraFiles);
        ClickRow(0);
        sent_.clear();
        ModalAnswers answers;
        // The answer has to be armed before the click that raises the question.
        answers.PressButton(L"PopupDialog", c.button);
        dpm().SendNotify(InDialog(L"menu_delete_file"), DUI_MSGTYPE_CLICK);
        Pump();
        EXPECT_EQ(answers.PopupTexts(), std::vector<std::wstring>{L"是否确认删除选中选项？"});
        ASSERT_EQ(sent_.size(), c.sent);
        if (c.sent) {
            EXPECT_EQ(sent_[0].subcmd, kDelete);
            EXPECT_EQ(sent_[0].meta, "file");
            EXPECT_EQ(sent_[0].content, "[\"/mnt/sdcard/DCIM/a.jpg\"]");
        }
    }
}

TEST_F(FileManager, AnExportOfTwoFilesSendsThreeObjectsAndClosingItsProgressCancelsIt) {
    TempDir target;
    Open();
    Listing("/mnt/sdcard/DCIM", kCameraFiles);
    ClickRow(0);
    ClickRow(2, MK_LBUTTON | MK_CONTROL);
    // Queues the folder the user picks, which the export asks for before it sends anything to the
    // phone.
    desktop_.folderAnswers.push_back({platform::FolderChoice::kChosen, target.path().wstring()});
    sent_.clear();
    ModalAnswers answers;
    // Closing the progress window plays the user's cancel, which is why a second request follows
    // the start request.
    answers.Close(L"ProgressWnd");
    dpm().SendNotify(InDialog(L"menu_backup_file"), DUI_MSGTYPE_CLICK);
    Pump();
    ASSERT_EQ(sent_.size(), 2u);
    EXPECT_EQ(sent_[0].subcmd, kBackup);
    EXPECT_EQ(sent_[0].channel, "file_transmission_channel");
    EXPECT_EQ(sent_[0].meta, "backup_start:backup_mime_file");
    // Rows 0 and 2 give one backup_path object each, in row order, and the third object names the
    // folder they were selected in.
    EXPECT_EQ(sent_[0].content,
              R"([{"backup_path":"/mnt/sdcard/DCIM/a.jpg"},{"backup_path":"/mnt/sdcard/DCIM/c.txt"},{"curr_path":"/mnt/sdcard/DCIM"}])");
    EXPECT_EQ(sent_[1].meta, "backup_cancel:backup_mime_file");
    EXPECT_EQ(desktop_.Calls(), std::vector<std::wstring>{L"pick-folder 请选择用来备份的目录："});
}

// A packet of an export, as the phone pushes it on the transfer channel.
void PushExportPacket(const std::string& meta, const std::string& content) {
    connection::KestoTransportPacket packet;
    packet.set_cmd(0x50);
    packet.set_subcmd(kBackup);
    packet.set_mimetype(0x1000);
    packet.set_version(1);
    packet.set_meta(meta);
    packet.set_content(content);
    // The packet enters at the connection manager on the transfer channel, so the routing from
    // there to the running export is tested too.
    connection::DeviceConnectionManager::getInstance().OnMessage(packet, "file_transmission_channel");
}

// The phone starts an export and then falls silent: one request time after its last packet the
// export fails with the page's notice, the phone is told to stop and the half-written file is gone.
// While packets keep coming within the request time, the export goes on.
TEST_F(FileManager, AnExportThePhoneStopsSendingFailsAndLeavesNoPartialFile) {
    TempDir target;
    Open();
    Listing("/mnt/sdcard/DCIM", kCameraFiles);
    ClickRow(0);
    desktop_.folderAnswers.push_back({platform::FolderChoice::kChosen, target.path().wstring()});
    sent_.clear();
    // Read from the connection settings, so the steps below keep their distance from the limit if
    // the setting changes.
    const auto limit = static_cast<uint64_t>(connection::DeviceConnectionManager::getInstance().Settings().requestIdleTimeout.count());
    ModalAnswers answers;
    answers.PressButton(L"PopupDialog", L"btnYes");
    bool partialWritten = false, goesOn = false;
    // The step runs once the progress window is open, while the click further down has not yet
    // returned.
    WizardWatch watch({{[](const WizardWatch::OpenSet& open) { return open.count(L"ProgressWnd") > 0; },
                        [&] {
                            // The job is announced as 3000 bytes and the two packets below bring
                            // 1000 each. 1000 bytes stay missing, so the export cannot end by
                            // completing.
                            PushExportPacket("backup_all_files_size:3000", "");
                            PushExportPacket("backup_start:a.jpg", std::string(1000, 'a'));
                            // Noted during the transfer, so that the file's absence at the end
                            // proves it was removed and not merely never written.
                            partialWritten = std::filesystem::exists(target / "a.jpg");
                            VirtualClock::Advance(limit - 10);
                            PushExportPacket("backup_moving:a.jpg", std::string(1000, 'b'));
                            // The clock now stands at twice the limit less 10 after the first
                            // packets. An export that did not start its wait anew with the moving
                            // packet would have failed by now.
                            VirtualClock::Advance(limit);  // a packet came within the time
                            goesOn = FindWindow(L"ProgressWnd", nullptr) != 0 && answers.Answered().empty();
                            VirtualClock::Advance(limit);  // nothing since
                            // Without this the click below would never return if the export failed
                            // to notice the silence; this way the missing notice shows up as a
                            // failed expectation.
                            if (FindWindow(L"ProgressWnd", nullptr)) CloseWindowOf(L"ProgressWnd");  // it waited on
                        }}},
                      {L"ProgressWnd"});
    dpm().SendNotify(InDialog(L"menu_backup_file"), DUI_MSGTYPE_CLICK);  // returns when the progress window has gone
    Pump();
    EXPECT_TRUE(watch.Done());
    EXPECT_TRUE(partialWritten);
    EXPECT_TRUE(goesOn);
    EXPECT_EQ(answers.PopupTexts(), std::vector<std::wstring>{L"文件导出失败，请重试！"});
    EXPECT_FALSE(std::filesystem::exists(target / "a.jpg"));
    ASSERT_EQ(sent_.size(), 2u);
    EXPECT_EQ(sent_[1].meta, "backup_cancel:backup_mime_file");
    EXPECT_EQ(FindWindow(L"ProgressWnd", nullptr), 0u);
}

// An export of files only ends when the last of them has come whole, though one shrank after the
// phone counted the job; with a folder among them the phone's byte count decides.
TEST_F(FileManager, AnExportOfFilesEndsWithTheLastFileThoughOneShrank) {
    struct Case {
        const char* what;
        std::vector<PhoneFile> rows;
        bool ends;
    };
    // Both rows carry the same name and get the same packets. Only the folder flag differs, so it
    // alone decides whether the export ends.
    const Case cases[] = {
        {"a file", {{"a.jpg", false, 1536}}, true},
        {"a folder", {{"a.jpg", true, 0}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir target;
        Open();
        Listing("/mnt/sdcard/DCIM", c.rows);
        ClickRow(0);
        desktop_.folderAnswers.push_back({platform::FolderChoice::kChosen, target.path().wstring()});
        ModalAnswers answers;
        answers.PressButton(L"PopupDialog", L"btnYes");
        bool endedAtOnce = false;
        WizardWatch watch({{[](const WizardWatch::OpenSet& open) { return open.count(L"ProgressWnd") > 0; },
                            [&] {
                                PushExportPacket("backup_all_files_size:3000", "");
                                // The packet brings a.jpg whole with 1000 bytes, against 3000
                                // announced. For the file row the last file has come and the
                                // export ends; for the folder row 2000 bytes are still awaited and
                                // the window stays.
                                PushExportPacket("backup_total:a.jpg", std::string(1000, 'a'));  // it shrank
                                Pump();
                                endedAtOnce = FindWindow(L"ProgressWnd", nullptr) == 0;
                                // The folder case is still waiting here, so its window is closed
                                // by hand to let the click return.
                                if (!endedAtOnce) CloseWindowOf(L"ProgressWnd");
                            }}},
                          {L"ProgressWnd"});
        dpm().SendNotify(InDialog(L"menu_backup_file"), DUI_MSGTYPE_CLICK);  // returns when the progress window has gone
        Pump();
        EXPECT_TRUE(watch.Done());
        EXPECT_EQ(endedAtOnce, c.ends);
        // Neither way out raises a notice: not the end with fewer bytes than announced, and not
        // the closing by hand.
        EXPECT_TRUE(answers.PopupTexts().empty());
        if (c.ends) EXPECT_EQ(std::filesystem::file_size(target / "a.jpg"), 1000u);
        // The next round opens a dialog of its own, so this one has to go first, or window
        // searches by class could find the old one.
        DestroyWindow(dialog_);
        Pump();
    }
}

// An import whose chunk the phone never answers ends with the import-failed notice.
TEST_F(FileManager, AnImportThePhoneNeverAnswersEndsWithTheNotice) {
    TempDir files;
    std::ofstream(files / "full.txt") << "content";
    Open();
    Listing("/mnt/sdcard", kCameraFiles);
    desktop_.openAnswers.push_back({(files / "full.txt").wstring()});
    ModalAnswers answers;
    answers.PressButton(L"PopupDialog", L"btnYes");
    WizardWatch watch({{[](const WizardWatch::OpenSet& open) { return open.count(L"ProgressWnd") > 0; },
                        [&] { Page().PostWindowMessage(WM_FILE_MANAGER_EVENT, 2, intptr_t{TRANSFER_FAILED}); }}},
                      {L"ProgressWnd"});
    dpm().SendNotify(InDialog(L"menu_restore_file"), DUI_MSGTYPE_CLICK);
    Pump();
    EXPECT_TRUE(watch.Done());
    EXPECT_EQ(answers.PopupTexts(), std::vector<std::wstring>{L"文件导入失败，请重试！"});
    EXPECT_EQ(FindWindow(L"ProgressWnd", nullptr), 0u);
}

// One empty file refuses the whole choice: full.txt could be sent, yet no request leaves and no
// progress window is left behind.
TEST_F(FileManager, AnImportWithAnEmptyFileSendsNothingAtAll) {
    TempDir files;
    std::ofstream(files / "full.txt") << "content";
    // Opening the stream and dropping it at once creates the file with a length of zero.
    std::ofstream(files / "empty.txt");
    const std::wstring empty = (files / "empty.txt").wstring();
    Open();
    Listing("/mnt/sdcard", kCameraFiles);
    desktop_.openAnswers.push_back({(files / "full.txt").wstring(), empty});
    sent_.clear();
    ModalAnswers answers;
    answers.PressButton(L"PopupDialog", L"btnYes");
    dpm().SendNotify(InDialog(L"menu_restore_file"), DUI_MSGTYPE_CLICK);
    Pump();
    EXPECT_TRUE(sent_.empty());
    // The notice carries the full path of the empty file, so the user can tell which of the chosen
    // files stopped the import.
    EXPECT_EQ(answers.PopupTexts(), std::vector<std::wstring>{L"导入文件" + empty + L"内容为空"});
    EXPECT_EQ(FindWindow(L"ProgressWnd", nullptr), 0u);
}

TEST_F(FileManager, TheContextMenuOffersOnlyWhatCanBeDone) {
    Open();
    Listing("/mnt/sdcard", kCameraFiles);
    // Opens the menu, reads its entries into a string and closes it again. Each digit is one entry
    // in the order new, copy, cut, paste, so 1110 means that everything but paste can be chosen.
    auto entries = [&] {
        // The point has to miss the rows: a right click on an unselected row selects it, and copy
        // and cut would then be on in the first reading.
        InjectInput(dialog(), WM_RBUTTONDOWN, 0, MAKELPARAM(300, 400));
        Pump();
        const HWND menu = FindWindow(L"MenuWnd", nullptr);
        EXPECT_NE(menu, 0u);
        std::string state;
        CPaintManagerUI* pm = CWindowWnd::FromHandle(menu)->GetPaintManager();
        for (const wchar_t* entry : {L"menu_new", L"menu_copy", L"menu_cut", L"menu_paste"})
            state += pm->FindControl(entry)->IsEnabled() ? "1" : "0";
        // The menu is looked up by its class, so it must be gone before the next reading or the
        // old one could be found again.
        DestroyWindow(menu);
        Pump();
        return state;
    };
    EXPECT_EQ(entries(), "1000");  // nothing selected, nothing copied
    ClickRow(1);
    EXPECT_EQ(entries(), "1110");
    Menu(L"menu_copy");
    // Copying has cleared the selection, which turns copy and cut off, and has filled what paste
    // needs.
    EXPECT_EQ(entries(), "1001");
}

TEST_F(FileManager, TheSelectAllBoxFollowsTheSelection) {
    Open();
    Listing("/mnt/sdcard", {{"one.txt", false, 5}, {"two.txt", false, 6}});
    auto* box = InDialog<COptionUI>(L"select_all_files");
    ClickRow(0);
    EXPECT_FALSE(box->IsSelected());
    EXPECT_TRUE(InDialog(L"menu_delete_file")->IsEnabled());
    // With two rows in the list, the second one completes the selection and the box turns on by
    // itself. Taking either row out again turns it off.
    ClickRow(1, MK_LBUTTON | MK_CONTROL);
    EXPECT_TRUE(box->IsSelected());
    ClickRow(0, MK_LBUTTON | MK_CONTROL);
    EXPECT_FALSE(box->IsSelected());
}

TEST_F(FileManager, ADisconnectionEmptiesTheListAndClosesTheProgress) {
    TempDir target;
    Open();
    Listing("/mnt/sdcard", kCameraFiles);
    ClickRow(0);
    desktop_.folderAnswers.push_back({platform::FolderChoice::kChosen, target.path().wstring()});
    // The disconnection arrives while the export is still running behind its progress window, so
    // this one message has to end the transfer, close the window and empty the list.
    WizardWatch watch({{[](const WizardWatch::OpenSet& open) { return open.count(L"ProgressWnd") > 0; },
                        [this] { dpm().SendNotify(InDialog(L"FileList"), DUI_MSGTYPE_USER_DISCONNECTED); }}},
                      {L"ProgressWnd"});
    dpm().SendNotify(InDialog(L"menu_backup_file"), DUI_MSGTYPE_CLICK);  // returns when the progress window has gone
    Pump();
    EXPECT_TRUE(watch.Done());
    EXPECT_EQ(InDialog<shell::MultiSelectListUI>(L"FileList")->GetCount(), 0);
    EXPECT_FALSE(Page().IsBusy());
}

TEST_F(FileManager, AListingThatNeverComesStopsTheWaitAfterTheTimeLimit) {
    Open();
    ASSERT_TRUE(Page().IsBusy());
    EXPECT_FALSE(InDialog(L"menu_refresh_file")->IsEnabled());
    // The wait is checked 100 short of its limit and, after a further 200, 100 past it. The clock
    // is virtual, so the test does not sit out the real time.
    VirtualClock::Advance(pages::FileManagerUI::kWaitLimitMs - 100);
    Pump();
    EXPECT_TRUE(Page().IsBusy());
    VirtualClock::Advance(200);
    Pump();
    EXPECT_FALSE(Page().IsBusy());
    EXPECT_TRUE(InDialog(L"menu_refresh_file")->IsEnabled());
}

TEST_F(FileManager, DroppedFilesTransferNothing) {
    Open();
    Listing("/mnt/sdcard", kCameraFiles);
    sent_.clear();
    // The window takes the drop, as the assertion demands, but no request follows and the three
    // listed rows stay as they were.
    ASSERT_TRUE(DeliverFileDrop(dialog(), {L"/tmp/a.txt", L"/tmp/b.txt"}, POINT{400, 300}));
    Pump();
    EXPECT_TRUE(sent_.empty());
    EXPECT_EQ(InDialog<shell::MultiSelectListUI>(L"FileList")->GetCount(), 3);
}

TEST_F(FileManager, WithoutTheLinkNoListingIsAwaited) {
    // Must be set before Open, because opening already asks for the first listing. With no request
    // out there is no reply to wait for, so the page must not stay busy.
    linkUp_ = false;
    Open();
    EXPECT_TRUE(sent_.empty());
    EXPECT_FALSE(Page().IsBusy());
}

}  // namespace
}  // namespace kesto::test

namespace kesto::test {
namespace {

// The summary page opens the file manager and hands it the main window's 2774 and 19027 while it
// is open; before and after, those messages go nowhere.
TEST_F(FileManager, TheSummaryPageRelaysTheFileManagersMessagesWhileItIsOpen) {
    connection::SetPhoneSdPaths("/mnt/sdcard", "/mnt/extSdCard");
    // No file manager is open yet, so there is nobody to relay this folder to.
    shell::PostToMainWindow(WM_FILE_MANAGER_EVENT, FILE_LIST_META, std::make_unique<std::string>("/mnt/sdcard/Early"));
    Pump();
    std::string folderSeen;
    bool busyAfterStop = true;
    auto fileManager = [] { return FindWindow(L"FileManagerDialog", nullptr); };
    // The summary page opens this dialog, so the fixture's dialog_ does not hold it and the page
    // is looked up through the window each time.
    auto page = [&] {
        CPaintManagerUI* pm = CWindowWnd::FromHandle(fileManager())->GetPaintManager();
        return ControlAs<pages::FileManagerUI>(pm->FindControl(L"FileManagerPage"), L"FileManagerPage");
    };
    WizardWatch watch(
        {{[](const WizardWatch::OpenSet& open) { return open.count(L"FileManagerDialog") > 0; },
          [&] {
              // Both messages are only queued here. They are handled after this step returns, so
              // their effect is read in the next step.
              shell::PostToMainWindow(WM_FILE_MANAGER_EVENT, FILE_LIST_META, std::make_unique<std::string>("/mnt/sdcard/DCIM"));
              shell::PostToMainWindow(ASYNC_UM_STOP_WAITING, 0, 0);
          }},
         {[](const WizardWatch::OpenSet&) { return true; },
          [&] {
              // Copied out now, because the page is gone by the time the click below returns and
              // the expectations run.
              folderSeen = page()->CurrentFolder();
              busyAfterStop = page()->IsBusy();
              // Posted instead of sent, so the step is over before the dialog begins to close.
              PostMessage(fileManager(), WM_CLOSE, 1, 0);
          }}},
        {L"FileManagerDialog"});
    pm().SendNotify(Find(L"FileManagerBtn"), DUI_MSGTYPE_CLICK);  // returns when the dialog has closed
    Pump();
    EXPECT_TRUE(watch.Done());
    EXPECT_EQ(folderSeen, "/mnt/sdcard/DCIM");
    EXPECT_FALSE(busyAfterStop);
    // The summary page must forget the window on closing, or it would go on relaying messages to a
    // handle that no longer exists.
    EXPECT_EQ(Find<pages::MyPhoneSumUI>(L"PhoneContentPanelHome")->FileManagerWindow(), 0u);
}


// The phone going while an import runs closes the file manager with its progress window (as every
// popup closes then); the user learns over the main window that the import failed, in a notice
// that the phone's going does not close in turn.
TEST_F(FileManager, AnImportThePhonesGoingCutsOffIsToldOverTheMainWindow) {
    connection::SetPhoneSdPaths("/mnt/sdcard", "/mnt/extSdCard");
    TempDir files;
    std::ofstream(files / "big.bin") << "content";
    desktop_.openAnswers.push_back({(files / "big.bin").wstring()});
    std::wstring told;
    HWND toldOver = 0;
    bool keptOpen = false;
    WizardWatch watch(
        {{[](const WizardWatch::OpenSet& open) { return open.count(L"FileManagerDialog") > 0; },
          [] {
              CPaintManagerUI* fm = CWindowWnd::FromHandle(FindWindow(L"FileManagerDialog", nullptr))->GetPaintManager();
              // The last argument makes DuiLib queue the notification. Handled at once, the import
              // would open its progress window inside this step, which could then not return to
              // let the next one run.
              fm->SendNotify(fm->FindControl(L"menu_restore_file"), DUI_MSGTYPE_CLICK, 0, 0, true);
          }},
         {[](const WizardWatch::OpenSet& open) { return open.count(L"ProgressWnd") > 0; }, [this] { Disconnect(); }},
         {[](const WizardWatch::OpenSet& open) {
              // The notice counts only once the file manager has gone, so one raised over the
              // dialog before it closes would not satisfy the test.
              return open.count(L"PopupDialog") > 0 && open.count(L"FileManagerDialog") == 0;
          },
          [&] {
              const HWND notice = FindWindow(L"PopupDialog", nullptr);
              auto* dialog = static_cast<shell::PopupDialogImplBase*>(CWindowWnd::FromHandle(notice));
              // The text, the parent and the flag are read while the notice is open, since the
              // message posted below closes it.
              told = dialog->GetPaintManager()->FindControl(L"dialogText")->GetText().GetData();
              toldOver = GetParent(notice);
              keptOpen = !dialog->IsCloseWithOthers();
              PostMessage(notice, WM_CLOSE, 1, 0);
          }}},
        {L"FileManagerDialog", L"ProgressWnd", L"PopupDialog"});
    pm().SendNotify(Find(L"FileManagerBtn"), DUI_MSGTYPE_CLICK);  // returns when the dialog and the notice have closed
    Pump();
    EXPECT_TRUE(watch.Done());
    EXPECT_EQ(told, L"文件导入失败，请重试！");
    // The parent is the main window: the file manager is already gone and could not carry the
    // notice.
    EXPECT_EQ(toldOver, hwnd());
    EXPECT_TRUE(keptOpen);
    EXPECT_EQ(FindWindow(L"FileManagerDialog", nullptr), 0u);
}
}  // namespace
}  // namespace kesto::test
