/*
 * Plays the contacts side of the simulated phone: an in-memory book of contacts and groups that
 * answers link requests under one command number. A request enters through the hook, is dispatched
 * on its subcommand, and comes back as one or more reply packets. A version sync hands out ids and
 * versions, a data sync then fetches the chosen contacts in pages, and saves, deletes, new groups
 * and restores change the book. One non-recursive mutex guards the book, the scripted failures and
 * the traffic record, so helpers that need it held are called with the lock taken, and methods
 * that take it themselves must be called without it.
 */
#include "phonesim/contacts/contacts_phone.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <sstream>
#include <thread>

#include "foundation/json/elements.h"
#include "foundation/json/reader.h"
#include "foundation/json/writer.h"
#include "foundation/text/base64.h"

namespace kesto::phonesim {

namespace {

// Requests and replies share this command number; the subcommand tells the operations apart, and a
// reply repeats the subcommand it answers.
constexpr int kContacts = 0x20;

// The ids of a reply's {"id": n} objects, comma-separated.
std::string JoinedIds(json::Array& items) {
    // The text is empty only before the first id, so the comma goes between ids and not in front:
    // ids 4 and 7 give "4,7".
    std::string text;
    for (auto it = items.Begin(); it != items.End(); ++it)
        text += (text.empty() ? "" : ",") + std::to_string(static_cast<int32_t>(it->AsObject()["id"].AsNumber().Value()));
    return text;
}

std::string Write(const json::Object& o) {
    std::ostringstream out;
    json::Writer::WriteObject(o, out);
    return out.str();
}

// Malformed text gives an empty object, without the members read before the error, so a handler
// goes on as if the request had carried no fields.
json::Object ReadObject(const std::string& text) {
    json::Object o;
    try {
        std::istringstream in(text);
        json::Reader::ReadObject(o, in);
    } catch (const json::Exception&) {
        return json::Object();
    }
    return o;
}

// Malformed text gives an empty array, so a restore with unreadable content stores nothing and
// reports a count of 0.
json::Array ReadArray(const std::string& text) {
    json::Array a;
    try {
        std::istringstream in(text);
        json::Reader::ReadArray(a, in);
    } catch (const json::Exception&) {
        return json::Array();
    }
    return a;
}

// Order and duplicates are kept: an id asked for twice in a data sync is returned twice.
std::vector<int32_t> Ids(json::Array& array) {
    std::vector<int32_t> ids;
    for (auto it = array.Begin(); it != array.End(); ++it)
        ids.push_back(static_cast<int32_t>(it->AsNumber().Value()));
    return ids;
}

// The phone's items, their text under `dataKey` ("data"; "street" of an address, "companyName" of
// an organisation).
json::Array Items(const std::vector<SimItem>& items, const char* dataKey = "data") {
    json::Array array;
    for (const auto& item : items) {
        json::Object o;
        o["type"] = json::Number(item.type);
        o[dataKey] = json::String(item.data);
        o["pref"] = json::Boolean(item.primary);
        o["label"] = json::String(item.label);
        array.Insert(o);
    }
    return array;
}

// Reads the form a save sends, where the text is under "data" for addresses and organisations too,
// unlike the replies, which name it "street" and "companyName".
std::vector<SimItem> ReadItems(json::Object& o, const char* key) {
    std::vector<SimItem> items;
    json::Array& array = o[key].AsArray();
    for (auto it = array.Begin(); it != array.End(); ++it) {
        json::Object& item = it->AsObject();
        SimItem s;
        s.type = static_cast<int>(item["type"].AsNumber().Value());
        s.data = item["data"].AsString().Value();
        s.label = item["label"].AsString().Value();
        s.primary = item["pref"].AsBoolean().Value();
        items.push_back(s);
    }
    return items;
}

// A figure that the cloud's restore form writes as a number and the CSV import as text.
double Figure(const json::UnknownElement& element) {
    // The number is tried first; an exception there means another type, and the text is tried
    // next. "2" gives 2, text that does not start with a number gives 0 through atof, and if both
    // conversions throw the result is 0.
    try {
        return element.AsConstNumber().Value();
    } catch (const json::Exception&) {
    }
    try {
        return std::atof(element.AsConstString().Value().c_str());
    } catch (const json::Exception&) {
    }
    return 0;
}

// Items of a restore: "type", "label", the text under `dataKey` (else under `otherDataKey`) and the
// primary flag ("primary" of the cloud's form, "pref" of the CSV import's).
std::vector<SimItem> ReadRestoreItems(json::Object& o, const char* key, const char* dataKey,
                                      const char* otherDataKey = nullptr) {
    std::vector<SimItem> items;
    json::Array& array = o[key].AsArray();
    for (auto it = array.Begin(); it != array.End(); ++it) {
        json::Object& item = it->AsObject();
        SimItem s;
        s.type = static_cast<int>(Figure(item["type"]));
        s.data = item[dataKey].AsString().Value();
        // The second key counts only when the first gave no text; an address with an empty
        // "street" takes its "pobox".
        if (s.data.empty() && otherDataKey) s.data = item[otherDataKey].AsString().Value();
        s.label = item["label"].AsString().Value();
        // Either flag is enough, so a form that carries just one of the two keys is decided by
        // that key.
        s.primary = Figure(item["primary"]) != 0 || Figure(item["pref"]) != 0;
        items.push_back(s);
    }
    return items;
}

// Names are picked by index modulo the table size, so adding, removing or reordering entries
// changes the contacts a given seed produces.
const char* const kSurnames[] = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周", "吴", "徐", "孙"};
const char* const kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊",
                              "军", "洋", "勇", "艳", "杰", "涛", "明"};
const char* const kFirst[] = {"Tom", "Anna", "Lee", "Mary", "John", "Kate", "Paul", "Lucy", "Mark", "Emma"};
const char* const kLast[] = {"Smith", "Brown", "Wilson", "Taylor", "Clark", "Hall", "Young", "King"};

// The bytes are random filler, not a real picture, between 2048 and 6143 of them (2048 plus at
// most 4095). Seeding from both the seed and the id gives the same contact the same photo on each
// run.
std::string Photo(int32_t rawId, uint32_t seed) {
    std::mt19937 random(seed * 7919u + static_cast<uint32_t>(rawId));
    std::string bytes(2048 + random() % 4096, '\0');
    for (auto& b : bytes) b = static_cast<char>(random());
    return bytes;
}

}  // namespace

