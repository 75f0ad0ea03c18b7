// What the SMS page's buttons and the windows' reports do, headless: deleting selected rows (or
// not), the waiting overlay until the phone confirmed, one bubble with the link down, the CSV
// export's outcomes, the import's notices and the CSV windows opened through their seam.
#include <gtest/gtest.h>

#include <fstream>

#include "pages/sms/sms_page_services.h"
#include "platform/ui/ui_test_support.h"
#include "sms_page_fixture.h"
#include "support/fake_desktop_services.h"
#include "support/modal_answers.h"
#include "support/temp_dirs.h"

namespace kesto::test {
namespace {

using namespace DuiLib;
using phonedata::SmsInfo;

// Ids run from 1 to `count`, each with its own number, and a higher id is sent later: id 1 is 29
// days old, id 4 is 26. The page lists the newest first, so four records show as rows 4, 3, 2, 1.
std::vector<SmsInfo> NumberedRecords(int count) {
    std::vector<SmsInfo> out;
    for (int i = 1; i <= count; ++i) out.push_back(Sms(i, "1380000000" + std::to_string(i), 30 - i));
    return out;
}

// The path travels as a heap string whose ownership goes into the message payload. Pumping before
// returning means the page has handled the report by the time the caller checks anything.
void PostPath(shell::UiWindowPoster& poster, int32_t code, const std::wstring& path) {
    poster.PostToMainWindow(WM_SMS_EVENT, code, connection::WindowPayload(std::make_unique<std::wstring>(path)));
    Pump();
}

class SmsActionsTest : public SmsPageTest {
protected:
    // The CSV window seam is shared by the whole process, and a test's callbacks capture its
    // locals by reference. Clearing it after every test keeps such a callback from being called in
    // a later one.
    void TearDown() override {
        pages::SetSmsCsvWindows(std::nullopt);
        SmsPageTest::TearDown();
    }
};

TEST_F(SmsActionsTest, NoToTheDeleteQuestionChangesNothing) {
    Store(NumberedRecords(4));
    Open();
    ModalAnswers answers;
    // The answer is queued before the click because the question comes up, and must be closed,
    // while `Click` is still running.
    answers.PressButton(L"PopupDialog", L"btnNo");
    SelectRow(0);
    SelectRow(2, true);
    Click(L"delete_sms");
    EXPECT_EQ(answers.PopupTexts(), (std::vector<std::wstring>{L"是否确认删除选中的短信？"}));
    EXPECT_EQ(RowIds(), (std::vector<int32_t>{4, 3, 2, 1}));
    EXPECT_EQ(CacheIds(), RowIds());
    EXPECT_FALSE(Page().IsWaiting());
}

TEST_F(SmsActionsTest, DeletedRowsKeepThePageWaitingUntilThePhoneConfirmed) {
    Store(NumberedRecords(5));
    Open();
    ModalAnswers answers;
    answers.PressButton(L"PopupDialog", L"btnYes");
    // Rows 0, 2 and 4 show ids 5, 3 and 1, which leaves 4 and 2.
    SelectRow(0);
    SelectRow(2, true);
    SelectRow(4, true);
    Click(L"delete_sms");
    // Rows and cache lose the messages at once; only the overlay and the disabled buttons wait for
    // the phone's report.
    EXPECT_EQ(RowIds(), (std::vector<int32_t>{4, 2}));
    EXPECT_EQ(CacheIds(), RowIds());
    EXPECT_TRUE(Page().IsWaiting());
    EXPECT_TRUE(Control(L"sms_waiting")->IsVisible());
    EXPECT_FALSE(Control(L"delete_sms")->IsEnabled());
    EXPECT_FALSE(Control(L"refresh_sms")->IsEnabled());
    EXPECT_TRUE(Control(L"new_sms")->IsEnabled());
    // The link stays down in these tests, so the phone's confirmation is posted by hand.
    poster_.PostToMainWindow(WM_SMS_EVENT, ASYNC_UM_SMS_DELETE_FINISHED, 0);
    Pump();
    EXPECT_FALSE(Page().IsWaiting());
    for (const wchar_t* name : {L"new_sms", L"backup_sms", L"restore_sms", L"refresh_sms"}) EXPECT_TRUE(Control(name)->IsEnabled());
    EXPECT_FALSE(Control(L"delete_sms")->IsEnabled());
}

// Both messages share one number, yet the list keeps a row for each, newest first (2, 1), while
// the conversation runs oldest first (1, 2).
TEST_F(SmsActionsTest, ABubbleDeletedWhileTheLinkIsDownRemovesNothing) {
    Store({Sms(1, "10086", 1), Sms(2, "10086", 0)});
    Open();
    SelectRow(0);
    ASSERT_EQ(BubbleIds(), (std::vector<int32_t>{1, 2}));
    Click(L"sms_delete_right");
    EXPECT_EQ(RowIds(), (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(CacheIds(), RowIds());
    EXPECT_EQ(BubbleIds(), (std::vector<int32_t>{1, 2}));
}

TEST_F(SmsActionsTest, ImportFailuresShowTheirNotices) {
    Open();
    ModalAnswers answers;
    // Five codes are posted below but three answers are queued and three texts expected, so two of
    // the codes must pass without a notice.
    for (int i = 0; i < 3; ++i) answers.PressButton(L"PopupDialog", L"btnYes");
    for (intptr_t code : {1, 2, 3, 4, 0}) {
        poster_.PostToMainWindow(WM_SMS_EVENT, ASYNC_UM_SMS_IMPORT_FAILED, code);
        Pump();
    }
    EXPECT_EQ(answers.PopupTexts(), (std::vector<std::wstring>{L"文件内容有错误，导入短信失败", L"文件已被打开, 请关闭后再试。",
                                                               L"导入短信失败, 请关闭后再试。"}));
}

TEST_F(SmsActionsTest, ExportsWriteAllOrTheSelectedMessagesAndAlwaysEndUsable) {
    std::vector<std::vector<int32_t>> written;
    bool fail = false, raise = false;
    // The writer is set before `Open`, which copies it into the page's services. It holds `fail`
    // and `raise` by reference, so changing them later still steers the copy.
    exportSms_ = [&](const std::wstring& path, const std::vector<SmsInfo*>& records) {
        EXPECT_EQ(path, L"/tmp/短信.csv");
        if (raise) throw std::runtime_error("the file is open elsewhere");
        std::vector<int32_t> ids;
        for (const SmsInfo* r : records) ids.push_back(r->id);
        written.push_back(ids);
        return !fail;
    };
    Store(NumberedRecords(4));
    Open();
    ModalAnswers answers;
    for (int i = 0; i < 4; ++i) answers.PressButton(L"PopupDialog", L"btnYes");
    PostPath(poster_, ASYNC_UM_SMS_EXPORT_ALL, L"/tmp/短信.csv");
    // Rows 3 and 1 show ids 1 and 3. The export is expected as 3, 1: the order of the list, not
    // the order of selection.
    SelectRow(3);
    SelectRow(1, true);
    PostPath(poster_, ASYNC_UM_SMS_EXPORT_SELECTED, L"/tmp/短信.csv");
    fail = true;
    PostPath(poster_, ASYNC_UM_SMS_EXPORT_ALL, L"/tmp/短信.csv");
    raise = true;
    PostPath(poster_, ASYNC_UM_SMS_EXPORT_ALL, L"/tmp/短信.csv");
    // Four exports leave three entries, since a failed write is recorded before it returns false,
    // while the throwing one leaves before recording.
    EXPECT_EQ(written, (std::vector<std::vector<int32_t>>{{4, 3, 2, 1}, {3, 1}, {4, 3, 2, 1}}));
    EXPECT_EQ(answers.PopupTexts(), (std::vector<std::wstring>{L"导出短信成功！", L"导出短信成功！", L"导出短信失败！",
                                                               L"目标文件已被打开, 请关闭后再试。"}));
    EXPECT_FALSE(Page().IsWaiting());
    for (const wchar_t* name : {L"backup_sms", L"restore_sms", L"refresh_sms"}) EXPECT_TRUE(Control(name)->IsEnabled());
}

TEST_F(SmsActionsTest, TheCsvButtonsOpenTheirWindowsThroughTheSeam) {
    std::vector<std::wstring> opened;
    pages::SetSmsCsvWindows(pages::SmsCsvWindows{[&](HWND, int total, int selected) { opened.push_back(L"export " + std::to_wstring(total) + L" " + std::to_wstring(selected)); },
                             [&](HWND, const std::wstring& path) { opened.push_back(L"import " + path); }});
    TempDir dir("kesto-sms-import");
    const std::filesystem::path csv = dir.path() / "sms.csv";
    std::ofstream(csv) << "x";
    FakeDesktopServices desktop;
    // One answer for each click on restore: a path that does not exist gives the notice, an
    // existing file opens the import window, and an empty answer does nothing.
    desktop.openAnswers.push_back({(dir.path() / "missing.csv").wstring()});
    desktop.openAnswers.push_back({csv.wstring()});
    desktop.openAnswers.push_back({});
    Store(NumberedRecords(3));
    Open();
    ModalAnswers answers;
    answers.PressButton(L"PopupDialog", L"btnYes");
    SelectRow(1);
    Click(L"backup_sms");
    for (int i = 0; i < 3; ++i) Click(L"restore_sms");
    EXPECT_EQ(opened, (std::vector<std::wstring>{L"export 3 1", L"import " + csv.wstring()}));
    EXPECT_EQ(answers.PopupTexts(), (std::vector<std::wstring>{L"导入文件不存在，请重试"}));
}

}  // namespace
}  // namespace kesto::test
