// The bus messages the main window answers with a dialog, posted from a worker thread: the dialog
// it opens (window class and message text), what it runs, and what the pages still see.

#include "cloud/passport/passport_messages.h"
#include "main_window_fixture.h"
#include "shell/app/ui_poster.h"
#include "support/modal_answers.h"

#include <gmock/gmock.h>

#include <thread>

using namespace DuiLib;
using namespace kesto;
using namespace kesto::test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// One prepared reply to a modal window, found by its class. Replies are handed to ModalAnswers
// before the message is posted, because the dialog then runs its own loop and the test cannot act
// from outside until it has closed.
struct Answer {
    std::wstring windowClass;
    std::wstring button;  // empty: closed by the window manager
};

// One bus message with the update type in force and everything it may cause. An empty list is an
// expectation too: no window, no message box text, nothing passed on to the pages, or no installer
// started.
struct NoticeCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    // Decides what the update messages do: "1001" is the optional update, "1002" the forced one,
    // and the other values in the table open nothing.
    std::wstring upgradeType;
    std::vector<Answer> answers;
    std::vector<std::wstring> shown;        // classes of the windows answered, in order
    // Filled by "PopupDialog" windows alone; the rows that open another dialog class leave it
    // empty and are told apart by shown.
    std::vector<std::wstring> popupTexts;   // texts of the message boxes
    std::vector<UINT> pagesSee;             // ids of the messages passed on
    std::vector<std::string> calls;         // "RunInstaller" calls
};

void PrintTo(const NoticeCase& c, std::ostream* os) { *os << c.name; }

class NoticeTable : public MainWindowTest, public testing::WithParamInterface<NoticeCase> {};

// Sets the update type, prepares the answers, posts the message from a worker thread and compares
// four records: windows answered, their texts, messages the pages got and installer runs.
TEST_P(NoticeTable, OpensWhatTheMessageMeans) {
    const NoticeCase& c = GetParam();
    services_->upgradeType = c.upgradeType;
    OpenWindow();
    ModalAnswers answers;
    for (const Answer& a : c.answers) {
        if (a.button.empty()) answers.Close(a.windowClass);
        else answers.PressButton(a.windowClass, a.button);
    }
    // The join keeps the references captured by the worker valid until it ends. It can stand
    // inside a script step because posting only queues the message and does not wait for the
    // window to handle it.
    RunScript({[&] { std::thread([&] { shell::PostToUiWindow(hwnd_, c.message, c.wParam, intptr_t{0}); }).join(); }});
    std::vector<std::wstring> shown;
    for (const auto& s : answers.Answered()) shown.push_back(s.windowClass);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(answers.PopupTexts(), c.popupTexts);
    EXPECT_EQ(pages_.Ids(), c.pagesSee);
    EXPECT_EQ(services_->CallsOf({"RunInstaller"}), c.calls);
    // An answer still pending means that an expected dialog never opened.
    EXPECT_EQ(answers.Pending(), 0u);
}

const std::wstring kPopup = L"PopupDialog";

