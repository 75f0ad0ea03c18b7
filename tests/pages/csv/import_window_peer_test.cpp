// The import window headless against the simulated phone: the phone's progress on the bar and in
// the texts, the summaries, the cancel button during a request, and failures handed to the page.
#include <gtest/gtest.h>

#include "../../connection/link_fixture.h"
#include "../../shell/controls/controls_test_support.h"
#include "connection/bus/window_message_ids.h"
#include "csv_test_support.h"
#include "foundation/text/text_convert.h"
#include "pages/csv/import_progress_wnd.h"
#include "phonedata/contacts/contacts_manager.h"
#include "phonesim/contacts/contacts_phone.h"
#include "phonesim/sms/sms_phone.h"
#include "shell/app/ui_poster.h"
#include "support/gui_support.h"
#include "support/temp_dirs.h"

namespace kesto::pages {
namespace {

using namespace DuiLib;
using kesto::test::PostedMessage;
using kesto::test::Row;

// The base fixture supplies the server, the manager and the bus; this one adds the simulated
// phone's messages and contacts and the window under test. The import runs while the test turns
// the message loop, so results are awaited with RunUntil rather than read straight after Open.
class ImportWindowPeer : public kesto::test::LinkTest {
protected:
    void SetUp() override {
        kesto::test::UseProgramSkins();
        // Has to come before the lines below, which use the server and the manager.
        LinkTest::SetUp();
        // The contacts hook is handed to the messages hook, so the server's one request hook
        // covers both kinds of import.
        server->SetRequestHook(sms.Hook(contacts.Hook()));
        kesto::shell::SetWindowPoster(&poster);
        cache = std::make_unique<kesto::phonedata::ContactsManager>(*manager);
    }
    // Taken down in reverse: the window goes first because it holds plain pointers to the manager
    // and the cache, then the cache, which refers to the manager, and the base fixture last.
    void TearDown() override {
        if (IsWindow(hwnd)) DestroyWindow(hwnd);
        kesto::test::Pump();
        cache.reset();
        kesto::shell::SetWindowPoster(nullptr);
        LinkTest::TearDown();
    }
    // The manager and the cache stay owned by the fixture and must outlive the window. There is no
    // Pump here, so a test can still read the starting text before any progress has been handled.
    void Open(int32_t mode, const std::wstring& path) {
        window = new ImportProgressWnd(mode, path, manager.get(), cache.get());
        hwnd = window->Create(0, L"导入", WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, 0);
        ASSERT_NE(hwnd, 0u);
        window->GetPaintManager()->LayoutIfNeeded();
    }
    std::wstring File(const std::vector<Row>& rows) {
        kesto::test::WriteCsv(dir / "import.csv", rows);
        return (dir / "import.csv").wstring();
    }
    CControlUI* Control(const wchar_t* name) const { return window->GetPaintManager()->FindControl(name); }
    std::wstring Text(const wchar_t* name) const { return Control(name)->GetText().GetData(); }
    int Bar() const { return window->GetPaintManager()->FindControlAs<CProgressUI>(L"import_progress_bar")->GetValue(); }
    // A finished import turns the cancel button's caption into "确定". IsWindow is asked first
    // because a window that closed itself has no controls left to read.
    bool Done() const { return IsWindow(hwnd) && Text(L"button_cancel") == L"确定"; }
    void Click(const wchar_t* name) {
        const RECT r = Control(name)->GetPos();
        const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        InjectButtonPress(hwnd, centre, false);
        InjectInput(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(centre.x, centre.y));
        kesto::test::Pump();
    }
    // Counts the requests that reached the server with this command and subcommand 0x60; each
    // comparison adds 1 or 0.
    size_t Restores(int cmd) const {
        size_t n = 0;
        for (const auto& received : server->Received()) n += received.packet.cmd == cmd && received.packet.subcmd == 0x60;
        return n;
    }

