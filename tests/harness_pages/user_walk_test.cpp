// A user's afternoon with the demo (scripts/start.sh --demo through the program harness, under a
// window manager, real pointer and key input): a contact opened in the editor and saved without a
// change, twice, and one at the end of a group; a new contact saved while a group is shown; the
// main window maximised (the apps page's columns widen) and restored by its caption buttons; two
// installs from the store of 应用中心 and then ↓, which opens 下载管理; the phone pulled out and
// 重新连接 clicked, which ends in the no-phone state, the phone plugged in again; the phone left
// plugged in while adb no longer finds it, where 重新连接 ends in the connection error, until adb
// finds it again; the window closed while a file is being imported to the phone, after which the
// program ends by itself; a song on the phone set as the ringtone from 音乐中心, whose notice
// leaves the store's chart beside it drawn; and failures told: 手机首页's 一键安装 whose download
// cannot be written, 意见反馈's answer, 注册账号 of 即时通讯 without a passport page. Every step
// waits for what it acts on; the screens are kept in build/test-artifacts as user_walk_*.png.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "foundation/json/reader.h"
#include "phonesim/contacts/contacts_phone.h"
#include "program_walk.h"

namespace kesto::test {
namespace {

using namespace std::chrono_literals;

// Places in the main window (962 × 632 while restored), in window coordinates.
constexpr int kMainWidth = 962, kMainHeight = 632;
// The caption buttons, counted from the window's right edge, and the title band's status text
// (重新连接 once the phone is gone).
constexpr int kMaxFromRight = 45, kCloseFromRight = 15, kCaptionY = 36;
constexpr int kStatusX = 700, kStatusY = 71;
constexpr int kCutHeight = 22;  // the shape's cut strip at the top
// The log's lines of a connected phone and of one given up (adb does not find it after its tries).
constexpr const char* kConnected = "all sockets have been connected successfully";
constexpr const char* kConnectionFailed = "the device is still not found after its tries: the connection failed";
// The contacts page: a row below the first (of the same letter, without a header) and the rows
// in sight; a row shows picked by its background in the selection's colour, as between its photo
// and its name.
constexpr int kRowHeight = 68, kRowsInSight = 5;
constexpr int kSecondRowY = kRowY + kRowHeight;
constexpr int kRowMarkX = 202, kRowMarkWidth = 28, kRowMarkHeight = 20;
constexpr uint32_t kPickedRow = 0xC1E3FF;
// The USB connection wizard (480 × 330): its first line, and the colour of an error's text; its
// 我已连接. The offline wizard (452 × 240, 无法识别手机): its 确定.
constexpr int kWizardLeadX = 206, kWizardLeadY = 121, kWizardLeadWidth = 244, kWizardLeadHeight = 26;
constexpr int kWizardConfirmX = 402, kWizardConfirmY = 283;
constexpr int kOfflineOkX = 372, kOfflineOkY = 194;
constexpr uint32_t kErrorText = 0xE0463C;
// The contact editor's row names (64 wide, grey text): 电话's, and the chat account's three rows
// further down (电话, 邮箱, 聊天).
constexpr int kEditorRowNameX = 40, kEditorRowNameWidth = 64, kEditorRowNameHeight = 24;
constexpr int kEditorPhoneRowY = 172, kEditorChatRowY = 254;
constexpr uint32_t kRowNameText = 0x666666;
// The store page of 应用中心: 安装 of two apps the demo phone lacks.
constexpr int kStoreInstallY = 256;
constexpr int kStoreInstallXs[] = {541, 753};  // 记账本, 相机美颜
// The apps page: the band of its column header's texts (grey).
constexpr int kAppsHeaderTextY = 150, kAppsHeaderTextHeight = 14;
constexpr uint32_t kHeaderText = 0x666666;
constexpr int kHeaderSlack = 8;  // a glyph's edge drawn a pixel apart
// The contacts page's title (全部联系人(n)), which opens the group picker, and the picker's 朋友; the
// list's rows from its header down to the window's bottom.
constexpr int kContactsTitleX = 201, kContactsTitleY = 157;
constexpr int kPickerFriendsX = 60, kPickerFriendsY = 90;
// The contacts page's 新建; the editor's (540 × 620) name box.
constexpr int kNewContactX = 160, kNewContactY = 117, kNewNameX = 440, kNewNameY = 84;
constexpr int kListTop = 190, kListBottom = 600;
// 音乐中心: the phone's first offline song's bell (设为来电铃声); the store's chart beside the list,
// rows 2 to 6, and the part of them left of a notice centred over the main window; a 试听 of row 2,
// drawn once the chart has loaded.
constexpr int kFirstBellX = 943, kFirstBellY = 289;
constexpr int kChartX = 20, kChartY = 215, kChartWidth = 650, kChartHeight = 190, kChartLeftOfNotice = 265;
// The question (412 × 212) dragged by its title band that far right uncovers the chart's left
// part that wide.
constexpr int kQuestionTitleX = 60, kQuestionTitleY = 18, kQuestionDrag = 320, kChartUncovered = 560;
constexpr int kChartListenX = 588, kChartListenY = 233;
constexpr uint32_t kChartButton = 0x6FA514;
// The download manager (832 × 582 with its shadow): its close button.
constexpr int kDownloadsCloseX = 798, kDownloadsCloseY = 34;
// The title band's main menu button, counted from the window's right edge; its menu (120 × 104):
// 意见反馈. The feedback dialog (452 × 442 with its shadow): its text box and 提交.
constexpr int kMenuFromRight = 105;
constexpr int kMenuFeedbackX = 60, kMenuFeedbackY = 85;
constexpr int kFeedbackTextX = 226, kFeedbackTextY = 264, kFeedbackSubmitX = 226, kFeedbackSubmitY = 399;
// 即时通讯 while no one is signed in: its page's 登录 (a green button) and 注册账号.
constexpr int kImTab = 3;
constexpr int kImSignInX = 400, kImSignInY = 415, kImRegisterX = 526, kImRegisterY = 422;
constexpr uint32_t kImSignInGreen = 0x6FA514;

// A contact's numbers and e-mails as "type|label|pref|data", from a journal line or from the
// phone's own data.
std::vector<std::string> JournalNumbers(const std::string& line, int* id) {
    json::Object contact;
    std::istringstream in(line);
    json::Reader::ReadObject(contact, in);
    *id = static_cast<int>(contact["index"].AsObject()["id"].AsNumber().Value());
    std::vector<std::string> numbers;
    for (const char* kind : {"phonedata", "emaildata"}) {
        json::Array& items = contact[kind].AsArray();
        for (auto it = items.Begin(); it != items.End(); ++it) {
            json::Object& item = it->AsObject();
            numbers.push_back(std::to_string(static_cast<int>(item["type"].AsNumber().Value())) + "|" +
                              item["label"].AsString().Value() + "|" +
                              (item["pref"].AsBoolean().Value() ? "1" : "0") + "|" +
                              item["data"].AsString().Value());
        }
    }
    return numbers;
}

std::vector<std::string> DemoNumbers(int id) {
    std::vector<std::string> numbers;
    const phonesim::SimContact contact = phonesim::ContactsPhone::GeneratedContact(id, 3);
    for (const auto* items : {&contact.numbers, &contact.emails})
        for (const phonesim::SimItem& item : *items)
            numbers.push_back(std::to_string(item.type) + "|" + item.label + "|" +
                              (item.primary ? "1" : "0") + "|" + item.data);
    return numbers;
}

// Whether each channel of `colour` lies within `tolerance` of `target`'s.
bool Near(uint32_t colour, uint32_t target, int tolerance) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((colour >> shift) & 0xFF) - static_cast<int>((target >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

std::string Joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += item + "; ";
    return text;
}

class UserWalk : public DemoPhoneWalkTest {
protected:
    UserWalk() : DemoPhoneWalkTest("user_walk") {}

    void Start() {
        StartDemo();
        WaitForContacts();
    }

    X11Window Main() { return walk_.harness().display().Current(walk_.main().id).value_or(walk_.main()); }
    std::vector<std::string> Journal(const std::string& kind) const { return JournalLines(journal_, kind); }
    // The USB connection wizard, open and saying that the connection failed (its first line in the
    // error colour); its screen is kept as `screen`.
    void ExpectConnectionErrorWizard(const std::string& screen) {
        const X11Window wizard = Dialog("WizardConnectUsbDialog", 20s);
        ASSERT_NE(wizard.id, 0u) << "no USB connection wizard";
        walk_.Keep(screen);
        const ScreenPart lead =
            walk_.GrabIn(wizard, kWizardLeadX, kWizardLeadY, kWizardLeadWidth, kWizardLeadHeight);
        EXPECT_GT(lead.Count(kErrorText, 40), 30) << "the wizard does not say that the connection failed";
    }
    // adb no longer finds the phone (it stays plugged in): the link ends, the program looks for it
    // once by itself, in vain, and the title band changes to 重新连接.
    void LoseThePhoneFromAdb() {
        const ScreenPart band = walk_.Settle(520, 50, 440, 46);
        ASSERT_TRUE(Tell(control_, "adb-gone"));
        ASSERT_TRUE(walk_.WaitForLog("The main window: all sockets have been closed!", 30s)) << walk_.Log();
        ASSERT_TRUE(walk_.WaitForLog("The trying fix connections thead is end!", 60s)) << walk_.Log();
        walk_.WaitForChange(band);
        walk_.HoldStill();
    }
    // 联系人 filtered to 朋友, picked from the title's group picker, the page held still.
    void ShowFriendsGroup() {
        OpenOption(kContactsOption);
        walk_.Click(kContactsTitleX, kContactsTitleY);
        const X11Window picker = walk_.WaitForWindow("FloatWnd", 10s);
        ASSERT_NE(picker.id, 0u) << "the title opened no group picker";
        walk_.SettleWindow(picker.id);
        walk_.ClickIn(picker, kPickerFriendsX, kPickerFriendsY);
        ASSERT_TRUE(walk_.WaitForNoWindow("FloatWnd"));
        walk_.HoldStill();
    }
    // The detail panel's 编辑, then the editor's 保存 unchanged: the save reaches the phone (its first)
    // and the editor goes.
    void SaveFromThePanel() {
        walk_.Click(kPanelEditX, kPanelEditY);
        const X11Window editor = Dialog("EditContactDialog");
        ASSERT_NE(editor.id, 0u);
        walk_.ClickIn(editor, kEditorSaveX, kEditorSaveY);
        ASSERT_TRUE(WaitUntil([&] { return Journal("saved ").size() == 1; }, 30s, 100ms)) << "the save reached no phone";
        ASSERT_TRUE(walk_.WaitForNoWindow("EditContactDialog")) << "the editor stayed after 保存";
    }
    // Whether a row of the contacts list in sight shows picked.
    bool APickedRowInSight() {
        const ScreenPart band = walk_.Grab(kRowMarkX, kListTop, kRowMarkWidth, kListBottom - kListTop);
        return band.Count(kPickedRow, 6) > kRowMarkWidth * kRowMarkHeight / 2;
    }
    // Whether the contacts row around `y` shows picked.
    bool RowPicked(int y) {
        const ScreenPart mark = walk_.Grab(kRowMarkX, y - kRowMarkHeight / 2, kRowMarkWidth, kRowMarkHeight);
        return mark.Count(kPickedRow, 6) > kRowMarkWidth * kRowMarkHeight / 2;
    }
    // The right end of the apps page's column header texts (grey on the header's band; the details
    // panel shows only the app's icon there); 0 when the band shows no text.
    int AppsHeaderTextEnd() {
        const int width = Main().width;
        const ScreenPart band = walk_.Grab(0, kAppsHeaderTextY, width, kAppsHeaderTextHeight);
        for (int x = width - 1; x >= 0; --x)
            for (int y = 0; y < band.height; ++y)
                if (Near(band.At(x, y), kHeaderText, 40)) return x;
        return 0;
    }
    // Samples of the whole window below its cut strip that are black (nothing drawn there), in
    // hundredths.
    int BlackPercent() {
        const X11Window now = Main();
        const ScreenPart all = walk_.Grab(0, kCutHeight + 1, now.width, now.height - kCutHeight - 1);
        int samples = 0, black = 0;
        for (int y = 0; y < all.height; y += 13)
            for (int x = 0; x < all.width; x += 13) ++samples, black += all.At(x, y) == 0;
        return samples ? black * 100 / samples : 100;
    }
};

TEST_F(UserWalk, AContactSavedTwiceUnchangedMaximiseAndRestoreAndTwoInstallsThenTheDownloadManager) {
    Start();

    // The contacts page's first contact (Brown Anna: a mobile number, the primary one, and an
    // e-mail), opened in the editor from its detail panel and saved as it is, twice: the phone
    // stores the numbers it held, types, labels and primary flag alike.
    OpenOption(kContactsOption);
    for (size_t save = 1; save <= 2; ++save) {
        const X11Window editor = OpenFirstContact();
        ASSERT_NE(editor.id, 0u);
        walk_.Keep("user_walk_editor_" + std::to_string(save) + ".png");
        walk_.ClickIn(editor, kEditorSaveX, kEditorSaveY);
        ASSERT_TRUE(WaitUntil([&] { return Journal("saved ").size() >= save; }, 30s, 100ms))
            << "save " << save << " reached no phone\n"
            << walk_.Log();
        EXPECT_TRUE(walk_.WaitForNoWindow("EditContactDialog")) << "the editor stayed after 保存";
        walk_.HoldStill();
        walk_.Keep("user_walk_contacts_" + std::to_string(save) + ".png");
    }
    const std::vector<std::string> saves = Journal("saved ");
    ASSERT_EQ(saves.size(), 2u);
    int firstId = 0, secondId = 0;
    const std::vector<std::string> first = JournalNumbers(saves[0], &firstId);
    const std::vector<std::string> second = JournalNumbers(saves[1], &secondId);
    EXPECT_EQ(firstId, secondId) << "the two saves were of different contacts";
    EXPECT_EQ(Joined(first), Joined(DemoNumbers(firstId))) << "the first save changed the phone's numbers or e-mails";
    EXPECT_EQ(Joined(second), Joined(first)) << "the second save changed the numbers";

    // 最大化 fills the screen and the whole window is drawn; the apps page's columns take the new
    // width (its last, 操作, moves right by what the window grew); 还原, where it is drawn now, brings
    // it back.
    OpenOption(kAppsOption);
    const int restoredHeaderEnd = AppsHeaderTextEnd();
    ASSERT_GT(restoredHeaderEnd, 0) << "the apps page shows no column header";
    walk_.Click(Main().width - kMaxFromRight, kCaptionY);
    const int screenWidth = walk_.harness().display().screenWidth();
    const int screenHeight = walk_.harness().display().screenHeight();
    EXPECT_TRUE(WaitUntil([&] { return Main().width == screenWidth && Main().height == screenHeight; }, 30s))
        << Main().width << "x" << Main().height;
    walk_.SettleWindow(walk_.main().id);
    EXPECT_TRUE(WaitUntil([&] { return BlackPercent() == 0; }, 15s)) << BlackPercent() << "% black";
    walk_.Keep("user_walk_maximised.png");
    const int grown = screenWidth - kMainWidth;
    EXPECT_TRUE(WaitUntil([&] { return AppsHeaderTextEnd() >= restoredHeaderEnd + grown - kHeaderSlack; }, 15s))
        << "maximised, the apps page's last column header ends at x " << AppsHeaderTextEnd() << ", restored at "
        << restoredHeaderEnd << ": the columns did not take the " << grown << " pixels the window grew";
    walk_.Click(Main().width - kMaxFromRight, kCaptionY);
    EXPECT_TRUE(WaitUntil([&] { return Main().width == kMainWidth && Main().height == kMainHeight; }, 30s))
        << Main().width << "x" << Main().height;
    walk_.SettleWindow(walk_.main().id);
    EXPECT_TRUE(WaitUntil([&] { return BlackPercent() == 0; }, 15s)) << BlackPercent() << "% black";
    walk_.Keep("user_walk_restored.png");

    // Two apps installed from the store of 应用中心: each is downloaded and installed on the phone.
    walk_.Click(TabX(1), kTabY);
    EXPECT_TRUE(walk_.HoldStill()) << "the store page still moves";
    walk_.Keep("user_walk_store.png");
    for (size_t app = 0; app < std::size(kStoreInstallXs); ++app) {
        walk_.Click(kStoreInstallXs[app], kStoreInstallY);
        EXPECT_TRUE(WaitUntil([&] { return Occurrences(ReadFile(shell_), "pm install") > app; }, 60s, 200ms))
            << "install " << app + 1 << " never reached the phone\n"
            << ReadFile(shell_);
    }
    walk_.Keep("user_walk_installed.png");

    // ↓ opens 下载管理 after them; its ✕ closes it.
    walk_.Click(kDownloadsX, kDownloadsY);
    const X11Window downloads = Dialog("DownloadManagerDialog");
    ASSERT_NE(downloads.id, 0u) << "↓ opened no download manager after two downloads";
    walk_.Keep("user_walk_download_manager.png");
    walk_.ClickIn(downloads, kDownloadsCloseX, kDownloadsCloseY);
    EXPECT_TRUE(walk_.WaitForNoWindow("DownloadManagerDialog"));
}

// 音乐中心: the bell of a song on the phone asks, and 确定 sets it as the ringtone; the question and
// the notice that says so come over the store's chart, which stays drawn beside each of them and
// is whole again after them. The program draws its pages as in a desktop session, where the
// places a window uncovered stayed blank until the page drew them again.
TEST_F(UserWalk, TheRingtoneNoticeLeavesTheChartBesideItDrawn) {
    walk_.harness().UseDesktopRendering();
    Start();
    walk_.Click(TabX(2), kTabY);
    ASSERT_TRUE(WaitUntil([&] { return Near(walk_.PixelAt(kChartListenX, kChartListenY), kChartButton, 12); }, 60s))
        << "the store's chart never showed";
    const ScreenPart chart = walk_.Settle(kChartX, kChartY, kChartWidth, kChartHeight);
    const ScreenPart chartLeft = walk_.Grab(kChartX, kChartY, kChartLeftOfNotice, kChartHeight);
    const ScreenPart chartUncovered = walk_.Grab(kChartX, kChartY, kChartUncovered, kChartHeight);

    X11Window question;
    ASSERT_TRUE(walk_.ClickUntil(kFirstBellX, kFirstBellY, [&] {
        question = walk_.WaitForWindow("PopupDialog", 1s);
        return question.id != 0;
    })) << "the bell asked nothing";
    walk_.SettleWindow(question.id);
    walk_.Keep("user_walk_ringtone_question.png");
    EXPECT_TRUE(WaitUntil([&] {
        return walk_.Grab(kChartX, kChartY, kChartLeftOfNotice, kChartHeight).Differing(chartLeft) == 0;
    }, 10s)) << "beside the question the chart is not drawn as it was";
    // Dragged aside, the question leaves the chart it covered drawn again.
    walk_.DragIn(question, kQuestionTitleX, kQuestionTitleY, kQuestionDrag, 0);
    const X11Window moved = walk_.harness().display().Current(question.id).value_or(question);
    ASSERT_GE(moved.x - Main().x, kChartX + kChartUncovered) << "the question did not move aside";
    walk_.Keep("user_walk_ringtone_question_moved.png");
    EXPECT_TRUE(WaitUntil([&] {
        return walk_.Grab(kChartX, kChartY, kChartUncovered, kChartHeight).Differing(chartUncovered) == 0;
    }, 10s)) << "the chart the question uncovered is not drawn again";
    walk_.ClickIn(question, kQuestionOkX, kQuestionOkY);
    X11Window notice;
    ASSERT_TRUE(WaitUntil([&] {
        notice = walk_.WaitForWindow("PopupDialog", 200ms);
        return notice.id != 0 && notice.id != question.id;
    }, 30s)) << "no notice after 确定\n" << walk_.Log();
    walk_.SettleWindow(notice.id);
    walk_.Keep("user_walk_ringtone_notice.png");
    EXPECT_TRUE(WaitUntil([&] {
        return walk_.Grab(kChartX, kChartY, kChartLeftOfNotice, kChartHeight).Differing(chartLeft) == 0;
    }, 10s)) << "beside the notice the chart is not drawn as it was";

    walk_.ClickIn(notice, kNoticeOkX, kNoticeOkY);
    EXPECT_TRUE(walk_.WaitForNoWindow("PopupDialog"));
    EXPECT_TRUE(WaitUntil([&] { return walk_.Grab(kChartX, kChartY, kChartWidth, kChartHeight).Differing(chart) == 0; }, 10s))
        << "after the notice the chart is not drawn as it was";
    walk_.Keep("user_walk_ringtone_after.png");
}

// A contact picked further down the list (the second row), opened with 编辑 and saved unchanged
// stays picked: its row keeps the selection's colour (the first row does not take it), and 编辑,
// clicked once, opens the editor again, whose save is of the same contact. (The detail panel
// stayed only while the save left the selection in place: the first 编辑 after it fell on the
// list's first row.)
TEST_F(UserWalk, AContactSavedStaysPickedAndEditOpensItAgainAtTheFirstClick) {
    Start();
    PickContact(kSecondRowY);
    walk_.HoldStill();
    walk_.Keep("user_walk_second_contact.png");
    ASSERT_TRUE(RowPicked(kSecondRowY)) << "the second row never showed picked";
    ASSERT_FALSE(RowPicked(kRowY));

    ASSERT_NO_FATAL_FAILURE(SaveFromThePanel());
    walk_.HoldStill();
    walk_.Keep("user_walk_second_contact_saved.png");
    // (The save may move the contact among those of the same name, the first row's stays.)
    EXPECT_FALSE(RowPicked(kRowY)) << "the first row took the selection";
    int picked = 0;
    for (int row = 1; row < kRowsInSight; ++row) picked += RowPicked(kSecondRowY + (row - 1) * kRowHeight);
    EXPECT_EQ(picked, 1) << "the saved contact's row lost the selection";

    // 编辑 once: the editor of the same contact.
    walk_.Click(kPanelEditX, kPanelEditY);
    const X11Window again = walk_.WaitForWindow("EditContactDialog", 10s);
    if (again.id == 0) walk_.Keep("user_walk_edit_again_missing.png");
    ASSERT_NE(again.id, 0u) << "编辑 opened nothing at the first click after a save";
    walk_.SettleWindow(again.id, 10s);
    walk_.ClickIn(again, kEditorSaveX, kEditorSaveY);
    ASSERT_TRUE(WaitUntil([&] { return Journal("saved ").size() == 2; }, 30s, 100ms)) << "the second save reached no phone";
    const std::vector<std::string> saves = Journal("saved ");
    int firstId = 0, secondId = 0;
    JournalNumbers(saves[0], &firstId);
    JournalNumbers(saves[1], &secondId);
    EXPECT_EQ(secondId, firstId) << "the second 编辑 edited another contact";
}

// In a group (朋友, picked from the title's group picker), the last contact, picked with End and
// saved unchanged, stays picked in sight (the list jumped to its top with it out of sight: the rows
// of the shorter list were placed at the whole list's offset).
TEST_F(UserWalk, AContactSavedAtTheEndOfAGroupStaysPickedInSight) {
    Start();
    ASSERT_NO_FATAL_FAILURE(ShowFriendsGroup());
    walk_.Click(kRowX, kRowY);
    walk_.Key("End");
    ASSERT_TRUE(WaitUntil([&] { return APickedRowInSight() && !RowPicked(kRowY); }, 10s)) << "End picked no row in sight";
    walk_.HoldStill();
    walk_.Keep("user_walk_group_end.png");

    ASSERT_NO_FATAL_FAILURE(SaveFromThePanel());
    walk_.HoldStill();
    walk_.Keep("user_walk_group_saved.png");
    EXPECT_TRUE(APickedRowInSight()) << "after the save the picked contact is out of sight";
}

// In a group (朋友), 新建, a name typed and 保存 with 分组 left alone: the new contact is saved in
// that group, and the page, still showing the group, shows it picked.
TEST_F(UserWalk, ANewContactSavedInAGroupShownIsPickedThere) {
    Start();
    ASSERT_NO_FATAL_FAILURE(ShowFriendsGroup());
    const ScreenPart title = walk_.Grab(kContactsTitleX - 30, kContactsTitleY - 10, 120, 20);

    walk_.Click(kNewContactX, kNewContactY);
    const X11Window editor = Dialog("EditContactDialog");
    ASSERT_NE(editor.id, 0u) << "新建 opened no editor";
    walk_.ClickIn(editor, kNewNameX, kNewNameY);
    walk_.Type("Zed");
    walk_.SettleWindow(editor.id, 5s);
    walk_.Keep("user_walk_group_new_contact.png");
    walk_.ClickIn(editor, kEditorSaveX, kEditorSaveY);
    ASSERT_TRUE(WaitUntil([&] { return Journal("saved ").size() == 1; }, 30s, 100ms)) << "the save reached no phone";
    ASSERT_TRUE(walk_.WaitForNoWindow("EditContactDialog")) << "the editor stayed after 保存";
    EXPECT_NE(Journal("saved ")[0].find("Zed"), std::string::npos) << Journal("saved ")[0];
    EXPECT_EQ(Journal("saved ")[0].find("\"groupdata\":[]"), std::string::npos) << "saved in no group: " << Journal("saved ")[0];
    EXPECT_TRUE(WaitUntil([&] { return APickedRowInSight(); }, 10s)) << "the new contact is not picked in sight";
    walk_.HoldStill();
    walk_.Keep("user_walk_group_new_contact_saved.png");
    const ScreenPart after = walk_.Grab(kContactsTitleX - 30, kContactsTitleY - 10, 120, 20);
    EXPECT_GT(after.Differing(title), 0) << "the list's title (the group's count) did not change";
}

// The contact editor names the chat account's row 聊天, two characters as its neighbours' names
// (电话, 邮箱) and as the detail panel names such an account, not 即时通讯.
TEST_F(UserWalk, TheContactEditorNamesTheChatRowAsTheDetailPanelDoes) {
    Start();
    const X11Window editor = OpenFirstContact();
    ASSERT_NE(editor.id, 0u);
    walk_.Keep("user_walk_editor_rows.png");
    // The width of a row name's text: from its first to its last column with grey text in it.
    const auto textWidth = [&](int y) {
        const ScreenPart name = walk_.GrabIn(editor, kEditorRowNameX, y, kEditorRowNameWidth, kEditorRowNameHeight);
        int first = -1, last = -1;
        for (int x = 0; x < name.width; ++x)
            for (int row = 0; row < name.height; ++row)
                if (Near(name.At(x, row), kRowNameText, 60)) {
                    if (first < 0) first = x;
                    last = x;
                    break;
                }
        return first < 0 ? 0 : last - first + 1;
    };
    const int phone = textWidth(kEditorPhoneRowY), chat = textWidth(kEditorChatRowY);
    ASSERT_GT(phone, 10) << "no row name where 电话 stands";
    EXPECT_NEAR(chat, phone, 4) << "the chat row's name is not two characters wide";
    walk_.ClickIn(editor, kEditorSaveX, kEditorSaveY);
    EXPECT_TRUE(walk_.WaitForNoWindow("EditContactDialog"));
}

// The phone stays plugged in while adb no longer finds it (its adb side stopped): its link ends
// and the title band says 重新连接. Clicked, the program's tries end in a connection error (no
// connecting dialog is left, the USB connection wizard says that the connection failed and tells
// the user to connect the phone); clicked again, one more pass ends the same way. Once adb finds
// the phone again, 重新连接 a moment later connects it and the wizard goes. Each step fails
// within 20 s of the moment it should have shown.
TEST_F(UserWalk, APhoneAdbNoLongerFindsEndsInAConnectionErrorAndReconnectBringsItBack) {
    Start();
    ASSERT_TRUE(std::filesystem::is_fifo(control_));
    const size_t connected = walk_.CountInLog(kConnected);
    ASSERT_GE(connected, 1u);
    OpenOption(kSummaryOption);

    LoseThePhoneFromAdb();
    if (HasFatalFailure()) return;
    walk_.Keep("user_walk_adb_gone.png");
    EXPECT_EQ(walk_.CountInLog(kConnectionFailed), 0u);

    // 重新连接: passes until the phone's tries are spent, then the connection error.
    walk_.Click(kStatusX, kStatusY);
    EXPECT_NE(walk_.WaitForWindow("ConnectingDialog", 10s).id, 0u) << "no connecting dialog";
    ASSERT_TRUE(walk_.WaitForLog(kConnectionFailed, 120s)) << "the tries never ended in a connection error\n"
                                                           << walk_.Log();
    ASSERT_TRUE(walk_.WaitForNoWindow("ConnectingDialog", 20s)) << "the connecting dialog stayed\n" << walk_.Log();
    ExpectConnectionErrorWizard("user_walk_adb_gone_error.png");

    // 重新连接 while adb still does not find it: one pass, and the same error.
    walk_.Click(kStatusX, kStatusY);
    ASSERT_TRUE(walk_.WaitForLog(kConnectionFailed, 45s, 2)) << "the reconnect did not end in a connection error\n"
                                                             << walk_.Log();
    ASSERT_TRUE(walk_.WaitForNoWindow("ConnectingDialog", 20s)) << "the connecting dialog stayed\n" << walk_.Log();
    ExpectConnectionErrorWizard("user_walk_adb_gone_reconnect.png");
    EXPECT_EQ(walk_.CountInLog(kConnected), connected);

    // adb finds the phone again: 重新连接, clicked a moment later, connects it, and the wizard
    // does not stay over the connected phone. (The program's own pass may have found it first:
    // then the title band names the phone and there is nothing to click.)
    ASSERT_TRUE(Tell(control_, "adb-back"));
    std::this_thread::sleep_for(2500ms);
    if (walk_.CountInLog(kConnected) == connected) walk_.Click(kStatusX, kStatusY);
    ASSERT_TRUE(walk_.WaitForLog(kConnected, 60s, connected + 1)) << walk_.Log();
    const bool wizardGone = walk_.WaitForNoWindow("WizardConnectUsbDialog", 20s);
    walk_.Keep("user_walk_adb_back.png");
    ASSERT_TRUE(wizardGone) << "the USB connection wizard stayed over the connected phone";
    OpenOption(kSummaryOption);
    EXPECT_TRUE(walk_.harness().display().Windows("WizardConnectUsbDialog").empty())
        << "a USB connection wizard came back";
}

// The way back from the connection error. With the USB wizard open, 我已连接 asks adb, which does
// not find the phone: 无法识别手机 says so. 重新连接 ends in the error again; the wizard stays open
// for half a minute, then adb finds the phone again: the program, which went on looking while the
// modal wizard was open, connects it without a click and the wizard goes.
TEST_F(UserWalk, AfterTheConnectionErrorTheProgramKeepsLookingAndIConnectedAsksAdb) {
    Start();
    ASSERT_TRUE(std::filesystem::is_fifo(control_));
    const size_t connected = walk_.CountInLog(kConnected);
    ASSERT_GE(connected, 1u);
    OpenOption(kSummaryOption);
    LoseThePhoneFromAdb();
    if (HasFatalFailure()) return;

    // 重新连接: the connection error and its wizard; 我已连接 there while adb lists no phone.
    walk_.Click(kStatusX, kStatusY);
    ASSERT_TRUE(walk_.WaitForLog(kConnectionFailed, 120s)) << walk_.Log();
    ASSERT_TRUE(walk_.WaitForNoWindow("ConnectingDialog", 20s)) << walk_.Log();
    X11Window wizard = Dialog("WizardConnectUsbDialog", 20s);
    ASSERT_NE(wizard.id, 0u) << "no USB connection wizard";
    walk_.ClickIn(wizard, kWizardConfirmX, kWizardConfirmY);
    const X11Window offline = Dialog("WizardDialogOffline", 20s);
    ASSERT_NE(offline.id, 0u) << "我已连接 with no phone adb lists did not say 无法识别手机\n" << walk_.Log();
    walk_.Keep("user_walk_i_connected_no_phone.png");
    EXPECT_TRUE(walk_.WaitForLog("the user says the phone is connected, but adb lists none", 5s))
        << "我已连接 did not ask adb";
    walk_.ClickIn(offline, kOfflineOkX, kOfflineOkY);
    ASSERT_TRUE(walk_.WaitForNoWindow("WizardDialogOffline", 20s));
    EXPECT_EQ(walk_.CountInLog(kConnected), connected);

    // 重新连接 once more: the error and its wizard, left open; adb finds the phone half a minute
    // later.
    walk_.HoldStill();
    walk_.Click(kStatusX, kStatusY);
    ASSERT_TRUE(walk_.WaitForLog(kConnectionFailed, 120s, 2)) << walk_.Log();
    wizard = Dialog("WizardConnectUsbDialog", 20s);
    ASSERT_NE(wizard.id, 0u) << "no USB connection wizard after the second error";
    std::this_thread::sleep_for(35s);
    ASSERT_FALSE(walk_.harness().display().Windows("WizardConnectUsbDialog").empty()) << "the wizard went by itself";
    ASSERT_TRUE(Tell(control_, "adb-back"));
    const bool found = walk_.WaitForLog(kConnected, 20s, connected + 1);
    walk_.Keep("user_walk_adb_back_behind_the_wizard.png");
    ASSERT_TRUE(found) << "the phone adb found again was not connected while the wizard was open\n" << walk_.Log();
    EXPECT_TRUE(walk_.WaitForNoWindow("WizardConnectUsbDialog", 20s)) << "the wizard stayed over the connected phone";
}

// 手机首页's 一键安装 while the download cannot be written (a file stands where the program's
// download folder goes): a notice says that the download failed, and the button offers the install
// again; clicked again, the same. Nothing reaches the phone.
TEST_F(UserWalk, AnInstallWhoseDownloadCannotBeWrittenIsToldAndCanBeTriedAgain) {
    const std::filesystem::path folder = walk_.harness().programDir() / "download";
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(std::ofstream(folder) << "not a folder");
    Start();
    OpenOption(kSummaryOption);
    ASSERT_TRUE(WaitUntil([&] { return walk_.TheOneOffered(); }, 60s, 200ms)) << "the highlighted app offers no 一键安装";
    walk_.Keep("user_walk_unwritable_offer.png");
    const size_t installs = Occurrences(ReadFile(shell_), "pm install");
    for (size_t attempt = 1; attempt <= 2; ++attempt) {
        walk_.Click(kTheOneX + kTheOneWidth / 2, kTheOneY + kTheOneHeight / 2);
        ASSERT_TRUE(walk_.WaitForLog("failed to open the download file!", 60s, attempt))
            << "attempt " << attempt << ": the download did not fail as it should\n" << walk_.Log();
        ASSERT_TRUE(walk_.Answer(kNoticeOkX, kNoticeOkY, "user_walk_download_failed_" + std::to_string(attempt) + ".png"))
            << "attempt " << attempt << ": nothing told that the download failed";
        EXPECT_TRUE(WaitUntil([&] { return walk_.TheOneOffered(); }, 10s, 200ms))
            << "attempt " << attempt << ": the button does not offer the install again";
    }
    walk_.Keep("user_walk_unwritable_offer_again.png");
    EXPECT_EQ(Occurrences(ReadFile(shell_), "pm install"), installs) << "something was installed";
}

// The title band's menu → 意见反馈: a text typed and 提交 sent to the demo's service, which takes
// it; a notice thanks the user, and the dialog closes after it (a feedback not taken keeps it).
TEST_F(UserWalk, FeedbackTakenByTheServiceIsThanked) {
    Start();
    walk_.Click(Main().width - kMenuFromRight, kCaptionY);
    const X11Window menu = Dialog("FloatWnd", 10s);
    ASSERT_NE(menu.id, 0u) << "the menu button opened no menu";
    walk_.ClickIn(menu, kMenuFeedbackX, kMenuFeedbackY);
    const X11Window feedback = Dialog("UserFeedbackDialog");
    ASSERT_NE(feedback.id, 0u) << "意见反馈 opened no dialog";
    walk_.ClickIn(feedback, kFeedbackTextX, kFeedbackTextY);
    walk_.Type("The demo phone works well.");
    walk_.Keep("user_walk_feedback_typed.png");
    walk_.ClickIn(feedback, kFeedbackSubmitX, kFeedbackSubmitY);
    ASSERT_TRUE(walk_.Answer(kNoticeOkX, kNoticeOkY, "user_walk_feedback_thanks.png"))
        << "nothing told what became of the feedback\n" << walk_.Log();
    EXPECT_TRUE(walk_.WaitForNoWindow("UserFeedbackDialog", 10s)) << "the dialog stayed: the feedback was not taken";
}

// 即时通讯 while no one is signed in: 注册账号 in the demo, which configures no passport pages,
// tells that the page cannot be opened.
TEST_F(UserWalk, RegisterWithoutAPassportPageIsTold) {
    Start();
    const bool signInShown = walk_.ClickUntil(TabX(kImTab), kTabY, [&] {
        return Near(walk_.PixelAt(kImSignInX, kImSignInY), kImSignInGreen, 12);
    });
    walk_.HoldStill();
    walk_.Keep("user_walk_im_signed_out.png");
    ASSERT_TRUE(signInShown) << "the IM tab shows no 登录";
    // (Clicked again only while the page's script that passes the click on is not yet there.)
    ASSERT_TRUE(walk_.ClickUntil(kImRegisterX, kImRegisterY, [&] {
        return !walk_.harness().display().Windows("PopupDialog").empty();
    }, 20s)) << "注册账号 told nothing\n" << walk_.Log();
    ASSERT_TRUE(walk_.Answer(kNoticeOkX, kNoticeOkY, "user_walk_register_no_passport.png"));
    EXPECT_GE(walk_.CountInLog("failed to generate check code to open the passport page (optype 2)"), 1u);
}

TEST_F(UserWalk, AGonePhoneAndReconnectEndInNoPhoneThenItComesBackAndAWindowClosedDuringAnImportEnds) {
    // The file to import: large enough that the import is still going when the window is closed.
    const std::filesystem::path big = work_.path() / "holiday.mp4";
    ASSERT_TRUE(MakeSparseFile(big, 1ULL << 30));
    Start();
    ASSERT_TRUE(std::filesystem::is_fifo(control_));
    const size_t connected = walk_.CountInLog("all sockets have been connected successfully");
    ASSERT_GE(connected, 1u);
    OpenOption(kSummaryOption);
    walk_.Keep("user_walk_connected.png");

    // The phone pulled out: the title band says 重新连接; clicked, the connecting dialog (when it
    // comes) ends and the window shows that no phone is connected.
    const ScreenPart band = walk_.Settle(520, 50, 440, 46);
    ASSERT_TRUE(Tell(control_, "unplug"));
    ASSERT_TRUE(walk_.WaitForLog("start to disconnect device when receive device removed message", 30s))
        << walk_.Log();
    walk_.WaitForChange(band);
    walk_.HoldStill();
    walk_.Keep("user_walk_unplugged.png");
    walk_.Click(kStatusX, kStatusY);
    const bool connecting = walk_.WaitForWindow("ConnectingDialog", 5s).id != 0;
    if (connecting) walk_.Keep("user_walk_connecting.png");
    EXPECT_TRUE(walk_.WaitForNoWindow("ConnectingDialog", 90s)) << "the connecting dialog never ended\n"
                                                                << walk_.Log();
    walk_.HoldStill();
    walk_.Keep("user_walk_reconnect_no_phone.png");
    EXPECT_EQ(walk_.CountInLog("all sockets have been connected successfully"), connected);

    // Plugged in again: the same phone is connected again.
    ASSERT_TRUE(Tell(control_, "plug"));
    ASSERT_TRUE(walk_.WaitForLog("all sockets have been connected successfully", 90s, connected + 1))
        << walk_.Log();
    OpenOption(kSummaryOption);
    walk_.Keep("user_walk_plugged_again.png");

    // The file manager's 导入到手机, the file chosen in the desktop's file dialog by its path.
    const X11Window files = OpenFileManager();
    ASSERT_NE(files.id, 0u);
    walk_.Keep("user_walk_file_manager.png");
    ASSERT_TRUE(ImportToPhone(files, big));
    const X11Window progress = Dialog("ProgressWnd");
    ASSERT_NE(progress.id, 0u) << walk_.Log();
    ASSERT_TRUE(walk_.WaitForLog("restore file name(holiday.mp4)", 30s)) << walk_.Log();
    walk_.Keep("user_walk_importing.png");

    // The main window's ✕ while the import goes on: the program ends by itself, soon, without its
    // shutdown watchdog, the import cancelled.
    ASSERT_FALSE(walk_.harness().display().Windows("ProgressWnd").empty())
        << "the import ended before the close";
    const auto closed = std::chrono::steady_clock::now();
    walk_.Click(Main().width - kCloseFromRight, kCaptionY);
    const std::optional<int> status = walk_.harness().WaitForExit(30s);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - closed);
    ASSERT_TRUE(status.has_value()) << "the program did not end within 30 s of the close\n"
                                    << walk_.harness().Output();
    running_ = false;
    EXPECT_EQ(*status, 0) << walk_.harness().Output();
    EXPECT_LT(took, 10s) << "the program took " << took.count() << " ms to end";
    const std::string log = walk_.Log();
    EXPECT_EQ(log.find("shutdown watchdog"), std::string::npos) << log;
    EXPECT_EQ(log.find("restore file name(holiday.mp4),size(524288)"), std::string::npos)
        << "the import ran to its end instead of being cancelled";
    RecordProperty("close_to_exit_ms", std::to_string(took.count()));
    std::cout << "the program ended " << took.count() << " ms after the close\n";
}

}  // namespace
}  // namespace kesto::test
