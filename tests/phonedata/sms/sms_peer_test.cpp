// The SMS cache manager, sender, delete task and sync source against the simulated phone on
// loopback.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <tuple>

#include "../../connection/link_fixture.h"
#include "../cache/cache_fixture.h"
#include "phonedata/cache/sms_db_operator.h"
#include "phonedata/contacts/contact_json.h"
#include "phonedata/contacts/contacts_manager.h"
#include "phonedata/sms/sms_db_manager.h"
#include "phonedata/sms/sms_protocol.h"
#include "phonedata/sync/sync_manager.h"
#include "phonesim/sms/sms_phone.h"

namespace kesto::phonedata {
namespace {

using kesto::phonesim::SmsPhone;
using kesto::phonesim::SmsScript;
using kesto::test::PostedMessage;

// LinkTest supplies the server, the connection manager and its bus. The two buses here keep posts
// apart: smsBus is the SMS manager's general handler, while window stands for the one caller that
// passes itself to SendSms.
class SmsPeerTest : public kesto::test::LinkTest {
protected:
    void SetUp() override {
        // The database is released on both sides of a test, here before the device is made current
        // and in TearDown before it is cleared.
        ReleaseDatabase();
        kesto::connection::AdbDeviceList::getInstance().createCurrentDevice(L"SMSPEER1", L"phone");
        LinkTest::SetUp();
        kesto::phonesim::LinkScript script;
        server->SetScript(script);
        // Attach and the hook come before ConnectAll, so no request can arrive while the phone is
        // not yet behind the server.
        phone.Attach(*server);
        server->SetRequestHook(phone.Hook());
        ASSERT_TRUE(ConnectAll());
        // The SMS manager is given a bare pointer to the contacts manager, so contacts has to be
        // created first and has to outlive it.
        contacts = std::make_unique<ContactsManager>(*manager);
        sms = std::make_unique<SmsDBManager>(*manager, contacts.get());
        sms->SetMessageHandler(&smsBus);
    }
    void TearDown() override {
        // Reverse order of creation: sms points into contacts, and both were built on the
        // connection manager, so they go before the base class takes the link down.
        sms.reset();
        contacts.reset();
        LinkTest::TearDown();
        ReleaseDatabase();
        kesto::connection::AdbDeviceList::getInstance().clearCurrentDevice();
    }
    // Counts by querying the table itself, so the result does not depend on whether the manager
    // has reloaded its own list.
    size_t TableCount() {
        std::vector<std::unique_ptr<SmsInfo>> rows;
        SmsDBOperator::GetInstance()->queryAllSortById(rows);
        return rows.size();
    }
    // The stored messages are the phone's, each with its read flag.
    void ExpectStoredAsOnPhone() {
        std::vector<std::unique_ptr<SmsInfo>> after;
        SmsDBOperator::GetInstance()->queryAllSortById(after);
        std::vector<std::pair<int32_t, int32_t>> stored, onPhone;
        for (const auto& r : after) stored.emplace_back(r->id, r->read);
        for (const auto& s : phone.All()) onPhone.emplace_back(s.id, s.read);
        // Only the stored side is sorted, because the query returns the highest id first. The
        // phone's list is compared as it comes, so All() has to give ascending ids.
        std::sort(stored.begin(), stored.end());
        EXPECT_EQ(stored, onPhone);
    }
    // Gives a pair for each request with this subcommand, in order of arrival: the number of
    // opening braces in its content, and 1 if it came on the default channel. Braces equal ids
    // only while each id is one flat object; a batch of 50 gives {50, 1}.
    std::vector<std::pair<int, int>> Received(int subcmd) {
        std::vector<std::pair<int, int>> out;
        for (const auto& r : server->Received())
            if (r.packet.cmd == 0x30 && r.packet.subcmd == subcmd)
                out.push_back({static_cast<int>(std::count(r.packet.content.begin(), r.packet.content.end(), '{')),
                               r.channel == "default" ? 1 : 0});
        return out;
    }

