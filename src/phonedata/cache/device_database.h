#pragma once
// The per-device cache database: one SQLite file per phone serial in the per-user data folder
// ("<serial>kesto.db", "kesto.db" for the serial "?"), with the tables meta, sms, contacts and
// groups, and one process-wide connection to the file of the current phone.
//
// Use from a table operation (see RunDatabaseOperation, which does all of this):
//   std::lock_guard lock(DeviceDatabaseMutex());
//   DeviceDatabase* db = GetDeviceDatabase();
//   OpenDeviceDatabase(db);            // (re)opens the current phone's file; may throw
//   db->Execute(u"...");               // statements through the CppSQLite3 wrapper (UTF-16)
//
// Rules:
//   - DeviceDatabaseMutex is held for the whole of every table operation, and nothing else is
//     locked inside it (callbacks run after it is released). It is not recursive.
//   - The connection follows the current phone: when the current serial differs from the one
//     of the open file, the file is closed and the current phone's file opened, so one phone's
//     data never lands in another phone's file. With no current phone the connection is closed
//     and every statement fails with the wrapper's "database not open" error.
//   - The file and its folders are private (0600 / 0700); the serial becomes one safe path
//     component, so no serial can name a file outside the data folder.
//   - Texts are bound and read as UTF-16; the program's narrow texts are converted at the edge.
//   - The write-ahead log is copied back into the file off the writer's path: once a commit
//     leaves 1,000 pages or more in the log, a passive checkpoint runs on a thread and connection
//     of its own (WalCheckpointer), so no table operation waits for the copy and its disk flushes.
//     Only a commit that leaves 4,000 pages (the copies beside a long run of writes do not catch
//     up) copies the log back itself. Closing the file waits for a running checkpoint. Durability
//     is unchanged: a commit is in the log, and the log is flushed before it is copied back.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/sqlite/cppsqlite3.h"

namespace kesto::phonedata {

// Schema versions kept in the meta table.
inline constexpr int32_t kSmsTableVersion = 1;
inline constexpr int32_t kContactsTableVersion = 3;

// Runs passive checkpoints of one database file's write-ahead log, one at a time, each on a thread
// with a connection of its own. A request while one runs is dropped: the next commit asks again.
class WalCheckpointer {
public:
    WalCheckpointer() = default;
    ~WalCheckpointer() { Wait(); }
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // Starts a checkpoint of `file` unless one is running.
    void Request(const std::string& file);
    // Returns once no checkpoint runs.
    void Wait();
    // Checkpoints started so far (for tests).
    int Started() const { return started_.load(); }

private:
    std::mutex lock_;
    std::thread thread_;
    std::atomic<bool> busy_{false};
    std::atomic<int> started_{0};
};

class DeviceDatabase : public CppSQLite3DB {
public:
    DeviceDatabase() = default;
    // Closes the file (a failure is logged).
    ~DeviceDatabase() override;

    // True once the current phone's file is open and its schema prepared.
    bool IsOpened() const { return opened_; }
    // The serial whose file is open (empty when closed).
    const std::wstring& OpenedSerial() const { return serial_; }
    WalCheckpointer& Checkpointer() { return checkpointer_; }
    // Whether a transaction is open on the connection. SQLite ends one by itself after some
    // failures (a full disk, an I/O error), so a caller's own record of it can be out of date.
    bool InTransaction() const;

private:
    friend void OpenDeviceDatabase(DeviceDatabase* database);
    void CloseFile();

    bool opened_ = false;
    std::wstring serial_;
    WalCheckpointer checkpointer_;  // declared last: destroyed (and waited for) after the file closes
};

// The mutex of every table operation.
std::mutex& DeviceDatabaseMutex();

// The connection, created (closed) on first use. Call with DeviceDatabaseMutex held.
DeviceDatabase* GetDeviceDatabase();

// Opens the current phone's file when it is not the open one (see the rules above). Logs and
// leaves the connection closed when no phone is current. Failures while opening or preparing
// the schema throw CppSQLite3Exception and leave the connection closed. Call with the mutex held.
void OpenDeviceDatabase(DeviceDatabase* database);

// Closes and deletes the connection (takes the mutex itself, so no operation is running); the
// next operation opens the file of whatever phone is current then.
void ReleaseDatabase();

// The file of a phone: <data root><safe serial>kesto.db, or <data root>kesto.db for "?".
std::filesystem::path DeviceDatabasePath(const std::wstring& serial);

// Schema steps, run on an open connection; wrapper exceptions pass to the caller.
void PrepareDeviceSchema(DeviceDatabase& database);
void DropContactTables(DeviceDatabase& database);
void InsertContactsMeta(DeviceDatabase& database);
void UpdateContactsMetaVersion(DeviceDatabase& database);
// The stored contacts version: -1 without a row, 0 for a null value.
int32_t QueryContactsMetaVersion(DeviceDatabase& database);

// Narrow "ANSI" text to and from the UTF-16 the database holds.
std::u16string AnsiToU16(const std::string& text);
std::string U16ToAnsi(const std::u16string& text);

// The transaction of one table operation: Begin() runs "begin transaction;", Commit() "commit
// transaction;"; a transaction still open when the operation fails is rolled back.
class TableTransaction {
public:
    explicit TableTransaction(DeviceDatabase& database) : database_(database) {}
    void Begin();
    void Commit();
    bool IsOpen() const { return open_; }
    void RollbackIfOpen();

private:
    DeviceDatabase& database_;
    bool open_ = false;
};

// Logs a wrapper exception of the named operation (two lines: the error, then the name).
void LogDatabaseException(const CppSQLite3Exception& error, const char* operationName);

// Runs one table operation: takes DeviceDatabaseMutex, opens the current phone's file and calls
// body(database, transaction). A CppSQLite3Exception rolls an open transaction back, is logged
// with the operation's name and makes the result false. Other exceptions pass to the caller
// (after the rollback and with the mutex released).
// The contacts table's sort-order index (as the schema creates it), when it is missing.
void CreateContactsOrderIndex(DeviceDatabase& database);

template <typename Body>
bool RunDatabaseOperation(const char* operationName, Body&& body) {
    std::lock_guard<std::mutex> lock(DeviceDatabaseMutex());
    DeviceDatabase* database = GetDeviceDatabase();
    TableTransaction transaction(*database);
    try {
        OpenDeviceDatabase(database);
        body(*database, transaction);
        return true;
    } catch (const CppSQLite3Exception& error) {
        transaction.RollbackIfOpen();
        LogDatabaseException(error, operationName);
        return false;
    } catch (...) {
        transaction.RollbackIfOpen();
        throw;
    }
}

}  // namespace kesto::phonedata
