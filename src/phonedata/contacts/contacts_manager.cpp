/*
 * Keeps an in-memory, sorted copy of the phone's contacts and groups, brings it in line with the
 * phone and answers searches and edits from it. A sync takes queued version values, compares them
 * with the local tables, fetches only the differing contacts over several threads and refills the
 * rest from the tables or from the contacts cached before. lock_ guards the cache, and the cache
 * helpers expect their caller to hold it; handlerLock_ guards the window handler and is taken
 * after lock_ where both are held. Contacts are owned in owned_, while the order, the name and id
 * maps, the group member lists and the search index hold plain pointers to them. The index is
 * built lazily and patched from recorded edits, so changes to the order have to go through the
 * helpers that note them.
 */
#include "phonedata/contacts/contacts_manager.h"

#include <algorithm>
#include <boost/thread/thread.hpp>
#include <condition_variable>
#include <optional>
#include <utility>

#include "connection/socket/device_connection_manager.h"
#include "connection/socket/request_command.h"
#include "foundation/json/elements.h"
#include "foundation/log.h"
#include "foundation/text/base64.h"
#include "foundation/text/string_utils.h"
#include "foundation/text/text_convert.h"
#include "phonedata/cache/contacts_db_operator.h"
#include "phonedata/contacts/contact_json.h"