    kesto::test::TempDir dir{"kesto-csv-window"};
    kesto::phonesim::SmsPhone sms;
    kesto::phonesim::ContactsPhone contacts;
    kesto::shell::UiWindowPoster poster;
    std::unique_ptr<kesto::phonedata::ContactsManager> cache;  // the contacts the phone holds
    ImportProgressWnd* window = nullptr;
    HWND hwnd = 0;
};

TEST_F(ImportWindowPeer, AnSmsImportShowsThePhonesProgressUntilItIsComplete) {
    Open(ImportProgressWnd::kSms, File(kesto::test::SmsFile(25, 25)));
    // The starting figures, read before the message loop has run.
    EXPECT_EQ(Text(L"text_import_progress"), L"0/0");
    ASSERT_TRUE(kesto::test::RunUntil([&] { return Done(); }, 20000));
    EXPECT_EQ(Text(L"label_wnd_title"), L"导入短信");
    EXPECT_EQ(Text(L"text_label_import_sms"), L"导入短信完成");
    EXPECT_EQ(Text(L"text_import_progress"), L"25/25");
    EXPECT_EQ(Bar(), 100);
    // 25 messages arrive in three requests, so they are sent in batches, neither one by one nor
    // all at once.
    EXPECT_EQ(Restores(0x30), 3u);
    Click(L"button_cancel");
    EXPECT_FALSE(IsWindow(hwnd));
    // Compares the whole list: closing a finished import posts the stop code once and nothing
    // else.
    EXPECT_EQ(bus.Messages(WM_SMS_EVENT), (std::vector<PostedMessage>{{WM_SMS_EVENT, ASYNC_UM_SMS_RESTORE_STOP, 0}}));
}

// The phone's figures as the restore reply gives them: start handled, total stored, count skipped.
TEST_F(ImportWindowPeer, TheSmsSummarySaysWhatWasStoredAndWhatWasSkipped) {
    struct Case {
        // In {25, 20, 5} the 20 stored and 5 skipped make up the 25 handled, so the summary names
        // both; in {25, 25, 0} nothing was skipped and the shorter sentence is used.
        RestoreProgress last;
        const wchar_t* summary;
    } cases[] = {{{25, 25, 0}, L"已为您导入25条短信"}, {{25, 20, 5}, L"已导入20条短信，为您忽略5条重复短信"}};
    for (const Case& c : cases) {
        Open(ImportProgressWnd::kSms, File(kesto::test::SmsFile(25, 25)));
        // The real import has to finish first, or its own progress could overwrite the figures
        // posted by hand below.
        ASSERT_TRUE(kesto::test::RunUntil([&] { return Done(); }, 20000));
        kesto::shell::PostToUiWindow(hwnd, ASYNC_UM_IMPORT_SMS_PROGRESS, 0, std::make_unique<RestoreProgress>(c.last));
        ASSERT_TRUE(kesto::test::RunUntil([&] { return Text(L"text_label_repeat_sms") == c.summary; }));
        DestroyWindow(hwnd);
        kesto::test::Pump();
    }
}

TEST_F(ImportWindowPeer, CancelDuringARequestStopsBeforeTheNextAndReportsNothing) {
    kesto::phonesim::LinkScript script;
    // Longer than the 2500 ms allowed below, so a window that waited for the reply before closing
    // would fail the test.
    script.replyDelay = std::chrono::milliseconds(3000);
    server->SetScript(script);
    Open(ImportProgressWnd::kSms, File(kesto::test::SmsFile(25, 25)));
    // Waits until the first request has reached the server. The reply is then still held back, so
    // the click falls in the middle of the request.
    ASSERT_TRUE(kesto::test::RunUntil([&] { return Restores(0x30) == 1; }, 10000));
    const auto pressed = std::chrono::steady_clock::now();
    Click(L"button_cancel");
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::milliseconds(2500));  // the request was interrupted
    // The condition is never true, so this just runs the message loop for 300 ms, time in which a
    // wrongly sent second request would show up in the count below.
    kesto::test::RunUntil([] { return false; }, 300);
    EXPECT_EQ(Restores(0x30), 1u);
    // The stop code is the only message, with no failure beside it, because the user ended the
    // import.
    EXPECT_EQ(bus.Messages(WM_SMS_EVENT), (std::vector<PostedMessage>{{WM_SMS_EVENT, ASYNC_UM_SMS_RESTORE_STOP, 0}}));
}

TEST_F(ImportWindowPeer, AFailureGoesToThePageAndTheWindowClosesItself) {
    struct Case {
        int32_t mode;
        uint32_t message;
        int32_t failed, stop;
    } cases[] = {{ImportProgressWnd::kSms, WM_SMS_EVENT, ASYNC_UM_SMS_IMPORT_FAILED, ASYNC_UM_SMS_RESTORE_STOP},
                 {ImportProgressWnd::kContacts, WM_CONTACTS_EVENT, CONTACTS_IMPORT_FAILED, CONTACTS_RESTORE_STOP}};
    for (const Case& c : cases) {
        bus.Clear();
        // No file of this name is ever written, so the import fails on reading it.
        Open(c.mode, (dir / "missing.csv").wstring());
        // Nothing is clicked in this test: the window has to go by itself.
        ASSERT_TRUE(kesto::test::RunUntil([&] { return !IsWindow(hwnd); }));
        // The order counts: the failure with its reason comes first, then the stop code that the
        // closing window posts.
        EXPECT_EQ(bus.Messages(c.message),
                  (std::vector<PostedMessage>{{c.message, c.failed, kImportUnreadable}, {c.message, c.stop, 0}}));
    }
}

TEST_F(ImportWindowPeer, AContactsImportCountsDuplicatesAndRowsLeftOutInItsSummary) {
    {
        auto known = std::make_unique<kesto::phonedata::CContact>();
        known->SetId(90);
        known->SetName(kesto::UnicodeToAnsi(L"李四"));
        known->AddNumber(new kesto::phonedata::Token(2, "", "13800000002", false));
        // Held only inside this block, so the lock is free again before the import starts with the
        // same cache.
        std::lock_guard<std::mutex> guard(cache->Lock());
        cache->AddCachedContact(std::move(known));
    }
    Row shortRow = kesto::test::ContactRow(L"赵六", L"13800000004");
    // Cut to 114 cells, this row is the one the summary reports as passed over.
    shortRow.resize(114);
    Open(ImportProgressWnd::kContacts,
         File({kesto::test::ContactsHeader(3), kesto::test::ContactRow(L"李四", L"13800000002"), shortRow,
               kesto::test::ContactRow(L"王五", L"13800000003")}));
    ASSERT_TRUE(kesto::test::RunUntil([&] { return Done(); }, 20000));
    EXPECT_EQ(Text(L"label_wnd_title"), L"导入联系人");
    EXPECT_EQ(Text(L"text_label_import_sms"), L"导入联系人完成");
    // Progress counts every data row, whatever became of it: 李四 is already in the cache with the
    // same number, 赵六 is the shortened row and 王五 is new, so one duplicate, one left out and one
    // imported make 3 of 3.
    EXPECT_EQ(Text(L"text_import_progress"), L"3/3");
    EXPECT_EQ(Bar(), 100);
    EXPECT_EQ(Text(L"text_label_repeat_sms"), L"已为您导入1个联系人, 忽略1条重复联系人,跳过1条联系人");
    Click(L"button_cancel");
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(bus.Messages(WM_CONTACTS_EVENT),
              (std::vector<PostedMessage>{{WM_CONTACTS_EVENT, CONTACTS_RESTORE_STOP, 0}}));
}

TEST_F(ImportWindowPeer, ThreeNewContactsComplete) {
    Open(ImportProgressWnd::kContacts,
         File({kesto::test::ContactsHeader(3), kesto::test::ContactRow(L"张三", L"13800000001"),
               kesto::test::ContactRow(L"李四", L"13800000002"), kesto::test::ContactRow(L"王五", L"13800000003")}));
    ASSERT_TRUE(kesto::test::RunUntil([&] { return Done(); }, 20000));
    // Nothing was ignored or passed over, so those parts of the sentence are missing. 李四 counts as
    // new here because SetUp makes a new cache for each test.
    EXPECT_EQ(Text(L"text_label_repeat_sms"), L"已为您导入3个联系人");
    // Asks the simulated phone itself, so the summary is backed by what was really stored.
    EXPECT_EQ(contacts.Size(), 3u);
}

}  // namespace
}  // namespace kesto::pages