// Leaves the work to the assignment, which does the locking; the new phone has a mutex of its own.
ContactsPhone::ContactsPhone(const ContactsPhone& other) { *this = other; }

ContactsPhone& ContactsPhone::operator=(const ContactsPhone& other) {
    // Must come before the lock: locking the same mutex twice in one scoped_lock is undefined.
    if (this == &other) return *this;
    // Both mutexes are taken together with deadlock avoidance, so one thread assigning a to b
    // while another assigns b to a cannot block each other for good.
    std::scoped_lock guard(mutex_, other.mutex_);
    // The mutex rules out a defaulted copy, so a member added to the class has to be added to this
    // list as well. Scripted failures, traffic and the journal are copied along with the book.
    contacts_ = other.contacts_;
    groups_ = other.groups_;
    nextRawId_ = other.nextRawId_;
    nextGroupId_ = other.nextGroupId_;
    pageSize_ = other.pageSize_;
    refuseNewGroups_ = other.refuseNewGroups_;
    emptyRestoreReplies_ = other.emptyRestoreReplies_;
    restoredInRun_ = other.restoredInRun_;
    keepDeletedIds_ = other.keepDeletedIds_;
    failDeletes_ = other.failDeletes_;
    deleteDelay_ = other.deleteDelay_;
    traffic_ = other.traffic_;
    journal_ = other.journal_;
    return *this;
}