namespace kesto::phonedata {

namespace {

using kesto::connection::DeviceConnectionManager;

// A function-local static is built at its first use, so the mutex is ready even for a caller that
// runs during static initialisation.
std::mutex& InstanceMutex() {
    static std::mutex mutex;
    return mutex;
}

std::unique_ptr<ContactsManager>& Instance() {
    static std::unique_ptr<ContactsManager> instance;
    return instance;
}

// Builds a group that exists only in the cache. Its accountId equals its groupId, and that pair is
// what the ungrouped lookups test, so a table group with the same id but another account is not
// mistaken for it.
std::unique_ptr<ContactGroup> PseudoGroup(int32_t id, const wchar_t* title, int32_t version) {
    auto group = std::make_unique<ContactGroup>();
    group->groupId = id;
    group->accountId = id;
    group->title = kesto::UnicodeToAnsi(title);
    group->version = version;
    group->visible = 1;
    return group;
}

std::unique_ptr<ContactGroup> ReadVersionGroup(json::Object& o) {
    auto group = std::make_unique<ContactGroup>();
    group->groupId = JsonToInt32(o["id"].AsNumber());
    group->accountName = o["account_name"].AsString().Value();
    group->accountType = o["account_type"].AsString().Value();
    group->version = JsonToInt32(o["version"].AsNumber());
    group->title = o["title"].AsString().Value();
    group->visible = o["visible"].AsBoolean().Value() ? 1 : 0;
    return group;
}

// Turns edited items into the array sent to the phone. Null tokens and tokens without data are
// left out, and a label is written only for type 0: a type 0 token with label "Work" and data
// "555" gives type, label and data, while the same token with type 2 gives type and data only.
json::Array SaveItems(const TokenList& items) {
    json::Array array;
    for (const auto& token : items) {
        if (!token || token->data.empty()) continue;
        json::Object item;
        item["type"] = json::Number(token->type);
        if (token->type == 0) item["label"] = json::String(kesto::AnsiToUtf8(token->label));
        item["data"] = json::String(kesto::AnsiToUtf8(token->data));
        // The phone replaces the contact's items with these: without the flag an edit would
        // clear the primary number (or e-mail address) it holds.
        if (token->primary) item["pref"] = json::Boolean(true);
        array.Insert(item);
    }
    return array;
}

// Member lists are in sort-key order (InsertBySortKey), so only the run of the contact's key can
// hold it; a key past the last member's (a cache filling in order) needs one comparison.
bool IsMember(const ContactGroup& group, const CContact* contact) {
    if (group.members.empty() || group.members.back()->SortKey() < contact->SortKey()) return false;
    // The comparator looks at the sort key alone, so the range holds every member with an equal
    // key; the pointer search after it then tells this contact from others that sort the same.
    const auto [first, last] =
        std::equal_range(group.members.begin(), group.members.end(), contact,
                         [](const CContact* a, const CContact* b) { return a->SortKey() < b->SortKey(); });
    return std::find(first, last, contact) != last;
}

// The view owns nothing: its pointers last as long as the contacts do, and moving the unique_ptrs
// elsewhere does not invalidate them.
std::vector<const CContact*> ConstView(const std::vector<std::unique_ptr<CContact>>& contacts) {
    std::vector<const CContact*> view;
    view.reserve(contacts.size());
    for (const auto& c : contacts) view.push_back(c.get());
    return view;
}

}  // namespace

// ---- life and wiring ----

ContactsManager* ContactsManager::GetInstance() {
    // The lock makes the test and the creation one step, so two threads asking first at the same
    // moment still get one instance.
    std::lock_guard<std::mutex> guard(InstanceMutex());
    auto& instance = Instance();
    if (!instance) instance = std::make_unique<ContactsManager>(DeviceConnectionManager::getInstance());
    return instance.get();
}

void ContactsManager::ReleaseInstance() {
    // Declared outside the locked block so that the manager is destroyed after the mutex is
    // released. Its destructor joins worker threads, and a GetInstance call made meanwhile must
    // not have to wait for that, or be waited for.
    std::unique_ptr<ContactsManager> released;
    {
        std::lock_guard<std::mutex> guard(InstanceMutex());
        released = std::move(Instance());
    }
}

ContactsManager::ContactsManager(DeviceConnectionManager& link) : link_(link) {
    // Allocated with plain new because the dispatcher takes them over; registered_ keeps the
    // pointers only so that the destructor can name the same processors when it removes them.
    registered_ = {new ContactsListProcessor(this), new ContactsAddProcessor(this),
                   new ContactsCommandSyncProcessor(this), new ContactsDataSyncProcessor(this)};
    for (auto* processor : registered_) link_.AddProcessor(processor, kContactsChannel);
}

ContactsManager::~ContactsManager() {
    // The dispatcher detaches and deletes them; a callback running now finishes first.
    for (auto* processor : registered_) link_.RemoveProcessor(processor, kContactsChannel);
    // The workers use this object and link_, so they have to end before any member goes. The wait
    // comes before lock_ is taken, since OnGroupAdded needs that lock and a worker stuck on it
    // could never be joined.
    WaitForGroupWorkers();
    std::lock_guard<std::mutex> guard(lock_);
    ClearContacts();
    ClearGroups();
}

void ContactsManager::SetMessageHandler(kesto::connection::IWindowsMessageHandler* handler) {
    // Posting happens under the same lock, so once this returns no post to the previous handler is
    // still running and the caller may destroy it.
    std::lock_guard<std::mutex> guard(handlerLock_);
    handler_ = handler;
}

void ContactsManager::ClearAll() {
    // Contacts and groups go under one hold of the lock because the member lists point at the
    // contacts; no other thread sees a group whose members are already freed.
    std::lock_guard<std::mutex> guard(lock_);
    ClearContacts();
    ClearGroups();
}

// Events are dropped while no handler is set. Takes only handlerLock_, so it can be called with
// lock_ held, as OnContactAdded does; taking lock_ while holding handlerLock_ would reverse that
// order and could deadlock.
void ContactsManager::Post(int32_t code, intptr_t lParam) {
    std::lock_guard<std::mutex> guard(handlerLock_);
    if (handler_) handler_->PostWindowMessage(WM_CONTACTS_EVENT, code, lParam);
}

// The ids travel as a heap vector owned by the message, so the caller's vector need not outlive
// the call.
void ContactsManager::PostIds(std::vector<int32_t> ids) {
    std::lock_guard<std::mutex> guard(handlerLock_);
    if (!handler_) return;
    handler_->PostWindowMessage(WM_CONTACTS_EVENT, CONTACTS_ADDED_TO_CACHE,
                                std::make_unique<std::vector<int32_t>>(std::move(ids)));
}

// ---- cache operations ----

void ContactsManager::InsertBySortKey(std::vector<CContact*>& list, CContact* contact) {
    // Keeps the list sorted by trying both ends before a binary search, which makes filling in
    // sorted order a plain append. A key equal to the front's goes before it, and one equal to the
    // back's goes after it.
    const std::string& key = contact->SortKey();
    if (list.empty()) {
        list.push_back(contact);
        return;
    }
    if (!(list.front()->SortKey() < key)) {
        list.insert(list.begin(), contact);
        return;
    }
    if (!(key < list.back()->SortKey())) {
        list.push_back(contact);
        return;
    }
    // Signed bounds let high fall to -1. With keys A C E G and a new D: mid 1 is C, so low becomes
    // 2; mid 2 is E, so high becomes 1; the loop ends and D goes in at low, 2, giving A C D E G.
    int low = 0;
    int high = static_cast<int>(list.size()) - 1;
    while (high >= low) {
        const int mid = low + (high - low) / 2;
        const std::string& at = list[static_cast<size_t>(mid)]->SortKey();
        if (at == key) {
            list.insert(list.begin() + mid, contact);
            return;
        }
        if (key < at) {
            high = mid - 1;
        } else {
            low = mid + 1;
        }
    }
    list.insert(list.begin() + low, contact);
}

CContact* ContactsManager::AddCachedContact(std::unique_ptr<CContact> contact) {
    if (!contact) return nullptr;
    // Taken before the move, which leaves the unique_ptr empty. The address serves as the key in
    // owned_ and as the pointer in every other container.
    CContact* raw = contact.get();
    owned_.emplace(raw, std::move(contact));
    MarkChanged();
    InsertBySortKey(order_, raw);
    // Every change to order_ is noted for the search index. An insertion that is not noted makes
    // MergeSearchIndexEdits meet a contact it cannot explain and give up the merge.
    NoteIndexEdit(raw, true);
    byName_.emplace(raw->Name(), raw);
    // Overwrites an entry with the same id without removing the older contact, so callers check
    // byId_ first when the id may already be cached.
    byId_[raw->GetId()] = raw;
    return raw;
}

// Merges a sorted batch into a sorted list in place, which is cheaper than one insertion per
// contact. Both inputs must already be in key order. An added contact lands after old ones with
// the same key, because upper_bound gives its place.
void ContactsManager::MergeBySortKey(std::vector<CContact*>& list, const std::vector<CContact*>& added) {
    const auto byKey = [](const CContact* a, const CContact* b) { return a->SortKey() < b->SortKey(); };
    size_t old = list.size();
    list.resize(old + added.size());
    // From the last added contact back: the old contacts after its place move up once in all.
    size_t end = list.size();
    // Before each step the gap between old and end is the number of contacts still to place, so
    // nothing unread is overwritten. With A C E and added B D: E moves to 4 and D goes to 3, then
    // C moves to 2 and B goes to 1, giving A B C D E.
    for (size_t i = added.size(); i-- > 0;) {
        const size_t at =
            static_cast<size_t>(std::upper_bound(list.begin(), list.begin() + old, added[i], byKey) - list.begin());
        std::move_backward(list.begin() + at, list.begin() + old, list.begin() + end);
        end -= old - at;
        old = at;
        list[--end] = added[i];
    }
}

// Adds a whole batch with one merge per list, or changes nothing. False means that a contact is
// null, already cached or twice in the batch; the vector is then untouched, so the caller can
// still add its contacts one by one.
bool ContactsManager::AddNewCachedContacts(std::vector<std::unique_ptr<CContact>>& contacts) {
    std::vector<int32_t> ids;
    ids.reserve(contacts.size());
    for (const auto& contact : contacts) {
        if (!contact || byId_.count(contact->GetId())) return false;
        ids.push_back(contact->GetId());
    }
    // Sorting a separate list of ids brings equal ones next to each other, which finds duplicates
    // inside the batch before any contact has been moved out.
    std::sort(ids.begin(), ids.end());
    if (std::adjacent_find(ids.begin(), ids.end()) != ids.end()) return false;

    std::vector<CContact*> added;
    added.reserve(contacts.size());
    for (auto& contact : contacts) {
        CContact* raw = contact.get();
        owned_.emplace(raw, std::move(contact));
        MarkChanged();
        NoteIndexEdit(raw, true);
        byName_.emplace(raw->Name(), raw);
        byId_[raw->GetId()] = raw;
        added.push_back(raw);
    }
    // A stable sort keeps contacts with equal keys in the order they arrived. MergeBySortKey
    // depends on this order, and the group lists below inherit it because they are filled by
    // walking added.
    std::stable_sort(added.begin(), added.end(),
                     [](const CContact* a, const CContact* b) { return a->SortKey() < b->SortKey(); });
    MergeBySortKey(order_, added);

    // The groups each contact joins, as AssignContactToGroups finds them for a contact in none.
    ContactGroup* ungrouped = nullptr;
    for (auto& group : groups_)
        if (group->groupId == kUngroupedId && group->accountId == kUngroupedId) ungrouped = group.get();
    // One list per group, under the same index as groups_, collected first so that each member
    // list is merged once.
    std::vector<std::vector<CContact*>> joining(groups_.size());
    std::vector<CContact*> joiningUngrouped;
    for (CContact* contact : added) {
        bool matched = false;
        const auto& memberships = contact->GetGroups();
        for (size_t g = 0; g < groups_.size(); ++g) {
            if (std::any_of(memberships.begin(), memberships.end(),
                            [&](const GroupMembership& m) { return Matches(m, *groups_[g]); })) {
                joining[g].push_back(contact);
                matched = true;
            }
        }
        // A contact goes to the ungrouped group only when none of its memberships matches a cached
        // group, which includes a contact whose groups are unknown here.
        if (!matched && ungrouped) joiningUngrouped.push_back(contact);
    }
    for (size_t g = 0; g < groups_.size(); ++g) MergeBySortKey(groups_[g]->members, joining[g]);
    if (ungrouped) MergeBySortKey(ungrouped->members, joiningUngrouped);
    return true;
}

// Puts a contact at a known place without looking at its sort key, so the caller must know that
// the place fits the order. A negative index means that no place is known and falls back to the
// sorted insertion.
CContact* ContactsManager::InsertCachedContactAt(std::unique_ptr<CContact> contact, int index) {
    if (index < 0) return AddCachedContact(std::move(contact));
    if (!contact) return nullptr;
    CContact* raw = contact.get();
    owned_.emplace(raw, std::move(contact));
    MarkChanged();
    // An index at or past the end appends. Replacing the last of 10 contacts shows the case: index
    // 9 is removed, 9 contacts remain, and 9 > 8 leads here.
    if (index > static_cast<int>(order_.size()) - 1) {
        order_.push_back(raw);
    } else {
        order_.insert(order_.begin() + index, raw);
    }
    NoteIndexEdit(raw, true);
    byName_.emplace(raw->Name(), raw);
    byId_[raw->GetId()] = raw;
    return raw;
}

// Takes a contact out of every container and destroys it, so the pointer is dead afterwards.
// Returns its former place in order_, which UpdateCachedContact uses to put a replacement there,
// or -1 when it was not in the order.
int ContactsManager::RemoveCachedContact(CContact* contact) {
    if (!contact) return -1;
    MarkChanged();
    const auto idIt = byId_.find(contact->GetId());
    // The id entry may already point to another contact with the same id; it is erased only when
    // it is this one's.
    if (idIt != byId_.end() && idIt->second == contact) byId_.erase(idIt);
    // Several contacts can share a name, so only the entry holding this pointer goes. erase
    // returns the next iterator, which keeps the walk valid.
    for (auto [it, end] = byName_.equal_range(contact->Name()); it != end;)
        it = it->second == contact ? byName_.erase(it) : std::next(it);
    int index = -1;
    const auto it = std::find(order_.begin(), order_.end(), contact);
    if (it != order_.end()) {
        index = static_cast<int>(it - order_.begin());
        order_.erase(it);
        NoteIndexEdit(contact, false);
    }
    for (ContactGroup* group : GetGroupsOfContact(contact)) group->RemoveMember(contact);
    // A contact may also sit in a member list it no longer matches (after an edit).
    for (auto& group : groups_) group->RemoveMember(contact);
    // Comes last because it frees the contact, and the steps above still read its id, name and
    // groups.
    owned_.erase(contact);
    return index;
}

int ContactsManager::RemoveCachedContactById(int32_t rawId) {
    // The loop returns straight after the removal, which matters because RemoveCachedContact
    // erases from the very vector being walked.
    for (CContact* contact : order_) {
        if (contact->GetId() == rawId) return RemoveCachedContact(contact);
    }
    return -1;
}

// Replaces a cached record by destroying the old object and inserting the new one, so pointers to
// the old one must not be kept across this call.
void ContactsManager::UpdateCachedContact(std::unique_ptr<CContact> contact) {
    if (!contact) return;
    const auto it = byId_.find(contact->GetId());
    if (it == byId_.end()) return;  // not cached: the record is dropped
    // A copy and not a reference: the next line destroys the contact that owns the key, and the
    // comparison after it still needs the text.
    const std::string oldKey = it->second->SortKey();
    const int oldIndex = RemoveCachedContact(it->second);
    // With an unchanged key the new record takes the old index, so it keeps its place among
    // contacts with equal keys; with a changed key its place is searched anew.
    CContact* raw = contact->SortKey() != oldKey ? AddCachedContact(std::move(contact))
                                                 : InsertCachedContactAt(std::move(contact), oldIndex);
    AssignContactToGroups(raw);
}

// Both the id and the title must agree, so a membership recorded under a group's former title does
// not match. Groups with a negative id never match here.
bool ContactsManager::Matches(const GroupMembership& membership, const ContactGroup& group) {
    return group.groupId >= 0 && membership.groupId == group.groupId && membership.groupName == group.title;
}

// Works from the memberships the contact records, not from the member lists. A contact without
// memberships belongs to the ungrouped pseudo group alone; one whose memberships match no group
// gets an empty result.
std::vector<ContactGroup*> ContactsManager::GetGroupsOfContact(const CContact* contact) {
    std::vector<ContactGroup*> out;
    if (!contact) return out;
    for (auto& group : groups_) {
        if (contact->GetGroups().empty()) {
            if (group->groupId == kUngroupedId && group->accountId == kUngroupedId)
                out.push_back(group.get());
            continue;
        }
        for (const auto& membership : contact->GetGroups())
            if (Matches(membership, *group)) out.push_back(group.get());
    }
    return out;
}

// Brings the member lists in line with the contact's memberships. It is written to be repeatable:
// a contact already listed where it belongs is left alone, and it is taken out of groups it no
// longer matches.
void ContactsManager::AssignContactToGroups(CContact* contact) {
    if (!contact) return;
    ContactGroup* ungrouped = nullptr;
    for (auto& group : groups_)
        if (group->groupId == kUngroupedId && group->accountId == kUngroupedId) ungrouped = group.get();
    bool matched = false;
    const auto memberships = contact->GetGroups();
    for (auto& group : groups_) {
        const bool matches = std::any_of(memberships.begin(), memberships.end(),
                                         [&](const GroupMembership& m) { return Matches(m, *group); });
        if (IsMember(*group, contact)) {
            if (matches) {
                matched = true;
            } else {
                group->RemoveMember(contact);
            }
        } else if (matches) {
            InsertBySortKey(group->members, contact);
            matched = true;
        }
    }
    // A contact that sat in the ungrouped group without matching it was removed by the loop above,
    // so inserting it here still leaves it listed once.
    if (!matched && ungrouped) InsertBySortKey(ungrouped->members, contact);
}

// Grows the containers ahead of a known number of contacts so that they do not rehash or
// reallocate while lock_ is held for each insertion. The argument is the total expected, not the
// number to be added.
void ContactsManager::ReserveCache(size_t contacts) {
    order_.reserve(contacts);
    owned_.reserve(contacts);
    byName_.reserve(contacts);
    byId_.reserve(contacts);
}

void ContactsManager::ClearContacts() {
    // Raises the change count so that a PrepareSearchIndex running in chunks notices and drops its
    // partial index, which points at the contacts freed here.
    MarkChanged();
    index_ = {};
    // The emptied index no longer corresponds to anything, so edits need no record until the next
    // build; NoteIndexEdit returns at once while this is set.
    indexDirty_ = true;
    indexAdded_.clear();
    indexRemoved_.clear();
    byId_.clear();
    byName_.clear();
    order_.clear();
    // The owners go last, after the containers that point to the contacts.
    owned_.clear();
}

void ContactsManager::ClearGroups() { groups_.clear(); }

std::vector<CContact*> ContactsManager::CachedContacts() const { return order_; }

void ContactsManager::AppendGroup(std::unique_ptr<ContactGroup> group) {
    if (group) groups_.push_back(std::move(group));
}

// Returns the first group with this id, or null. The pointer belongs to groups_ and is good only
// while lock_ is held or the groups are known to stay.
ContactGroup* ContactsManager::FindGroup(int32_t groupId) {
    for (auto& group : groups_)
        if (group->groupId == groupId) return group.get();
    return nullptr;
}

void ContactsManager::LoadGroups() {
    // Takes lock_ itself, and a std::mutex cannot be taken twice by one thread, so this must not
    // be called with the lock held. Contacts are not assigned to the loaded groups here; SyncData
    // calls it before any contact enters the cache.
    std::lock_guard<std::mutex> guard(lock_);
    ClearGroups();
    std::vector<std::unique_ptr<ContactGroup>> read;
    ContactsDBOperator::queryGroups(read);
    // The two pseudo groups are not in the table and are added on each load, after the table's
    // groups, so they follow them in the list.
    read.push_back(PseudoGroup(kUngroupedId, L"未分组", -2));
    read.push_back(PseudoGroup(kNewGroupId, L"新增分组", -1));
    for (auto& group : read)
        if (!group->title.empty()) groups_.push_back(std::move(group));
}

// ---- queries ----

CContact ContactsManager::GetContact(int32_t rawId) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = byId_.find(rawId);
    // Returns a copy, so the caller can use it after the lock is released; an unknown id gives a
    // default contact.
    return it == byId_.end() ? CContact() : CContact(*it->second);
}

