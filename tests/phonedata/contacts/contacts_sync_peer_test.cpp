// The contacts manager against the simulated phone on loopback.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <tuple>

#include "../../connection/link_fixture.h"
#include "../cache/cache_fixture.h"
#include "../cache/sqlite_peek.h"
#include "connection/socket/request_command.h"
#include "foundation/folders/app_folders.h"
#include "foundation/text/text_convert.h"
#include "phonedata/cache/contacts_db_operator.h"
#include "phonedata/contacts/contact_json.h"
#include "phonedata/contacts/contacts_manager.h"
#include "phonedata/contacts/contacts_processors.h"
#include "phonedata/sync/sync_manager.h"
#include "phonesim/contacts/contacts_phone.h"
#include "platform/os/encoding.h"

namespace kesto::phonedata {
namespace {

using kesto::phonesim::ContactsPhone;
using kesto::phonesim::SimContact;

SimContact Sim(int32_t id, int32_t version, const std::string& name) {
    SimContact c;
    c.rawId = id;
    c.version = version;
    c.lastName = name;
    c.numbers.push_back({2, "1380000000" + std::to_string(id), "", true});
    return c;
}

std::unique_ptr<CContact> Snapshot(int32_t id, int32_t version, const std::string& name) {
    auto c = std::make_unique<CContact>();
    c->SetId(id);
    c->SetVersion(version);
    c->SetName(name);
    c->BuildSortKey();
    c->BuildSearchKeys();
    return c;
}

class ContactsPeerTest : public kesto::test::LinkTest {
protected:
    void SetUp() override {
        kesto::phonedata::ReleaseDatabase();
        kesto::connection::AdbDeviceList::getInstance().createCurrentDevice(L"PEER0001", L"phone");
        LinkTest::SetUp();
        server->SetRequestHook(phone.Hook());
        ASSERT_TRUE(ConnectAll());
        contacts = std::make_unique<ContactsManager>(*manager);
        contacts->SetMessageHandler(&contactsBus);
    }
    void TearDown() override {
        contacts.reset();
        LinkTest::TearDown();
        kesto::phonedata::ReleaseDatabase();
        kesto::connection::AdbDeviceList::getInstance().clearCurrentDevice();
    }
    // Codes of the 2754 messages, with the raw ids of each 18326.
    std::vector<std::string> Sequence() {
        std::vector<std::string> out;
        for (const auto& m : contactsBus.Messages(WM_CONTACTS_EVENT)) {
            std::string s = std::to_string(m.wParam);
            if (m.wParam == CONTACTS_ADDED_TO_CACHE)
                for (int32_t id : *m.Payload<std::vector<int32_t>>())
                    s += " " + std::to_string(id);
            out.push_back(s);
        }
        return out;
    }
    std::vector<int32_t> CachedIds() { return contacts->GetContactIds(); }
    // Rows the cache connection has written so far.
    static int64_t TotalChanges() {
        std::lock_guard<std::mutex> lock(DeviceDatabaseMutex());
        return GetDeviceDatabase()->TotalChanges();
    }
    std::vector<ContactVersion> SnapshotVersions() {
        std::vector<ContactVersion> v;
        ContactsDBOperator::queryContactSnapshotVersion(v);
        std::sort(v.begin(), v.end(), [](auto& a, auto& b) { return a.rawId < b.rawId; });
        return v;
    }