// Builds a contact from the seed and its id alone, with a generator of its own, so contact 5 is
// the same in a book of 5 or of 500. The order of the random() calls is part of the result: an
// extra call shifts each value drawn after it.
SimContact ContactsPhone::GeneratedContact(int32_t rawId, uint32_t seed) {
    std::mt19937 random(seed * 104729u + static_cast<uint32_t>(rawId));
    SimContact c;
    c.rawId = rawId;
    c.version = 1;
    // About two contacts in three get a Chinese name, the rest an English one.
    if (random() % 3 != 0) {
        c.lastName = kSurnames[random() % std::size(kSurnames)];
        c.firstName = kGiven[random() % std::size(kGiven)];
        if (random() % 2) c.firstName += kGiven[random() % std::size(kGiven)];
    } else {
        c.lastName = kLast[random() % std::size(kLast)];
        // The leading space is needed because the display name joins last and first name with
        // nothing between: "Smith" and " Tom" give "Smith Tom", while Chinese names are meant to
        // run together.
        c.firstName = std::string(" ") + kFirst[random() % std::size(kFirst)];
    }
    const int numbers = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < numbers; ++i) {
        // The range 10000000 to 99999999 keeps this part at eight digits, so the whole number has
        // eleven: "13", one digit, then these eight. The split below relies on that length.
        const unsigned n = 10000000u + random() % 90000000u;
        std::string number = "13" + std::to_string(random() % 10) + std::to_string(n);
        // One number in four is written with dashes, cut after three and seven digits:
        // "13512345678" becomes "135-1234-5678".
        if (random() % 4 == 0)
            number = number.substr(0, 3) + "-" + number.substr(3, 4) + "-" + number.substr(7);
        // The first number is type 2 and primary; further ones get a type from 1 to 3 and are not
        // primary.
        c.numbers.push_back(SimItem{i == 0 ? 2 : static_cast<int>(1 + random() % 3), number, "", i == 0});
    }
    if (random() % 3 == 0)
        c.emails.push_back(SimItem{1, "user" + std::to_string(rawId) + "@example.org", "", false});
    if (random() % 5 == 0) c.organizations.push_back(SimItem{1, "Company " + std::to_string(random() % 100), "", false});
    // Photo has its own generator, so whether a contact has a photo does not disturb the other
    // values.
    if (rawId % 10 == 0) c.photo = Photo(rawId, seed);
    // Gives group 1, 2 or 3, the ids Generated creates: contact 7 goes to 1 + 7 % 3 = 2.
    c.groups.push_back(static_cast<int32_t>(1 + rawId % 3));
    return c;
}

// Contact ids run from 1 to count; a count of 0 leaves a book with just the three groups.
ContactsPhone ContactsPhone::Generated(int count, uint32_t seed) {
    ContactsPhone phone;
    phone.PutGroup(SimGroup{1, "Family"});
    phone.PutGroup(SimGroup{2, "Friends"});
    phone.PutGroup(SimGroup{3, "Work"});
    for (int32_t id = 1; id <= count; ++id) phone.Put(GeneratedContact(id, seed));
    return phone;
}

void ContactsPhone::Put(const SimContact& contact) {
    std::lock_guard<std::mutex> guard(mutex_);
    contacts_[contact.rawId] = contact;
    // Keeps later ids clear of the stored ones: with the next id at 10, putting contact 40 moves
    // it to 41, while putting contact 5 leaves it at 10.
    nextRawId_ = std::max(nextRawId_, contact.rawId + 1);
}

// The next id is not lowered, so the id of a removed contact is not handed out again.
bool ContactsPhone::Remove(int32_t rawId) {
    std::lock_guard<std::mutex> guard(mutex_);
    return contacts_.erase(rawId) > 0;
}

// Plays an edit made on the phone. The raised version is what a version sync shows as a change; an
// empty name raises the version and leaves the name alone.
bool ContactsPhone::Touch(int32_t rawId, const std::string& newLastName) {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto it = contacts_.find(rawId);
    if (it == contacts_.end()) return false;
    ++it->second.version;
    if (!newLastName.empty()) {
        it->second.lastName = newLastName;
        // Without this the display name would be the new last name followed by the old first name.
        it->second.firstName.clear();
    }
    return true;
}

void ContactsPhone::PutGroup(const SimGroup& group) {
    std::lock_guard<std::mutex> guard(mutex_);
    groups_[group.id] = group;
    nextGroupId_ = std::max(nextGroupId_, group.id + 1);
}

void ContactsPhone::RemoveGroup(int32_t id) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Contacts keep the removed id in their group list; ContactObject leaves it out when it writes
    // them.
    groups_.erase(id);
}

std::optional<SimContact> ContactsPhone::Get(int32_t rawId) const {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto it = contacts_.find(rawId);
    if (it == contacts_.end()) return std::nullopt;
    return it->second;
}

