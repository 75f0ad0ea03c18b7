/*
 * Exercises the contact cache without a phone: the fixture builds a ContactsManager on a link to a
 * loopback port where nothing listens, and a recording bus takes its window messages. The tests
 * put hand-made contacts and groups into the manager, then read back the display order, the group
 * member lists, the search hits and the posted messages. Replies from the phone are imitated by
 * calling the manager's handler methods directly. gtest makes a new fixture for each test, so
 * cached contacts carry over between the steps of one test but not between tests.
 */
#include "phonedata/contacts/contacts_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include <deque>

#include "../cache/cache_fixture.h"
#include "connection/socket/device_connection_manager.h"
#include "foundation/text/text_convert.h"
#include "phonedata/cache/contacts_db_operator.h"
#include "support/gate.h"
#include "support/recording_bus.h"

namespace kesto::phonedata {
namespace {


// Sets the sort key by hand instead of deriving it from the name, so a test picks the position
// freely. No search keys are built, so tests that search have to call BuildSearchKeys themselves.
std::unique_ptr<CContact> Keyed(int id, const std::string& sortKey, const std::string& name = "n") {
    auto c = std::make_unique<CContact>();
    c->SetId(id);
    c->SetName(name);
    c->SetSortKey(sortKey);
    return c;
}

// Leaves accountId alone; WithPseudoGroups sets it where a group needs it.
std::unique_ptr<ContactGroup> Group(int id, const std::string& title) {
    auto g = std::make_unique<ContactGroup>();
    g->groupId = id;
    g->title = title;
    return g;
}

class ContactsManagerTest : public kesto::test::CacheTest {
protected:
    void SetUp() override {
        CacheTest::SetUp();
        link = std::make_unique<kesto::connection::DeviceConnectionManager>(names);
        link->SetAddress("127.0.0.1", 1);  // nothing listens: requests fail at once
        // The manager is built on the link, so the link has to exist first and outlive it.
        manager = std::make_unique<ContactsManager>(*link);
        manager->SetMessageHandler(&bus);
    }
    // Undoes SetUp in reverse: the manager goes before the link it was built on, and both go
    // before the base fixture's own cleanup.
    void TearDown() override {
        manager.reset();
        link.reset();
        CacheTest::TearDown();
    }
    // Copies the raw ids out of the cached pointers, so a result can still be compared after later
    // calls change the cache.
    std::vector<int32_t> Order() {
        std::vector<int32_t> ids;
        for (CContact* c : manager->CachedContacts()) ids.push_back(c->GetId());
        return ids;
    }
    // Gives a test one real group, 5 "A", and the two pseudo-groups. Call it before assigning
    // contacts, because a contact that matches no real group is expected among the members of
    // kUngroupedId.
    void WithPseudoGroups() {
        auto ungrouped = Group(kUngroupedId, UnicodeToAnsi(L"未分组"));
        ungrouped->accountId = kUngroupedId;
        auto fresh = Group(kNewGroupId, UnicodeToAnsi(L"新增分组"));
        fresh->accountId = kNewGroupId;
        manager->AppendGroup(Group(5, "A"));
        manager->AppendGroup(std::move(ungrouped));
        manager->AppendGroup(std::move(fresh));
    }

