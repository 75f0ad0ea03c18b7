// The SMS page headless: rows stay aligned with the cache through every change, conversations,
// unread marks, the sliding area, the counters, the keys and search mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>

#include "foundation/text/text_convert.h"
#include "phonedata/sms/sms_db_manager.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/ui_text_input.h"
#include "sms_page_fixture.h"
#include "support/log_capture.h"
#include "support/modal_answers.h"

namespace kesto::test {
namespace {

using namespace DuiLib;
using phonedata::SmsInfo;

// Each record is one step newer than the one before, because the third argument of Sms is an age:
// id 1 gets 30, id 8 gets 23. A list sorted newest first therefore shows the ids in descending
// order, which the tests below rely on.
std::vector<SmsInfo> Numbered(int count, int firstId = 1) {
    std::vector<SmsInfo> out;
    for (int i = 0; i < count; ++i) out.push_back(Sms(firstId + i, "1380000" + std::to_string(firstId + i), 30 - i));
    return out;
}


// AddNewSms and the send replies take records by unique_ptr, so a record built on the stack is
// copied to the heap first.
std::unique_ptr<SmsInfo> Owned(const SmsInfo& r) { return std::make_unique<SmsInfo>(r); }

class SmsPageAlignmentTest : public SmsPageTest {};

// The row count goes 8, then 11 after the push, 9 after the phone's removal and 6 after the user's
// deletion. The rows are compared with the cache after each step, so a failure names the change
// that broke the alignment.
TEST_F(SmsPageAlignmentTest, RowsShowTheCacheEntryOfTheirIndexThroughEveryChange) {
    Store(Numbered(8));
    Open();
    ASSERT_EQ(RowIds(), (std::vector<int32_t>{8, 7, 6, 5, 4, 3, 2, 1}));
    ModalAnswers answers;
    // Deleting selected rows asks for confirmation in a modal dialog. The answer has to be in
    // place before the last step clicks delete_sms, or the dialog's loop would wait for a user.
    answers.PressButton(L"PopupDialog", L"btnYes");
    LogCapture log;
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"three pushed in front",
         [&] {
             std::vector<std::unique_ptr<SmsInfo>> added;
             for (int id : {21, 22, 23}) added.push_back(Owned(Sms(id, "139000" + std::to_string(id), 0)));
             sms_->AddNewSms(std::move(added));
         }},
        {"indexes 2 and 5 removed on the phone",
         [&] {
             auto sync = std::make_unique<phonedata::MessageSyncData>();
             // The ids are looked up when the step runs, not when the list of steps is built. By
             // then the cache holds eleven entries, so index 2 is one of the pushed messages and
             // index 5 is id 6.
             sync->deletedIds = {CacheIds()[2], CacheIds()[5]};
             sms_->OnSmsSync(std::move(sync));
         }},
        {"selected rows deleted",
         [&] {
             SelectRow(1);
             // The true adds the row to the selection instead of replacing it, so rows 1, 4 and 6
             // are deleted together. The gaps between them would expose an index that is not
             // adjusted for rows already removed.
             SelectRow(4, true);
             SelectRow(6, true);
             Click(L"delete_sms");
         }},
    };
    for (const auto& [what, step] : steps) {
        step();
        // The page hears of cache changes through queued messages, so the rows can be compared
        // only after the queue has been drained.
        Pump();
        EXPECT_EQ(RowIds(), CacheIds()) << what;
    }
    EXPECT_EQ(RowIds().size(), 6u);
    const auto lines = log.Lines();
    const auto at = [&](const char* text) {
        return std::find_if(lines.begin(), lines.end(), [&](const LogLine& l) { return l.message.find(text) != std::string::npos; });
    };
    // The higher index has to be removed first: taking out index 2 before index 5 would shift the
    // later entry to 4 and delete the wrong row. A missing index=5 line gives end() and fails
    // here; a missing index=2 line is caught by the next check.
    EXPECT_LT(at("DeleteSms(), index=5"), at("DeleteSms(), index=2"));
    EXPECT_NE(at("DeleteSms(), index=2"), lines.end());
}

