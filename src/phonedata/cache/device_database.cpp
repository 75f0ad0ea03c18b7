#include "phonedata/cache/device_database.h"

#include <sqlite3.h>

#include <cstdio>
#include <memory>

#include "connection/adb/adb_device.h"
#include "foundation/folders/app_folders.h"
#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "platform/os/encoding.h"
#include "platform/os/files.h"
#include "platform/os/safe_name.h"

namespace kesto::phonedata {

namespace {

// Whitespace inside the statements, as the schema has always been written.
constexpr const char16_t* kColumnGap = u" \t\t\t\t\t\t  ";

std::u16string MetaTableStatement() {
    return std::u16string(u"CREATE TABLE meta (id INTEGER PRIMARY KEY AUTOINCREMENT,") + kColumnGap +
           u"table_name TEXT," + kColumnGap + u"version" + u" \t " + u"INTEGER);";
}

std::u16string SmsTableStatement() {
    static const char16_t* const columns[] = {u"address TEXT",
                                              u"person INTEGER",
                                              u"date_sent INTEGER DEFAULT 0",
                                              u"protocol INTEGER",
                                              u"read INTEGER DEFAULT 0",
                                              u"status INTEGER DEFAULT -1",
                                              u"type INTEGER",
                                              u"reply_path_present INTEGER",
                                              u"subject TEXT",
                                              u"body TEXT",
                                              u"service_center TEXT",
                                              u"locked INTEGER DEFAULT 0"};
    std::u16string sql = u"CREATE TABLE sms (id INTEGER PRIMARY KEY,";
    bool first = true;
    for (const char16_t* column : columns) {
        if (!first) sql += u",";
        sql += kColumnGap;
        sql += column;
        first = false;
    }
    return sql + u");";
}

constexpr const char16_t* kContactsTable =
    u"CREATE TABLE   if not exists contacts (raw_id INTEGER PRIMARY KEY,  version INTEGER, name TEXT, "
    u"properties TEXT , sortkey TEXT);";
constexpr const char16_t* kGroupsTable =
    u"CREATE TABLE   if not exists groups (group_id INTEGER PRIMARY KEY,account_id INTEGER,account_name "
    u"TEXT,account_type TEXT,group_name TEXT,visible INTEGER,group_raw BLOB);";

void InsertMetaRow(DeviceDatabase& database, const char16_t* table, int32_t version) {
    CppSQLite3Statement statement = database.Prepare(u"insert into meta values(?,?,?);");
    statement.BindText(2, table);
    statement.BindInt(3, version);
    statement.Execute();
}

// The contacts in display order with their versions, read without the rows' properties (a sync
// reads them back in this order).
constexpr const char16_t* kContactsOrderIndex =
    u"CREATE INDEX if not exists contacts_order ON contacts (sortkey, raw_id, version);";

void CreateContactTables(DeviceDatabase& database) {
    database.Execute(kContactsTable);
    database.Execute(kContactsOrderIndex);
    database.Execute(kGroupsTable);
}

std::unique_ptr<DeviceDatabase>& Connection() {
    static std::unique_ptr<DeviceDatabase> connection;
    return connection;
}

std::u16string AsciiToU16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// SQLite's own automatic checkpoint threshold, in log pages.
constexpr int kCheckpointPages = 1000;

// A log this long means the copies beside the writer do not catch up with it (a checkpoint that
// ends behind the last commit cannot start the log over): the commit then copies it back itself,
// as SQLite's automatic checkpoint does, so a long sync's log does not grow with all it writes.
constexpr int kInlineCheckpointPages = 4 * kCheckpointPages;

// Called by SQLite after each commit, with the write lock released.
int OnWalCommit(void* checkpointer, sqlite3* db, const char* schema, int pages) {
    if (pages >= kInlineCheckpointPages) {
        sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    } else if (pages >= kCheckpointPages) {
        if (const char* file = sqlite3_db_filename(db, schema); file && *file)
            static_cast<WalCheckpointer*>(checkpointer)->Request(file);
    }
    return SQLITE_OK;
}

}  // namespace

void WalCheckpointer::Request(const std::string& file) {
    std::lock_guard<std::mutex> guard(lock_);
    if (busy_.load()) return;
    if (thread_.joinable()) thread_.join();  // finished
    busy_ = true;
    ++started_;
    thread_ = std::thread([this, file] {
        sqlite3* db = nullptr;
        // The connection finds the file in write-ahead log mode once it has read it.
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            sqlite3_exec(db, "PRAGMA schema_version;", nullptr, nullptr, nullptr) == SQLITE_OK) {
            const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            if (rc != SQLITE_OK) KLOG_DEBUG("the cache database's checkpoint failed: %d", rc);
        }
        sqlite3_close(db);
        busy_ = false;
    });
}

void WalCheckpointer::Wait() {
    std::lock_guard<std::mutex> guard(lock_);
    if (thread_.joinable()) thread_.join();
}

void CreateContactsOrderIndex(DeviceDatabase& database) { database.Execute(kContactsOrderIndex); }

std::u16string AnsiToU16(const std::string& text) {
    // Up to the first NUL, as AnsiToUnicode reads it; without the wide copy in between.
    const std::string_view view(text);
    return kesto::platform::DecodeToU16(view.substr(0, view.find('\0')), kesto::platform::Charset::Gb18030);
}

std::string U16ToAnsi(const std::u16string& text) {
    return kesto::UnicodeToAnsi(kesto::platform::U16ToWide(text));
}

DeviceDatabase::~DeviceDatabase() { CloseFile(); }