size_t ContactsPhone::Size() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return contacts_.size();
}

std::vector<int32_t> ContactsPhone::RawIds() const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<int32_t> ids;
    for (const auto& [id, c] : contacts_) ids.push_back(id);
    return ids;
}

void ContactsPhone::SetPageSize(int pageSize) {
    std::lock_guard<std::mutex> guard(mutex_);
    // A page size of 0 would keep the loop in DataSync from advancing, so at least 1 is stored.
    pageSize_ = std::max(pageSize, 1);
}

void ContactsPhone::RefuseNewGroups(bool refuse) {
    std::lock_guard<std::mutex> guard(mutex_);
    refuseNewGroups_ = refuse;
}

void ContactsPhone::AnswerRestoresEmpty(bool empty) {
    std::lock_guard<std::mutex> guard(mutex_);
    emptyRestoreReplies_ = empty;
}

void ContactsPhone::KeepNextDeletedIds(int count) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Counts single ids, used up across delete requests, whereas FailNextDeletes counts whole
    // requests.
    keepDeletedIds_ = std::max(count, 0);
}

void ContactsPhone::FailNextDeletes(int count) {
    std::lock_guard<std::mutex> guard(mutex_);
    failDeletes_ = std::max(count, 0);
}

void ContactsPhone::SetDeleteDelay(std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> guard(mutex_);
    deleteDelay_ = delay;
}

// The callback runs inside Save and Delete with the mutex held, so it must not call back into a
// method of this phone that locks. An empty function turns the journal off.
void ContactsPhone::SetJournal(std::function<void(const std::string& line)> journal) {
    std::lock_guard<std::mutex> guard(mutex_);
    journal_ = std::move(journal);
}

ContactsTraffic ContactsPhone::Traffic() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return traffic_;
}

std::string ContactsPhone::ContactJson(const SimContact& contact) const {
    // The lock is needed even though the contact comes from the caller, because the group titles
    // are read from the phone.
    std::lock_guard<std::mutex> guard(mutex_);
    return ContactJsonLocked(contact);
}

std::string ContactsPhone::ContactJsonLocked(const SimContact& c) const { return Write(ContactObjectLocked(c)); }

json::Object ContactsPhone::ContactObjectLocked(const SimContact& c) const { return ContactObject(c, groups_); }

// Works from its arguments alone, which lets DataSync call it on copies after giving up the lock.
json::Object ContactsPhone::ContactObject(const SimContact& c, const std::map<int32_t, SimGroup>& groups) {
    json::Object o;
    json::Object index;
    index["id"] = json::Number(c.rawId);
    index["display_name"] = json::String(c.lastName + c.firstName);
    index["sort_key"] = json::String(c.lastName + c.firstName);
    index["version"] = json::Number(c.version);
    o["index"] = index;
    json::Object basic;
    basic["starred"] = json::Boolean(false);
    basic["lastName"] = json::String(c.lastName);
    basic["middleName"] = json::String("");
    basic["firstName"] = json::String(c.firstName);
    o["basic"] = basic;
    // A contact without a photo has no "photo" member at all. The format is given as "jpg"
    // whatever the bytes are.
    if (!c.photo.empty()) {
        json::Object photo;
        std::string base64;
        kesto::Base64Encode(c.photo.data(), base64, c.photo.size());
        photo["format"] = json::String("jpg");
        photo["data"] = json::String(base64);
        o["photo"] = photo;
    }
    // These three lists are written even when empty; addresses, organisations and the note are
    // left out when there are none.
    o["phonedata"] = Items(c.numbers);
    o["emaildata"] = Items(c.emails);
    o["imdata"] = Items(c.ims);
    if (!c.addresses.empty()) o["postaldata"] = Items(c.addresses, "street");
    if (!c.organizations.empty()) o["organizationdata"] = Items(c.organizations, "companyName");
    if (!c.note.empty()) {
        json::Object note;
        note["data"] = json::String(c.note);
        o["notedata"] = note;
    }
    json::Array memberships;
    for (const int32_t id : c.groups) {
        const auto it = groups.find(id);
        // Memberships of groups that no longer exist are dropped: with only group 2 stored, a
        // contact in groups 2 and 9 is written with group 2.
        if (it == groups.end()) continue;
        json::Object g;
        g["id"] = json::Number(id);
        g["data"] = json::String(it->second.title);
        memberships.Insert(g);
    }
    o["groupdata"] = memberships;
    return o;
}