    kesto::test::TempHome home;  // first: the database and photos go below it
    ContactsPhone phone;
    kesto::test::RecordingBus contactsBus;
    std::unique_ptr<ContactsManager> contacts;
};

TEST_F(ContactsPeerTest, SyncFetchesOnlyWhatChanged) {
    phone.Put(Sim(1, 3, "Carl"));
    phone.Put(Sim(2, 5, "Bob"));
    phone.Put(Sim(4, 1, "Anna"));
    auto s1 = Snapshot(1, 3, "Carl");
    auto s2 = Snapshot(2, 4, "Bob");
    auto s3 = Snapshot(3, 7, "Dora");
    ASSERT_TRUE(ContactsDBOperator::addBatch({s1.get(), s2.get(), s3.get()}));

    contacts->SyncVersions();

    const auto traffic = phone.Traffic();
    EXPECT_EQ(traffic.versionSyncs, 1);
    EXPECT_EQ(traffic.addFetches, (std::vector<std::vector<int32_t>>{{4}}));
    EXPECT_EQ(traffic.updateFetches, (std::vector<std::vector<int32_t>>{{2}}));
    std::vector<std::string> metas;
    for (const auto& r : server->Received())
        if (r.packet.cmd == 0x20 && r.packet.subcmd == 0x71) metas.push_back(r.packet.meta);
    EXPECT_EQ(metas, (std::vector<std::string>{"contact_data_sync_add", "contact_data_sync_update"}));
    EXPECT_EQ(SnapshotVersions(), (std::vector<ContactVersion>{{1, 3}, {2, 5}, {4, 1}}));
    EXPECT_EQ(CachedIds(), (std::vector<int32_t>{4, 2, 1}));  // anna, bob, carl
    EXPECT_EQ(Sequence(), (std::vector<std::string>{"18337", "18326 4", "18326 2", "18326 1"}));
    EXPECT_EQ(contacts->GetContact(2).GetNumbers().size(), 1u);
}

TEST_F(ContactsPeerTest, GeneratedPhonesSyncWhole) {
    for (int count : {0, 1, 150}) {
        phone = ContactsPhone::Generated(count, 7);
        contacts->SyncVersions();
        EXPECT_EQ(contacts->GetContactsCount(), count);
        EXPECT_EQ(SnapshotVersions().size(), static_cast<size_t>(count));
        // Display order is ascending by sort key.
        std::vector<std::string> keys;
        for (int32_t id : CachedIds()) keys.push_back(contacts->GetContact(id).GetSortKey());
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
        // A second sync fetches nothing and reads everything back.
        const auto before = phone.Traffic().addFetches.size();
        contacts->SyncVersions();
        EXPECT_EQ(phone.Traffic().addFetches.size(), before);
        EXPECT_EQ(contacts->GetContactsCount(), count);
    }
    // Three groups on the phone, then the two pseudo-groups.
    EXPECT_EQ(contacts->GetGroups().size(), 5u);
    EXPECT_GT(contacts->GetGroupMemberCount(1), 0);
}

// A re-sync takes unchanged contacts back as they were: their rows are neither written nor read
// again (so unreadable properties go unnoticed), the page sees the same messages as from a
// refill out of the snapshot, and only a changed contact is fetched and stored. A contact whose
// photo file is gone is read again, which writes the file again.
TEST_F(ContactsPeerTest, ResyncLeavesUnchangedRowsAlone) {
    phone = ContactsPhone::Generated(30, 5);
    contacts->SyncVersions();
    std::vector<int32_t> ids = CachedIds();
    std::sort(ids.begin(), ids.end());
    const CContact first = contacts->GetContact(1);
    const auto photo = kesto::platform::FsPath(contacts->GetContact(10).GetPhoto().GetPath());
    ASSERT_TRUE(std::filesystem::remove(photo));
    kesto::test::SqlitePeek(DeviceDatabasePath(L"PEER0001"))
        .Exec("update contacts set properties = '{broken' where raw_id in (1, 2)");

    const int64_t before = TotalChanges();
    const size_t seen = Sequence().size();
    contacts->SyncVersions();
    EXPECT_EQ(TotalChanges(), before);
    const std::vector<int32_t> order = CachedIds();
    std::vector<int32_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, ids);
    EXPECT_TRUE(contacts->GetContact(1).IsSameAs(first));
    EXPECT_TRUE(std::filesystem::exists(photo));
    std::vector<std::string> expected{"18337"};  // then each contact on its own, in display order
    for (const int32_t id : order) expected.push_back("18326 " + std::to_string(id));
    const auto sequence = Sequence();
    EXPECT_EQ(std::vector<std::string>(sequence.begin() + static_cast<std::ptrdiff_t>(seen), sequence.end()),
              expected);