void DeviceDatabase::CloseFile() {
    checkpointer_.Wait();
    if (IsOpen()) {
        try {
            Close();
        } catch (const CppSQLite3Exception&) {
            KLOG_ERROR("throw exception when close the database!");
        }
    }
    opened_ = false;
    serial_.clear();
}

std::mutex& DeviceDatabaseMutex() {
    static std::mutex mutex;
    return mutex;
}

DeviceDatabase* GetDeviceDatabase() {
    auto& connection = Connection();
    if (!connection) connection = std::make_unique<DeviceDatabase>();
    return connection.get();
}

std::filesystem::path DeviceDatabasePath(const std::wstring& serial) {
    const std::wstring root = GetDataRootFolder();
    if (serial == L"?") return kesto::platform::FsPath(root + L"kesto.db");
    return kesto::platform::FsPath(root + kesto::platform::SafePathComponent(std::wstring_view(serial)) +
                                   L"kesto.db");
}

void OpenDeviceDatabase(DeviceDatabase* database) {
    if (!database) return;
    auto& devices = kesto::connection::AdbDeviceList::getInstance();
    const bool hasSerial = devices.hasCurrentSerial();
    const std::wstring serial = hasSerial ? devices.getCurrentSerial() : std::wstring();
    if (database->opened_ && serial == database->serial_) return;
    if (database->IsOpen()) {
        KLOG_INFO("the current phone changed: closing the cache database of the previous phone");
        database->CloseFile();
    }
    if (!hasSerial) {
        KLOG_DEBUG("+++Opening database failure due to invalid serial number+++");
        return;
    }
    const std::filesystem::path file = DeviceDatabasePath(serial);
    kesto::platform::EnsurePrivateFolder(file.parent_path());
    kesto::platform::EnsurePrivateFile(file);
    database->Open(kesto::platform::WideToU16(kesto::platform::WideFromPath(file)));
    try {
        // A cache the phone can always fill again: write-ahead logging without a disk flush per
        // commit keeps the file consistent and makes each snapshot batch cheap.
        database->Execute(u"PRAGMA journal_mode=WAL;");
        database->Execute(u"PRAGMA synchronous=NORMAL;");
        // Replaces the automatic checkpoint inside the commit (see WalCheckpointer).
        sqlite3_wal_hook(database->handle(), OnWalCommit, &database->checkpointer_);
        PrepareDeviceSchema(*database);
    } catch (...) {
        database->CloseFile();
        throw;
    }
    database->opened_ = true;
    database->serial_ = serial;
}

void ReleaseDatabase() {
    std::lock_guard<std::mutex> lock(DeviceDatabaseMutex());
    try {
        Connection().reset();
    } catch (...) {
        KLOG_ERROR("+++++Caught exception in release database+++++");
    }
}

void PrepareDeviceSchema(DeviceDatabase& database) {
    if (!database.HasTable(u"meta")) {
        database.Execute(MetaTableStatement());
        InsertMetaRow(database, u"sms", kSmsTableVersion);
        InsertMetaRow(database, u"contacts", kContactsTableVersion);
    }
    if (!database.HasTable(u"sms")) database.Execute(SmsTableStatement());
    if (!database.HasTable(u"contacts")) {
        CreateContactTables(database);
        return;
    }
    const int32_t version = QueryContactsMetaVersion(database);
    if (version == kContactsTableVersion) {
        database.Execute(kContactsOrderIndex);  // files written before the index existed
        return;
    }
    DropContactTables(database);
    CreateContactTables(database);
    if (version == -1) {
        InsertContactsMeta(database);
    } else {
        UpdateContactsMetaVersion(database);
    }
}

void DropContactTables(DeviceDatabase& database) {
    database.Execute(u"drop table IF EXISTS contacts;");
    database.Execute(u"drop table IF EXISTS groups;");
}

void InsertContactsMeta(DeviceDatabase& database) {
    InsertMetaRow(database, u"contacts", kContactsTableVersion);
}

void UpdateContactsMetaVersion(DeviceDatabase& database) {
    char sql[128];
    std::snprintf(sql, sizeof sql, "update meta  set version = %d where table_name = '%s';",
                  kContactsTableVersion, "contacts");
    database.Execute(AsciiToU16(sql));
}

int32_t QueryContactsMetaVersion(DeviceDatabase& database) {
    CppSQLite3Query query = database.Query(u"select version from meta where table_name = 'contacts';");
    if (query.Eof()) return -1;
    return query.GetIntOrDefault(0);
}

bool DeviceDatabase::InTransaction() const { return handle() != nullptr && sqlite3_get_autocommit(handle()) == 0; }

void TableTransaction::Begin() {
    database_.Execute(u"begin transaction;");
    open_ = true;
}

void TableTransaction::Commit() {
    database_.Execute(u"commit transaction;");
    open_ = false;
}

void TableTransaction::RollbackIfOpen() {
    if (!open_) return;
    open_ = false;
    // A failed statement or commit may have ended the transaction already (SQLite rolls it back
    // itself when the disk is full): only one still open is rolled back.
    if (!database_.InTransaction()) return;
    try {
        database_.Execute(u"rollback transaction;");
    } catch (const CppSQLite3Exception& error) {
        LogDatabaseException(error, "rollback transaction");
    }
}

void LogDatabaseException(const CppSQLite3Exception& error, const char* operationName) {
    const std::string message = kesto::platform::Utf8(kesto::platform::U16ToWide(error.errorMessage()));
    KLOG_ERROR("...Database access exception--code: %d...%s", error.errorCode(), message.c_str());
    KLOG_ERROR("%s", operationName);
}

}  // namespace kesto::phonedata
