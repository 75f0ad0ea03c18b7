/*
 * Exercises the contact and group tables through the static calls of ContactsDBOperator, on a
 * database file in the temporary home of CacheTest. Tests write rows through Store or Group, then
 * read them back through Versions, which gives id and version pairs, or through a Collector, which
 * receives whole contacts in query order. The database stays open between calls, so the one test
 * that edits the file through its own connection releases it first.
 */
#include "phonedata/cache/contacts_db_operator.h"

#include <gtest/gtest.h>

#include "cache_fixture.h"
#include "sqlite_peek.h"

namespace kesto::phonedata {
namespace {

using kesto::test::SqlitePeek;

// Makes a contact whose single number is the id followed by 00, so id 2 has number 200 and a row
// can be recognised by its number.
std::unique_ptr<CContact> Contact(int id, const std::string& name, int version = 1) {
    auto c = std::make_unique<CContact>();
    c->SetId(id);
    c->SetVersion(version);
    c->SetName(name);
    c->AddNumber(new Token(2, "", std::to_string(id) + "00", false));
    // The keys are built after the name and number are set; queries return contacts in sort key
    // order, so the names given here decide the expected order.
    c->BuildSortKey();
    c->BuildSearchKeys();
    return c;
}

std::unique_ptr<ContactGroup> Group(int id, const std::string& title, bool visible) {
    auto g = std::make_unique<ContactGroup>();
    g->groupId = id;
    g->title = title;
    g->visible = visible ? 1 : 0;
    return g;
}

// Takes ownership of each contact in the order it is delivered. The optional inside hook runs
// during the callback, before the contact is stored.
struct Collector : IQueryContactsCallBack {
    std::vector<std::unique_ptr<CContact>> contacts;
    std::function<void()> inside;
    void OnContactQueried(std::unique_ptr<CContact> contact) override {
        if (inside) inside();
        contacts.push_back(std::move(contact));
    }
    std::vector<int> Ids() const {
        std::vector<int> ids;
        for (const auto& c : contacts) ids.push_back(c->GetId());
        return ids;
    }
};

class ContactsDBOperatorTest : public kesto::test::CacheTest {
protected:
    void Store(std::initializer_list<std::tuple<int, const char*, int>> rows) {
        std::vector<std::unique_ptr<CContact>> owned;
        // addBatch takes raw pointers, so owned keeps the contacts alive until the call has
        // returned.
        std::vector<const CContact*> list;
        for (const auto& [id, name, version] : rows) {
            owned.push_back(Contact(id, name, version));
            list.push_back(owned.back().get());
        }
        ASSERT_TRUE(ContactsDBOperator::addBatch(list));
    }
    static std::vector<ContactVersion> Versions() {
        std::vector<ContactVersion> v;
        ContactsDBOperator::queryContactSnapshotVersion(v);
        // Sorted by raw id, so comparisons do not depend on the order in which the rows are read.
        std::sort(v.begin(), v.end(), [](auto& a, auto& b) { return a.rawId < b.rawId; });
        return v;
    }
};

TEST_F(ContactsDBOperatorTest, AddQueryDeleteUpdate) {
    Store({{1, "b", 3}, {2, "a", 4}, {3, "c", 7}});
    EXPECT_EQ(Versions(), (std::vector<ContactVersion>{{1, 3}, {2, 4}, {3, 7}}));

    Collector all;
    ASSERT_TRUE(ContactsDBOperator::queryAllContacts({}, &all));
    EXPECT_EQ(all.Ids(), (std::vector<int>{2, 1, 3}));  // ascending sort key
    EXPECT_EQ(all.contacts[0]->GetVersion(), 4);
    EXPECT_EQ(all.contacts[0]->GetNumbers()[0]->data, "200");

    Collector some;
    // The ids passed are the ones to leave out: without 2 and 3 only contact 1 arrives. An empty
    // list, as above, leaves out none.
    ContactsDBOperator::queryAllContacts({2, 3}, &some);
    EXPECT_EQ(some.Ids(), std::vector<int>{1});

    // Renaming b to z moves contact 1 behind contact 2 only if the update stores the new sort key
    // along with the name.
    auto changed = Contact(1, "z", 9);
    ASSERT_TRUE(ContactsDBOperator::updateContact(*changed));
    // Deleting an empty batch succeeds and changes nothing.
    EXPECT_TRUE(ContactsDBOperator::delBatch({}));
    ASSERT_TRUE(ContactsDBOperator::delBatch({3}));
    EXPECT_EQ(Versions(), (std::vector<ContactVersion>{{1, 9}, {2, 4}}));
    Collector after;
    ContactsDBOperator::queryAllContacts({}, &after);
    EXPECT_EQ(after.Ids(), (std::vector<int>{2, 1}));
    EXPECT_EQ(after.contacts[1]->GetName(), "z");
}

// A raw id stored twice replaces its row instead of rolling the whole batch back.
TEST_F(ContactsDBOperatorTest, DuplicateRawIdReplacesTheRow) {
    Store({{1, "a", 1}});
    Store({{1, "a", 2}, {5, "e", 1}});
    EXPECT_EQ(Versions(), (std::vector<ContactVersion>{{1, 2}, {5, 1}}));
}

// The callback runs with the database mutex free: it may use the database itself.
TEST_F(ContactsDBOperatorTest, CallbackMayUseTheDatabase) {
    Store({{1, "a", 1}, {2, "b", 1}});
    Collector collector;
    int inner = 0;
    collector.inside = [&] { inner += static_cast<int>(Versions().size()); };
    ContactsDBOperator::queryAllContacts({}, &collector);
    // Two contacts are delivered, and each callback reads two versions, which makes four.
    EXPECT_EQ(inner, 4);
}

TEST_F(ContactsDBOperatorTest, UnreadableRowIsSkipped) {
    Store({{1, "a", 1}, {2, "b", 1}});
    // Closes the operator's connection before the file is edited from outside; the query below
    // opens it again and meets the broken properties of row 1.
    ReleaseDatabase();
    SqlitePeek(DeviceDatabasePath(L"PHONEA01"))
        .Exec("update contacts set properties = '{broken' where raw_id = 1");
    Collector collector;
    ContactsDBOperator::queryAllContacts({}, &collector);
    EXPECT_EQ(collector.Ids(), std::vector<int>{2});
}

TEST_F(ContactsDBOperatorTest, Groups) {
    auto g1 = Group(1, "Family", true);
    auto g2 = Group(2, "Work", false);
    // Added as 2, 1 but read back below as 1, 2, so the result does not follow the order of
    // insertion.
    ASSERT_TRUE(ContactsDBOperator::addGroups({g2.get(), g1.get()}));
    auto renamed = Group(1, "Home", false);
    ASSERT_TRUE(ContactsDBOperator::updateGroups({renamed.get()}));
    auto dup = Group(2, "Again", true);
    auto g3 = Group(3, "Three", true);
    // Group 3 alone would be valid, but the repeated id 2 fails the batch, so the read below still
    // finds two groups. Unlike contacts, a group with a known id is not replaced.
    EXPECT_FALSE(ContactsDBOperator::addGroups({g3.get(), dup.get()}));  // rolled back as a whole

    std::vector<std::unique_ptr<ContactGroup>> read;
    ASSERT_TRUE(ContactsDBOperator::queryGroups(read));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0]->groupId, 1);
    EXPECT_EQ(read[0]->title, "Home");
    EXPECT_EQ(read[0]->visible, 1);  // updateGroups leaves visible alone
    EXPECT_EQ(read[1]->visible, 0);
    EXPECT_EQ(read[1]->version, 0);

    // The pointer belongs to read, so the group is deleted from the table before the vector is
    // cleared. A null group counts as success and leaves group 2 in place.
    ASSERT_TRUE(ContactsDBOperator::deleteGroup(read[0].get()));
    EXPECT_TRUE(ContactsDBOperator::deleteGroup(nullptr));
    read.clear();
    ContactsDBOperator::queryGroups(read);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->groupId, 2);
}

}  // namespace
}  // namespace kesto::phonedata