int ContactsManager::GetContactsCount() {
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<int>(order_.size());
}

std::vector<int32_t> ContactsManager::GetContactIds() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<int32_t> ids;
    ids.reserve(order_.size());
    for (const CContact* c : order_) ids.push_back(c->GetId());
    return ids;
}

// Counts every change of the cache so that work spread over several holds of lock_ can tell
// whether the cache is still the one it started with.
void ContactsManager::MarkChanged() { changes_.fetch_add(1, std::memory_order_release); }

// Records the difference between index_ and order_ as two sets of addresses. After kIndexEdits
// recorded edits the sets are given up and the index is marked for a full build. Only addresses
// are kept, so a removed contact may be freed afterwards.
void ContactsManager::NoteIndexEdit(const CContact* contact, bool added) {
    if (indexDirty_) return;
    if (added) {
        // An address in both sets is a contact that left the index and another one at its address.
        if (indexAdded_.size() + indexRemoved_.size() >= kIndexEdits) indexDirty_ = true;
        else indexAdded_.insert(contact);
    } else if (!indexAdded_.erase(contact)) {
        if (indexAdded_.size() + indexRemoved_.size() >= kIndexEdits) indexDirty_ = true;
        else indexRemoved_.insert(contact);
    }
    if (indexDirty_) {
        indexAdded_.clear();
        indexRemoved_.clear();
    }
}

namespace {

// Positions that fit in bytes: packed after the key's text as a count and four bytes each.
bool FitsPacked(const std::vector<SearchPosition>& positions) {
    // The count is stored in a single byte as well, so more than 255 positions cannot be packed.
    if (positions.size() > UINT8_MAX) return false;
    return std::all_of(positions.begin(), positions.end(), [](const SearchPosition& p) {
        for (const int32_t v : {p.nameStart, p.nameEnd, p.keyStart, p.keyEnd})
            if (v < 0 || v > UINT8_MAX) return false;
        return true;
    });
}

size_t PackedSize(const SearchKeyToken& key) {
    // Gives the bytes the packed positions take: two positions need 1 + 4 * 2 = 9. Zero means not
    // packed, and a key that fits but has no positions still takes 1 for its count. Names and
    // numbers have other ways to find their marks.
    return key.type != KEY_NAME && key.type != KEY_NUMBER && FitsPacked(key.positions) ? 1 + 4 * key.positions.size()
                                                                                         : 0;
}

// One position per UTF-16 unit of the key, each the unit itself: the span to mark is the match.
bool MarksAsMatch(const std::vector<SearchPosition>& positions, uint32_t units) {
    if (positions.size() != units) return false;
    for (int32_t i = 0; i < static_cast<int32_t>(positions.size()); ++i)
        if (positions[static_cast<size_t>(i)] != SearchPosition{i, i + 1, i, i + 1}) return false;
    return true;
}

}  // namespace

// Appends the keys of the contacts at places from up to, but not including, to. Text from all keys
// is joined into one string per encoding, and each entry refers to its part by offset and length.
// A contact's entries end up next to each other, in key order, which the merge and the search both
// rely on.
void ContactsManager::AppendToSearchIndex(SearchIndex& index, uint32_t from, uint32_t to) const {
    for (uint32_t c = from; c < to; ++c) {
        const CContact* contact = order_[c];
        const auto& keys = contact->GetSearchKeys();
        index.contacts.push_back(contact);
        // Added for every contact, even one without keys, so that contacts and contactIds can be
        // indexed by the contact's place in the order.
        index.contactIds.push_back(keys.empty() ? contact->GetId() : keys.front().contactId);
        for (uint16_t k = 0; k < keys.size(); ++k) {
            const SearchKeyToken& key = keys[k];
            // Starts with marks read from the contact itself, which works for any key; the
            // branches below choose a cheaper way where the key allows it.
            IndexedKey entry{c, k, static_cast<int8_t>(key.type), kMarksFromContact, 0, 0};
            if (key.type == KEY_NAME) {
                entry.offset = static_cast<uint32_t>(index.utf16.size());
                AppendKey16(index.utf16, key.Key());
                entry.length = static_cast<uint32_t>(index.utf16.size()) - entry.offset;
                if (MarksAsMatch(key.positions, entry.length)) entry.marks = kMarksAsMatch;
            } else {
                entry.offset = static_cast<uint32_t>(index.bytes.size());
                // The length covers the text only. Packed positions follow it and are found at
                // offset + length, so they never take part in matching.
                entry.length = static_cast<uint32_t>(key.Key().size());
                index.bytes += key.Key();
                if (key.type == KEY_NUMBER) {
                    entry.marks = kMarksAsMatch;  // a number's span is its match
                } else if (PackedSize(key) > 0) {
                    entry.marks = kMarksPacked;
                    index.bytes += static_cast<char>(key.positions.size());
                    for (const SearchPosition& p : key.positions)
                        for (const int32_t v : {p.nameStart, p.nameEnd, p.keyStart, p.keyEnd})
                            index.bytes += static_cast<char>(v);
                }
            }
            index.keys.push_back(entry);
        }
    }
}