// Contacts appear with id and version only, so the other side can compare them with its own and
// fetch just the differing ones through a data sync; groups are listed in full. Takes the lock
// itself.
std::string ContactsPhone::VersionSyncContent() const {
    std::lock_guard<std::mutex> guard(mutex_);
    json::Object o;
    json::Array groups;
    for (const auto& [id, g] : groups_) {
        json::Object e;
        e["id"] = json::Number(id);
        e["account_name"] = json::String(g.accountName);
        e["account_type"] = json::String(g.accountType);
        e["version"] = json::Number(g.version);
        e["title"] = json::String(g.title);
        e["visible"] = json::Boolean(g.visible);
        groups.Insert(e);
    }
    json::Array contacts;
    for (const auto& [id, c] : contacts_) {
        json::Object e;
        e["i"] = json::Number(id);
        e["v"] = json::Number(c.version);
        contacts.Insert(e);
    }
    o["group"] = groups;
    o["contacts"] = contacts;
    return Write(o);
}

std::optional<std::vector<LinkPacket>> ContactsPhone::Handle(const ReceivedPacket& received) {
    const LinkPacket& p = received.packet;
    // An empty optional means "not mine", here and for unknown subcommands, and lets Hook pass the
    // request on.
    if (p.cmd != kContacts) return std::nullopt;
    switch (p.subcmd) {
        case 0x70:
            return VersionSync();
        case 0x71:
            return DataSync(p);
        case 0x20:
            return Save(p);
        case 0x30:
            return Delete(p);
        case 0x80:
            return NewGroup(p);
        case 0x60:
            return Restore(p);
        default:
            return std::nullopt;
    }
}

LinkServer::RequestHook ContactsPhone::Hook(LinkServer::RequestHook next) {
    // The hook holds a plain pointer to this phone, so the phone must outlive it, and a copy of
    // the phone is not reached through it. The next hook is asked only when Handle declines.
    return [this, next](const ReceivedPacket& received) -> std::optional<std::vector<LinkPacket>> {
        if (auto replies = Handle(received)) return replies;
        if (next) return next(received);
        return std::nullopt;
    };
}

std::vector<LinkPacket> ContactsPhone::VersionSync() {
    {
        // The inner block ends the lock before VersionSyncContent takes it again; holding it
        // across that call would deadlock.
        std::lock_guard<std::mutex> guard(mutex_);
        ++traffic_.versionSyncs;
    }
    return {LinkPacket{kContacts, 0x70, 1, 1, "contact_version_sync", VersionSyncContent()}};
}

std::vector<LinkPacket> ContactsPhone::DataSync(const LinkPacket& packet) {
    json::Object content = ReadObject(packet.content);
    // The presence of "add" decides the mode, and it wins if "update" is there too. The mode comes
    // back as 0 for add and 1 for update.
    const bool add = content.Find("add") != content.End();
    std::vector<int32_t> ids = Ids(content[add ? "add" : "update"].AsArray());
    // The contacts are copied under the lock and written out after it, so that requests in flight
    // at once are answered at once.
    std::vector<SimContact> found;
    std::map<int32_t, SimGroup> groups;
    int pageSize = 0;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        pageSize = pageSize_;
        (add ? traffic_.addFetches : traffic_.updateFetches).push_back(ids);
        for (const int32_t id : ids) {
            const auto it = contacts_.find(id);
            // Unknown ids are skipped without an error, so the total counts the contacts found:
            // asking for 1, 2 and 99 with no contact 99 gives a total of 2.
            if (it != contacts_.end()) found.push_back(it->second);
        }
        groups = groups_;
    }
    const int total = static_cast<int>(found.size());
    std::vector<LinkPacket> pages;
    int start = 0;
    // Runs at least once, so a request that finds nothing still gets one page with "[]" and a
    // total of 0. Five contacts at page size 2 give pages starting at 0, 2 and 4 with counts 2, 2
    // and 1.
    do {
        const int count = std::min(pageSize, total - start);
        json::Object meta;
        meta["mode"] = json::Number(add ? 0 : 1);
        meta["total"] = json::Number(total);
        meta["count"] = json::Number(count);
        meta["start"] = json::Number(start);
        std::string array = "[";
        for (int i = start; i < start + count; ++i) {
            if (i > start) array += ",";
            array += Write(ContactObject(found[static_cast<size_t>(i)], groups));
        }
        array += "]";
        pages.push_back(LinkPacket{kContacts, 0x71, 1, 1, Write(meta), array});
        start += count;
    } while (start < total);
    return pages;
}

