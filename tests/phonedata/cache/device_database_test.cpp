#include "phonedata/cache/device_database.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "cache_fixture.h"
#include "phonedata/cache/contacts_db_operator.h"
#include "sqlite_peek.h"
#include "support/log_capture.h"
#include "support/wait_until.h"

namespace kesto::phonedata {
namespace {

namespace fs = std::filesystem;
using kesto::test::SqlitePeek;

class DeviceDatabaseTest : public kesto::test::CacheTest {
protected:
    static fs::path DataRoot() { return DeviceDatabasePath(L"?").parent_path(); }
    static bool Touch() {
        std::vector<ContactVersion> versions;
        return ContactsDBOperator::queryContactSnapshotVersion(versions);
    }
};

TEST_F(DeviceDatabaseTest, FileNamesBySerial) {
    struct Case {
        std::wstring serial;
        std::string name;
    } cases[] = {{L"0123ABCD", "0123ABCDkesto.db"}, {L"?", "kesto.db"}, {L"../x", "..%2Fxkesto.db"}};
    for (const auto& c : cases) {
        const fs::path path = DeviceDatabasePath(c.serial);
        EXPECT_EQ(path.filename().string(), c.name);
        EXPECT_EQ(path.parent_path(), DataRoot());
    }
}

TEST_F(DeviceDatabaseTest, NoCurrentPhoneCreatesNothing) {
    ClearCurrentPhone();
    EXPECT_FALSE(Touch());
    EXPECT_FALSE(fs::exists(DeviceDatabasePath(L"PHONEA01")));
    EXPECT_FALSE(fs::exists(DeviceDatabasePath(L"?")));
}

TEST_F(DeviceDatabaseTest, NewFileSchemaAndPermissions) {
    ASSERT_TRUE(Touch());
    ReleaseDatabase();
    const fs::path file = DeviceDatabasePath(L"PHONEA01");
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    SqlitePeek peek(file);
    EXPECT_EQ(peek.Rows("select table_name, version from meta order by id"),
              (std::vector<std::string>{"sms|1", "contacts|3"}));
    EXPECT_EQ(
        peek.Rows("select sql from sqlite_master where name = 'meta'"),
        std::vector<std::string>{"CREATE TABLE meta (id INTEGER PRIMARY KEY AUTOINCREMENT, \t\t\t\t\t\t  "
                                 "table_name TEXT, \t\t\t\t\t\t  version \t INTEGER)"});
    const auto sms = peek.Rows("select sql from sqlite_master where name = 'sms'");
    ASSERT_EQ(sms.size(), 1u);
    EXPECT_TRUE(sms[0].starts_with(
        "CREATE TABLE sms (id INTEGER PRIMARY KEY, \t\t\t\t\t\t  address TEXT, \t\t\t\t\t\t  "
        "person INTEGER"));
    EXPECT_TRUE(sms[0].ends_with("locked INTEGER DEFAULT 0)"));
    EXPECT_EQ(peek.Rows("select count(*) from sqlite_master where name in ('contacts', 'groups')"),
              std::vector<std::string>{"2"});
}

// A stored contacts version other than 3 (or none) empties both contact tables; sms keeps its rows.
TEST_F(DeviceDatabaseTest, ContactTablesUpgrade) {
    struct Case {
        const char* metaRows;
        std::vector<std::string> expectedMeta;
    } cases[] = {
        {"insert into meta values(null,'sms',1); insert into meta values(null,'contacts',2);",
         {"sms|1", "contacts|3"}},
        {"insert into meta values(null,'sms',1);", {"sms|1", "contacts|3"}},
    };
    for (const auto& c : cases) {
        ReleaseDatabase();
        const fs::path file = DeviceDatabasePath(L"PHONEA01");
        fs::remove(file);
        {
            SqlitePeek setup(file);
            ASSERT_TRUE(
                setup.Exec("CREATE TABLE meta (id INTEGER PRIMARY KEY AUTOINCREMENT, table_name TEXT, "
                           "version INTEGER);"));
            ASSERT_TRUE(setup.Exec(c.metaRows));
            ASSERT_TRUE(setup.Exec(
                "CREATE TABLE sms (id INTEGER PRIMARY KEY, body TEXT); insert into sms values(1,'x');"));
            ASSERT_TRUE(setup.Exec(
                "CREATE TABLE contacts (raw_id INTEGER PRIMARY KEY, version INTEGER);"
                "insert into contacts values(5, 1);"
                "CREATE TABLE groups (group_id INTEGER PRIMARY KEY); insert into groups values(1);"));
        }
        ASSERT_TRUE(Touch());
        ReleaseDatabase();
        SqlitePeek peek(file);
        EXPECT_EQ(peek.Rows("select table_name, version from meta order by id"), c.expectedMeta);
        EXPECT_EQ(peek.Rows("select count(*) from contacts"), std::vector<std::string>{"0"});
        EXPECT_EQ(peek.Rows("select count(*) from groups"), std::vector<std::string>{"0"});
        EXPECT_EQ(peek.Rows("select count(*) from sms"), std::vector<std::string>{"1"});
        EXPECT_EQ(peek.Rows("select count(*) from pragma_table_info('contacts')"),
                  std::vector<std::string>{"5"});
    }
}

TEST_F(DeviceDatabaseTest, SecondPhoneWritesIntoItsOwnFile) {
    CContact a;
    a.SetId(1);
    a.SetName("A");
    ASSERT_TRUE(ContactsDBOperator::addBatch({&a}));
    SetCurrentPhone(L"PHONEB02");
    CContact b;
    b.SetId(2);
    b.SetName("B");
    ASSERT_TRUE(ContactsDBOperator::addBatch({&b}));
    ReleaseDatabase();
    EXPECT_EQ(SqlitePeek(DeviceDatabasePath(L"PHONEA01")).Rows("select raw_id from contacts"),
              std::vector<std::string>{"1"});
    EXPECT_EQ(SqlitePeek(DeviceDatabasePath(L"PHONEB02")).Rows("select raw_id from contacts"),
              std::vector<std::string>{"2"});
    // With no phone current nothing is written anywhere.
    ClearCurrentPhone();
    CContact c;
    c.SetId(3);
    EXPECT_FALSE(ContactsDBOperator::addBatch({&c}));
}

// Rows of about 8 KiB each (two pages) in one storeRows transaction per call.
bool StoreLargeRows(int firstId, int count) {
    std::vector<ContactRowText> rows;
    for (int id = firstId; id < firstId + count; ++id)
        rows.push_back(ContactRowText{id, 1, u"name", std::u16string(4000, u'p'), u"key", false});
    std::vector<const ContactRowText*> pointers;
    for (const auto& row : rows) pointers.push_back(&row);
    return ContactsDBOperator::storeRows(pointers);
}

uintmax_t LogBytes() { return fs::file_size(fs::path(DeviceDatabasePath(L"PHONEA01").string() + "-wal")); }

// While rows are stored in a row the log is checkpointed on the object's thread and no row is
// lost; once the object is gone the connection checkpoints on its own again, so the log stays
// near SQLite's 1,000 pages instead of growing with the rows.
TEST_F(DeviceDatabaseTest, BackgroundCheckpointsWhileStoringThenAutomaticAgain) {
    using namespace std::chrono_literals;
    ASSERT_TRUE(Touch());
    {
        BackgroundCheckpoints checkpoints;
        ASSERT_TRUE(checkpoints.Running());
        for (int batch = 0; batch < 8; ++batch) ASSERT_TRUE(StoreLargeRows(1 + batch * 100, 100));
        EXPECT_TRUE(kesto::test::WaitUntil([&] { return checkpoints.Checkpoints() >= 1; }, 10s, 10ms));
    }
    std::vector<ContactVersion> versions;
    ASSERT_TRUE(ContactsDBOperator::queryContactSnapshotVersion(versions));
    EXPECT_EQ(versions.size(), 800u);

    ReleaseDatabase();  // the log is folded into the file and removed
    ASSERT_TRUE(Touch());
    { BackgroundCheckpoints unused; }
    for (int batch = 0; batch < 12; ++batch) ASSERT_TRUE(StoreLargeRows(1001 + batch * 100, 100));
    constexpr uintmax_t kFrame = 4096 + 24;
    EXPECT_LT(LogBytes(), (BackgroundCheckpoints::kLogPages + 400) * kFrame);
    versions.clear();
    ASSERT_TRUE(ContactsDBOperator::queryContactSnapshotVersion(versions));
    EXPECT_EQ(versions.size(), 2000u);
}

TEST_F(DeviceDatabaseTest, BackgroundCheckpointsNeedAnOpenFile) {
    ClearCurrentPhone();
    BackgroundCheckpoints checkpoints;
    EXPECT_FALSE(checkpoints.Running());
}

}  // namespace
}  // namespace kesto::phonedata
