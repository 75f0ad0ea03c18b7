/*
 * Stores, changes and reads SMS rows in the current phone's cache database. Each table operation
 * reaches SQLite through RunDatabaseOperation, directly or through a helper: it holds the database
 * mutex while the lambda runs, opens the phone's file and turns a wrapper exception into a logged
 * false. The methods here drop that result, so a caller can't tell a failed call from one that
 * found nothing. Batch writes open a transaction inside the lambda, while single-row writes rely
 * on SQLite's implicit one. Texts become UTF-16 when bound and narrow again when read.
 */
#include "phonedata/cache/sms_db_operator.h"

#include <mutex>
#include <string>

#include "foundation/log.h"
#include "phonedata/cache/device_database.h"

namespace kesto::phonedata {

namespace {

std::unique_ptr<SmsDBOperator> g_instance;
// Guards only the g_instance pointer. The table operations don't take it; DeviceDatabaseMutex
// serialises them.
std::mutex g_instanceLock;

// The update statement keeps the whitespace of the table's original text.
std::u16string UpdateStatement() {
    const std::u16string gap = u" " + std::u16string(22, u'\t') + u"   ";
    std::u16string sql = u"update sms set address=?, person=?,";
    // Placeholders are numbered by position, so the order here fixes the indexes in BindUpdate:
    // address is 1, locked is 12 and the id of the where clause is 13.
    for (const char16_t* piece : {u"date_sent=?,", u"protocol=?,", u"read=?,", u"status=?,", u"type=?,",
                                  u"reply_path_present=?,", u"subject=?,", u"body=?,", u"service_center=?,",
                                  u"locked=? where id=?;"})
        sql += gap + piece;
    return sql;
}

// Runs the UpdateStatement() text for one record. Every parameter is bound again on each call, so
// a statement reused for a batch carries no value over from the previous record.
void BindUpdate(CppSQLite3Statement& statement, const SmsInfo& r) {
    statement.BindText(1, AnsiToU16(r.address));
    statement.BindInt(2, r.person);
    // Bound as a double because milliseconds since 1970 don't fit an int32_t, whose limit of
    // 2,147,483,647 ms is reached after about 25 days.
    statement.BindDouble(3, r.sentDate);
    statement.BindInt(4, r.protocol);
    statement.BindInt(5, r.read);
    statement.BindInt(6, r.status);
    statement.BindInt(7, r.type);
    statement.BindInt(8, r.replyPathPresent);
    statement.BindText(9, AnsiToU16(r.subject));
    statement.BindText(10, AnsiToU16(r.body));
    statement.BindText(11, AnsiToU16(r.serviceCenter));
    statement.BindInt(12, r.locked);
    statement.BindInt(13, r.id);
    statement.Execute();
}

// Expects a "select *" row. The numeric indexes are zero-based positions in the sms table (id 0,
// person 2, locked 12), so a column inserted in the middle of the table would shift them; the
// columns read by name would not move.
std::unique_ptr<SmsInfo> ReadRow(const CppSQLite3Query& q) {
    auto r = std::make_unique<SmsInfo>();
    r->id = q.GetIntOrDefault(0);
    r->address = U16ToAnsi(q.GetTextOrDefault(u"address"));
    r->person = q.GetIntOrDefault(2);
    r->sentDate = q.GetDoubleOrDefault(u"date_sent", 0);
    r->protocol = q.GetIntOrDefault(4);
    r->read = q.GetIntOrDefault(5);
    r->status = q.GetIntOrDefault(6);
    r->type = q.GetIntOrDefault(7);
    r->replyPathPresent = q.GetIntOrDefault(8);
    r->subject = U16ToAnsi(q.GetTextOrDefault(u"subject"));
    r->body = U16ToAnsi(q.GetTextOrDefault(u"body"));
    r->serviceCenter = U16ToAnsi(q.GetTextOrDefault(u"service_center"));
    r->locked = q.GetIntOrDefault(12);
    return r;
}

// Appends to `out` without clearing it, and rows read before a failure stay there.
// RunDatabaseOperation handles the wrapper's exceptions; the catch here stops the others, so a
// query lets neither kind reach its caller.
void Query(const char* name, const char16_t* sql, std::vector<std::unique_ptr<SmsInfo>>& out) {
    try {
        RunDatabaseOperation(name, [&](DeviceDatabase& db, TableTransaction&) {
            for (CppSQLite3Query q = db.Query(sql); !q.Eof(); q.Next()) out.push_back(ReadRow(q));
        });
    } catch (...) {
        KLOG_DEBUG("%s throw exceptions", name);
    }
}

}  // namespace

SmsDBOperator* SmsDBOperator::GetInstance() {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    if (!g_instance) g_instance = std::make_unique<SmsDBOperator>();
    return g_instance.get();
}

// Pointers handed out by GetInstance() are invalid afterwards. The next GetInstance() creates a
// new object, and the database connection is not affected.
void SmsDBOperator::ReleaseInstance() {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    g_instance.reset();
}

// Writes the batch in one transaction, so either all of its records are stored or none. A record
// whose id is already in the table replaces that whole row, and if an id occurs twice in the batch
// the later record wins.
void SmsDBOperator::add(const std::vector<SmsInfo*>& records) {
    if (records.empty()) return;
    RunDatabaseOperation("SmsDBOperator::add.", [&](DeviceDatabase& db, TableTransaction& tx) {
        tx.Begin();
        CppSQLite3Statement s = db.Prepare(u"insert or replace into sms values(?,?,?,?,?,?,?,?,?,?,?,?,?);");
        for (const SmsInfo* r : records) {
            if (!r) continue;
            // Here id is parameter 1, as in the table, so the other fields sit one higher than in
            // BindUpdate: locked is 13, not 12.
            s.BindInt(1, r->id);
            s.BindText(2, AnsiToU16(r->address));
            s.BindInt(3, r->person);
            s.BindDouble(4, r->sentDate);
            s.BindInt(5, r->protocol);
            s.BindInt(6, r->read);
            s.BindInt(7, r->status);
            s.BindInt(8, r->type);
            s.BindInt(9, r->replyPathPresent);
            s.BindText(10, AnsiToU16(r->subject));
            s.BindText(11, AnsiToU16(r->body));
            s.BindText(12, AnsiToU16(r->serviceCenter));
            s.BindInt(13, r->locked);
            s.Execute();
        }
        tx.Commit();
    });
}

// The id can be put straight into the text because it is an integer, which also keeps the SQL pure
// ASCII for the char-by-char widening below.
void SmsDBOperator::del(int32_t id) {
    const std::string sql = "delete from sms where id = " + std::to_string(id) + ";";
    RunDatabaseOperation("SmsDBOperator::del one sms.", [&](DeviceDatabase& db, TableTransaction&) {
        db.Execute(std::u16string(sql.begin(), sql.end()));
    });
}

// Prepares the delete once and runs it for each id inside one transaction; an id without a row
// deletes nothing and is no error.
void SmsDBOperator::del(const std::vector<int32_t>& ids) {
    if (ids.empty()) return;
    RunDatabaseOperation("SmsDBOperator::del.", [&](DeviceDatabase& db, TableTransaction& tx) {
        tx.Begin();
        CppSQLite3Statement s = db.Prepare(u"delete from sms where id = ?;");
        for (const int32_t id : ids) {
            s.BindInt(1, id);
            s.Execute();
        }
        tx.Commit();
    });
}

void SmsDBOperator::queryAll(std::vector<std::unique_ptr<SmsInfo>>& out) {
    Query("SmsDBOperator::queryAll.", u"select * from sms order by date_sent desc;", out);
}

// Hands ownership over: each released pointer must be deleted by the caller.
void SmsDBOperator::queryAll(std::vector<SmsInfo*>& out) {
    std::vector<std::unique_ptr<SmsInfo>> rows;
    queryAll(rows);
    for (auto& r : rows) out.push_back(r.release());
}

void SmsDBOperator::queryAllSortById(std::vector<std::unique_ptr<SmsInfo>>& out) {
    Query("SmsDBOperator::queryAllSortById.", u"select * from sms order by id desc;", out);
}

// Selects three columns only, so the indexes differ from ReadRow: read is 2 here but 5 in a full
// row.
void SmsDBOperator::queryListKeys(std::vector<SmsListKey>& out) {
    try {
        RunDatabaseOperation("SmsDBOperator::queryListKeys.", [&](DeviceDatabase& db, TableTransaction&) {
            const char16_t* sql = u"select id, date_sent, read from sms order by id desc;";
            for (CppSQLite3Query q = db.Query(sql); !q.Eof(); q.Next())
                out.push_back(SmsListKey{q.GetIntOrDefault(0), q.GetDoubleOrDefault(u"date_sent", 0),
                                         q.GetIntOrDefault(2)});
        });
    } catch (...) {
        KLOG_DEBUG("SmsDBOperator::queryListKeys. throw exceptions");
    }
}

// Changes just these two columns, leaving the rest of the row as stored. An id that is not in the
// table changes nothing and is not reported.
void SmsDBOperator::updateStatus(int32_t id, int32_t status, int32_t type) {
    RunDatabaseOperation("SmsDBOperator::updateStatus.", [&](DeviceDatabase& db, TableTransaction&) {
        CppSQLite3Statement s = db.Prepare(u"update sms set status=?, type=? where id=?;");
        s.BindInt(1, status);
        s.BindInt(2, type);
        s.BindInt(3, id);
        s.Execute();
    });
}

void SmsDBOperator::update(const SmsInfo& record) {
    RunDatabaseOperation("SmsDBOperator::update one sms.", [&](DeviceDatabase& db, TableTransaction&) {
        CppSQLite3Statement s = db.Prepare(UpdateStatement());
        BindUpdate(s, record);
    });
}

// Null records are skipped. A failure at any record rolls back the updates already made for the
// earlier ones.
void SmsDBOperator::update(const std::vector<SmsInfo*>& records) {
    if (records.empty()) return;
    RunDatabaseOperation("SmsDBOperator::update.", [&](DeviceDatabase& db, TableTransaction& tx) {
        tx.Begin();
        CppSQLite3Statement s = db.Prepare(UpdateStatement());
        for (const SmsInfo* r : records)
            if (r) BindUpdate(s, *r);
        tx.Commit();
    });
}

}  // namespace kesto::phonedata