std::vector<LinkPacket> ContactsPhone::Save(const LinkPacket& packet) {
    json::Object o = ReadObject(packet.content);
    const std::string mode = o["mode"].AsString().Value();
    std::lock_guard<std::mutex> guard(mutex_);
    // Recorded before any check, so refused saves show up in the traffic too.
    traffic_.saves.push_back(packet.content);
    // Must be used with the lock held only in so far as Save holds it; the reply repeats the mode
    // as the request gave it and has empty content.
    const auto fail = [&](const std::string& message) {
        json::Object meta;
        meta["success"] = json::Number(0);
        meta["message"] = json::String(message);
        meta["mode"] = json::String(mode);
        return std::vector<LinkPacket>{LinkPacket{kContacts, 0x20, 1, 1, Write(meta), ""}};
    };
    SimContact c;
    if (mode == "add") {
        // The id is taken before the name is checked, so an add refused for an empty name leaves a
        // gap in the ids.
        c.rawId = nextRawId_++;
        c.version = 1;
    } else {
        // Any mode other than "add" is handled as an edit and needs an existing id.
        const auto it = contacts_.find(static_cast<int32_t>(o["id"].AsNumber().Value()));
        if (it == contacts_.end()) return fail("no such contact");
        c.rawId = it->first;
        // The next version sync then shows the contact as changed: version 3 becomes 4.
        c.version = it->second.version + 1;
    }
    // The full name is stored as the last name and the first name stays empty, since the save form
    // has a single name field.
    c.lastName = o["name"].AsString().Value();
    if (c.lastName.empty()) return fail("empty name");
    c.note = o["note"].AsString().Value();
    // The program sends the whole contact: every kind of item it holds replaces the stored ones.
    c.numbers = ReadItems(o, "numbers");
    c.emails = ReadItems(o, "emails");
    c.ims = ReadItems(o, "ims");
    c.addresses = ReadItems(o, "addresses");
    c.organizations = ReadItems(o, "orgs");
    const std::string photo = o["photo"].AsString().Value();
    if (!photo.empty()) {
        // Decoded data is shorter than its base64 text (four characters carry at most three
        // bytes), so a buffer of the text's length is enough; it is then cut to the decoded size.
        // If decoding fails, the contact is stored without a photo.
        std::string bytes(photo.size(), '\0');
        size_t size = bytes.size();
        if (kesto::Base64Decode(photo, bytes.data(), size)) c.photo = bytes.substr(0, size);
    }
    json::Array& groups = o["groups"].AsArray();
    for (auto it = groups.Begin(); it != groups.End(); ++it)
        c.groups.push_back(static_cast<int32_t>(it->AsObject()["id"].AsNumber().Value()));
    contacts_[c.rawId] = c;
    // The lock is already held, so the Locked variant is required here; ContactJson would block on
    // the same mutex.
    if (journal_) journal_("saved " + json::Writer::CompactText(ContactObjectLocked(c)));
    json::Object meta;
    meta["success"] = json::Number(1);
    meta["mode"] = json::String(mode == "add" ? "add" : "edit");
    // The reply carries the contact as stored, which is how the other side learns a new contact's
    // id and the new version.
    return {LinkPacket{kContacts, 0x20, 1, 1, Write(meta), ContactJsonLocked(c)}};
}