TEST_F(SmsPageAlignmentTest, SearchRowsAreHitsAndLeavingSearchRebuildsTheList) {
    std::vector<SmsInfo> records = Numbered(5);
    // Only ids 2 and 4 contain the search word, once as the whole body and once at its end. The
    // hits come newest first, hence 4 before 2, and their row indexes no longer match the cache
    // until search mode is left.
    records[1].body = UnicodeToAnsi(L"开会");
    records[3].body = UnicodeToAnsi(L"明天开会");
    Store(records);
    Open();
    Click(L"search_edit");
    auto* search = static_cast<CEditUI*>(Control(L"search_edit"));
    search->SetFocus();
    Type(Window(), L"开会");
    Pump();
    Click(L"search_btn");
    EXPECT_TRUE(Page().IsSearchMode());
    EXPECT_EQ(RowIds(), (std::vector<int32_t>{4, 2}));
    EXPECT_EQ(std::wstring(Control(L"search_result_count")->GetText()), L"共找到符合“开会”的短信2条");
    EXPECT_TRUE(Control(L"return")->IsVisible());
    EXPECT_FALSE(Control(L"new_sms")->IsVisible());
    Click(L"return");
    EXPECT_FALSE(Page().IsSearchMode());
    EXPECT_EQ(RowIds(), CacheIds());
    EXPECT_TRUE(Control(L"new_sms")->IsVisible());
}

TEST_F(SmsPageAlignmentTest, SendRepliesToTheMainWindowAreFreedUnread) {
    Open();
    auto records = std::make_unique<std::vector<std::unique_ptr<SmsInfo>>>();
    records->push_back(Owned(Sms(1, "10086", 0)));
    // The payload carries ownership through the message queue, so whoever handles the message has
    // to free the vector and its records. The empty list afterwards shows that a send reply does
    // not add a row by itself.
    poster_.PostToMainWindow(WM_SMS_EVENT, ASYNC_UM_SMS_SEND_QUEUED, connection::WindowPayload(std::move(records)));
    Pump();  // LeakSanitizer reports the records if nobody freed them
    EXPECT_TRUE(RowIds().empty());
}

// ---- conversations and unread marks ----

TEST_F(SmsPageTest, ACountryPrefixJoinsAConversationSixExtraCharactersDoNot) {
    // The rows are 4, 3, 2, 1 from the top. "+8612345" has three characters more than "12345" and
    // joins it, while "86001012345" ends in the same digits but has six more and stays apart.
    // Bubbles run oldest first, the reverse of the list.
    Store({Sms(1, "12345", 3, 1, 1), Sms(2, "+8612345", 2, 1, 2), Sms(3, "86001012345", 1), Sms(4, "12345", 0, 1, 5)});
    Open();
    SelectRow(3);  // the oldest: 12345
    EXPECT_EQ(BubbleIds(), (std::vector<int32_t>{1, 2, 4}));
    EXPECT_EQ(std::wstring(Control(L"SmsThreadHeader")->GetText()), L"12345");
    SelectRow(1);  // 86001012345
    EXPECT_EQ(BubbleIds(), (std::vector<int32_t>{3}));
}

TEST_F(SmsPageTest, TheHeaderNamesTheContactOfTheNumber) {
    AddContact(7, UnicodeToAnsi(L"张三"), {"13800000001"});
    Store({Sms(1, "13800000001", 0)});
    Open();
    SelectRow(0);
    EXPECT_EQ(std::wstring(Control(L"SmsThreadHeader")->GetText()), L"张三  13800000001");
}

// The parameter tells whether the page is visible when the message arrives.
class SmsUnreadTest : public SmsPageTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SmsUnreadTest, ANewMessageOfTheOpenConversationShowsTheMarkOnlyWhileThePageIsHidden) {
    const bool pageShown = GetParam();
    Store({Sms(1, "10086", 2, 1)});
    Open();
    SelectRow(0);
    FinishSlide();
    ASSERT_TRUE(Page().IsThreadOpen());
    // The page is hidden only after the conversation is open, so both runs differ in visibility
    // alone.
    Page().SetVisible(pageShown);
    std::vector<std::unique_ptr<SmsInfo>> added;
    added.push_back(Owned(Sms(2, "10086", 0, 0)));
    sms_->AddNewSms(std::move(added));
    Pump();
    EXPECT_EQ(Control(L"UnreadSmsImg")->IsVisible(), !pageShown);
    // The record is marked read in both runs, even when the mark is raised. The mark and the read
    // flag are separate states, and one can't be derived from the other.
    EXPECT_EQ(sms_->FindById(2)->read, 1);
    EXPECT_EQ(BubbleIds(), (std::vector<int32_t>{1, 2}));
}

INSTANTIATE_TEST_SUITE_P(PageShownOrHidden, SmsUnreadTest, ::testing::Bool());