    phone.Touch(3, "Zed");
    const int64_t beforeChange = TotalChanges();
    contacts->SyncVersions();
    EXPECT_EQ(TotalChanges() - beforeChange, 1);
    EXPECT_EQ(contacts->GetContact(3).Name(), "Zed");
    EXPECT_EQ(contacts->GetContactsCount(), 30);
}

// A photo that cannot be written (the photo folder cannot take files, as on a full disk) leaves
// its contact cached without it, its row not stored as current (none for a new contact, the old
// one for a changed contact) and the sync reported incomplete; once files can be written again
// the next sync fetches exactly those contacts and stores their photos.
TEST_F(ContactsPeerTest, APhotoNotWrittenIsFetchedAgainByTheNextSync) {
    phone = ContactsPhone::Generated(30, 5);  // every tenth contact has a photo
    std::filesystem::path photos = kesto::platform::FsPath(GetDeviceContactPhotoFolder(std::wstring(L"PEER0001")));
    if (photos.filename().empty()) photos = photos.parent_path();
    const auto block = [&] {
        std::filesystem::remove_all(photos);
        std::filesystem::create_directories(photos.parent_path());
        std::ofstream(photos) << "not a folder";
    };
    const auto unblock = [&] { std::filesystem::remove(photos); };
    const auto withPhoto = [&](int32_t id) {
        const std::wstring path = contacts->GetContact(id).GetPhoto().GetPath();
        std::error_code error;
        return !path.empty() && std::filesystem::is_regular_file(kesto::platform::FsPath(path), error);
    };
    const auto versionOf = [&](int32_t id) {
        for (const ContactVersion& row : SnapshotVersions())
            if (row.rawId == id) return row.version;
        return -1;
    };

    block();
    EXPECT_FALSE(contacts->SyncVersions());
    EXPECT_EQ(contacts->GetContactsCount(), 30);
    EXPECT_EQ(SnapshotVersions().size(), 27u);
    for (const int32_t id : {10, 20, 30}) {
        EXPECT_FALSE(withPhoto(id)) << id;
        EXPECT_EQ(versionOf(id), -1) << id;
    }

    unblock();
    size_t fetches = phone.Traffic().addFetches.size();
    EXPECT_TRUE(contacts->SyncVersions());
    ASSERT_EQ(phone.Traffic().addFetches.size(), fetches + 1);
    EXPECT_EQ(phone.Traffic().addFetches.back(), (std::vector<int32_t>{10, 20, 30}));
    EXPECT_EQ(SnapshotVersions().size(), 30u);
    for (const int32_t id : {10, 20, 30}) EXPECT_TRUE(withPhoto(id)) << id;

    // A changed contact whose new photo cannot be written keeps its old row and version.
    const int32_t stored = versionOf(20);
    ASSERT_TRUE(phone.Touch(20, "Quux"));
    block();
    EXPECT_FALSE(contacts->SyncVersions());
    EXPECT_EQ(contacts->GetContact(20).Name(), "Quux");
    EXPECT_EQ(versionOf(20), stored);
    unblock();
    fetches = phone.Traffic().updateFetches.size();
    EXPECT_TRUE(contacts->SyncVersions());
    ASSERT_EQ(phone.Traffic().updateFetches.size(), fetches + 1);
    EXPECT_EQ(phone.Traffic().updateFetches.back(), (std::vector<int32_t>{20}));
    EXPECT_NE(versionOf(20), stored);
    // The unchanged contacts whose photos could not be written back from their rows meanwhile
    // have them again too.
    for (const int32_t id : {10, 20, 30}) EXPECT_TRUE(withPhoto(id)) << id;
}

// The batches are the new ids in order, ten at a time (a few requests are in flight at once, so
// the phone may receive them in another order).
TEST_F(ContactsPeerTest, NewContactsTravelInBatchesOfTen) {
    const auto ids = [](int32_t first, int32_t last) {
        std::vector<int32_t> out;
        for (int32_t id = first; id <= last; ++id) out.push_back(id);
        return out;
    };
    struct Case {
        int count;
        std::vector<std::vector<int32_t>> batches;
    } cases[] = {{25, {ids(1, 10), ids(11, 20), ids(21, 25)}}, {10, {ids(1, 10)}}};
    for (const auto& c : cases) {
        phone = ContactsPhone();
        ReleaseDatabase();
        std::filesystem::remove(DeviceDatabasePath(L"PEER0001"));
        for (int i = 1; i <= c.count; ++i) phone.Put(Sim(i, 1, "N" + std::to_string(i)));
        contacts->SyncVersions();
        auto batches = phone.Traffic().addFetches;
        std::sort(batches.begin(), batches.end());
        EXPECT_EQ(batches, c.batches);
        EXPECT_EQ(contacts->GetContactsCount(), c.count);
    }
}

// Batches are fetched while earlier pages are still being applied: the pages still reach the
// cache in request order, and a page that cannot be read ends only its own request.
TEST_F(ContactsPeerTest, PagesApplyInOrderAndABadPageEndsOnlyItsRequest) {
    for (int i = 1; i <= 25; ++i) phone.Put(Sim(i, 1, "N" + std::to_string(100 + i)));
    phone.SetPageSize(5);
    server->SetRequestHook([&](const kesto::phonesim::ReceivedPacket& received) {
        auto replies = phone.Handle(received);
        // The first of the two pages answering the second batch (raw ids 11-15) is cut short (no
        // other batch holds "11").
        if (replies && received.packet.subcmd == 0x71 && received.packet.content.find("11") != std::string::npos)
            (*replies)[0].content = "[{\"index\":";
        return replies;
    });

    contacts->SyncVersions();

    EXPECT_EQ(phone.Traffic().addFetches.size(), 3u);
    EXPECT_EQ(Sequence(), (std::vector<std::string>{"18337", "18326 1 2 3 4 5", "18326 6 7 8 9 10",
                                                    "18326 21 22 23 24 25"}));
    EXPECT_EQ(contacts->GetContactsCount(), 15);
    EXPECT_EQ(SnapshotVersions().size(), 15u);
}

// A sync that did not bring every contact the phone has reports itself incomplete, through the
// contacts manager and the sync source's end message: a request cut when the phone closes the
// connection before its last page (as an unplug does), a version request the phone closes without
// an answer, or a page that does not decode. What came is kept, and the next whole sync completes the cache.
TEST_F(ContactsPeerTest, ASyncThatDidNotBringEveryContactReportsItselfIncomplete) {
    for (int i = 1; i <= 25; ++i) phone.Put(Sim(i, 1, "N" + std::to_string(100 + i)));
    phone.SetPageSize(5);
    enum class Fault { None, CutRequest, CutVersions, BadPage };
    std::atomic<Fault> fault{Fault::CutRequest};
    server->SetRequestHook([&](const kesto::phonesim::ReceivedPacket& received) {
        auto replies = phone.Handle(received);
        if (!replies) return replies;
        const bool second = received.packet.subcmd == 0x71 &&
                            (received.packet.content.find("11") != std::string::npos ||
                             received.packet.content.find("26") != std::string::npos);
        if (fault == Fault::CutRequest && second) replies->resize(1);  // the connection closes after it
        if (fault == Fault::BadPage && second) (*replies)[0].content = "[{\"index\":";
        return replies;
    });
    auto script = server->Script();
    script.closeAfterReply = true;
    server->SetScript(script);

    SyncManager sync;
    kesto::test::RecordingBus syncBus;
    sync.SetMessageHandler(&syncBus);
    ContactsSyncSource source(contacts.get());
    source.SetManager(&sync);
    struct Step {
        Fault fault;
        int32_t result;
        intptr_t lParam;
        int cached;
    };
    const Step steps[] = {{Fault::CutRequest, kSyncIncomplete, kContactsSyncIncomplete, 20},
                          {Fault::None, 3, kContactsSyncComplete, 25},
                          {Fault::CutVersions, kSyncIncomplete, kContactsSyncIncomplete, 25},
                          {Fault::BadPage, kSyncIncomplete, kContactsSyncIncomplete, 25},
                          {Fault::None, 3, kContactsSyncComplete, 35}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        const Step& step = steps[i];
        if (step.fault == Fault::CutVersions)  // ten new contacts the cut sync does not learn of
            for (int id = 26; id <= 35; ++id) phone.Put(Sim(id, 1, "N" + std::to_string(100 + id)));
        fault = step.fault;
        script.closeOnRequest = step.fault == Fault::CutVersions;  // the version request gets no answer
        server->SetScript(script);
        syncBus.Clear();
        EXPECT_EQ(source.startSync(nullptr), step.result);
        EXPECT_EQ(source.GetState(), SyncSource::kFinished);
        EXPECT_EQ(syncBus.Messages(WM_CONTACTS_EVENT),
                  (std::vector<kesto::test::PostedMessage>{{WM_CONTACTS_EVENT, CONTACTS_SYNC_FINISHED, step.lParam}}));
        EXPECT_EQ(contacts->GetContactsCount(), step.cached);
    }
}

// The search index a sync builds when it ends (a few thousand contacts per hold of the lock) finds
// what asking every cached contact finds, also after a re-sync changed some contacts' names.
TEST_F(ContactsPeerTest, SearchAfterASyncFindsWhatEveryContactFinds) {
    phone = ContactsPhone::Generated(4500);
    const auto expected = [&](const std::string& query) {
        std::vector<ContactSearchHit> out;
        for (const int32_t id : contacts->GetContactIds()) {
            CContact copy = contacts->GetContact(id);
            if (SearchKeyToken* key = copy.FindSearchKey(query)) out.push_back(ContactSearchHit::Of(*key));
        }
        return out;
    };
    const auto got = [&](const std::string& query) { return contacts->SearchContacts(query); };
    contacts->SyncVersions();
    ASSERT_EQ(contacts->GetContactsCount(), 4500);
    for (const std::string q : {"z", "zha", "138", "1", "tom"}) EXPECT_EQ(got(q), expected(q)) << q;
    for (const int32_t id : {7, 2100, 4400}) phone.Touch(id, "Quux");
    contacts->SyncVersions();
    EXPECT_EQ(got("quux").size(), 3u);
    for (const std::string q : {"z", "quux", "q"}) EXPECT_EQ(got(q), expected(q)) << q;
}

// A sync storing many rows builds the sort-order index again after them (the refill reads the
// order through it); one storing a few leaves it alone.
TEST_F(ContactsPeerTest, ABulkSyncLeavesTheOrderIndexInPlace) {
    const auto indexes = [] {
        return kesto::test::SqlitePeek(DeviceDatabasePath(L"PEER0001"))
            .Rows("select name from sqlite_master where type = 'index' and name = 'contacts_order'");
    };
    phone = ContactsPhone::Generated(2100);
    contacts->SyncVersions();
    EXPECT_EQ(contacts->GetContactsCount(), 2100);
    EXPECT_EQ(indexes().size(), 1u);
    phone.Touch(5, "Quux");
    contacts->SyncVersions();
    EXPECT_EQ(contacts->GetContact(5).Name(), "Quux");
    EXPECT_EQ(indexes().size(), 1u);
}

TEST_F(ContactsPeerTest, DeleteInBatchesOfTwenty) {
    phone = ContactsPhone::Generated(50);
    contacts->SyncVersions();
    EXPECT_TRUE(contacts->deletePhoneContacts(
        {46, 47, 48, 49, 50, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(phone.Traffic().deletes.size(), 1u);  // exactly twenty: one request
    std::vector<int32_t> ids;
    for (int i = 16; i <= 45; ++i) ids.push_back(i);
    for (int i = 1; i <= 15; ++i) ids.push_back(100 + i);  // gone already: the phone skips them
    EXPECT_TRUE(contacts->deletePhoneContacts(ids));
    std::vector<size_t> sizes;
    for (const auto& batch : phone.Traffic().deletes) sizes.push_back(batch.size());
    EXPECT_EQ(sizes, (std::vector<size_t>{20, 20, 20, 5}));
    EXPECT_EQ(contacts->GetContactsCount(), 0);
    EXPECT_EQ(SnapshotVersions().size(), 0u);
    EXPECT_EQ(contactsBus.Messages(WM_CONTACTS_EVENT).back().wParam, CONTACTS_DELETED);

    // A batch whose connection fails makes the whole deletion fail.
    auto script = server->Script();
    script.closeOnRequest = true;
    server->SetScript(script);
    EXPECT_FALSE(contacts->deletePhoneContacts({46}));
}

// The registered processors leave with the manager: a later push on the channel reaches nobody.
TEST_F(ContactsPeerTest, ProcessorsLeaveWithTheManager) {
    contacts.reset();
    ASSERT_TRUE(server->SendOnChannel(
        "contacts_channel", kesto::phonesim::LinkPacket{0x20, 0x70, 1, 1, "contact_version_sync", "{}"}));
    ASSERT_TRUE(server->SendOnChannel("contacts_channel",
                                      kesto::phonesim::LinkPacket{0x20, 0x71, 1, 1, "{\"mode\":0}", "[]"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(manager->IsConnected());
    contacts = std::make_unique<ContactsManager>(*manager);  // and a new manager registers again
    phone.Put(Sim(1, 1, "A"));
    contacts->SyncVersions();
    EXPECT_EQ(contacts->GetContactsCount(), 1);
}

TEST_F(ContactsPeerTest, SaveAddEditAndNewGroup) {
    phone = ContactsPhone::Generated(3);
    contacts->SyncVersions();
    TokenList numbers;
    numbers.push_back(std::make_unique<Token>(2, "", "555", true));
    numbers.push_back(std::make_unique<Token>(0, "own", "556", false));
    numbers.push_back(std::make_unique<Token>(2, "", "", false));
    const std::string name = kesto::UnicodeToAnsi(L"新人");
    contacts->SaveContact("add", -1, name, nullptr, 0, "", {1, 99}, numbers, {}, {}, {}, {});
    ASSERT_TRUE(contactsBus.WaitForMessage(WM_CONTACTS_EVENT, CONTACT_ADD_APPLIED));
    const int32_t newId = static_cast<int32_t>(contactsBus.Messages(WM_CONTACTS_EVENT).back().lParam);
    EXPECT_EQ(newId, 4);
    const CContact added = contacts->GetContact(newId);
    EXPECT_EQ(added.GetName(), name);
    EXPECT_EQ(added.GetNumbers().size(), 2u);
    EXPECT_TRUE(contacts->IsContactInGroup(newId, 1));
    const std::string sent = phone.Traffic().saves.back();
    EXPECT_NE(sent.find("\"mode\" : \"add\""), std::string::npos);
    EXPECT_EQ(sent.find("\"id\" : -1"), std::string::npos);
    EXPECT_NE(sent.find("\"label\" : \"own\""), std::string::npos);
    EXPECT_NE(sent.find(kesto::UnicodeToUtf8(L"新人")), std::string::npos);  // UTF-8 on the wire

    contacts->SaveContact("edit", newId, "Renamed", nullptr, 0, "note", {}, numbers, {}, {}, {}, {});
    ASSERT_TRUE(contactsBus.WaitForMessage(WM_CONTACTS_EVENT, CONTACT_EDIT_APPLIED, newId));
    EXPECT_EQ(contacts->GetContact(newId).GetName(), "Renamed");
    EXPECT_EQ(contacts->GetContactsCount(), 4);

    contacts->SaveContact("edit", 999, "Ghost", nullptr, 0, "", {}, numbers, {}, {}, {}, {});
    ASSERT_TRUE(contactsBus.WaitForMessage(WM_CONTACTS_EVENT, CONTACT_ADD_APPLIED, -1));

    contacts->AddGroup("Club");
    ASSERT_TRUE(contactsBus.WaitForMessage(WM_CONTACTS_EVENT, CONTACT_GROUP_ADDED));
    EXPECT_EQ(contacts->GetGroups().back()->title, "Club");
    contacts->AddGroup("");
    ASSERT_TRUE(contactsBus.WaitForMessage(WM_CONTACTS_EVENT, CONTACT_GROUP_FAILED, 1));
}

// Every kind of item the editor sends is stored by the phone as sent: a new contact keeps its
// addresses and IM accounts, a save of the cached contact unchanged keeps everything (the company
// included), and one change changes only that.
TEST_F(ContactsPeerTest, EveryFieldSavedIsKeptByThePhoneThroughAnAddAndTwoEdits) {
    phone = ContactsPhone::Generated(3);
    contacts->SyncVersions();
    const auto list = [](std::initializer_list<std::tuple<int, const char*, const char*, bool>> tokens) {
        TokenList items;
        for (const auto& [type, label, data, primary] : tokens)
            items.push_back(std::make_unique<Token>(type, label, kesto::UnicodeToAnsi(kesto::Utf8ToUnicode(data)), primary));
        return items;
    };
    const auto sim = [](const TokenList& items) {
        std::vector<std::tuple<int, std::string, std::string, bool>> out;
        for (const auto& t : items)  // the phone's texts are UTF-8, the program's the ANSI code page
            out.emplace_back(t->type, kesto::AnsiToUtf8(t->label), kesto::AnsiToUtf8(t->data), t->primary);
        return out;
    };
    const auto stored = [](const std::vector<kesto::phonesim::SimItem>& items) {
        std::vector<std::tuple<int, std::string, std::string, bool>> out;
        for (const auto& i : items) out.emplace_back(i.type, i.label, i.data, i.primary);
        return out;
    };
    TokenList numbers = list({{2, "", "13800000001", true}, {0, "own", "555", false}});
    TokenList emails = list({{0, "private", "a@example.org", false}});
    TokenList ims = list({{0, "Kesto聊天", "12345", false}});
    TokenList addresses = list({{0, "home", "北京路 1 号", false}});
    TokenList orgs = list({{0, "work", "绿叶科技", false}});
    const std::vector<uint8_t> photo(300, 0x5A);
    contacts->SaveContact("add", -1, "Full", photo.data(), photo.size(), "note", {2}, numbers, emails, ims, addresses,
                          orgs);
    ASSERT_TRUE(contactsBus.WaitForMessage(WM_CONTACTS_EVENT, CONTACT_ADD_APPLIED));
    const int32_t id = static_cast<int32_t>(contactsBus.Messages(WM_CONTACTS_EVENT).back().lParam);
    ASSERT_GT(id, 0);

    for (int save = 1; save <= 3; ++save) {
        SCOPED_TRACE("save " + std::to_string(save));
        const std::optional<SimContact> c = phone.Get(id);
        ASSERT_TRUE(c.has_value());
        EXPECT_EQ(c->lastName, "Full");
        EXPECT_EQ(c->note, save == 3 ? "changed" : "note");
        EXPECT_EQ(c->photo, std::string(photo.begin(), photo.end()));
        EXPECT_EQ(c->groups, (std::vector<int32_t>{2}));
        EXPECT_EQ(stored(c->numbers), sim(numbers));
        EXPECT_EQ(stored(c->emails), sim(emails));
        EXPECT_EQ(stored(c->ims), sim(ims));
        EXPECT_EQ(stored(c->addresses), sim(addresses));
        EXPECT_EQ(stored(c->organizations), sim(orgs));
        // The cached copy from the phone's answer holds them too, as the editor loads it again.
        const CContact cached = contacts->GetContact(id);
        EXPECT_EQ(cached.GetIms().size(), 1u);
        EXPECT_EQ(cached.GetAddresses().size(), 1u);
        EXPECT_EQ(cached.GetOrganizations().size(), 1u);
        if (save == 3) break;
        // Saved again from the cached contact as the editor does: unchanged, then the note changed.
        const auto copy = [](const TokenList& items) {
            TokenList out;
            for (const auto& t : items) out.push_back(std::make_unique<Token>(t->type, t->label, t->data, t->primary));
            return out;
        };
        const auto edits = [&] {
            size_t n = 0;
            for (const auto& m : contactsBus.Messages(WM_CONTACTS_EVENT)) n += m.wParam == CONTACT_EDIT_APPLIED;
            return n;
        };
        const size_t applied = edits();
        contacts->SaveContact("edit", id, cached.GetName(), photo.data(), photo.size(),
                              save == 2 ? "changed" : cached.GetNote(), {2}, copy(cached.GetNumbers()),
                              copy(cached.GetEmails()), copy(cached.GetIms()), copy(cached.GetAddresses()),
                              copy(cached.GetOrganizations()));
        ASSERT_TRUE(Eventually([&] { return edits() > applied; }));
    }
}

// Save replies on the channel thread while the sync reads the snapshot back: no deadlock.
TEST_F(ContactsPeerTest, SaveReplyDuringSyncDoesNotDeadlock) {
    phone = ContactsPhone::Generated(300);
    contacts->SyncVersions();
    TokenList numbers;
    numbers.push_back(std::make_unique<Token>(2, "", "1", true));
    auto sync = std::async(std::launch::async, [&] {
        for (int i = 0; i < 3; ++i) contacts->SyncVersions();
    });
    for (int i = 0; i < 30; ++i)
        contacts->SaveContact("edit", 1 + i, "E" + std::to_string(i), nullptr, 0, "", {}, numbers, {}, {}, {},
                              {});
    ASSERT_EQ(sync.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_TRUE(contactsBus.WaitFor([](const auto& messages) {
        return std::count_if(messages.begin(), messages.end(),
                             [](const auto& m) { return m.wParam == CONTACT_EDIT_APPLIED; }) == 30;
    }));
}

TEST_F(ContactsPeerTest, PushedListPagesAreTaken) {
    phone = ContactsPhone::Generated(150);
    for (const auto& page : phone.ListPages(50)) ASSERT_TRUE(server->SendOnChannel("contacts_channel", page));
    phone.Put(Sim(500, 1, "Late"));
    contacts->SyncVersions();  // the channel still works after the pages
    EXPECT_EQ(contacts->GetContactsCount(), 151);
}

// The restore form written by the PC reaches the phone whole: what it stores reads back as sent.
TEST_F(ContactsPeerTest, RestoreStoresTheContactsAsSent) {
    struct Status : IContactsRestoreCallBack {
        std::vector<std::vector<int32_t>> calls;
        void OnContactsRestoreStatus(bool ok, int32_t start, int32_t count, int32_t total) override {
            calls.push_back({ok ? 1 : 0, start, count, total});
        }
    } status;
    CContact full;
    full.SetId(7);
    full.SetName(kesto::UnicodeToAnsi(L"张三"));
    full.AddNumber(new Token(7, "home", "010-1234", false));
    full.AddNumber(new Token(2, "", "+8613800138000", true));
    full.AddEmail(new Token(1, "", "z@example.com", true));
    full.AddAddress(new Token(1, "", kesto::UnicodeToAnsi(L"北京路 1 号"), true));
    full.AddOrganization(new Token(1, "", "Acme \"quoted\"", false));
    full.SetNote(kesto::UnicodeToAnsi(L"备注 😀"));
    full.AddGroup(3, "G");
    CContact bare;
    bare.SetName("Bare");
    std::string text;
    ContactListToJson(text, {&full, &bare});
    kesto::connection::CContactsRestoreCommand command("", kesto::AnsiToUtf8(text));
    ContactsRestoreProcessor processor(&status);
    manager->DoRequest(&command, &processor);

    EXPECT_EQ(processor.GetErrorCode(), 0);
    EXPECT_EQ(status.calls, (std::vector<std::vector<int32_t>>{{1, 2, 2, 2}}));
    const auto ids = phone.Traffic().restoredIds;
    ASSERT_EQ(ids.size(), 2u);
    const SimContact a = *phone.Get(ids[0]);
    EXPECT_EQ(a.lastName, "张三");
    ASSERT_EQ(a.numbers.size(), 2u);
    EXPECT_EQ(std::make_tuple(a.numbers[0].type, a.numbers[0].label, a.numbers[0].data, a.numbers[0].primary),
              std::make_tuple(7, std::string("home"), std::string("010-1234"), false));
    EXPECT_EQ(std::make_tuple(a.numbers[1].data, a.numbers[1].primary),
              std::make_tuple(std::string("+8613800138000"), true));
    ASSERT_EQ(a.emails.size(), 1u);
    EXPECT_EQ(a.emails[0].data, "z@example.com");
    ASSERT_EQ(a.addresses.size(), 1u);
    EXPECT_EQ(a.addresses[0].data, "北京路 1 号");
    ASSERT_EQ(a.organizations.size(), 1u);
    EXPECT_EQ(a.organizations[0].data, "Acme \"quoted\"");
    EXPECT_EQ(a.note, "备注 😀");
    EXPECT_EQ(a.groups, (std::vector<int32_t>{3}));
    const SimContact b = *phone.Get(ids[1]);
    EXPECT_EQ(b.lastName, "Bare");
    EXPECT_TRUE(b.numbers.empty());
}

}  // namespace
}  // namespace kesto::phonedata