    // Declared first among these members, so it is destroyed after them.
    kesto::test::TempHome home;
    SmsPhone phone;
    kesto::test::RecordingBus smsBus;
    kesto::test::RecordingBus window;
    std::unique_ptr<ContactsManager> contacts;
    std::unique_ptr<SmsDBManager> sms;
};

TEST_F(SmsPeerTest, ThreePageListFillsTheTableAndPostsOnce) {
    phone.Generate(30);
    SmsScript script;
    script.forcedPages = 3;
    phone.SetScript(script);
    ASSERT_TRUE(sms->RequestSmsList());
    ASSERT_TRUE(smsBus.WaitForMessage(WM_SMS_EVENT, ASYNC_UM_SMS_LIST_CHANGED, 1));
    EXPECT_EQ(smsBus.Messages(WM_SMS_EVENT).size(), 1u);
    EXPECT_EQ(TableCount(), 30u);
    // GetCount and GetIdAt are read from the manager's own list, which Reload takes from the
    // table; TableCount above needs no such step.
    sms->Reload();
    EXPECT_EQ(sms->GetCount(), 30);
    EXPECT_EQ(sms->GetIdAt(0), 30);  // newest first
}

TEST_F(SmsPeerTest, EightPageSyncPostsAtQuarterHalfAndEnd) {
    phone.Generate(80);
    SmsScript script;
    script.forcedPages = 8;
    phone.SetScript(script);
    SyncManager syncManager;
    syncManager.SetMessageHandler(&smsBus);
    SmsSyncSource source(manager.get(), sms.get());
    // The source lives on the stack and is linked by SetManager instead of being handed over with
    // AddSource. No sync thread is started: startSync runs on the test's own thread, so the posts
    // can be read without waiting once it returns.
    source.SetManager(&syncManager);
    // 3 is the value the sync manager also reports for a finished source; a sync with the link
    // down returns 6.
    EXPECT_EQ(source.startSync(nullptr), 3);
    std::vector<intptr_t> lParams;
    for (const auto& m : smsBus.Messages(WM_SMS_EVENT)) {
        EXPECT_EQ(m.wParam, ASYNC_UM_SMS_LIST_CHANGED);
        lParams.push_back(m.lParam);
    }
    // Four posts for eight pages, not one for each page. Only the last has lParam 1, which sets
    // the end apart from progress.
    EXPECT_EQ(lParams, (std::vector<intptr_t>{0, 0, 0, 1}));
    EXPECT_EQ(TableCount(), 80u);

    // A re-sync after changes on the phone moves only the differences.
    phone.Remove(3);
    kesto::phonesim::SimSms extra;
    extra.id = 500;
    extra.sentDate = 1;
    phone.Put(extra);
    // A default script replaces the one that forced eight pages, so the second answer is no longer
    // split that way.
    phone.SetScript(SmsScript{});
    source.startSync(nullptr);
    // 80 stored, less the removed message 3, plus the new message 500, makes 80 again.
    EXPECT_EQ(TableCount(), 80u);
}

// A re-sync sends every stored message's id, date and read flag, highest id first, and the phone
// answers with what changed since: the read flags flipped on the phone and the message it removed.
TEST_F(SmsPeerTest, ResyncSendsTheStoredListAndAppliesWhatChanged) {
    phone.Generate(30);
    SmsSyncSource source(manager.get(), sms.get());
    source.startSync(nullptr);
    ASSERT_EQ(TableCount(), 30u);
    for (const int32_t id : {3, 17}) {
        for (auto s : phone.All())
            if (s.id == id) {
                // Flips the flag between 0 and 1. The loop variable is a copy, so the change
                // reaches the phone only through Put, under the unchanged id.
                s.read = 1 - s.read;
                phone.Put(s);
            }
    }
    phone.Remove(9);
    // Read after the phone has changed but before the second sync: it still holds all 30 messages,
    // including 9, and the old flags of 3 and 17. That is exactly the list the request has to
    // carry.
    std::vector<std::unique_ptr<SmsInfo>> before;
    SmsDBOperator::GetInstance()->queryAllSortById(before);

    source.startSync(nullptr);

    const auto& received = server->Received();
    // Searched from the back, so that the latest list request is found and not one from the first
    // sync.
    const auto request = std::find_if(received.rbegin(), received.rend(), [](const auto& r) {
        return r.packet.cmd == 0x30 && r.packet.subcmd == 0x01;
    });
    ASSERT_NE(request, received.rend());
    json::Array sent = ParseJsonArray(request->packet.content);
    // Fatal on a mismatch, because the loop below indexes before by the position in the sent
    // array.
    ASSERT_EQ(sent.Size(), before.size());
    size_t i = 0;
    for (auto it = sent.Begin(); it != sent.End(); ++it, ++i) {
        const json::Object& o = it->AsConstObject();
        // Comparing position by position checks the order as well as the values, since before runs
        // from the highest id down.
        EXPECT_EQ(o["Id"].AsConstNumber().Value(), before[i]->id);
        EXPECT_EQ(o["Date"].AsConstNumber().Value(), before[i]->sentDate);
        EXPECT_EQ(o["Read"].AsConstNumber().Value(), before[i]->read);
    }
    ExpectStoredAsOnPhone();
}

// A stored list too long for the phone to hold whole (5,000 messages, some 290 KB) is written as it
// goes out and read by the phone as it arrives; the re-sync still applies exactly what changed.
TEST_F(SmsPeerTest, ResyncOfALongListAppliesWhatChanged) {
    phone.Generate(5000);
    SmsSyncSource source(manager.get(), sms.get());
    source.startSync(nullptr);
    ASSERT_EQ(TableCount(), 5000u);
    // With ids from 1 to 5000 this flips 51 messages, 97 up to 4947. Neither of the removed ids, 1
    // and 4999, is among them, so each change can be told apart in the result.
    for (auto s : phone.All())
        if (s.id % 97 == 0) {
            s.read = 1 - s.read;
            phone.Put(s);
        }
    phone.Remove(1);
    phone.Remove(4999);
    kesto::phonesim::SimSms extra;
    extra.id = 7000;
    extra.sentDate = 2;
    phone.Put(extra);

    source.startSync(nullptr);

    const auto received = server->Received();
    const auto request = std::find_if(received.rbegin(), received.rend(), [](const auto& r) {
        return r.packet.cmd == 0x30 && r.packet.subcmd == 0x01;
    });
    ASSERT_NE(request, received.rend());
    // The request has to reach the streaming size; a shorter one would only repeat the previous
    // test.
    EXPECT_GE(request->contentSize, kesto::phonesim::LinkServer::kStreamedContentBytes);
    ExpectStoredAsOnPhone();
}

// The phone reads the PC's list the same whichever pieces it arrives in; any order and repeated
// ids are sorted out, and a text that is not such a list reads as none.
TEST(SmsPhoneListReader, SameKeysWhateverThePieces) {
    using kesto::phonesim::StoredKey;
    using Keys = std::vector<std::tuple<int32_t, double, int32_t>>;
    struct Case {
        std::string text;
        Keys keys;
    };
    // Built by the PC's own request writer, so this case ties writer and reader together. The ids
    // go in as 9, 4, 2 and are expected back as 2, 4, 9.
    const std::string indented = SmsListRequestJson({{9, 1400000000000.0, 1}, {4, 0.25, 0}, {2, -1e-7, 1}});
    // For a repeated id the last object wins whole: id 3 with Read 1, then id 3 with Date 7, gives
    // {3, 7, 0}, not a merge. Missing keys read as 0 and unknown keys are skipped, even with an
    // escaped quote or a brace in the name. One fault anywhere, such as a trailing comma, a quoted
    // id or text after the bracket, drops the whole list, including objects already read.
    const std::vector<Case> cases = {
        {indented, {{2, -1e-7, 1}, {4, 0.25, 0}, {9, 1400000000000.0, 1}}},
        {"[]", {}},
        {" [ ] ", {}},
        {R"([{"Id":1,"Date":5,"Read":1},{"Id":3,"Date":6}])", {{1, 5, 1}, {3, 6, 0}}},
        {R"([{"Id":3,"Read":1},{"Id":1},{"Id":3,"Date":7}])", {{1, 0, 0}, {3, 7, 0}}},
        {R"([{"Id":2,"Odd\"}":8,"Date":12345678901234}])", {{2, 12345678901234.0, 0}}},
        {R"([{}])", {{0, 0, 0}}},
        {R"([{"Id":1},])", {}},
        {R"([{"Id":"1"}])", {}},
        {R"([{"Id":1})", {}},
        {R"([{"Id":1}] x)", {}},
        {R"({"Id":1})", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        // One byte at a time splits every key and number; size() + 1 hands over the text in a
        // single piece. For the empty text Take is never called, and End alone has to yield no
        // keys.
        for (const size_t pieceBytes : {size_t{1}, size_t{3}, size_t{17}, c.text.size() + 1}) {
            kesto::phonesim::StoredKeyReader reader;
            for (size_t at = 0; at < c.text.size(); at += pieceBytes)
                reader.Take(std::string_view(c.text).substr(at, pieceBytes));
            // End comes before TakeKeys because only the end of the text shows that a list such as
            // [{"Id":1} was never closed.
            reader.End();
            Keys keys;
            for (const StoredKey& k : reader.TakeKeys()) keys.emplace_back(k.id, k.date, k.read);
            EXPECT_EQ(keys, c.keys) << c.text << " in pieces of " << pieceBytes;
        }
    }
}

TEST_F(SmsPeerTest, SyncWhileTheLinkIsDownSendsNothing) {
    manager->DisconnectAll();
    SmsSyncSource source(manager.get(), sms.get());
    // The source reports 6 instead of 3, and the phone's own counter confirms that no list request
    // got through.
    EXPECT_EQ(source.startSync(nullptr), 6);
    EXPECT_EQ(phone.Traffic().listRequests, 0);
}

// The close shuts the link down while the phone holds a request silent: the SMS and contacts syncs
// and a send end at once (the close then joins them), not at the phone's deadline.
TEST_F(SmsPeerTest, TheLinksShutdownEndsTheSyncsAndASendAtOnce) {
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    SmsSyncSource smsSync(manager.get(), sms.get());
    ContactsSyncSource contactsSync(contacts.get());
    const Case cases[] = {
        {"the SMS sync", [&] { smsSync.startSync(nullptr); }},
        {"the contacts sync", [&] { contactsSync.startSync(nullptr); }},
        {"a send", [&] { sms->SendSms(&window, L"10086", L"你好"); }},
    };
    using Clock = std::chrono::steady_clock;
    for (const auto& c : cases) {
        if (!manager->IsConnected()) {  // the last case shut it down
            bus.Clear();
            ASSERT_TRUE(ConnectAll()) << c.name;
        }
        // The optional holds a value but its packet list is empty: the request is taken and
        // nothing is sent back. This hook goes in only after the connection stands, so connecting
        // is still answered normally.
        server->SetRequestHook([](const kesto::phonesim::ReceivedPacket&) {
            return std::optional<std::vector<kesto::phonesim::LinkPacket>>(std::vector<kesto::phonesim::LinkPacket>{});
        });
        // Taken before the thread starts, so any larger count means that this case's request has
        // arrived.
        const size_t received = server->Received().size();
        std::atomic<bool> ended{false};
        // A plain variable is enough: the thread writes it before it ends, and the test reads it
        // only after join.
        Clock::time_point endedAt;
        std::thread caller([&] {
            c.run();
            endedAt = Clock::now();
            ended.store(true);
        });
        // Checks stay non-fatal while the thread runs. A fatal one would return from the test and
        // destroy a joinable std::thread, which terminates the program.
        EXPECT_TRUE(server->WaitForReceived([&](const auto& all) { return all.size() > received; },
                                            std::chrono::seconds(10)))
            << c.name;
        // The request has arrived and the caller is still waiting, so the shutdown below really
        // hits a call in progress.
        EXPECT_FALSE(ended.load()) << c.name;
        // Taken before Shutdown, so the 500 ms limit covers the shutdown's own work too. The two
        // seconds below only bound the polling.
        const auto shutAt = Clock::now();
        manager->Shutdown();
        // Bounded: without the shutdown's effect the request ends at the phone's deadline (20 s here).
        EXPECT_TRUE(Eventually([&] { return ended.load(); }, std::chrono::seconds(2))) << c.name << " outlived the shutdown";
        caller.join();
        EXPECT_LT(endedAt - shutAt, std::chrono::milliseconds(500)) << c.name;
        // The phone's own hook goes back in, so the next pass reconnects to a phone that answers.
        server->SetRequestHook(phone.Hook());
    }
}

TEST_F(SmsPeerTest, SentResultsBeforeAndAfterTheReply) {
    struct Case {
        bool before;
        int32_t result;
        int32_t type, status;
        size_t statusPosts;
    } cases[] = {{true, -1, 7, -1, 0}, {true, 5, 5, 5, 0}, {false, -1, 4, -1, 1}};
    for (const auto& c : cases) {
        window.Clear();
        SmsScript script;
        script.sentBeforeReply = c.before;
        script.sendResult = c.result;
        phone.SetScript(script);
        if (c.before) {
            // The push must have been handled before the reply: wait for it on the channel thread.
            ASSERT_TRUE(sms->SendSms(&window, L"10086", L"你好"));
        } else {
            ASSERT_TRUE(sms->SendSms(&window, L"10086", L"你好"));
            ASSERT_TRUE(window.WaitForMessage(WM_SMS_EVENT, ASYNC_UM_SMS_SENT_STATUS));
        }
        ASSERT_TRUE(window.WaitForMessage(WM_SMS_EVENT, ASYNC_UM_SMS_SEND_QUEUED));
        const auto posted = window.Messages(WM_SMS_EVENT);
        // The queued message has to be the first post in every case; a separate status may only
        // follow it.
        const auto* queued = posted[0].Payload<std::vector<std::unique_ptr<SmsInfo>>>();
        ASSERT_NE(queued, nullptr);
        ASSERT_EQ(queued->size(), 1u);
        EXPECT_EQ((*queued)[0]->type, c.type);
        EXPECT_EQ((*queued)[0]->status, c.status);
        size_t statusPosts = 0;
        // Each comparison adds 1 when the post is a status and 0 otherwise.
        for (const auto& m : posted) statusPosts += m.wParam == ASYNC_UM_SMS_SENT_STATUS;
        EXPECT_EQ(statusPosts, c.statusPosts);
        window.Clear();
    }
    EXPECT_EQ(phone.Traffic().sends, (std::vector<std::string>{"10086", "10086", "10086"}));
    EXPECT_EQ(sms->PendingSenders(), 2u);  // the early results left two senders waiting for nothing
}

TEST_F(SmsPeerTest, DeleteFiftyOneWaitsForEachConfirmation) {
    phone.Generate(60);
    SmsScript script;
    // The phone keeps its confirmations back until ConfirmDeletes is called, so the test decides
    // when the next batch may go.
    script.confirmDeletes = false;
    phone.SetScript(script);
    sms->RequestSmsList();
    ASSERT_TRUE(smsBus.WaitForMessage(WM_SMS_EVENT, ASYNC_UM_SMS_LIST_CHANGED, 1));
    // Deletion goes by position in the loaded list, so the list must be loaded first. It is newest
    // first: positions 0 to 50 are ids 60 down to 10, which leaves ids 1 to 9.
    sms->Reload();
    // Drops the list post, so that the later check for an empty bus speaks only of the deletion.
    smsBus.Clear();
    std::vector<int32_t> indexes;
    for (int i = 0; i < 51; ++i) indexes.push_back(i);
    sms->DeleteByIndexes(indexes);
    ASSERT_TRUE(Eventually([&] { return phone.Traffic().deleteBatches.size() == 1; }));
    // The absence of a second batch cannot be waited for, so an early one is given 100 ms to show
    // itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(phone.Traffic().deleteBatches.size(), 1u);  // nothing more before the confirmation
    EXPECT_EQ(phone.Traffic().deleteBatches[0].size(), 50u);
    ASSERT_TRUE(phone.ConfirmDeletes());
    ASSERT_TRUE(Eventually([&] { return phone.Traffic().deleteBatches.size() == 2; }));
    EXPECT_EQ(phone.Traffic().deleteBatches[1].size(), 1u);
    // One confirmed batch of two is not the end: the finished post has to wait for the second
    // confirmation.
    EXPECT_TRUE(smsBus.Messages(WM_SMS_EVENT).empty());
    ASSERT_TRUE(phone.ConfirmDeletes());
    ASSERT_TRUE(smsBus.WaitForMessage(WM_SMS_EVENT, ASYNC_UM_SMS_DELETE_FINISHED));
    EXPECT_EQ(phone.Count(), 9u);
    EXPECT_EQ(TableCount(), 9u);
}

TEST_F(SmsPeerTest, MarkReadSendsEveryBatch) {
    std::vector<int32_t> ids;
    for (int i = 1; i <= 120; ++i) ids.push_back(i);
    sms->MarkRead(ids);
    // MarkRead is not expected to have delivered everything when it returns, so the batches are
    // waited for: 120 ids make 50, 50 and 20.
    ASSERT_TRUE(Eventually([&] { return phone.Traffic().readBatches.size() == 3; }));
    std::vector<size_t> sizes;
    for (const auto& b : phone.Traffic().readBatches) sizes.push_back(b.size());
    EXPECT_EQ(sizes, (std::vector<size_t>{50, 50, 20}));
    // The same split seen at the link, where every batch has to travel on the default channel.
    EXPECT_EQ(Received(0x90), (std::vector<std::pair<int, int>>{{50, 1}, {50, 1}, {20, 1}}));
}

TEST_F(SmsPeerTest, PushedChangesReachTheCache) {
    phone.Generate(5);
    sms->RequestSmsList();
    ASSERT_TRUE(smsBus.WaitForMessage(WM_SMS_EVENT, ASYNC_UM_SMS_LIST_CHANGED, 1));
    sms->Reload();
    smsBus.Clear();
    kesto::phonesim::SimSms fresh;
    fresh.id = 77;
    // Id 77 and this date are meant to exceed those of the stored messages, so the new one must
    // come first in the list.
    fresh.sentDate = 9e12;
    ASSERT_TRUE(phone.PushSync({fresh}, {2}, {3}));
    // Only the added post is waited for, so the removal of 2 and the read mark on 3 must be in
    // place by then. No Reload follows: the push has to update the loaded list as well as the
    // table, where 5 + 1 - 1 leaves 5.
    ASSERT_TRUE(smsBus.WaitForMessage(WM_SMS_EVENT, ASYNC_UM_SMS_ADDED));
    EXPECT_EQ(sms->GetIdAt(0), 77);
    EXPECT_EQ(sms->IndexOf(2), -1);
    EXPECT_EQ(sms->FindById(3)->read, 1);
    EXPECT_EQ(TableCount(), 5u);
}

}  // namespace
}  // namespace kesto::phonedata