std::vector<LinkPacket> ContactsPhone::Delete(const LinkPacket& packet) {
    json::Object o = ReadObject(packet.content);
    const std::vector<int32_t> ids = Ids(o["delete"].AsArray());
    std::chrono::milliseconds delay{0};
    json::Array done;
    bool failed = false;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        traffic_.deletes.push_back(ids);
        delay = deleteDelay_;
        failed = failDeletes_ > 0;
        // One scripted failure is used up per request, however many ids it names.
        if (failed) --failDeletes_;
        // A failing request loops over an empty list, so nothing is removed and no kept id is used
        // up.
        for (const int32_t id : failed ? std::vector<int32_t>() : ids) {
            // With one id to keep, deleting 4 and 5 leaves 4 in the book and reports only 5. The
            // count goes down before the lookup, so an unknown id uses it up as well.
            if (keepDeletedIds_ > 0) {
                --keepDeletedIds_;
                continue;
            }
            // Ids not in the book are left out of the reply, and an id named twice is reported
            // once.
            if (contacts_.erase(id) == 0) continue;
            json::Object e;
            e["id"] = json::Number(id);
            done.Insert(e);
        }
        if (journal_ && done.Size() > 0) journal_("deleted " + JoinedIds(done));
    }
    // Sleeps after the lock is released, so other requests are answered meanwhile; by then the
    // contacts are already gone and only the answer is late.
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
    json::Object content;
    const auto n = static_cast<double>(done.Size());
    content["success"] = done;
    content["total"] = json::Number(n);
    content["start"] = json::Number(0);
    content["count"] = json::Number(n);
    json::Object meta;
    // Only a scripted failure gives 0. Kept or unknown ids still count as success and can be told
    // just by their absence from the list.
    meta["success"] = json::Number(failed ? 0 : 1);
    if (failed) meta["message"] = json::String("delete failed");
    return {LinkPacket{kContacts, 0x30, 1, 1, Write(meta), Write(content)}};
}

std::vector<LinkPacket> ContactsPhone::NewGroup(const LinkPacket& packet) {
    json::Object o = ReadObject(packet.content);
    const std::string name = o["add"].AsString().Value();
    std::lock_guard<std::mutex> guard(mutex_);
    traffic_.newGroups.push_back(name);
    json::Object meta;
    if (name.empty() || refuseNewGroups_) {
        meta["success"] = json::Number(0);
        meta["message"] = json::String(name.empty() ? "empty name" : "refused");
        return {LinkPacket{kContacts, 0x80, 1, 1, Write(meta), ""}};
    }
    // Titles are not checked for duplicates, so two groups may share one; account, version and
    // visibility keep SimGroup's defaults.
    SimGroup g;
    g.id = nextGroupId_++;
    g.title = name;
    groups_[g.id] = g;
    json::Object add;
    add["id"] = json::Number(g.id);
    add["account_name"] = json::String(g.accountName);
    add["account_type"] = json::String(g.accountType);
    add["version"] = json::Number(g.version);
    add["title"] = json::String(g.title);
    add["visible"] = json::Boolean(g.visible);
    json::Object content;
    content["add"] = add;
    meta["success"] = json::Number(1);
    return {LinkPacket{kContacts, 0x80, 1, 1, Write(meta), Write(content)}};
}

// The groups of a restored contact: ids (the cloud's form) or names (the CSV import's "groupdata",
// matched by title; lock held).
std::vector<int32_t> ContactsPhone::RestoredGroups(json::Object& o) const {
    // Both forms are read and their results appended. Ids are taken unchecked, a name without a
    // matching group adds nothing, and a name shared by two groups adds both.
    std::vector<int32_t> ids;
    json::Array& groups = o["groups"].AsArray();
    for (auto g = groups.Begin(); g != groups.End(); ++g)
        ids.push_back(static_cast<int32_t>(g->AsObject()["id"].AsNumber().Value()));
    json::Array& named = o["groupdata"].AsArray();
    for (auto g = named.Begin(); g != named.End(); ++g) {
        const std::string name = g->AsObject()["data"].AsString().Value();
        for (const auto& [id, group] : groups_)
            if (group.title == name) ids.push_back(id);
    }
    return ids;
}