// Patches the index with the recorded edits by walking the old index and order_ side by side,
// which avoids reading the keys of unchanged contacts. On false the texts have already been moved
// out of index_, so the caller has to rebuild it.
bool ContactsManager::MergeSearchIndexEdits() {
    SearchIndex merged;
    merged.keys.reserve(index_.keys.size() + 8 * indexAdded_.size());
    merged.contacts.reserve(order_.size());
    merged.contactIds.reserve(order_.size());
    // The old texts are taken over whole, so the offsets of kept entries stay valid and new keys
    // are appended behind them. Text of dropped keys stays in place and is only counted in unused.
    merged.bytes = std::move(index_.bytes);
    merged.utf16 = std::move(index_.utf16);
    merged.unused = index_.unused;
    const auto& old = index_;
    size_t j = 0;  // position in the old index
    size_t k = 0;  // key in the old index
    // Skips the old contact at j together with its key entries. k always stands at the first key
    // of contact j, so both have to advance together.
    const auto dropOld = [&] {
        for (; k < old.keys.size() && old.keys[k].contact == j; ++k) merged.unused += old.keys[k].length;
        ++j;
    };
    // Addresses both removed and added: the indexed contact there is gone.
    const bool reusedAddress = std::any_of(indexAdded_.begin(), indexAdded_.end(),
                                           [&](const CContact* c) { return indexRemoved_.count(c) > 0; });
    for (uint32_t i = 0; i < order_.size(); ++i) {
        const CContact* contact = order_[i];
        // Drops removed contacts until the old index offers one that is still cached. With old A B
        // C, B removed, X added and the order A X C: A is kept, B is dropped, C does not equal X,
        // so X is appended as new, and C is kept in the next round.
        while (j < old.contacts.size()) {
            const CContact* indexed = old.contacts[j];
            // Equal addresses normally mean the same contact and need no lookup. When an address
            // was reused, the indexed contact there is gone and its entries must be dropped so
            // that the new contact's keys are added instead.
            const bool gone = indexed == contact ? reusedAddress && indexRemoved_.count(indexed) > 0
                                                 : indexRemoved_.count(indexed) > 0;
            if (!gone) break;
            dropOld();
        }
        if (j < old.contacts.size() && old.contacts[j] == contact) {
            merged.contacts.push_back(contact);
            merged.contactIds.push_back(old.contactIds[j]);
            for (; k < old.keys.size() && old.keys[k].contact == j; ++k) {
                IndexedKey entry = old.keys[k];
                // Only the contact's place changes, since earlier insertions and removals shift
                // it; offset, length and marks still describe the same text.
                entry.contact = i;
                merged.keys.push_back(entry);
            }
            ++j;
        } else if (indexAdded_.count(contact)) {
            AppendToSearchIndex(merged, i, i + 1);
        } else {
            return false;  // the edits do not explain the order: build it again
        }
    }
    while (j < old.contacts.size() && indexRemoved_.count(old.contacts[j])) dropOld();
    // Old contacts left over that were not recorded as removed mean that the edits and the order
    // disagree.
    if (j != old.contacts.size()) return false;
    // old refers to index_, so this assignment has to wait until the walk is finished.
    index_ = std::move(merged);
    indexAdded_.clear();
    indexRemoved_.clear();
    return true;
}

namespace {

// Room for the index of these contacts: one key entry each and the text of their keys (a name
// key takes at most one UTF-16 unit per byte), so that the index grows without moving.
template <typename Index, typename Contacts>
void ReserveSearchIndex(Index& index, const Contacts& contacts) {
    size_t keys = 0, bytes = 0, utf16 = 0;
    for (const CContact* contact : contacts) {
        for (const SearchKeyToken& key : contact->GetSearchKeys()) {
            ++keys;
            (key.type == KEY_NAME ? utf16 : bytes) += key.Key().size();
            bytes += PackedSize(key);
        }
    }
    index.keys.reserve(keys);
    index.contacts.reserve(contacts.size());
    index.contactIds.reserve(contacts.size());
    index.bytes.reserve(bytes);
    index.utf16.reserve(utf16);
}

}  // namespace

// Builds the whole index under the caller's hold of lock_. The result is made aside and moved in
// at the end, and the recorded edits are dropped because the new index already contains them.
void ContactsManager::RebuildSearchIndex() {
    SearchIndex index;
    ReserveSearchIndex(index, order_);
    AppendToSearchIndex(index, 0, static_cast<uint32_t>(order_.size()));
    index.utf16.shrink_to_fit();  // reserved at one unit per byte: Chinese names take half
    index_ = std::move(index);
    indexDirty_ = false;
    indexAdded_.clear();
    indexRemoved_.clear();
}

// Builds the index ahead of the first search in short holds of lock_. With 4500 contacts the
// chunks end at 2000, 4000 and 4500. The partial index is private to this call until it is
// complete, so others see either no index or a whole one.
void ContactsManager::PrepareSearchIndex() {
    // Contacts per hold of the lock: about a millisecond of the UI thread's wait at most.
    constexpr uint32_t kChunk = 2000;
    constexpr int kAttempts = 3;  // a cache that keeps changing is left to the first search
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        SearchIndex index;
        uint64_t changes = 0;
        uint32_t done = 0;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (!indexDirty_) return;
            // The count read here identifies the cache this attempt describes; it is read under
            // the same hold as the reservation.
            changes = changes_.load(std::memory_order_acquire);
            ReserveSearchIndex(index, order_);
        }
        for (;;) {
            // The guard lives for one round of the loop, so other threads can take lock_ between
            // two chunks.
            std::lock_guard<std::mutex> guard(lock_);
            if (!indexDirty_) return;  // a search built it meanwhile
            // Any change may have shifted the places or freed contacts the partial index points
            // to, so the attempt is thrown away and not continued.
            if (changes_.load(std::memory_order_acquire) != changes) break;
            const auto count = static_cast<uint32_t>(order_.size());
            const uint32_t to = count - done > kChunk ? done + kChunk : count;
            AppendToSearchIndex(index, done, to);
            done = to;
            // An empty cache arrives here in the first round with done and count both 0, and gets
            // an empty but valid index.
            if (done == count) {
                index.utf16.shrink_to_fit();
                index_ = std::move(index);
                indexDirty_ = false;
                indexAdded_.clear();
                indexRemoved_.clear();
                return;
            }
        }
    }
}

std::vector<ContactSearchHit> ContactsManager::SearchContacts(const std::string& query) {
    // The query is prepared before the lock is taken, which keeps that work out of the time others
    // wait.
    const SearchQuery prepared(query);
    std::lock_guard<std::mutex> guard(lock_);
    if (!indexDirty_ && (!indexAdded_.empty() || !indexRemoved_.empty())) {
        // Text of removed keys stays until there is as much of it as of the keys indexed.
        if (!MergeSearchIndexEdits() || index_.unused > (index_.bytes.size() + index_.utf16.size()) / 2)
            indexDirty_ = true;
    }
    if (indexDirty_) RebuildSearchIndex();
    std::vector<ContactSearchHit> hits;
    // These views look into index_ and are valid only while lock_ is held and the index is not
    // rebuilt, so they are made after the build.
    const std::string_view bytes(index_.bytes);
    const std::u16string_view utf16(index_.utf16);
    // A packed count is a single byte, so 255 entries are always enough, and one buffer serves all
    // keys without allocating.
    SearchPosition unpacked[UINT8_MAX];
    uint32_t matchedContact = UINT32_MAX;
    for (const IndexedKey& entry : index_.keys) {
        // Remembering one contact is enough because a contact's entries stand next to each other.
        if (entry.contact == matchedContact) continue;  // the first matching key of a contact counts
        int32_t start = -1;
        int32_t end = -1;
        const auto type = static_cast<SearchKeyType>(entry.type);
        const std::string_view text = type == KEY_NAME ? std::string_view() : bytes.substr(entry.offset, entry.length);
        const bool matched = type == KEY_NAME
                                 ? MatchKeyText(type, {}, utf16.substr(entry.offset, entry.length), prepared, start, end)
                                 : MatchKeyText(type, text, {}, prepared, start, end);
        if (!matched) continue;
        matchedContact = entry.contact;
        ContactSearchHit& hit = hits.emplace_back();
        // The id comes from the index's own array, so most hits are found without touching the
        // contact objects.
        hit.contactId = index_.contactIds[entry.contact];
        hit.type = type;
        hit.matchStart = start;
        hit.matchEnd = end;
        bool marked = false;
        if (entry.marks == kMarksAsMatch && type == KEY_NAME) {
            // One position per unit: the first and the last matched unit each give themselves.
            const auto units = static_cast<int32_t>(entry.length);
            // Both ends of the match must be units of this key, for example start 1 and end 3 in a
            // key of 4 units. A span outside the key, or an empty one at its start, gets no mark.
            marked = start >= 0 && start < units && end - 1 >= 0 && end - 1 < units;
            if (marked) {
                hit.markFirst = start;
                hit.markLast = end;
            }
        } else if (entry.marks == kMarksAsMatch) {
            marked = HighlightSpanOf(type, text, {}, start, end, hit.markFirst, hit.markLast);
        } else if (entry.marks == kMarksPacked) {
            // Read as unsigned, since positions above 127 would come back negative through a
            // signed char.
            const auto* packed = reinterpret_cast<const unsigned char*>(bytes.data() + entry.offset + entry.length);
            const size_t count = packed[0];
            for (size_t p = 0; p < count; ++p) {
                const unsigned char* v = packed + 1 + 4 * p;
                unpacked[p] = SearchPosition{v[0], v[1], v[2], v[3]};
            }
            marked = HighlightSpanOf(type, text, std::span(unpacked, count), start, end, hit.markFirst, hit.markLast);
        } else {
            // Reads the positions from the cached contact, so its keys must still be the ones that
            // were indexed, in the same order.
            const SearchKeyToken& key = index_.contacts[entry.contact]->GetSearchKeys()[entry.key];
            marked = HighlightSpanOf(type, text, key.positions, start, end, hit.markFirst, hit.markLast);
        }
        // HighlightSpanOf may have left something in the fields, so both are set to -1 when there
        // is nothing to mark.
        if (!marked) hit.markFirst = hit.markLast = -1;
        // The number is copied because text is a view into the index, and the hits are used after
        // the lock is gone.
        if (type == KEY_NUMBER) hit.number.assign(text);
    }
    return hits;
}

