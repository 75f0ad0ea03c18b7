#pragma once
// The contacts snapshot tables of the per-device cache database: one row per phone contact
// (raw id, version, name, properties JSON, sort key) and one row per contact group.
//
// Every operation holds DeviceDatabaseMutex for its table work, opens the current phone's file
// first and logs and swallows the wrapper's errors (a failed batch leaves the table as it was).
// The result tells whether the operation's statements all succeeded.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "phonedata/contacts/contact.h"
#include "phonedata/contacts/contact_group.h"
#include "phonedata/contacts/contacts_processors.h"

namespace kesto::phonedata {

// A contact's snapshot row with its texts ready to bind, so that a batch is built outside the
// database's mutex (its properties read the contact's photo file).
struct ContactRowText {
    int32_t rawId = 0;
    int32_t version = 0;
    std::u16string name;
    std::u16string properties;
    std::u16string sortKey;
    bool update = false;  // stored as updateBatch stores it (else as addBatch)

    static ContactRowText Of(const CContact& contact, bool update);
};

class ContactsDBOperator {
public:
    ContactsDBOperator() = delete;

    static bool queryContactSnapshotVersion(std::vector<ContactVersion>& out);
    // Inserts the contacts; a raw id that is already stored has its row replaced.
    static bool addBatch(const std::vector<const CContact*>& contacts);
    static bool delBatch(const std::vector<int32_t>& rawIds);
    static bool updateContact(const CContact& contact);
    static bool updateBatch(const std::vector<const CContact*>& contacts);
    // The rows of several pages in one transaction, each stored as addBatch or updateBatch
    // stores it, in this order.
    static bool storeRows(const std::vector<const ContactRowText*>& rows);
    // Drops the sort-order index (false) or builds it again in one pass (true). Many rows stored
    // in a row (a first sync) each dirty a page of the index in every transaction, which grows
    // faster than the rows; opening the file builds the index when it is missing.
    static bool setOrderIndex(bool present);
    // Every row whose raw id is not in `excluded`, ascending by sort key, rebuilt as a contact
    // (with its raw id and version) and handed to the callback. The rows are read first; the
    // callback runs after DeviceDatabaseMutex is released, so it may use the database and take
    // its own locks. A row whose properties are not readable is logged and skipped.
    static bool queryAllContacts(const std::vector<int32_t>& excluded, IQueryContactsCallBack* callback);
    // The raw id and version of every row whose raw id is not in `excluded`, in the order of
    // queryAllContacts (ascending by sort key), without reading the properties.
    static bool queryContactOrder(const std::vector<int32_t>& excluded, std::vector<ContactVersion>& out);
    // The rows of these raw ids rebuilt as queryAllContacts rebuilds them, by raw id (unreadable
    // rows skipped). The rows are read first; the contacts are built after the mutex is released.
    static bool queryContacts(const std::vector<int32_t>& rawIds,
                              std::unordered_map<int32_t, std::unique_ptr<CContact>>& out);
    static bool queryGroups(std::vector<std::unique_ptr<ContactGroup>>& out);
    static bool addGroups(const std::vector<const ContactGroup*>& groups);
    static bool deleteGroup(const ContactGroup* group);
    // Rewrites id, account and title of each group; the visible column is left alone.
    static bool updateGroups(const std::vector<const ContactGroup*>& groups);
};

}  // namespace kesto::phonedata