std::vector<LinkPacket> ContactsPhone::Restore(const LinkPacket& packet) {
    json::Array array = ReadArray(packet.content);
    std::lock_guard<std::mutex> guard(mutex_);
    ++traffic_.restores;
    traffic_.restoreMetas.push_back(packet.meta);
    // The request is recorded, but no contact is stored and the running count stays as it was.
    if (emptyRestoreReplies_) return {LinkPacket{kContacts, 0x60, 1, 1, "", ""}};
    for (auto it = array.Begin(); it != array.End(); ++it) {
        json::Object& o = it->AsObject();
        SimContact c;
        // A restored contact gets a new id each time, so restoring the same one twice leaves two
        // in the book.
        c.rawId = nextRawId_++;
        json::Object& basic = o["basic"].AsObject();
        c.lastName = basic["lastName"].AsString().Value();
        c.firstName = basic["firstName"].AsString().Value();
        c.numbers = ReadRestoreItems(o, "phonedata", "data");
        c.emails = ReadRestoreItems(o, "emaildata", "data");
        c.ims = ReadRestoreItems(o, "imdata", "data");
        c.addresses = ReadRestoreItems(o, "postaldata", "street", "pobox");
        c.organizations = ReadRestoreItems(o, "organizationdata", "companyName");
        c.note = o["notedata"].AsObject()["data"].AsString().Value();
        // Here the photo is a plain base64 string, not the object with format and data that
        // ContactObject writes.
        const std::string photo = o["photo"].AsString().Value();
        if (!photo.empty()) {
            std::string bytes(photo.size(), '\0');
            std::size_t size = bytes.size();
            if (Base64Decode(photo, bytes.data(), size)) c.photo = bytes.substr(0, size);
        }
        c.groups = RestoredGroups(o);
        contacts_[c.rawId] = c;
        traffic_.restoredIds.push_back(c.rawId);
    }
    // Every contact of the command is stored. "start" counts the contacts of the whole restore: a
    // CSV import's restore begins with {"init": 1} and the page ends it with "stop"; a request
    // without meta is a restore of its own.
    json::Object request = ReadObject(packet.meta);
    // The reset comes before the addition, so the first command's contacts are counted: 50
    // contacts with "init" report 50, 30 more with another non-empty meta report 80, and "stop"
    // with an empty array reports 0. "stop" is not JSON, which is why it is compared as text.
    if (packet.meta.empty() || packet.meta == "stop" || Figure(request["init"]) != 0) restoredInRun_ = 0;
    const auto n = static_cast<int32_t>(array.Size());
    restoredInRun_ += n;
    json::Object meta;
    meta["total"] = json::Number(n);
    meta["count"] = json::Number(n);
    // Unlike in the paged replies, this is the count including the present command, not the offset
    // of its first contact.
    meta["start"] = json::Number(restoredInRun_);
    return {LinkPacket{kContacts, 0x60, 1, 1, Write(meta), ""}};
}

// Lists the whole book as 0x01 packets, a subcommand Handle does not dispatch. The page size is
// the caller's, not the one set for data syncs.
std::vector<LinkPacket> ContactsPhone::ListPages(int pageSize) const {
    std::lock_guard<std::mutex> guard(mutex_);
    pageSize = std::max(pageSize, 1);
    // The pointers refer to contacts inside the book, so the lock has to stay held until the last
    // page is written.
    std::vector<const SimContact*> all;
    for (const auto& [id, c] : contacts_) all.push_back(&c);
    const int total = static_cast<int>(all.size());
    json::Array groups;
    for (const auto& [id, g] : groups_) {
        json::Object e;
        e["id"] = json::Number(id);
        e["account_name"] = json::String(g.accountName);
        e["account_type"] = json::String(g.accountType);
        e["version"] = json::Number(g.version);
        e["title"] = json::String(g.title);
        e["visible"] = json::Boolean(g.visible);
        groups.Insert(e);
    }
    std::vector<LinkPacket> pages;
    int start = 0;
    // An empty book still gives one page, which carries the groups. 250 contacts at 100 a page
    // give counts of 100, 100 and 50, each page repeating the full group list.
    do {
        const int count = std::min(pageSize, total - start);
        json::Object meta;
        meta["total"] = json::Number(total);
        meta["count"] = json::Number(count);
        meta["start"] = json::Number(start);
        meta["group"] = groups;
        std::string array = "[";
        for (int i = start; i < start + count; ++i) {
            if (i > start) array += ",";
            array += ContactJsonLocked(*all[static_cast<size_t>(i)]);
        }
        array += "]";
        pages.push_back(LinkPacket{kContacts, 0x01, 1, 1, Write(meta), array});
        start += count;
    } while (start < total);
    return pages;
}

}  // namespace kesto::phonesim