CContact ContactsManager::FindContactByNumber(const std::string& number) {
    std::lock_guard<std::mutex> guard(lock_);
    // Walks the contacts in sort order and compares with IsSamePhoneNumber, so numbers need not be
    // written alike. When several contacts share the number the first in the order wins; no match
    // gives a default contact.
    for (const CContact* contact : order_) {
        for (const auto& item : contact->GetNumbers())
            if (IsSamePhoneNumber(number, item->data)) return *contact;
    }
    return CContact();
}

bool ContactsManager::HasSameContact(const CContact& contact) {
    std::lock_guard<std::mutex> guard(lock_);
    // The name map narrows the comparison to contacts with exactly this name, so IsSameAs runs on
    // a few candidates and not on the whole cache.
    const auto [first, last] = byName_.equal_range(contact.Name());
    return std::any_of(first, last, [&](const auto& entry) { return entry.second->IsSameAs(contact); });
}

// The lock covers only the collecting. The groups stay owned by the manager, and the pointers end
// with the next LoadGroups or ClearGroups.
std::vector<ContactGroup*> ContactsManager::GetGroups() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<ContactGroup*> out;
    for (auto& group : groups_) out.push_back(group.get());
    return out;
}

std::vector<ContactGroup*> ContactsManager::GetUserGroups() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<ContactGroup*> out;
    for (auto& group : groups_)
        if (group->groupId != kUngroupedId && group->groupId != kNewGroupId) out.push_back(group.get());
    return out;
}

std::string ContactsManager::GetGroupName(int32_t groupId) {
    std::lock_guard<std::mutex> guard(lock_);
    const ContactGroup* group = FindGroup(groupId);
    return group ? group->title : std::string();
}

int ContactsManager::GetGroupMemberCount(int32_t groupId) {
    std::lock_guard<std::mutex> guard(lock_);
    const ContactGroup* group = FindGroup(groupId);
    // -1 means an unknown group, which a caller can tell from an existing group with 0 members.
    return group ? static_cast<int>(group->members.size()) : -1;
}

std::vector<int32_t> ContactsManager::GetGroupMemberIds(int32_t groupId) {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<int32_t> ids;
    if (const ContactGroup* group = FindGroup(groupId))
        for (const CContact* c : group->members) ids.push_back(c->GetId());
    return ids;
}

// Judges by the contact's own memberships and not by the member lists, so a contact without
// memberships is in no group here, not even the ungrouped one.
bool ContactsManager::IsContactInGroup(int32_t rawId, int32_t groupId) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = byId_.find(rawId);
    if (it == byId_.end() || it->second->GetGroups().empty()) return false;
    for (auto& group : groups_) {
        if (group->groupId != groupId) continue;
        for (const auto& membership : it->second->GetGroups())
            if (Matches(membership, *group)) return true;
    }
    return false;
}

// ---- sync ----

void ContactsManager::OnCommandSync(std::string name, std::string value) {
    // Values for other names are ignored. The value is only queued, so the thread that delivers it
    // does not do the sync work; SyncVersions takes it from the queue.
    if (name != "contact_version_sync") return;
    std::lock_guard<std::mutex> guard(pendingMutex_);
    pendingVersions_.push_back(std::move(value));
}

// Runs a complete sync: asks for the versions, works through every queued value and prepares the
// search index. Returns true only when the versions arrived, no fetch was cut short and no photo
// failed to be stored.
bool ContactsManager::SyncVersions() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        photosNotStored_ = 0;
        requestsCut_ = 0;
    }
    bool versionsCut = false;
    {
        ContactsCommandSyncProcessor processor(this);
        const kesto::connection::CRequestSyncContactsCommand command("contact_version_sync");
        link_.DoRequest(&command, &processor);
        versionsCut = !processor.IsFinished();
    }
    for (;;) {
        std::string value;
        {
            std::lock_guard<std::mutex> guard(pendingMutex_);
            if (pendingVersions_.empty()) break;
            // The value is copied and stays at the front while it is processed. New values are
            // appended behind it, so the pop at the end of the round removes this one.
            value = pendingVersions_.front();
        }
        Post(CONTACTS_SYNC_REBUILDING, 0);
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Both steps happen under one hold of the lock because the groups' member lists still
            // point at the contacts that were set aside.
            SetCachedContactsAside();
            ClearGroups();
        }
        try {
            SyncData(value);
        } catch (const json::Exception&) {
            // A value that cannot be read would fail every later sync: it is dropped.
            KLOG_ERROR("ContactsManager::SyncVersions drops a malformed version value (%zu bytes)",
                       value.size());
        }
        // RefillFromSnapshot empties this itself on the normal path; after an exception the
        // contacts set aside are released here, so they cannot leak into the next round.
        setAside_ = {};
        std::lock_guard<std::mutex> guard(pendingMutex_);
        if (!pendingVersions_.empty()) pendingVersions_.pop_front();
    }
    PrepareSearchIndex();
    int notStored = 0;
    int cut = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Reads and resets the counters in one hold of the lock, as fetching threads and replies
        // add to them under it.
        notStored = std::exchange(photosNotStored_, 0);
        cut = std::exchange(requestsCut_, 0);
    }
    if (versionsCut) KLOG_ERROR("the contacts sync is incomplete: the phone's contact versions did not arrive");
    if (cut > 0)
        KLOG_ERROR("the contacts sync is incomplete: %d requests for contacts ended before their last reply or "
                   "brought a page that does not decode", cut);
    if (notStored > 0)
        KLOG_ERROR("the contacts sync is incomplete: the photos of %d contacts could not be written; they are shown "
                   "without them and fetched again by the next sync", notStored);
    return !versionsCut && cut == 0 && notStored == 0;
}

