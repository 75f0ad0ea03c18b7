// The SMS cache manager, sender and delete task without a phone (the link stays down, so commands
// are dropped): cache, table and notifications.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>


#include "../cache/cache_fixture.h"
#include "connection/socket/device_connection_manager.h"
#include "foundation/text/text_convert.h"
#include "phonedata/cache/sms_db_operator.h"
#include "phonedata/contacts/contacts_manager.h"
#include "phonedata/sms/sms_db_manager.h"
#include "support/gate.h"
#include "support/log_capture.h"
#include "support/recording_bus.h"
#include "support/wait_until.h"

namespace kesto::phonedata {
namespace {

using kesto::test::PostedMessage;

// Drives SmsDBManager by calling the handlers that the phone's answers would reach, then compares
// its in-memory list, the rows in the SmsDBOperator table and the messages posted to a recording
// bus. The manager loads its list from the table when it is built, so records must be stored first
// or picked up later with Reload. SmsSender is also tested on its own, and the delete task through
// the manager. Where work runs on another thread, the tests poll for a state or hold a post at a
// gate.
bool Eventually(const std::function<bool()>& done) {
    return test::WaitUntil(done, std::chrono::seconds(10), std::chrono::milliseconds(5));
}

// The address is derived from the id, so id 2 gets "13800002", which the search test relies on.
std::unique_ptr<SmsInfo> Rec(int32_t id, double date, int32_t read = 0, std::string body = "body") {
    auto r = std::make_unique<SmsInfo>();
    r->id = id;
    r->sentDate = date;
    r->read = read;
    r->address = "1380000" + std::to_string(id);
    r->body = std::move(body);
    return r;
}

class SmsManagerTest : public kesto::test::CacheTest {
protected:
    void SetUp() override {
        CacheTest::SetUp();
        names.assign(kesto::connection::DataChannelNames().begin(), kesto::connection::DataChannelNames().end());
        link = std::make_unique<kesto::connection::DeviceConnectionManager>(names);
        contacts = std::make_unique<ContactsManager>(*link);
    }
    void TearDown() override {
        // The manager was built on the link and the contacts, and the contacts on the link, so
        // they are released in the reverse order, before the base fixture cleans up.
        sms.reset();
        contacts.reset();
        link.reset();
        CacheTest::TearDown();
    }
    // Stores the records (ids with dates) and builds the manager on them.
    void Start(const std::vector<std::pair<int32_t, double>>& rows) {
        std::vector<std::unique_ptr<SmsInfo>> owned;
        std::vector<SmsInfo*> raw;
        for (auto [id, date] : rows) {
            owned.push_back(Rec(id, date));
            raw.push_back(owned.back().get());
        }
        // This has to come before the manager is built, as its constructor reads the table. The
        // records themselves are freed when Start returns.
        SmsDBOperator::GetInstance()->add(raw);
        sms = std::make_unique<SmsDBManager>(*link, contacts.get());
        sms->SetMessageHandler(&bus);
    }
    std::vector<int32_t> CacheIds() {
        std::vector<int32_t> ids;
        for (int i = 0; i < sms->GetCount(); ++i) ids.push_back(sms->GetIdAt(i));
        return ids;
    }
    // These come highest id first, whereas the cache is ordered by date: the same three rows can
    // read 9, 3, 1 here and 3, 1, 9 there.
    std::vector<int32_t> TableIds() {
        std::vector<std::unique_ptr<SmsInfo>> rows;
        SmsDBOperator::GetInstance()->queryAllSortById(rows);
        std::vector<int32_t> ids;
        for (auto& r : rows) ids.push_back(r->id);
        return ids;
    }