// A finished download asks first for "1001" and runs the installer only after "yes"; "1002" runs
// it without a question, and "1003" does nothing. Failed file operations end in a message box and
// stay with the main window, while a file list goes on to the pages. The error dialog message does
// both: it opens its window and is passed on. An unknown menu command such as 7 has no effect.
INSTANTIATE_TEST_SUITE_P(
    Bus, NoticeTable,
    testing::Values(
        NoticeCase{"DownloadFailed2237", WM_UPDATE_DOWNLOAD_FAILED, 0, L"1001", {{kPopup, L"btnNo"}}, {kPopup},
                   {L"下载升级文件失败，请检查网络！"}, {}, {}},
        NoticeCase{"InstallFailed2239", WM_UPDATE_INSTALL_FAILED, 0, L"1001", {{kPopup, L"btnYes"}}, {kPopup},
                   {L"启动升级文件失败，请重试！"}, {}, {}},
        NoticeCase{"OptionalAnsweredNo2238", WM_UPDATE_DOWNLOADED, 0, L"1001", {{kPopup, L"btnNo"}}, {kPopup},
                   {L"升级文件下载成功，现在安装？"}, {}, {}},
        NoticeCase{"OptionalAnsweredYes2238", WM_UPDATE_DOWNLOADED, 0, L"1001", {{kPopup, L"btnYes"}}, {kPopup},
                   {L"升级文件下载成功，现在安装？"}, {}, {"RunInstaller"}},
        NoticeCase{"Forced2238", WM_UPDATE_DOWNLOADED, 0, L"1002", {}, {}, {}, {}, {"RunInstaller"}},
        NoticeCase{"OtherType2238", WM_UPDATE_DOWNLOADED, 0, L"1003", {}, {}, {}, {}, {}},
        NoticeCase{"Optional2235", WM_UPDATE_CHECK_RESULT, 0, L"1001", {{L"CKestoUpdateDlg", L""}}, {L"CKestoUpdateDlg"}, {}, {}, {}},
        NoticeCase{"Forced2235", WM_UPDATE_CHECK_RESULT, 0, L"1002", {{L"CUpdateForceDlg", L""}}, {L"CUpdateForceDlg"}, {}, {}, {}},
        NoticeCase{"OtherType2235", WM_UPDATE_CHECK_RESULT, 0, L"", {}, {}, {}, {}, {}},
        NoticeCase{"NoSpace19145", ASYNC_UM_PHONE_NO_SPACE, 0, L"", {{kPopup, L"btnYes"}}, {kPopup},
                   {L"亲！您的手机已经没有空间让我们建立沟通的桥梁了，请腾出点空间再试吧。"}, {}, {}},
        NoticeCase{"Replug19146", ASYNC_UM_PHONE_CONNECTION_PROBLEM, 0, L"", {{kPopup, L"btnYes"}}, {kPopup},
                   {L"亲！手机连接出了点问题，请重新插拔手机进行连接吧！"}, {}, {}},
        NoticeCase{"NewFolder18534", WM_FILE_MANAGER_EVENT, FILE_NEW_FOLDER_FAILED, L"", {{kPopup, L"btnYes"}}, {kPopup},
                   {L"创建过程中出现错误，请重试"}, {}, {}},
        NoticeCase{"Paste18535", WM_FILE_MANAGER_EVENT, FILE_PASTE_FAILED, L"", {{kPopup, L"btnYes"}}, {kPopup},
                   {L"粘贴过程中出现错误，请重试"}, {}, {}},
        NoticeCase{"Delete18536", WM_FILE_MANAGER_EVENT, FILE_DELETE_FAILED, L"", {{kPopup, L"btnYes"}}, {kPopup},
                   {L"删除过程中出现错误，请重试"}, {}, {}},
        NoticeCase{"FileListPassedOn", WM_FILE_MANAGER_EVENT, FILE_LIST_RESPONSE, L"", {}, {}, {}, {WM_FILE_MANAGER_EVENT}, {}},
        NoticeCase{"ErrorDialogPassedOn21136", ASYNC_UM_SHOW_ERROR_DIALOG, 0, L"", {{L"ErrorDialog", L"confirm"}}, {L"ErrorDialog"},
                   {}, {ASYNC_UM_SHOW_ERROR_DIALOG}, {}},
        NoticeCase{"AppNotice18141", ASYNC_UM_APP_SHOW_NOTICE, 0, L"", {{L"CAppNoticeDlg", L"okBtn"}}, {L"CAppNoticeDlg"}, {}, {}, {}},
        NoticeCase{"AboutMenu19152", ASYNC_UM_MAIN_MENU_COMMAND, 0, L"", {{L"AboutUI", L"closebtn"}}, {L"AboutUI"}, {}, {}, {}},
        NoticeCase{"UnknownMenu19152", ASYNC_UM_MAIN_MENU_COMMAND, 7, L"", {}, {}, {}, {}, {}},
        NoticeCase{"TickPassedOn2764", WM_APP_DOWNLOAD_EVENT, DOWNLOAD_TICK, L"", {}, {}, {}, {WM_APP_DOWNLOAD_EVENT}, {}},
        NoticeCase{"AppListPassedOn18125", ASYNC_UM_APP_LIST_LOADED, 0, L"", {}, {}, {}, {ASYNC_UM_APP_LIST_LOADED}, {}}),
    [](const testing::TestParamInfo<NoticeCase>& info) { return std::string(info.param.name); });

// A second message while the first one's box is open opens nothing; after it, one opens again.
TEST_F(MainWindowTest, OneMessageBoxAtATime) {
    OpenWindow();
    ModalAnswers answers;
    // The first box stays open until it receives this private message, which lets the script post
    // more notices while it is up. The button press on the next line is for the second box.
    answers.CloseAfterMessage(L"PopupDialog", WM_USER + 77);
    answers.PressButton(L"PopupDialog", L"btnYes");
    HWND box = 0;
    // Four notices are posted and two boxes appear. The first opens a box, the two posted while it
    // is open are dropped rather than kept for later, and the last one, sent after the box has
    // closed, opens the second.
    RunScript({[&] { Post(ASYNC_UM_PHONE_NO_SPACE, 0); },
               [&] {
                   box = FindWindow(L"PopupDialog", nullptr);
                   Post(ASYNC_UM_PHONE_CONNECTION_PROBLEM, 0);
                   Post(ASYNC_UM_PHONE_NO_SPACE, 0);
               },
               [&] { PostMessage(box, WM_USER + 77, 0, 0); },
               // The box's modal loop ends on the loop turn after its window goes; a step in the
               // turn that closed it would still find the box open.
               [] {}, [&] { Post(ASYNC_UM_PHONE_CONNECTION_PROBLEM, 0); }});
    // Shows that the first box was really open when the extra notices were posted; without it the
    // count below would prove less.
    EXPECT_NE(box, 0u);
    EXPECT_EQ(answers.PopupTexts().size(), 2u);
    EXPECT_EQ(answers.PopupTexts().back(), L"亲！手机连接出了点问题，请重新插拔手机进行连接吧！");
}

