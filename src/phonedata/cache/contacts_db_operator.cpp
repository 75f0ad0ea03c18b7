/*
 * Reads and writes the contacts and groups tables through RunDatabaseOperation, which hands each
 * lambda the database and a transaction object and gives back the bool result. The row-by-row
 * writers call Begin, prepare their statements, bind and execute per entry, and Commit last, so an
 * exception on the way skips the commit. Full contacts are read in two stages: ReadSnapshotRows
 * copies the rows out, then RebuildContact parses their JSON once the operation is over. Texts are
 * converted between ANSI and UTF-16 on their way in and out.
 */
#include "phonedata/cache/contacts_db_operator.h"

#include <optional>
#include <string>

#include "foundation/json/elements.h"
#include "foundation/log.h"
#include "phonedata/cache/device_database.h"
#include "phonedata/contacts/contact_json.h"

namespace kesto::phonedata {

namespace {

// Widens each char to one UTF-16 unit, which is right for ASCII only. That fits the SQL put
// together here from literals and numbers; contact and group texts go through AnsiToU16 instead.
std::u16string FromAscii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The raw id is the first place here but the last in kUpdateContact, so the two statements cannot
// share their binding code.
constexpr const char16_t* kInsertContact =
    u"insert or replace into contacts (raw_id , version , name ,  properties , sortkey ) values (? , "
    u"? , ? , ? , ? );";
// An update whose raw id has no row changes nothing and still succeeds, whereas kInsertContact
// would add the row.
constexpr const char16_t* kUpdateContact =
    u"update contacts set  version  = ?  , name = ? ,  properties = ?  , sortkey = ?  WHERE raw_id = ?  ; ";

// Binds in the order of kUpdateContact, with the raw id last because it belongs to the where
// clause. All five places are bound anew on each call, so a statement reused in a loop carries
// nothing over from the previous contact.
void BindContactUpdate(CppSQLite3Statement& statement, const CContact& contact) {
    std::string properties;
    ContactToPropertiesJson(properties, contact);
    statement.BindInt(1, contact.GetVersion());
    statement.BindText(2, AnsiToU16(contact.Name()));
    statement.BindText(3, AnsiToU16(properties));
    statement.BindText(4, AnsiToU16(contact.SortKey()));
    statement.BindInt(5, contact.GetId());
    statement.Execute();
}

// The five columns that inserting and updating a group both set, in the same places.
void BindGroupColumns(CppSQLite3Statement& statement, const ContactGroup& group) {
    // The sixth place is left to the caller because it differs: the visible flag when inserting,
    // the group id of the where clause when updating.
    statement.BindInt(1, group.groupId);
    statement.BindInt(2, group.accountId);
    statement.BindText(3, AnsiToU16(group.accountName));
    statement.BindText(4, AnsiToU16(group.accountType));
    statement.BindText(5, AnsiToU16(group.title));
}

// A row copied out of the query, so that its JSON can be parsed after the database operation has
// ended.
struct SnapshotRow {
    int32_t rawId = 0;
    int32_t version = 0;
    std::string properties;
};

// "(1,2,3)": a list of raw ids for an "in" clause.
std::string IdList(const std::vector<int32_t>& ids) {
    // An empty vector would give "()", so the callers test for that first and either return or
    // leave the clause out.
    std::string list = "(";
    for (size_t i = 0; i < ids.size(); ++i) list += (i ? "," : "") + std::to_string(ids[i]);
    return list + ")";
}

// The raw id, version and properties of every row the statement selects.
bool ReadSnapshotRows(const char* operationName, const std::string& sql, std::vector<SnapshotRow>& rows) {
    return RunDatabaseOperation(operationName, [&](DeviceDatabase& db, TableTransaction&) {
        CppSQLite3Query query = db.Query(FromAscii(sql));
        for (; !query.Eof(); query.Next()) {
            rows.push_back(SnapshotRow{query.GetIntOrDefault(u"raw_id"), query.GetIntOrDefault(u"version"),
                                       U16ToAnsi(query.GetTextOrDefault(u"properties"))});
        }
    });
}

// The contact a snapshot row holds, with its raw id and version; null (logged) when the
// properties are not readable.
std::unique_ptr<CContact> RebuildContact(const SnapshotRow& row, const char* operationName) {
    auto contact = std::make_unique<CContact>();
    // Only a JSON error counts as an unreadable row; any other exception goes on to the caller. A
    // contact that was half filled by then is freed with its unique_ptr.
    try {
        PropertiesJsonToContact(row.properties, *contact);
    } catch (const json::Exception&) {
        KLOG_ERROR("%s skips the unreadable snapshot row %d", operationName, row.rawId);
        return nullptr;
    }
    // Set after the parsing, so the row's own columns win over anything the JSON may have put
    // there.
    contact->SetId(row.rawId);
    contact->SetVersion(row.version);
    return contact;
}

}  // namespace

bool ContactsDBOperator::queryContactSnapshotVersion(std::vector<ContactVersion>& out) {
    return RunDatabaseOperation(
        "ContactsDBOperator::queryContactSnapshotVersion", [&](DeviceDatabase& db, TableTransaction&) {
            // The columns are read by position below, so 0 and 1 have to keep matching the order
            // of this select.
            CppSQLite3Query query = db.Query(u"select raw_id , version from contacts ;");
            for (; !query.Eof(); query.Next())
                out.push_back(ContactVersion{query.GetIntOrDefault(0), query.GetIntOrDefault(1)});
        });
}

bool ContactsDBOperator::addBatch(const std::vector<const CContact*>& contacts) {
    return RunDatabaseOperation("ContactsDBOperator::addBatch", [&](DeviceDatabase& db,
                                                                    TableTransaction& tx) {
        // Without an open transaction SQLite would commit each row by itself, which is slow and
        // would leave half a batch behind after an error.
        tx.Begin();
        CppSQLite3Statement statement = db.Prepare(kInsertContact);
        // One string serves all the contacts, which relies on ContactToPropertiesJson replacing
        // what it held before.
        std::string properties;
        for (const CContact* contact : contacts) {
            if (!contact) continue;
            // The JSON is built inside the operation, so the database mutex is held meanwhile;
            // storeRows takes rows whose JSON is ready.
            ContactToPropertiesJson(properties, *contact);
            statement.BindInt(1, contact->GetId());
            statement.BindInt(2, contact->GetVersion());
            statement.BindText(3, AnsiToU16(contact->Name()));
            statement.BindText(4, AnsiToU16(properties));
            statement.BindText(5, AnsiToU16(contact->SortKey()));
            statement.Execute();
        }
        tx.Commit();
    });
}

// Does all the JSON and text conversion in the caller's time, before storeRows. The result holds
// its own copies, so the contact may change or go away before the row is stored.
ContactRowText ContactRowText::Of(const CContact& contact, bool update) {
    std::string properties;
    ContactToPropertiesJson(properties, contact);
    return ContactRowText{contact.GetId(), contact.GetVersion(), AnsiToU16(contact.Name()),
                          AnsiToU16(properties), AnsiToU16(contact.SortKey()), update};
}

bool ContactsDBOperator::storeRows(const std::vector<const ContactRowText*>& rows) {
    if (rows.empty()) return true;
    return RunDatabaseOperation("ContactsDBOperator::storeRows", [&](DeviceDatabase& db, TableTransaction& tx) {
        tx.Begin();
        // Each statement is prepared at the first row that needs it and then reused, so a batch of
        // updates alone never prepares the insert. Order matters for a repeated raw id: an insert
        // of 7 followed by an update of 7 ends with the update's values, while the other way round
        // the insert's values stay.
        std::optional<CppSQLite3Statement> insert, update;
        for (const ContactRowText* row : rows) {
            if (!row) continue;
            if (row->update) {
                if (!update) update.emplace(db.Prepare(kUpdateContact));
                update->BindInt(1, row->version);
                update->BindText(2, row->name);
                update->BindText(3, row->properties);
                update->BindText(4, row->sortKey);
                update->BindInt(5, row->rawId);
                update->Execute();
            } else {
                if (!insert) insert.emplace(db.Prepare(kInsertContact));
                insert->BindInt(1, row->rawId);
                insert->BindInt(2, row->version);
                insert->BindText(3, row->name);
                insert->BindText(4, row->properties);
                insert->BindText(5, row->sortKey);
                insert->Execute();
            }
        }
        tx.Commit();
    });
}

bool ContactsDBOperator::setOrderIndex(bool present) {
    // The index affects only the speed of the queries sorted by sortkey, not their result, so they
    // still work while it is dropped. Dropping it twice is no error because of "if exists".
    return RunDatabaseOperation("ContactsDBOperator::setOrderIndex", [&](DeviceDatabase& db, TableTransaction&) {
        if (present) CreateContactsOrderIndex(db);
        else db.Execute(u"DROP INDEX if exists contacts_order;");
    });
}

bool ContactsDBOperator::delBatch(const std::vector<int32_t>& rawIds) {
    // Nothing to delete counts as success, without opening the database. For the ids 3 and 8 the
    // statement ends in "raw_id in (3,8);", and ids that have no row are simply not matched.
    if (rawIds.empty()) return true;
    const std::string sql = "delete from contacts where raw_id in " + IdList(rawIds) + ";";
    return RunDatabaseOperation("ContactsDBOperator::delBatch",
                                [&](DeviceDatabase& db, TableTransaction&) { db.Execute(FromAscii(sql)); });
}

bool ContactsDBOperator::updateContact(const CContact& contact) {
    return RunDatabaseOperation("ContactsDBOperator::updateContact",
                                [&](DeviceDatabase& db, TableTransaction& tx) {
                                    tx.Begin();
                                    CppSQLite3Statement statement = db.Prepare(kUpdateContact);
                                    BindContactUpdate(statement, contact);
                                    tx.Commit();
                                });
}

bool ContactsDBOperator::updateBatch(const std::vector<const CContact*>& contacts) {
    return RunDatabaseOperation("ContactsDBOperator::updateBatch",
                                [&](DeviceDatabase& db, TableTransaction& tx) {
                                    // Opened once for the whole batch: if one contact fails, the
                                    // updates made before it are not committed either. Null
                                    // entries are passed over and do not fail the batch.
                                    tx.Begin();
                                    CppSQLite3Statement statement = db.Prepare(kUpdateContact);
                                    for (const CContact* contact : contacts)
                                        if (contact) BindContactUpdate(statement, *contact);
                                    tx.Commit();
                                });
}

bool ContactsDBOperator::queryAllContacts(const std::vector<int32_t>& excluded,
                                          IQueryContactsCallBack* callback) {
    if (!callback) return true;
    std::string sql = "select * from contacts ";
    // Excluding 4 and 9 gives "select * from contacts where raw_id not in (4,9) order by sortkey
    // asc;". With nothing excluded the where clause is left out altogether.
    if (!excluded.empty()) sql += "where raw_id not in " + IdList(excluded);
    sql += " order by sortkey asc;";
    std::vector<SnapshotRow> rows;
    const char* name = "ContactsDBOperator::queryAllContacts";
    const bool ok = ReadSnapshotRows(name, sql, rows);
    // The rows read before a failure are still handed on.
    for (const auto& row : rows)
        if (auto contact = RebuildContact(row, name)) callback->OnContactQueried(std::move(contact));
    // Tells only whether the reading succeeded; a row skipped as unreadable does not turn it
    // false.
    return ok;
}

bool ContactsDBOperator::queryContactOrder(const std::vector<int32_t>& excluded,
                                           std::vector<ContactVersion>& out) {
    // The where and order clauses have to stay the same as in queryAllContacts, or the two would
    // disagree on the order. This list also holds rows whose properties cannot be parsed, since it
    // never looks at them, so it can be longer than what the callback there receives.
    std::string sql = "select raw_id , version from contacts ";
    if (!excluded.empty()) sql += "where raw_id not in " + IdList(excluded);
    sql += " order by sortkey asc;";
    return RunDatabaseOperation(
        "ContactsDBOperator::queryContactOrder", [&](DeviceDatabase& db, TableTransaction&) {
            CppSQLite3Query query = db.Query(FromAscii(sql));
            for (; !query.Eof(); query.Next())
                out.push_back(ContactVersion{query.GetIntOrDefault(0), query.GetIntOrDefault(1)});
        });
}

bool ContactsDBOperator::queryContacts(const std::vector<int32_t>& rawIds,
                                       std::unordered_map<int32_t, std::unique_ptr<CContact>>& out) {
    if (rawIds.empty()) return true;
    std::vector<SnapshotRow> rows;
    const char* name = "ContactsDBOperator::queryContacts";
    const bool ok =
        ReadSnapshotRows(name, "select * from contacts where raw_id in " + IdList(rawIds) + ";", rows);
    // A raw id with no row, or with an unreadable one, gets no entry, so the caller has to look
    // each id up rather than count on it. The map is not cleared first; an entry already there for
    // a raw id that was read is replaced.
    for (const auto& row : rows)
        if (auto contact = RebuildContact(row, name)) out[row.rawId] = std::move(contact);
    return ok;
}

bool ContactsDBOperator::queryGroups(std::vector<std::unique_ptr<ContactGroup>>& out) {
    return RunDatabaseOperation(
        "ContactsDBOperator::queryGroups", [&](DeviceDatabase& db, TableTransaction&) {
            // Groups are appended to the vector as they are read, so after a failure it keeps
            // those read so far.
            CppSQLite3Query query = db.Query(u"select * from groups order by group_id ;");
            for (; !query.Eof(); query.Next()) {
                auto group = std::make_unique<ContactGroup>();
                group->groupId = query.GetIntOrDefault(u"group_id");
                group->accountId = query.GetIntOrDefault(u"account_id");
                group->accountName = U16ToAnsi(query.GetTextOrDefault(u"account_name"));
                group->accountType = U16ToAnsi(query.GetTextOrDefault(u"account_type"));
                group->title = U16ToAnsi(query.GetTextOrDefault(u"group_name"));
                // Only a stored 1 reads as visible; any other number, such as 2, becomes 0.
                // addGroups writes nothing but 1 and 0.
                group->visible = query.GetIntOrDefault(u"visible") == 1 ? 1 : 0;
                out.push_back(std::move(group));
            }
        });
}

bool ContactsDBOperator::addGroups(const std::vector<const ContactGroup*>& groups) {
    return RunDatabaseOperation(
        "ContactsDBOperator::addGroups", [&](DeviceDatabase& db, TableTransaction& tx) {
            tx.Begin();
            // A plain insert, unlike the one for contacts: if the table keeps group_id unique, a
            // group that is already stored fails the whole batch instead of being replaced.
            CppSQLite3Statement statement = db.Prepare(
                u"insert into groups (group_id , account_id , account_name ,  account_type , group_name , "
                u"visible) values (? , ? , ? , ?, ? , ? );");
            for (const ContactGroup* group : groups) {
                if (!group) continue;
                BindGroupColumns(statement, *group);
                statement.BindInt(6, group->visible ? 1 : 0);
                statement.Execute();
            }
            tx.Commit();
        });
}

bool ContactsDBOperator::deleteGroup(const ContactGroup* group) {
    // A null group counts as already gone, and so does an id without a row, since the delete then
    // matches nothing.
    if (!group) return true;
    const std::string sql = "delete from groups where group_id = " + std::to_string(group->groupId) + ";";
    return RunDatabaseOperation("ContactsDBOperator::deleteGroup",
                                [&](DeviceDatabase& db, TableTransaction&) { db.Execute(FromAscii(sql)); });
}

bool ContactsDBOperator::updateGroups(const std::vector<const ContactGroup*>& groups) {
    return RunDatabaseOperation("ContactsDBOperator::updateGroups", [&](DeviceDatabase& db,
                                                                        TableTransaction& tx) {
        tx.Begin();
        // The group id is both written and matched: places 1 and 6 get the same value, so a row
        // keeps its id and only the account columns and the title can change. A group that is not
        // stored is not added.
        CppSQLite3Statement statement = db.Prepare(
            u"update groups set  group_id  = ?  , account_id = ? ,  account_name = ?   , account_type = ? , "
            u"group_name = ?  WHERE group_id = ?  ; ");
        for (const ContactGroup* group : groups) {
            if (!group) continue;
            BindGroupColumns(statement, *group);
            statement.BindInt(6, group->groupId);
            statement.Execute();
        }
        tx.Commit();
    });
}

}  // namespace kesto::phonedata