    // Declared ahead of the link, which is constructed from it. The bus comes last and is
    // therefore destroyed first, which is fine only because TearDown has already reset the manager
    // that posts to it.
    std::deque<std::string> names;
    std::unique_ptr<kesto::connection::DeviceConnectionManager> link;
    std::unique_ptr<ContactsManager> manager;
    kesto::test::RecordingBus bus;
};

TEST_F(ContactsManagerTest, InsertBySortKeyOrder) {
    manager->AddCachedContact(Keyed(1, "B"));
    manager->AddCachedContact(Keyed(2, "A"));
    manager->AddCachedContact(Keyed(3, "C"));
    // A key equal to a cached one goes in front of it: 4 "B" lands before 1 "B", giving 2, 4, 1,
    // 3.
    manager->AddCachedContact(Keyed(4, "B"));
    EXPECT_EQ(Order(), (std::vector<int32_t>{2, 4, 1, 3}));
    manager->AddCachedContact(Keyed(5, "A"));  // equal to the first key: in front of it
    EXPECT_EQ(Order().front(), 5);
    // Inserting by position ignores the sort key: "Z" stays at the front. An index past the end,
    // 99 with six contacts cached, appends, although "0" would sort first.
    manager->InsertCachedContactAt(Keyed(6, "Z"), 0);
    manager->InsertCachedContactAt(Keyed(7, "0"), 99);
    EXPECT_EQ(Order().front(), 6);
    EXPECT_EQ(Order().back(), 7);
    EXPECT_EQ(manager->GetContactsCount(), 7);
}

// A batch of new contacts enters the order and the member lists where contact-by-contact inserts
// put them (keys equal to cached ones after those), and a batch with a cached or repeated raw id
// is refused whole.
TEST_F(ContactsManagerTest, AddNewCachedContactsMergesInOrder) {
    WithPseudoGroups();
    // Inserts a contact and then assigns it to its groups, the two steps that AddNewCachedContacts
    // does for a whole batch. Group 0 means no membership, so that contact ends up ungrouped.
    const auto add = [&](int id, const std::string& key, int group) {
        auto contact = Keyed(id, key);
        if (group) contact->AddGroup(group, "A");
        manager->AssignContactToGroups(manager->AddCachedContact(std::move(contact)));
    };
    add(1, "C", 5);
    add(2, "M", 0);
    add(3, "T", 5);
    // The rows run in order against one cache, so each expectation builds on the rows before it.
    // Row one merges A, D, M, M, Z into C, M, T: 12 and 14 follow the cached 2 with the same key,
    // in batch order, whereas AddCachedContact puts an equal key in front. Rows two and three are
    // refused, for cached id 2 and repeated id 21, so their lists equal those of row one.
    struct Case {
        std::vector<std::pair<int, std::string>> batch;  // raw id, key; even ids join group 5
        bool taken;
        std::vector<int32_t> order;
        std::vector<int32_t> group;
        std::vector<int32_t> ungrouped;
    } cases[] = {
        {{{10, "Z"}, {11, "A"}, {12, "M"}, {13, "D"}, {14, "M"}},
         true,
         {11, 1, 13, 2, 12, 14, 3, 10},
         {1, 12, 14, 3, 10},
         {11, 13, 2}},
        {{{20, "B"}, {2, "B"}}, false, {11, 1, 13, 2, 12, 14, 3, 10}, {1, 12, 14, 3, 10}, {11, 13, 2}},
        {{{21, "B"}, {21, "B"}}, false, {11, 1, 13, 2, 12, 14, 3, 10}, {1, 12, 14, 3, 10}, {11, 13, 2}},
        {{{23, "0"}, {22, "Zz"}, {24, "T"}},
         true,
         {23, 11, 1, 13, 2, 12, 14, 3, 24, 10, 22},
         {1, 12, 14, 3, 24, 10, 22},
         {23, 11, 13, 2}},
    };
    for (const auto& c : cases) {
        std::vector<std::unique_ptr<CContact>> batch;
        for (const auto& [id, key] : c.batch) {
            batch.push_back(Keyed(id, key));
            // Odd ids get no group, which is why 11 and 13 show up beside 2 in the ungrouped list.
            if (id % 2 == 0) batch.back()->AddGroup(5, "A");
        }
        EXPECT_EQ(manager->AddNewCachedContacts(batch), c.taken) << c.batch.front().first;
        // An accepted batch has every pointer moved out and leaves only nulls; a refused one keeps
        // all its contacts, so the caller still owns them.
        EXPECT_EQ(std::count(batch.begin(), batch.end(), nullptr), c.taken ? batch.size() : 0u);
        EXPECT_EQ(Order(), c.order) << c.batch.front().first;
        EXPECT_EQ(manager->GetGroupMemberIds(5), c.group) << c.batch.front().first;
        EXPECT_EQ(manager->GetGroupMemberIds(kUngroupedId), c.ungrouped) << c.batch.front().first;
    }
    EXPECT_EQ(manager->GetContact(22).GetId(), 22);
    EXPECT_TRUE(manager->IsContactInGroup(24, 5));
    // The return value is the position the contact had: 23, 11, 1, 13 and 2 stand before 12, hence
    // 5.
    EXPECT_EQ(manager->RemoveCachedContactById(12), 5);
    EXPECT_EQ(manager->GetGroupMemberIds(5), (std::vector<int32_t>{1, 14, 3, 24, 10, 22}));
}

TEST_F(ContactsManagerTest, UpdateKeepsOrMovesPosition) {
    manager->AddCachedContact(Keyed(1, "A"));
    manager->AddCachedContact(Keyed(2, "B"));
    manager->AddCachedContact(Keyed(3, "C"));
    // An unchanged sort key keeps the place while the other fields are replaced. Below, moving
    // contact 1 from "A" to "D" puts it behind "C".
    manager->UpdateCachedContact(Keyed(2, "B", "renamed"));
    EXPECT_EQ(Order(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(manager->GetContact(2).GetName(), "renamed");
    manager->UpdateCachedContact(Keyed(1, "D"));
    EXPECT_EQ(Order(), (std::vector<int32_t>{2, 3, 1}));
    manager->UpdateCachedContact(Keyed(9, "0"));  // not cached: nothing changes
    EXPECT_EQ(Order(), (std::vector<int32_t>{2, 3, 1}));
    // A lookup that finds nothing returns a contact with id -1 rather than failing, so callers
    // have to test the id.
    EXPECT_EQ(manager->GetContact(9).GetId(), -1);
    EXPECT_EQ(manager->GetContact(-1).GetId(), -1);
}

TEST_F(ContactsManagerTest, GroupMembership) {
    WithPseudoGroups();
    // Both the group id and its title must match: contact 2 names group 5 but with title "B"
    // instead of "A", so it counts as ungrouped, as does contact 3 with group id -1.
    struct Case {
        int id;
        int groupId;
        std::string groupName;
        int expectedGroup;
    } cases[] = {{1, 5, "A", 5}, {2, 5, "B", kUngroupedId}, {3, -1, "", kUngroupedId}};
    for (const auto& c : cases) {
        auto contact = Keyed(c.id, std::to_string(c.id));
        contact->AddGroup(c.groupId, c.groupName);
        manager->AssignContactToGroups(manager->AddCachedContact(std::move(contact)));
    }
    EXPECT_EQ(manager->GetGroupMemberIds(5), std::vector<int32_t>{1});
    EXPECT_EQ(manager->GetGroupMemberIds(kUngroupedId), (std::vector<int32_t>{2, 3}));
    EXPECT_TRUE(manager->IsContactInGroup(1, 5));
    EXPECT_FALSE(manager->IsContactInGroup(2, 5));
    // An existing group without members counts 0, while an unknown group id gives -1.
    EXPECT_EQ(manager->GetGroupMemberCount(kNewGroupId), 0);
    EXPECT_EQ(manager->GetGroupMemberCount(77), -1);
    // Only group 5 is a user group; GetGroups also returns the two pseudo-groups.
    EXPECT_EQ(manager->GetUserGroups().size(), 1u);
    EXPECT_EQ(manager->GetGroups().size(), 3u);
    EXPECT_EQ(manager->GetGroupName(5), "A");

    // An edit that drops the membership moves the contact to the ungrouped members.
    manager->UpdateCachedContact(Keyed(1, "1"));
    EXPECT_TRUE(manager->GetGroupMemberIds(5).empty());
    // Contact 1 joined this list last but is listed first: member lists follow the display order,
    // not the order of joining.
    EXPECT_EQ(manager->GetGroupMemberIds(kUngroupedId), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(manager->RemoveCachedContactById(2), 1);
    EXPECT_EQ(manager->GetGroupMemberIds(kUngroupedId), (std::vector<int32_t>{1, 3}));
}

TEST_F(ContactsManagerTest, NameIndexAndQueries) {
    auto c = Keyed(1, "k", "Same");
    c->AddNumber(new Token(2, "", "138-0013-8000", false));
    c->BuildSearchKeys();
    manager->AddCachedContact(std::move(c));
    CContact probe;
    probe.SetName("Same");
    // The type and label differ from the cached number on purpose; the same name and number are
    // enough for HasSameContact.
    probe.AddNumber(new Token(1, "x", "138-0013-8000", false));
    EXPECT_TRUE(manager->HasSameContact(probe));
    // The lookup matches across the dashes and the +86 prefix.
    EXPECT_EQ(manager->FindContactByNumber("+8613800138000").GetId(), 1);
    EXPECT_EQ(manager->FindContactByNumber("999").GetId(), -1);
    // Search ignores case, and the query "0013" below hits in the middle of a number.
    const auto hits = manager->SearchContacts("sa");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].contactId, 1);
    EXPECT_EQ(manager->SearchContacts("0013").size(), 1u);
    EXPECT_EQ(manager->RemoveCachedContactById(1), 0);
    EXPECT_FALSE(manager->HasSameContact(probe));
}

// The search over the flat key index gives what matching each cached contact's keys gives, and
// follows changes of the cache.
TEST_F(ContactsManagerTest, SearchFollowsTheCache) {
    const wchar_t* names[] = {L"张三", L"张伟", L"Tom Lee", L"李四", L"王五", L"Anna"};
    int id = 1;
    for (const wchar_t* name : names) {
        auto c = std::make_unique<CContact>();
        c->SetId(id);
        c->SetName(UnicodeToAnsi(name));
        // Contact 1 gets "131-001", contact 2 "132-002" and so on, so the queries "13" and "00"
        // both hit every contact.
        c->AddNumber(new Token(2, "", "13" + std::to_string(id) + "-00" + std::to_string(id), false));
        c->BuildSortKey();
        c->BuildSearchKeys();
        manager->AddCachedContact(std::move(c));
        ++id;
    }
    // The reference result: asks each contact in display order for its matching key. It works on a
    // copy, and the hit is taken while that copy is still alive.
    const auto expected = [&](const std::string& query) {
        std::vector<ContactSearchHit> out;
        for (CContact* c : manager->CachedContacts()) {
            CContact copy(*c);
            if (SearchKeyToken* key = copy.FindSearchKey(query)) out.push_back(ContactSearchHit::Of(*key));
        }
        return out;
    };
    const auto got = [&](const std::string& query) {
        std::vector<std::pair<int32_t, int32_t>> out;  // (contact id, key type)
        for (const auto& key : manager->SearchContacts(query)) out.emplace_back(key.contactId, key.type);
        return out;
    };
    // Whole hits: the key, its match and the span to mark.
    const std::string queries[] = {"z", "zhang", "zs", "zhangs", "l", "13", "00", "tom l", UnicodeToAnsi(L"张"), "(", " "};
    for (const auto& q : queries) EXPECT_EQ(manager->SearchContacts(q), expected(q)) << q;
    EXPECT_EQ(got("zhangw").size(), 1u);
    manager->RemoveCachedContactById(2);
    EXPECT_TRUE(got("zhangw").empty());
    auto late = std::make_unique<CContact>();
    late->SetId(9);
    late->SetName(UnicodeToAnsi(L"张文"));
    late->BuildSortKey();
    late->BuildSearchKeys();
    manager->AddCachedContact(std::move(late));
    ASSERT_EQ(got("zhangw").size(), 1u);
    EXPECT_EQ(got("zhangw")[0].first, 9);
    const auto hits = manager->SearchContacts("zhangw");
    EXPECT_EQ(hits[0].matchStart, 0);
    // The end is 7 for a query of six letters, so the span to mark cannot be worked out from the
    // query's length.
    EXPECT_EQ(hits[0].matchEnd, 7);

    // Edits after a search are merged into its index: each search finds what every contact finds.
    const auto contact = [&](int32_t contactId, const wchar_t* name, const std::string& number) {
        auto c = std::make_unique<CContact>();
        c->SetId(contactId);
        c->SetName(UnicodeToAnsi(name));
        if (!number.empty()) c->AddNumber(new Token(2, "", number, false));
        c->BuildSortKey();
        c->BuildSearchKeys();
        return c;
    };
    // The steps depend on each other and must stay in this order: contact 20 is added and later
    // removed, and likewise 21 and 23.
    const std::function<void()> edits[] = {
        [&] { manager->AddCachedContact(contact(20, L"阿张", "100")); },              // first in the list
        [&] { manager->AddCachedContact(contact(21, L"周张", "13-21")); },            // last
        [&] { manager->RemoveCachedContactById(20); },
        [&] { manager->UpdateCachedContact(contact(3, L"Tom Lee", "139-999")); },    // same place
        [&] { manager->UpdateCachedContact(contact(4, L"Zed", "")); },               // a new place
        [&] { manager->InsertCachedContactAt(contact(22, L"张𠀀三", "1"), 1); },
        [&] {
            // Several edits with no search between them, so the next search has to take them all
            // in at once.
            manager->RemoveCachedContactById(1);
            manager->RemoveCachedContactById(21);
            manager->AddCachedContact(contact(23, L"Anna Zhang", "00"));
        },
        [&] {  // a new contact may take the address of the one that just left
            manager->RemoveCachedContactById(23);
            manager->AddCachedContact(contact(24, L"Zhang Wu", "21"));
            manager->RemoveCachedContactById(3);
            manager->AddCachedContact(contact(25, L"Anna", "3"));
        },
    };
    for (size_t step = 0; step < std::size(edits); ++step) {
        edits[step]();
        // Every query runs again after each step, so the index has to be right after each edit and
        // not just at the end.
        for (const auto& q : queries) EXPECT_EQ(manager->SearchContacts(q), expected(q)) << step << " " << q;
    }
}

// A version value that is not JSON is dropped with a log line; the values after it still apply.
TEST_F(ContactsManagerTest, MalformedVersionValueIsDropped) {
    manager->OnCommandSync("contact_version_sync", "{not json");
    manager->OnCommandSync("other", "{}");
    manager->OnCommandSync("contact_version_sync", "{}");
    manager->SyncVersions();
    EXPECT_EQ(bus.Messages(WM_CONTACTS_EVENT).size(), 2u);  // 18337 once per value
    bus.Clear();
    // The first run used up the received values and the link brings no new ones, so a second run
    // posts nothing.
    manager->SyncVersions();
    EXPECT_TRUE(bus.Messages(WM_CONTACTS_EVENT).empty());
    // The group list after a sync of an empty phone: only the two pseudo-groups.
    const auto groups = manager->GetGroups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->title, UnicodeToAnsi(L"未分组"));
    EXPECT_EQ(groups[1]->title, UnicodeToAnsi(L"新增分组"));
}

// A page that goes clears the handler: a post to it under way is waited for, none follows.
TEST_F(ContactsManagerTest, ClearingTheHandlerWaitsForAPostUnderWay) {
    // Stops the posting thread at the gate before anything is recorded, which keeps a post under
    // way for as long as the test needs.
    class SlowPage : public kesto::test::RecordingBus {
    public:
        void PostWindowMessage(uint32_t message, int32_t wParam, kesto::connection::WindowPayload payload) override {
            gate.Pass();
            RecordingBus::PostWindowMessage(message, wParam, std::move(payload));
        }
        kesto::test::Gate gate;
    } page;
    manager->SetMessageHandler(&page);
    ContactsDeleteResponse answer(R"({"success":0})");
    // This local thread hides the fixture's link member for the rest of the test.
    std::thread link([&] { manager->OnContactsDeleted(&answer); });
    // Clearing may start only once the post has reached the page; otherwise the clear could come
    // first and there would be nothing to wait for.
    EXPECT_TRUE(page.gate.WaitForCalls(1));
    std::atomic<bool> cleared{false};
    std::thread goes([&] {
        manager->SetMessageHandler(nullptr);
        cleared = true;
    });
    // Gives a clear that does not wait the time to finish. On a slow machine the check can miss
    // such a clear but cannot fail wrongly.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(cleared) << "the handler was cleared while a post to it was under way";
    // The gate has to open before the joins: the posting thread is held by it, and the clearing
    // thread waits for that post.
    page.gate.Open();
    link.join();
    goes.join();
    // The same answer with no handler set must not reach the page, so the gate still counts one
    // call.
    manager->OnContactsDeleted(&answer);
    EXPECT_EQ(page.gate.Calls(), 1);
}

TEST_F(ContactsManagerTest, DeleteNeedsAConnectedLink) {
    // An empty list fails too: having nothing to delete does not count as success without a
    // connection.
    EXPECT_FALSE(manager->deletePhoneContacts({}));
    EXPECT_FALSE(manager->deletePhoneContacts({1, 2}));
}

}  // namespace
}  // namespace kesto::phonedata