// The second notice arrives while the first window is still open, since that window closes only on
// the private message sent in the third step.
TEST_F(MainWindowTest, AppNoticeTwiceOpensOne) {
    OpenWindow();
    ModalAnswers answers;
    answers.CloseAfterMessage(L"CAppNoticeDlg", WM_USER + 78);
    RunScript({[&] { Post(ASYNC_UM_APP_SHOW_NOTICE, 0); }, [&] { Post(ASYNC_UM_APP_SHOW_NOTICE, 0); },
               [&] { PostMessage(FindWindow(L"CAppNoticeDlg", nullptr), WM_USER + 78, 0, 0); }});
    EXPECT_EQ(answers.Answered().size(), 1u);
}

// The sign-in area: the number, else the address (bold, underlined, escaped), else signed out.
struct AccountCase {
    // One account message and what it leaves in the title area. The text "before" stands for a
    // label the message did not touch.
    const char* name;
    WPARAM code;
    std::string mobile, email, passId;
    int launchItem;
    std::wstring text;
};

void PrintTo(const AccountCase& c, std::ostream* os) { *os << c.name; }

class AccountTable : public MainWindowTest, public testing::WithParamInterface<AccountCase> {};

// Follows a user record from the worker thread through the main window to the pages. The window
// must show the user and still leave the record in the message, because the pages take it
// afterwards.
TEST_P(AccountTable, ShowsTheUser) {
    const AccountCase& c = GetParam();
    OpenWindow();
    // A marker that tells a label left alone ("before") from one that was cleared (empty).
    Find(L"user_info")->SetText(L"before");
    bool pageGotRecord = false;
    pages_.onMessage = [&](UINT id, WPARAM, LPARAM lParam) {
        // Takes the record over from the message, as the receiver of a payload must. Signing out
        // carries 0 instead of a record, which gives null and leaves the flag false.
        if (id == WM_ACCOUNT_STATE) pageGotRecord = TakePayload<cloud::UserInfoResponse>(lParam) != nullptr;
    };
    RunScript({[&] {
        std::thread([&] {
            if (c.code == ACCOUNT_SIGNED_OUT) {
                shell::PostToUiWindow(hwnd_, WM_ACCOUNT_STATE, ACCOUNT_SIGNED_OUT, intptr_t{0});
                return;
            }
            auto record = std::make_unique<cloud::UserInfoResponse>();
            // The record starts without user data, so it needs a value here before its fields are
            // written through the arrow.
            record->userInfo = cloud::UserInfo{};
            record->userInfo->MobileNumber = c.mobile;
            record->userInfo->EmailAddress = c.email;
            record->userInfo->PassID = c.passId;
            // Moving the record in hands its ownership to the message; the worker must not touch
            // it after this call.
            shell::PostToUiWindow(hwnd_, WM_ACCOUNT_STATE, ACCOUNT_SIGNED_IN, std::move(record));
        }).join();
    }});
    EXPECT_EQ(static_cast<CTabLayoutUI*>(Find(L"launch_panel"))->GetCurSel(), c.launchItem);
    EXPECT_EQ(std::wstring(Find(L"user_info")->GetText()), c.text);
    EXPECT_EQ(pages_.Count(WM_ACCOUNT_STATE), 1u);
    EXPECT_EQ(pageGotRecord, c.code == ACCOUNT_SIGNED_IN);
}

// The mobile number wins when both it and an address are present. A user with neither, even with a
// pass id, leaves the launch panel at item 0 and the label unchanged, whereas signing out empties
// the label.
INSTANTIATE_TEST_SUITE_P(
    Bus, AccountTable,
    testing::Values(AccountCase{"Mobile", ACCOUNT_SIGNED_IN, "13800000000", "a@b.cn", "P1", 1, L"{b}{u}13800000000{/u}{/b}"},
                    AccountCase{"EmailEscaped", ACCOUNT_SIGNED_IN, "", "x{/b}<y>@b.cn", "P1", 1,
                                L"{b}{u}" + std::wstring(CRenderEngine::EscapeMarkup(L"x{/b}<y>@b.cn")) + L"{/u}{/b}"},
                    AccountCase{"PassIdOnly", ACCOUNT_SIGNED_IN, "", "", "P1", 0, L"before"},
                    AccountCase{"Nothing", ACCOUNT_SIGNED_IN, "", "", "", 0, L"before"},
                    AccountCase{"SignedOut", ACCOUNT_SIGNED_OUT, "", "", "", 0, L""}),
    [](const testing::TestParamInfo<AccountCase>& info) { return std::string(info.param.name); });

// The EmailEscaped row builds its expected text with EscapeMarkup itself, so it would also pass if
// that function returned its input unchanged. This test rules that out.
TEST(EscapeMarkup, TurnsTheUsersTextIntoPlainText) {
    EXPECT_NE(std::wstring(CRenderEngine::EscapeMarkup(L"x{/b}<y>")), L"x{/b}<y>");
}

}  // namespace