    std::deque<std::string> names;
    std::unique_ptr<kesto::connection::DeviceConnectionManager> link;
    std::unique_ptr<ContactsManager> contacts;
    std::unique_ptr<SmsDBManager> sms;
    // Members are destroyed in reverse order, so the bus would go before the manager that posts to
    // it; TearDown prevents that by resetting sms first.
    kesto::test::RecordingBus bus;
};

TEST_F(SmsManagerTest, CacheFollowsSentDateAndLookups) {
    Start({{3, 300}, {1, 100}, {7, 700}, {5, 500}, {9, 50}});
    // Newest first: the dates 700, 500, 300, 100 and 50 give this order, whatever the ids are.
    EXPECT_EQ(CacheIds(), (std::vector<int32_t>{7, 5, 3, 1, 9}));
    struct Case {
        int32_t index;
        int32_t id;
    } idAt[] = {{-1, -1}, {0, 7}, {4, 9}, {5, -1}};
    // Five records make 0 to 4 the valid indexes; one step outside at either end gives -1.
    for (auto c : idAt) EXPECT_EQ(sms->GetIdAt(c.index), c.id) << c.index;
    EXPECT_EQ(sms->IndexOf(3), 2);
    EXPECT_EQ(sms->IndexOf(42), -1);
    EXPECT_EQ(sms->FindById(42), nullptr);
    sms->DeleteById(5);
    // With 5 gone the list is 7, 3, 1, 9, so index 0 is message 7. Both ways of removing also
    // delete the table row.
    sms->RemoveAt(0);
    EXPECT_EQ(CacheIds(), (std::vector<int32_t>{3, 1, 9}));
    EXPECT_EQ(TableIds(), (std::vector<int32_t>{9, 3, 1}));
}

// A start before any phone is known: the cache file is a phone's, so nothing is read or logged.
TEST_F(SmsManagerTest, WithoutAPhoneTheManagerStartsEmptyAndLeavesTheDatabaseAlone) {
    ClearCurrentPhone();
    kesto::test::LogCapture log;
    // Built here and not through Start, which would write to the table first.
    sms = std::make_unique<SmsDBManager>(*link, contacts.get());
    EXPECT_EQ(sms->GetCount(), 0);
    for (const auto& line : log.Lines()) ADD_FAILURE() << line.message;
}

TEST_F(SmsManagerTest, ListPagesFillTheTableAndNotifyOnce) {
    Start({{1, 100}, {2, 200}, {3, 300}});
    MessageResponse p1, p2, p3;
    // The page whose sequence equals the total is the last one, and the single notification is
    // expected for it.
    p1.total = p2.total = p3.total = 3;
    p1.sequence = 1;
    p2.sequence = 2;
    p3.sequence = 3;
    p1.deletedIds = {1};
    p2.changed.push_back(Rec(2, 250, 1));
    p3.added.push_back(Rec(4, 400));
    sms->UpdateSms(&p1);
    EXPECT_TRUE(sms->IsEmpty());  // emptied by the first page, refilled by Reload
    sms->UpdateSms(&p2);
    sms->UpdateSms(&p3);
    const auto posted = bus.Messages(WM_SMS_EVENT);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].wParam, ASYNC_UM_SMS_LIST_CHANGED);
    EXPECT_EQ(posted[0].lParam, 1);
    sms->Reload();
    // Message 1 was deleted, 2 moved to date 250 and 4 was added with date 400, so by date the
    // list is 4, 3, 2.
    EXPECT_EQ(CacheIds(), (std::vector<int32_t>{4, 3, 2}));
    EXPECT_EQ(sms->FindById(2)->read, 1);
}