// Applies one version value in a fixed order: groups first, then the contact versions, the
// fetches, the deletions and the refill. It takes lock_ only inside the steps it calls, so queries
// can run meanwhile.
void ContactsManager::SyncData(const std::string& value) {
    json::Object root = ParseJsonObject(value);

    // Groups: bring the groups table in line with the phone (only a changed title is an update).
    std::vector<std::unique_ptr<ContactGroup>> phoneGroups;
    for (auto& element : Elements(root["group"].AsArray()))
        phoneGroups.push_back(ReadVersionGroup(const_cast<json::Object&>(element.AsConstObject())));
    std::vector<std::unique_ptr<ContactGroup>> tableGroups;
    ContactsDBOperator::queryGroups(tableGroups);
    const auto byGroupId = [](const auto& a, const auto& b) { return a->groupId < b->groupId; };
    std::stable_sort(phoneGroups.begin(), phoneGroups.end(), byGroupId);
    std::stable_sort(tableGroups.begin(), tableGroups.end(), byGroupId);
    // These point into phoneGroups and tableGroups, which must stay unchanged until the table has
    // been written.
    std::vector<const ContactGroup*> added, updated, removed;
    {
        size_t k = 0, i = 0;
        // Walks two lists sorted by id. With phone groups 1 and 3 and table groups 1 and 2: 1 is
        // in both, 2 is smaller than 3 and so was removed on the phone, and 3 is left over and
        // counts as added.
        while (k < phoneGroups.size() && i < tableGroups.size()) {
            const ContactGroup& phone = *phoneGroups[k];
            const ContactGroup& table = *tableGroups[i];
            if (phone.groupId == table.groupId) {
                if (phone.title != table.title) updated.push_back(&phone);
                ++k;
                ++i;
            } else if (table.groupId < phone.groupId) {
                removed.push_back(&table);
                ++i;
            } else {
                added.push_back(&phone);
                ++k;
            }
        }
        for (; i < tableGroups.size(); ++i) removed.push_back(tableGroups[i].get());
        for (; k < phoneGroups.size(); ++k) added.push_back(phoneGroups[k].get());
    }
    if (!added.empty()) ContactsDBOperator::addGroups(added);
    if (!updated.empty()) ContactsDBOperator::updateGroups(updated);
    for (const ContactGroup* group : removed) ContactsDBOperator::deleteGroup(group);
    // Rereads the groups from the updated table before any contact comes in, because contacts are
    // sorted into whatever groups the cache holds at that moment.
    LoadGroups();

    // Contacts: compare the phone's versions with the snapshot.
    std::vector<ContactVersion> phoneVersions;
    for (auto& element : Elements(root["contacts"].AsArray())) {
        json::Object& o = const_cast<json::Object&>(element.AsConstObject());
        phoneVersions.push_back(
            ContactVersion{JsonToInt32(o["i"].AsNumber()), JsonToInt32(o["v"].AsNumber())});
    }
    std::vector<ContactVersion> tableVersions;
    ContactsDBOperator::queryContactSnapshotVersion(tableVersions);
    const auto byRawId = [](const ContactVersion& a, const ContactVersion& b) { return a.rawId < b.rawId; };
    std::stable_sort(phoneVersions.begin(), phoneVersions.end(), byRawId);
    std::stable_sort(tableVersions.begin(), tableVersions.end(), byRawId);
    std::vector<int32_t> fresh, changed, vanished;
    {
        size_t k = 0, i = 0;
        while (k < phoneVersions.size() && i < tableVersions.size()) {
            const ContactVersion& phone = phoneVersions[k];
            const ContactVersion& table = tableVersions[i];
            if (phone.rawId == table.rawId) {
                // Any difference counts, not just a higher version, so a contact whose version
                // went down is fetched again too.
                if (phone.version != table.version) changed.push_back(phone.rawId);
                ++k;
                ++i;
            } else if (table.rawId < phone.rawId) {
                vanished.push_back(table.rawId);
                ++i;
            } else {
                fresh.push_back(phone.rawId);
                ++k;
            }
        }
        for (; i < tableVersions.size(); ++i) vanished.push_back(tableVersions[i].rawId);
        for (; k < phoneVersions.size(); ++k) fresh.push_back(phoneVersions[k].rawId);
    }

    {
        // Many rows to store: the sort-order index is built once after them, before the refill
        // reads the order through it.
        constexpr size_t kRowsWithoutIndex = 2000;
        const bool bulk = fresh.size() + changed.size() >= kRowsWithoutIndex;
        // Puts the index back when the block is left, also by an exception. It does so only if the
        // drop was asked for and setOrderIndex reported success; 1500 fresh and 600 changed
        // contacts make 2100 and reach the limit.
        struct OrderIndex {
            bool dropped;
            ~OrderIndex() {
                if (dropped) ContactsDBOperator::setOrderIndex(true);
            }
        } index{bulk && ContactsDBOperator::setOrderIndex(false)};
        {
            std::lock_guard<std::mutex> guard(lock_);
            ReserveCache(owned_.size() + fresh.size() + changed.size());
        }
        FetchContacts(fresh, "add", "contact_data_sync_add");
        FetchContacts(changed, "update", "contact_data_sync_update");
    }
    // Only the table needs this. The cache was emptied before the sync and the refill reads the
    // table, so vanished contacts do not come back.
    if (!vanished.empty()) ContactsDBOperator::delBatch(vanished);

    // The fetched contacts were cached as their pages arrived, so the refill is told to leave them
    // out.
    std::vector<int32_t> fetched = fresh;
    fetched.insert(fetched.end(), changed.begin(), changed.end());
    RefillFromSnapshot(fetched);
}

// Moves the contacts out before ClearContacts runs, which would destroy them. The ids replied
// since the last sync go along, and collecting starts anew for the next one.
void ContactsManager::SetCachedContactsAside() {
    setAside_.owned = std::exchange(owned_, {});
    setAside_.byId = std::exchange(byId_, {});
    setAside_.replied = std::exchange(repliedIds_, {});
    ClearContacts();
}

// The snapshot rows that were not fetched enter the cache in sort-key order, each announced on
// its own, as queryAllContacts hands them on. An unchanged contact is taken back from the
// contacts set aside (a lookup); only the other rows are read and decoded.
void ContactsManager::RefillFromSnapshot(const std::vector<int32_t>& fetched) {
    std::vector<ContactVersion> rows;
    ContactsDBOperator::queryContactOrder(fetched, rows);
    std::vector<std::unique_ptr<CContact>> kept(rows.size());
    std::vector<int32_t> unread;
    for (size_t i = 0; i < rows.size(); ++i) {
        kept[i] = TakeSetAside(rows[i]);
        if (!kept[i]) unread.push_back(rows[i].rawId);
    }
    // Contacts that were not taken back are freed before the other rows are read, so both sets are
    // not in memory at once.
    setAside_ = {};
    std::unordered_map<int32_t, std::unique_ptr<CContact>> read;
    ContactsDBOperator::queryContacts(unread, read);
    {
        std::lock_guard<std::mutex> guard(lock_);
        ReserveCache(owned_.size() + rows.size());
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!kept[i]) {
            const auto it = read.find(rows[i].rawId);
            // A row that could not be read leaves its entry null, and OnContactQueried ignores
            // null.
            if (it != read.end()) kept[i] = std::move(it->second);
        }
        OnContactQueried(std::move(kept[i]));
    }
}

// The contact set aside for this row when it is the row's version and its photo file (if any)
// was written and is still there; null otherwise. Its keys come back without the spans of the
// last search.
std::unique_ptr<CContact> ContactsManager::TakeSetAside(const ContactVersion& row) {
    // A reply to an edit or an addition may have changed this contact since the last sync, so its
    // row is read again instead of being trusted to match the cached object.
    if (setAside_.replied.count(row.rawId)) return nullptr;
    const auto id = setAside_.byId.find(row.rawId);
    if (id == setAside_.byId.end()) return nullptr;
    const auto it = setAside_.owned.find(id->second);
    // A contact already taken leaves a null owner behind, which the middle test catches.
    if (it == setAside_.owned.end() || !it->second || it->second->GetVersion() != row.version) return nullptr;
    if (!it->second->PhotoFilePresent() || it->second->PhotoNotStored()) return nullptr;
    std::unique_ptr<CContact> contact = std::move(it->second);
    for (SearchKeyToken& key : contact->GetSearchKeys()) key.matchStart = key.matchEnd = -1;
    return contact;
}

// A reply page decoded, with the snapshot rows of its contacts ready to bind.
struct FetchedPage {
    std::vector<std::unique_ptr<CContact>> contacts;
    // Shorter than contacts when some photos could not be written; ApplyFetchedPages counts the
    // difference.
    std::vector<ContactRowText> rows;
    bool updated = false;
};

namespace {

// The requests of a fetch, numbered in sending order: fetching threads take the next number while
// it is less than kAhead past the first request not yet applied and fewer than
// kSyncRequestsInFlight requests are out, decode its pages once its reply is in (another thread
// may send the next request meanwhile) and hand them in; the applying thread takes the answered
// requests in order.
class FetchWindow {
public:
    explicit FetchWindow(size_t requests) : answers_(requests), done_(requests, false) {}

    // The next request to send; nothing once every request is taken or the window is closed.
    // Counts as out until Received().
    std::optional<size_t> Take() {
        std::unique_lock<std::mutex> guard(mutex_);
        changed_.wait(guard, [this] {
            // The limit ahead bounds how many decoded answers pile up when one early request is
            // slow: with nothing applied, requests 0 to 63 can be taken, and 64 waits until
            // request 0 is applied.
            return closed_ || next_ >= answers_.size() ||
                   (next_ < applied_ + kAhead && out_ < kSyncRequestsInFlight);
        });
        if (closed_ || next_ >= answers_.size()) return std::nullopt;
        ++out_;
        return next_++;
    }

    // A request taken is no longer out (its reply is in, or it failed).
    void Received() {
        std::lock_guard<std::mutex> guard(mutex_);
        --out_;
        changed_.notify_all();
    }

    void Answer(size_t request, std::vector<FetchedPage> pages) {
        std::lock_guard<std::mutex> guard(mutex_);
        // Answers may come in any order; each goes to the slot of its request, and the applying
        // thread restores the order.
        answers_[request] = std::move(pages);
        done_[request] = true;
        changed_.notify_all();
    }

    // Waits for the first request not yet applied and takes it with the answered ones that follow
    // it, up to about `contacts` contacts; false when every request is applied or the window is
    // closed.
    bool TakeAnswered(std::vector<FetchedPage>& out, size_t contacts) {
        std::unique_lock<std::mutex> guard(mutex_);
        // Waits for one particular request, so every request taken has to be answered, even when
        // it failed and brought no pages.
        changed_.wait(guard, [this] { return closed_ || applied_ >= answers_.size() || done_[applied_]; });
        if (closed_ || applied_ >= answers_.size()) return false;
        size_t taken = 0;
        // The limit is tested before each request, so the last one may exceed it: with 200 wanted
        // and 150 contacts per request, two are taken, 300 in all. A request without pages is
        // passed over and still counts as applied.
        while (applied_ < answers_.size() && done_[applied_] && taken < contacts) {
            for (auto& page : answers_[applied_]) {
                taken += page.contacts.size();
                out.push_back(std::move(page));
            }
            answers_[applied_].clear();
            answers_[applied_].shrink_to_fit();
            ++applied_;
        }
        // Applying moves the limit ahead, so fetching threads waiting in Take may now go on.
        changed_.notify_all();
        return true;
    }

