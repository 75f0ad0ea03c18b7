#include "phonedata/cache/device_database.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "cache_fixture.h"
#include "phonedata/cache/contacts_db_operator.h"
#include "phonedata/cache/sms_db_operator.h"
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

// The log is copied back by the checkpointer's own connection while the writer goes on: it is
// started once the log passes 1,000 pages and restarts from its beginning after each copy, so a
// long run of commits neither grows the log with the data nor loses a row (copied, still in the
// log, or across a switch to another phone, which closes the file).
TEST_F(DeviceDatabaseTest, WriteAheadLogCopiedBackBesideTheWriter) {
    constexpr int kBatches = 60, kPerBatch = 50, kSwitch = 45;
    const std::string body(1500, 'x');  // about one page per message (UTF-16)
    auto checkpointer = [] {
        std::lock_guard<std::mutex> lock(DeviceDatabaseMutex());
        return &GetDeviceDatabase()->Checkpointer();
    };
    const fs::path wal = DeviceDatabasePath(L"PHONEA01").string() + "-wal";
    uintmax_t largestLog = 0;
    for (int batch = 0; batch < kBatches; ++batch) {
        std::vector<std::unique_ptr<SmsInfo>> records;
        std::vector<SmsInfo*> raw;
        for (int i = 0; i < kPerBatch; ++i) {
            records.push_back(std::make_unique<SmsInfo>());
            records.back()->id = batch * kPerBatch + i + 1;
            records.back()->body = body;
            raw.push_back(records.back().get());
        }
        SmsDBOperator::GetInstance()->add(raw);
        if (batch == kSwitch) SetCurrentPhone(L"PHONEB02");  // the next batch closes this file
        if (batch == kSwitch + 1) SetCurrentPhone(L"PHONEA01");
        checkpointer()->Wait();
        std::error_code missing;  // the last connection's close removes the log
        if (const uintmax_t size = fs::file_size(wal, missing); !missing) largestLog = std::max(largestLog, size);
    }
    EXPECT_GE(checkpointer()->Started(), 2);
    EXPECT_LT(largestLog, uintmax_t{1400} * (4096 + 24));  // 2,300 pages before the switch
    std::vector<SmsListKey> keys;
    SmsDBOperator::GetInstance()->queryListKeys(keys);
    EXPECT_EQ(keys.size(), size_t{kBatches - 1} * kPerBatch);  // one batch went to the other phone
    ReleaseDatabase();
    EXPECT_EQ(SqlitePeek(DeviceDatabasePath(L"PHONEA01")).Rows("select count(*) from sms"),
              std::vector<std::string>{std::to_string((kBatches - 1) * kPerBatch)});
}


// A write that fills the disk makes SQLite give up the whole transaction: the operation fails
// with one error, and no rollback of a transaction that is no longer there is tried (and logged).
// A transaction that is still open when the operation fails is rolled back.
TEST_F(DeviceDatabaseTest, OnlyATransactionStillOpenIsRolledBack) {
    ASSERT_TRUE(Touch());  // the file and its schema exist before the space runs out
    {
        std::lock_guard<std::mutex> lock(DeviceDatabaseMutex());
        GetDeviceDatabase()->Execute(u"pragma max_page_count = 40;");
    }
    std::vector<std::unique_ptr<CContact>> contacts;
    std::vector<const CContact*> rows;
    for (int i = 0; i < 400; ++i) {
        contacts.push_back(std::make_unique<CContact>());
        contacts.back()->SetId(i + 1);
        contacts.back()->SetName(std::string(500, static_cast<char>('a' + i % 26)));
        rows.push_back(contacts.back().get());
    }
    {
        kesto::test::LogCapture log;
        EXPECT_FALSE(ContactsDBOperator::addBatch(rows));
        EXPECT_TRUE(log.Contains("ContactsDBOperator::addBatch"));
        EXPECT_FALSE(log.Contains("rollback")) << "a rollback was tried without a transaction";
    }
    {
        // Still open: the body fails before its commit, and its row is rolled back.
        kesto::test::LogCapture log;
        EXPECT_FALSE(RunDatabaseOperation("open transaction", [](DeviceDatabase& db, TableTransaction& tx) {
            tx.Begin();
            db.Execute(u"insert into contacts (raw_id, version) values (90001, 1);");
            db.Execute(u"insert into no_such_table values (1);");
        }));
        EXPECT_FALSE(log.Contains("rollback"));
        std::lock_guard<std::mutex> lock(DeviceDatabaseMutex());
        EXPECT_EQ(GetDeviceDatabase()->QueryScalar(u"select count(*) from contacts where raw_id = 90001;"), 0);
        EXPECT_EQ(GetDeviceDatabase()->QueryScalar(u"select count(*) from contacts;"), 0);
    }
}

}  // namespace
}  // namespace kesto::phonedata