TEST_F(SmsManagerTest, SyncPushRemovesAddsAndMarks) {
    Start({{3, 900}, {1, 800}, {2, 700}, {4, 600}, {7, 500}});  // 3 at index 0, 7 at index 4
    auto data = std::make_unique<MessageSyncData>();
    // 42 is unknown and is passed over. The indexes reported must be those before the removal, in
    // ascending order: 3 was at 0 and 7 at 4. Taking out 3 before looking up 7 would report 3 in
    // place of 4.
    data->deletedIds = {7, 42, 3};
    data->modifiedIds = {99};
    data->added.push_back(Rec(11, 2000));
    data->added.push_back(Rec(10, 1000));
    sms->OnSmsSync(std::move(data));
    const auto posted = bus.Messages(WM_SMS_EVENT);
    ASSERT_EQ(posted.size(), 2u);  // nothing for the unknown modified id
    EXPECT_EQ(posted[0].wParam, ASYNC_UM_SMS_REMOVED);
    ASSERT_NE(posted[0].Payload<std::vector<int32_t>>(), nullptr);
    EXPECT_EQ(*posted[0].Payload<std::vector<int32_t>>(), (std::vector<int32_t>{0, 4}));
    EXPECT_EQ(posted[1].wParam, ASYNC_UM_SMS_ADDED);
    ASSERT_NE(posted[1].Payload<std::vector<SmsInfo*>>(), nullptr);
    EXPECT_EQ(posted[1].Payload<std::vector<SmsInfo*>>()->size(), 2u);
    // Pushed records go to the front one after another and are not sorted by date, so 10, the last
    // of the push, leads although 11 is newer.
    EXPECT_EQ(CacheIds(), (std::vector<int32_t>{10, 11, 1, 2, 4}));
    EXPECT_EQ(TableIds(), (std::vector<int32_t>{11, 10, 4, 2, 1}));

    // Marking: an unread cached message changes once, an already read one posts nothing.
    for (int round = 0; round < 2; ++round) {
        // The first round marks message 1 as read and posts the third message in all; the second
        // finds it read already and adds none.
        auto mark = std::make_unique<MessageSyncData>();
        mark->modifiedIds = {1};
        sms->OnSmsSync(std::move(mark));
    }
    EXPECT_EQ(bus.Messages(WM_SMS_EVENT).size(), 3u);
    EXPECT_EQ(sms->FindById(1)->read, 1);
}

TEST_F(SmsManagerTest, SearchByBodyContactNameOrAddress) {
    Start({});
    std::vector<std::unique_ptr<SmsInfo>> rows;
    rows.push_back(Rec(1, 100, 0, kesto::UnicodeToAnsi(L"验证码 1234")));
    rows.push_back(Rec(2, 200, 0, "hello"));
    std::vector<SmsInfo*> raw{rows[0].get(), rows[1].get()};
    SmsDBOperator::GetInstance()->add(raw);
    // The rows were stored after the manager had loaded its empty list, so the search sees them
    // only after this.
    sms->Reload();
    struct Case {
        std::wstring text;
        std::vector<int32_t> ids;
    } cases[] = {{L"验证码", {1}}, {L"hello", {2}}, {L"13800002", {2}}, {L"HELLO", {}}};
    // Bodies are stored as narrow text but searched with wide text, so the Chinese case also
    // covers the conversion. Matching is case-sensitive: "HELLO" does not find "hello".
    for (const auto& c : cases) {
        std::vector<int32_t> ids;
        for (SmsInfo* r : sms->Search(c.text)) ids.push_back(r->id);
        EXPECT_EQ(ids, c.ids);
    }
}

TEST_F(SmsManagerTest, SendRejectsEmptyInput) {
    Start({});
    EXPECT_FALSE(sms->SendSms(&bus, L"", L"text"));
    EXPECT_FALSE(sms->SendSms(&bus, L"10086", L""));
    // Refused input must not leave a sender behind waiting for a result.
    EXPECT_EQ(sms->PendingSenders(), 0u);
}

TEST_F(SmsManagerTest, SenderAppliesResultsThatCameEarly) {
    struct Case {
        int32_t earlyResult;
        int32_t type, status;
    } cases[] = {{-1, 7, -1}, {1, 5, 5}};
    for (const auto& c : cases) {
        kesto::test::RecordingBus window;
        SmsSender sender(*link, &window);
        // Message 9 is not known to the sender yet, so its result returns false and is kept until
        // OnSendResult brings the record.
        EXPECT_FALSE(sender.OnSent(9, c.earlyResult));
        std::vector<std::unique_ptr<SmsInfo>> queued;
        queued.push_back(Rec(9, 10));
        queued.push_back(Rec(10, 5));
        sender.OnSendResult(std::move(queued));
        auto posted = window.Messages(WM_SMS_EVENT);
        ASSERT_EQ(posted.size(), 1u);
        // The payload owns the records, and the early result is already applied when the list is
        // posted: -1 gives type 7 and status -1, while 1 gives 5 for both.
        const auto* list = posted[0].Payload<std::vector<std::unique_ptr<SmsInfo>>>();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ((*list)[0]->type, c.type);
        EXPECT_EQ((*list)[0]->status, c.status);
        // Only 10 is pending; its result posts 18229 once, a second one counts as early.
        EXPECT_TRUE(sender.HasPending());
        EXPECT_TRUE(sender.OnSent(10, 3));
        EXPECT_FALSE(sender.OnSent(10, 3));
        posted = window.Messages(WM_SMS_EVENT);
        ASSERT_EQ(posted.size(), 2u);
        EXPECT_EQ(posted[1].wParam, ASYNC_UM_SMS_SENT_STATUS);
        const auto* status = posted[1].Payload<SmsSentStatus>();
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->id, 10);
        EXPECT_EQ(status->result, 3);
    }
}