    // Wakes both kinds of waiters, and each then leaves with nothing. Calling it after all
    // requests are applied does no harm.
    void Close() {
        std::lock_guard<std::mutex> guard(mutex_);
        closed_ = true;
        changed_.notify_all();
    }

private:
    static constexpr size_t kAhead = 64;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::vector<FetchedPage>> answers_;
    // A vector<bool> packs its flags into shared words, so even different requests may only be
    // marked under mutex_.
    std::vector<bool> done_;
    size_t next_ = 0;
    size_t out_ = 0;
    size_t applied_ = 0;
    bool closed_ = false;
};

// The reply pages of one request, kept as they came and decoded once the request is done (on the
// thread that fetched it, no longer holding one of the requests in flight). A page that does not
// decode ends its request: it and the later pages are logged and skipped.
class DecodingPages : public IContactsDataSyncHandler {
public:
    void OnContactsAdded(std::string json) override { received_.push_back({std::move(json), false}); }
    void OnContactsUpdated(std::string json) override { received_.push_back({std::move(json), true}); }
    // Whether a page did not decode (it and the later pages were skipped).
    bool Skipped() const { return skipped_; }

    std::vector<FetchedPage> Decode() {
        std::vector<FetchedPage> pages;
        for (const auto& [json, updated] : received_) {
            FetchedPage page;
            page.updated = updated;
            try {
                // Decodes into a page local to this round, so a page that fails halfway is dropped
                // whole with the contacts it already held.
                DecodePhoneContacts(json, page.contacts);
                page.rows.reserve(page.contacts.size());
                // A contact whose photo could not be written keeps the row it had (none when it is
                // new), so the next sync sees it as not current and fetches it again.
                for (const auto& contact : page.contacts)
                    if (!contact->PhotoNotStored()) page.rows.push_back(ContactRowText::Of(*contact, updated));
            } catch (const std::exception& e) {
                KLOG_ERROR("ContactsManager::FetchContacts skips a page that does not decode and the rest of "
                           "its request: %s", e.what());
                skipped_ = true;
                break;
            }
            if (!page.contacts.empty()) pages.push_back(std::move(page));
        }
        received_.clear();
        return pages;
    }

private:
    std::vector<std::pair<std::string, bool>> received_;
    bool skipped_ = false;
};

}  // namespace

// The requests go out in order, a few at a time (each on its private connection, as DoRequest
// makes one), from fetching threads that also decode their replies; the sync thread applies the
// answered requests in request order, several pages to a transaction of the snapshot table.
void ContactsManager::FetchContacts(const std::vector<int32_t>& ids, const char* key, const char* meta) {
    if (ids.empty()) return;
    constexpr size_t kContactsPerApply = 200;
    // Rounds up so that a last, partly filled batch gets its own request: if kSyncBatchIds were
    // 100, 250 ids would give (250 + 99) / 100 = 3.
    const size_t requests = (ids.size() + kSyncBatchIds - 1) / kSyncBatchIds;
    FetchWindow window(requests);
    const auto fetch = [&] {
        while (const std::optional<size_t> request = window.Take()) {
            DecodingPages pages;
            bool whole = false;
            try {
                const size_t from = *request * kSyncBatchIds;
                json::Array batch;
                for (size_t i = from; i < std::min(ids.size(), from + kSyncBatchIds); ++i)
                    batch.Insert(json::Number(ids[i]));
                json::Object content;
                content[key] = batch;
                ContactsDataSyncProcessor processor(&pages);
                const kesto::connection::CRequireAddSyncContactCommand command(meta, WriteJson(content));
                // The pages gather in the DecodingPages object while the request runs; whole stays
                // false if an exception ends it, so it counts as cut.
                link_.DoRequest(&command, &processor);
                whole = processor.IsFinished();
            } catch (const std::exception& e) {
                KLOG_ERROR("ContactsManager::FetchContacts keeps what a failed request brought: %s", e.what());
            }
            // Has to run once for every request taken, also after an exception, or the count of
            // requests in flight would never go down. It comes before decoding so that another
            // thread can use the free slot.
            window.Received();
            std::vector<FetchedPage> decoded = pages.Decode();
            if (!whole || pages.Skipped()) {
                std::lock_guard<std::mutex> guard(lock_);
                ++requestsCut_;
            }
            // Hands in whatever was decoded, possibly nothing; without this call TakeAnswered
            // would wait for the request forever.
            window.Answer(*request, std::move(decoded));
        }
    };
    std::vector<std::thread> fetchers;
    // Destroyed before fetchers and window because it is declared after them, so the threads are
    // joined while what they use still exists. A std::thread destroyed without being joined would
    // end the program.
    struct Join {
        FetchWindow& window;
        std::vector<std::thread>& fetchers;
        ~Join() {
            // An applier leaving early lets the fetching threads finish without waiting.
            window.Close();
            for (auto& fetcher : fetchers) fetcher.join();
        }
    } join{window, fetchers};
    // Threads beyond the requests in flight decode while the others' requests are out.
    for (size_t i = 0; i < std::min(kSyncRequestsInFlight + kSyncDecoders, requests); ++i)
        fetchers.emplace_back(fetch);
    std::vector<FetchedPage> answered;
    while (window.TakeAnswered(answered, kContactsPerApply)) {
        try {
            // A failure here is logged and the loop continues, so one bad group of pages does not
            // stop the fetch.
            ApplyFetchedPages(answered);
        } catch (const std::exception& e) {
            KLOG_ERROR("ContactsManager::FetchContacts could not apply a page: %s", e.what());
        }
        answered.clear();
    }
}

// Handles a page delivered directly to the manager, not through FetchContacts. Decoding runs
// before ApplyDecodedPage takes lock_.
void ContactsManager::ApplyFetchedPage(const std::string& json, bool updated) {
    std::vector<std::unique_ptr<CContact>> decoded;
    DecodePhoneContacts(json, decoded);
    ApplyDecodedPage(std::move(decoded), updated);
}

void ContactsManager::ApplyDecodedPage(std::vector<std::unique_ptr<CContact>> decoded, bool updated) {
    if (decoded.empty()) return;
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<const CContact*> rows = ConstView(decoded);
    // remove_if calls its predicate exactly once per element, so counting inside it is correct. A
    // contact without its photo is left out of the table but still cached and announced below.
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [this](const CContact* contact) {
                                  if (!contact->PhotoNotStored()) return false;
                                  ++photosNotStored_;
                                  return true;
                              }),
               rows.end());
    if (updated) {
        ContactsDBOperator::updateBatch(rows);
    } else {
        ContactsDBOperator::addBatch(rows);
    }
    std::vector<int32_t> ids;
    for (auto& contact : decoded) {
        // The id is read before the contact is moved, because UpdateCachedContact may drop the
        // record.
        ids.push_back(contact->GetId());
        CacheContact(std::move(contact));
    }
    PostIds(std::move(ids));
}

// Expects lock_ held and a non-null contact, and keeps each id cached once.
void ContactsManager::CacheContact(std::unique_ptr<CContact> contact) {
    // A contact pushed again while it is cached replaces its record instead of doubling it.
    if (byId_.count(contact->GetId())) {
        UpdateCachedContact(std::move(contact));
    } else {
        AssignContactToGroups(AddCachedContact(std::move(contact)));
    }
}

void ContactsManager::ApplyFetchedPages(std::vector<FetchedPage>& pages) {
    std::vector<const ContactRowText*> rows;
    for (const auto& page : pages)
        for (const auto& row : page.rows) rows.push_back(&row);
    std::lock_guard<std::mutex> guard(lock_);
    // One call stores the rows of all the pages, and the cache follows under the same hold of the
    // lock, so no other thread sees it between the two.
    ContactsDBOperator::storeRows(rows);
    // A page with 20 contacts and 18 rows adds 2. The sizes are read before the contacts are moved
    // out; the vectors keep their length, but their entries become null.
    for (const auto& page : pages) photosNotStored_ += static_cast<int>(page.contacts.size() - page.rows.size());
    std::vector<std::vector<int32_t>> ids(pages.size());
    std::vector<std::unique_ptr<CContact>> contacts;
    for (size_t p = 0; p < pages.size(); ++p) {
        ids[p].reserve(pages[p].contacts.size());
        for (auto& contact : pages[p].contacts) {
            ids[p].push_back(contact->GetId());
            contacts.push_back(std::move(contact));
        }
    }
    // Pages of contacts not cached yet (a first sync) enter the cache in one merge; otherwise
    // contact by contact, a contact pushed again replacing its record.
    if (!AddNewCachedContacts(contacts)) {
        for (auto& contact : contacts) CacheContact(std::move(contact));
    }
    // One message per page, sent after all contacts are cached, so a receiver that looks up an
    // announced id finds it unless it has been removed again.
    for (auto& page : ids) PostIds(std::move(page));
}

void ContactsManager::OnContactsAdded(std::string json) { ApplyFetchedPage(json, false); }