TEST_F(SmsPageTest, ANewMessageOfAnotherNumberRaisesTheUnreadMark) {
    Store({Sms(1, "10086", 2, 1)});
    Open();
    EXPECT_FALSE(Control(L"UnreadSmsImg")->IsVisible());
    std::vector<std::unique_ptr<SmsInfo>> added;
    added.push_back(Owned(Sms(2, "10010", 0, 0)));
    sms_->AddNewSms(std::move(added));
    Pump();
    EXPECT_TRUE(Control(L"UnreadSmsImg")->IsVisible());
    EXPECT_EQ(RowIds(), (std::vector<int32_t>{2, 1}));
    // The new message is the newest and so sits in row 0. Selecting it sets its read flag and,
    // with no other unread message left, takes the mark away.
    SelectRow(0);  // reading it
    EXPECT_FALSE(Control(L"UnreadSmsImg")->IsVisible());
    EXPECT_EQ(sms_->FindById(2)->read, 1);
}

TEST_F(SmsPageTest, OneSelectedRowSlidesTheAreaInASecondSlidesItOut) {
    Store(Numbered(3));
    Open();
    CControlUI* area = Control(L"sms_thread_area");
    const int width = area->GetFixedWidth();
    // The area is hidden by a negative right padding equal to its own width, and it is fully in
    // view when that padding reaches 0.
    EXPECT_EQ(area->GetPadding().right, -width);
    SelectRow(0);
    EXPECT_TRUE(Page().IsSliding());
    // The slide runs on the virtual clock: one period advanced and pumped is exactly one step of
    // 35 pixels, so the test does not depend on real time.
    VirtualClock::Advance(pages::MyPhoneSmsUI::kSlidePeriodMs);
    Pump();
    EXPECT_EQ(area->GetPadding().right, -width + 35);
    FinishSlide();
    EXPECT_EQ(area->GetPadding().right, 0);
    EXPECT_TRUE(Page().IsThreadOpen());
    SelectRow(2, true);
    // The open state changes as soon as a second row is selected, before the area has slid out, so
    // it can't be used to tell that the movement has ended.
    EXPECT_FALSE(Page().IsThreadOpen());
    FinishSlide();
    EXPECT_EQ(area->GetPadding().right, -width);
}

// ---- counters, keys and the search box ----

// The counter follows the reply box's text however it changed: text an input method composed
// (no key goes up), typed characters, a deletion.
TEST_F(SmsPageTest, TheReplyCounterCountsMessagesOf70CharactersAsTheTextChanges) {
    Store({Sms(1, "10086", 0)});
    Open();
    SelectRow(0);
    auto* edit = static_cast<CRichEditUI*>(Control(L"sms_edit"));
    edit->SetFocus();
    Pump();
    struct Case {
        const char* what;
        std::function<void()> edit;
        const wchar_t* counter;
    } cases[] = {
        {"composed", [&] { InjectImeCommit(Window(), L"回复一下"); }, L"已输入4个字符，共1条短信。"},
        {"composed to 70", [&] { InjectImeCommit(Window(), std::wstring(66, L'短')); }, L"已输入70个字符，共1条短信。"},
        {"typed to 71", [&] { Type(Window(), L"a"); }, L"已输入71个字符，共2条短信。"},
        {"emptied", [&] { edit->SetText(L"😀"); InjectInput(Window(), WM_KEYDOWN, VK_BACK, 0); },
         L"已输入0个字符，共0条短信。"},
        {"an emoji", [&] { InjectImeCommit(Window(), L"😀"); }, L"已输入2个字符，共1条短信。"},
    };
    // The cases build on each other's text and must stay in this order: 4 characters plus 66 make
    // 70, still one message, and one more makes 71 and two messages. The emoji counts as two
    // characters, yet one Backspace has to remove both, leaving 0 and not 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.edit();
        Pump();
        EXPECT_EQ(std::wstring(Control(L"sms_word_count")->GetText()), c.counter);
    }
}

TEST_F(SmsPageTest, CtrlEnterSendsTheReplyAndEnterAloneDoesNot) {
    Store({Sms(1, "10086", 0)});
    Open();
    SelectRow(0);
    auto* edit = static_cast<CRichEditUI*>(Control(L"sms_edit"));
    edit->SetFocus();
    edit->SetText(L"收到");
    InjectInput(Window(), WM_KEYDOWN, VK_RETURN, 0);
    Pump();
    // The text is searched for rather than compared, because Enter alone may put a line break into
    // the box.
    EXPECT_NE(std::wstring(edit->GetText()).find(L"收到"), std::wstring::npos);
    // Ctrl goes down before Enter so that it is held when Enter arrives, and is released
    // afterwards so that it doesn't affect later input. An emptied box with its counter back at 0
    // is the sign that the reply was taken.
    InjectInput(Window(), WM_KEYDOWN, VK_CONTROL, 0);
    InjectInput(Window(), WM_KEYDOWN, VK_RETURN, 0);
    InjectInput(Window(), WM_KEYUP, VK_CONTROL, 0);
    Pump();
    EXPECT_EQ(std::wstring(edit->GetText()), L"");
    EXPECT_EQ(std::wstring(Control(L"sms_word_count")->GetText()), L"已输入0个字符，共0条短信。");
}