TEST_F(SmsManagerTest, DeleteByIndexesQueuesBatchesAndFinishesOnLastConfirmation) {
    std::vector<std::pair<int32_t, double>> rows;
    for (int i = 1; i <= 60; ++i) rows.push_back({i, i * 10.0});
    Start(rows);
    std::vector<int32_t> indexes;
    for (int i = 0; i < 51; ++i) indexes.push_back(i);
    sms->DeleteByIndexes(indexes);
    // The cache and the table drop the messages at once, without waiting for the phone: 60 less 51
    // leaves 9.
    EXPECT_EQ(sms->GetCount(), 9);
    EXPECT_EQ(TableIds().size(), 9u);
    // Start sent the first batch on its worker; one is left for the confirmation.
    ASSERT_TRUE(Eventually([&] { return sms->DeleteTask().QueuedBatches() == 1; }));
    // This confirms the first batch and takes the second off the queue. That one is still
    // unconfirmed, so the finish is not posted until the next call.
    sms->DeleteTask().OnDeleteConfirmed();
    EXPECT_EQ(sms->DeleteTask().QueuedBatches(), 0u);
    EXPECT_TRUE(bus.Messages(WM_SMS_EVENT).empty());
    sms->DeleteTask().OnDeleteConfirmed();
    const auto posted = bus.Messages(WM_SMS_EVENT);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].wParam, ASYNC_UM_SMS_DELETE_FINISHED);
}

// The page that goes clears the handler: a post to it under way, from the list's answer or from the
// delete's last confirmation, is waited for, and none follows.
TEST_F(SmsManagerTest, ClearingTheHandlerWaitsForAPostUnderWay) {
    class SlowPage : public kesto::test::RecordingBus {
    public:
        void PostWindowMessage(uint32_t message, int32_t wParam, intptr_t lParam) override {
            // The gate comes before the recording, so a held post has entered the page but has not
            // returned to the manager.
            gate.Pass();
            RecordingBus::PostWindowMessage(message, wParam, lParam);
        }
        kesto::test::Gate gate;
    };
    const struct {
        const char* what;
        std::function<void(SmsDBManager&)> post;
    } cases[] = {
        {"the list's last answer",
         [](SmsDBManager& manager) {
             MessageResponse last;
             // One page out of one is also the last page, so this answer posts straight away.
             last.total = last.sequence = 1;
             manager.UpdateSms(&last);
         }},
        {"the delete's last confirmation", [](SmsDBManager& manager) { manager.DeleteTask().OnDeleteConfirmed(); }},
    };
    Start({{1, 100}});
    for (const auto& c : cases) {
        SlowPage page;
        sms->SetMessageHandler(&page);
        // This thread hides the fixture's member of the same name, so link.join() below concerns
        // the thread and not the connection.
        std::thread link([&] { c.post(*sms); });
        EXPECT_TRUE(page.gate.WaitForCalls(1)) << c.what;
        std::atomic<bool> cleared{false};
        std::thread goes([&] {
            sms->SetMessageHandler(nullptr);
            cleared = true;
        });
        // Gives the clearing thread time to return too early, which the next check would catch.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(cleared) << c.what << ": the handler was cleared while a post to it was under way";
        // The gate has to open before the joins: the post waits for it and the clearing waits for
        // the post, so joining first would hang.
        page.gate.Open();
        link.join();
        goes.join();
        // The same event once more, now without a handler: the gate's count must stay at 1. The
        // handler remains null at the end of the round, so the manager keeps no pointer to this
        // page when it is destroyed.
        c.post(*sms);
        EXPECT_EQ(page.gate.Calls(), 1) << c.what;
    }
}

}  // namespace
}  // namespace kesto::phonedata