void ContactsManager::OnContactsUpdated(std::string json) { ApplyFetchedPage(json, true); }

void ContactsManager::OnContactQueried(std::unique_ptr<CContact> contact) {
    if (!contact) return;
    std::lock_guard<std::mutex> guard(lock_);
    // A contact pushed by the phone while the refill runs is newer than the table row read
    // earlier, so the cached one stays and no second announcement is sent.
    if (byId_.count(contact->GetId())) return;  // already cached: the copy is dropped
    const int32_t id = contact->GetId();
    AssignContactToGroups(AddCachedContact(std::move(contact)));
    PostIds({id});
}

void ContactsManager::OnGetAllContactsPage(ContactsGetAllResponse*) {}

void ContactsManager::OnGetAllContactsFinished(ContactsGetAllResponse*) {}

// ---- edits ----

void ContactsManager::SaveContact(const std::string& mode, int32_t rawId, const std::string& name,
                                  const uint8_t* photo, size_t photoLength, const std::string& note,
                                  const std::vector<int32_t>& groupIds, const TokenList& numbers,
                                  const TokenList& emails, const TokenList& ims, const TokenList& addresses,
                                  const TokenList& organizations) {
    // Nothing is sent for a contact without a name. The function only builds and sends the
    // command; the cache and the tables change when OnContactAdded receives a response.
    if (name.empty()) return;
    json::Object o;
    o["name"] = json::String(kesto::AnsiToUtf8(name));
    if (photo && photoLength > 0) {
        std::string base64;
        Base64Encode(photo, base64, photoLength);
        o["photo"] = json::String(std::move(base64));
    }
    o["note"] = json::String(kesto::AnsiToUtf8(note));
    if (!groupIds.empty()) {
        json::Array groups;
        // Held just for looking up the group titles; it ends with this block, so lock_ is not held
        // while the command is sent.
        std::lock_guard<std::mutex> guard(lock_);
        for (const int32_t id : groupIds) {
            const ContactGroup* group = FindGroup(id);
            json::Object g;
            g["id"] = json::Number(id);
            // An id no longer in the cache is still sent, with an empty name.
            g["data"] = json::String(group ? kesto::AnsiToUtf8(group->title) : std::string());
            groups.Insert(g);
        }
        o["groups"] = groups;
    }
    o["numbers"] = SaveItems(numbers);
    o["emails"] = SaveItems(emails);
    o["ims"] = SaveItems(ims);
    o["addresses"] = SaveItems(addresses);
    o["orgs"] = SaveItems(organizations);
    const bool add = mode == "add";
    o["mode"] = json::String(add ? "add" : "edit");
    // Every mode other than "add" counts as an edit, and only an edit carries the id of the
    // contact to change.
    if (!add) o["id"] = json::Number(rawId);
    const kesto::connection::CAddContactsCommand command(WriteJson(o));
    link_.ExecuteCommand(&command, kContactsChannel);
}

void ContactsManager::OnContactAdded(std::unique_ptr<ContactsAddResponse> response) {
    if (!response) return;
    std::lock_guard<std::mutex> guard(lock_);
    if (!response->contact) {
        // -1 in place of an id tells the window that the response held no contact.
        Post(CONTACT_ADD_APPLIED, -1);
        return;
    }
    const int32_t id = response->contact->GetId();
    // Marks the contact so that the next sync reads its row again instead of reusing the cached
    // object by its version.
    repliedIds_.insert(id);
    // A contact whose photo could not be written is not stored as current: the next sync fetches it.
    const bool store = !response->contact->PhotoNotStored();
    if (response->isAdd) {
        // Stored before the contact is moved into the cache, while the response still owns it.
        if (store) ContactsDBOperator::addBatch({response->contact.get()});
        if (byId_.count(id)) {
            UpdateCachedContact(std::move(response->contact));
        } else {
            AssignContactToGroups(AddCachedContact(std::move(response->contact)));
        }
        Post(CONTACT_ADD_APPLIED, id);
    } else {
        if (store) ContactsDBOperator::updateContact(*response->contact);
        // Does nothing to the cache when the contact is not in it, yet the table was written and
        // the event is still posted.
        UpdateCachedContact(std::move(response->contact));
        Post(CONTACT_EDIT_APPLIED, id);
    }
}

// Deletes in batches, one request after the other. A lost link or ERR_EXCEPTION ends it at once
// with false, while other failed batches are only remembered in the result. Cached contacts are
// not touched here; OnContactsDeleted removes them.
bool ContactsManager::deletePhoneContacts(const std::vector<int32_t>& rawIds) {
    if (rawIds.empty()) return false;
    bool allSucceeded = true;
    // Advances by whole batches, and the inner min shortens the last one: if kDeleteBatchIds were
    // 100, 250 ids would start batches at 0, 100 and 200.
    for (size_t from = 0; from < rawIds.size(); from += kDeleteBatchIds) {
        json::Array ids;
        for (size_t i = from; i < std::min(rawIds.size(), from + kDeleteBatchIds); ++i)
            ids.Insert(json::Number(rawIds[i]));
        json::Object content;
        content["delete"] = ids;
        const std::string text = WriteJson(content);
        KLOG_DEBUG("ContactsManager::deletePhoneContacts %s", text.c_str());
        if (link_.GetState() != kesto::connection::LINK_CONNECTED) {
            KLOG_DEBUG("ContactsManager::delete contact error cause Channel not ok.");
            return false;
        }
        ContactsDeleteProcessor processor(this);
        const kesto::connection::CDeleteContactsCommand command(text);
        KLOG_DEBUG("DoRequest() in ContactsManager::deletePhoneContacts cmd = %d,subcmd = %d, content = %s",
                   command.GetCmd(), command.GetSubCmd(), text.c_str());
        link_.DoRequest(&command, &processor);
        const int32_t code = processor.GetErrorCode();
        KLOG_DEBUG("ContactsManager::deletePhoneContacts after DoRequest() error code = %d", code);
        if (code == kesto::connection::ERR_EXCEPTION) {
            KLOG_DEBUG("DoRequest throw IProcessorStateHandler::ERR_EXCEPTION");
            return false;
        }
        // The request took the thread's interruption while it waited: the deletion stops here
        // instead of sending the next batch.
        if (code == kesto::connection::ERR_INTERRUPTED) throw boost::thread_interrupted();
        // A cancelled batch or a connection error fails the whole deletion; later batches still go.
        if (code != 0 || !processor.IsFinished()) allSucceeded = false;
        // Lets an interruption that arrived outside the request stop the deletion between two
        // batches.
        boost::this_thread::interruption_point();
    }
    return allSucceeded;
}

void ContactsManager::OnContactsDeleted(ContactsDeleteResponse* response) {
    if (!response) return;
    std::lock_guard<std::mutex> guard(lock_);
    if (response->success) {
        // The table is cleaned before the cache, both under lock_. A failed response changes
        // neither, but the window is told about it all the same.
        const std::vector<int32_t> ids = response->GetContactIds();
        ContactsDBOperator::delBatch(ids);
        for (const int32_t id : ids) RemoveCachedContactById(id);
    }
    std::lock_guard<std::mutex> handlerGuard(handlerLock_);
    // The message owns a copy of the response, because the original stays with the caller and may
    // be gone when the window handles the event.
    if (handler_) handler_->PostWindowMessage(WM_CONTACTS_EVENT, CONTACTS_DELETED, std::make_unique<ContactsDeleteResponse>(*response));
}

void ContactsManager::AddGroup(const std::string& name) {
    json::Object o;
    o["add"] = json::String(kesto::AnsiToUtf8(name));
    const std::string text = WriteJson(o);
    std::lock_guard<std::mutex> guard(workersMutex_);
    // The request runs on its own thread so that the caller does not wait for the phone. The text
    // is captured by value since this function returns first, and the captured this is why the
    // destructor waits for the workers.
    groupWorkers_.emplace_back([this, text] {
        ContactsGroupProcessor processor(this);
        const kesto::connection::CGroupCommand command("json", text);
        link_.DoRequest(&command, &processor);
    });
}

void ContactsManager::WaitForGroupWorkers() {
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> guard(workersMutex_);
        // The list is swapped out so that workersMutex_ is free during the joins, and AddGroup can
        // still be called meanwhile.
        workers.swap(groupWorkers_);
    }
    for (auto& worker : workers)
        if (worker.joinable()) worker.join();
}

void ContactsManager::OnGroupAdded(bool success, std::unique_ptr<ContactGroup> group) {
    std::lock_guard<std::mutex> guard(lock_);
    int32_t code = CONTACT_GROUP_FAILED;
    intptr_t lParam = 1;
    // Success without a group changes nothing and posts nothing. On success the window gets the
    // new group's id, and on failure the fixed value 1 with CONTACT_GROUP_FAILED.
    if (success) {
        if (!group) return;
        lParam = group->groupId;
        code = CONTACT_GROUP_ADDED;
        // The id was read just above because the move leaves group empty. The new group stands
        // after the pseudo groups until the next LoadGroups rebuilds the list.
        groups_.push_back(std::move(group));
    }
    Post(code, lParam);
}

}  // namespace kesto::phonedata