TEST_F(SmsPageTest, EnterSearchesUnlessTheBoxShowsItsPlaceholder) {
    Store(Numbered(3));
    Open();
    auto* search = static_cast<CEditUI*>(Control(L"search_edit"));
    // The placeholder is the box's real text, so the page has to tell it from typed input;
    // otherwise Enter would search for the hint itself.
    EXPECT_EQ(std::wstring(search->GetText()), L"搜索短信");
    search->SetFocus();
    Pump();
    InjectInput(Window(), WM_KEYDOWN, VK_RETURN, 0);
    Pump();
    EXPECT_FALSE(Page().IsSearchMode());
    Type(Window(), L"zz");
    InjectInput(Window(), WM_KEYUP, 'Z', 0);
    Pump();
    EXPECT_TRUE(Control(L"search_remove_btn")->IsVisible());
    InjectInput(Window(), WM_KEYDOWN, VK_RETURN, 0);
    Pump();
    EXPECT_TRUE(Page().IsSearchMode());
    // A search without hits still counts as search mode: the list is empty and the label reports
    // 0, instead of the full list staying in place.
    EXPECT_TRUE(RowIds().empty());
    EXPECT_EQ(std::wstring(Control(L"search_result_count")->GetText()), L"共找到符合“zz”的短信0条");
}

// Text an input method composed reaches the box as characters alone (no key goes up): Enter
// searches it as it does typed text.
TEST_F(SmsPageTest, EnterSearchesTextAnInputMethodComposed) {
    Store(Numbered(3));
    Open();
    auto* search = static_cast<CEditUI*>(Control(L"search_edit"));
    search->SetFocus();
    Pump();
    InjectImeCommit(Window(), L"短信");
    Pump();
    EXPECT_TRUE(Control(L"search_remove_btn")->IsVisible());
    InjectInput(Window(), WM_KEYDOWN, VK_RETURN, 0);
    Pump();
    EXPECT_TRUE(Page().IsSearchMode());
    // The composed word is also part of the placeholder 搜索短信, so the label has to quote exactly
    // the two composed characters to show that the hint was not searched.
    EXPECT_EQ(std::wstring(Control(L"search_result_count")->GetText()), L"共找到符合“短信”的短信0条");
}

TEST_F(SmsPageTest, AnEmptyPhoneShowsTheEmptyNoticeAndNoConversation) {
    Open();
    EXPECT_TRUE(Control(L"SmsList_empty")->IsVisible());
    EXPECT_FALSE(Control(L"delete_sms")->IsEnabled());
    EXPECT_FALSE(Page().IsThreadOpen());
    EXPECT_TRUE(Page().IsListFilled() == false);
}

TEST_F(SmsPageTest, BeforeTheFirstSyncThePageWaitsForTheList) {
    Store(Numbered(2));
    // The state has to be set before Open(), which decides whether the page shows the cache or
    // waits. Two records are already cached, yet no row may appear until the list-changed message
    // arrives. Composing stays possible meanwhile.
    syncState_ = 2;
    Open();
    EXPECT_TRUE(Page().IsWaiting());
    EXPECT_TRUE(Control(L"sms_waiting")->IsVisible());
    EXPECT_FALSE(Control(L"refresh_sms")->IsEnabled());
    EXPECT_TRUE(Control(L"new_sms")->IsEnabled());
    EXPECT_TRUE(RowIds().empty());
    poster_.PostToMainWindow(WM_SMS_EVENT, ASYNC_UM_SMS_LIST_CHANGED, 1);
    Pump();
    EXPECT_FALSE(Page().IsWaiting());
    EXPECT_EQ(RowIds(), (std::vector<int32_t>{2, 1}));
}

TEST_F(SmsPageTest, ADisconnectEmptiesThePageAndLeavesSearch) {
    Store(Numbered(3));
    Open();
    SelectRow(0);
    // The clock has not advanced since the row was selected, so the disconnect arrives while the
    // conversation is still sliding in. The cache is emptied too, not just the rows.
    Note(DUI_MSGTYPE_USER_DISCONNECTED, L"PhoneContentPanelSms");
    EXPECT_TRUE(RowIds().empty());
    EXPECT_TRUE(Control(L"SmsList_empty")->IsVisible());
    EXPECT_FALSE(Control(L"delete_sms")->IsEnabled());
    EXPECT_FALSE(Page().IsThreadOpen());
    EXPECT_EQ(sms_->GetCount(), 0);
}

}  // namespace
}  // namespace kesto::test
