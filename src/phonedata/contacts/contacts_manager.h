#pragma once
// The keeper of the connected phone's contacts: an in-memory cache in display (sort-key) order
// with indexes by raw id and by display name, the contact groups with their member lists, the
// sync with the phone through the per-device snapshot tables, and the edits, deletions and new
// groups. Changes are announced to the contacts page as message 2754 through its
// IWindowsMessageHandler; an object in lParam is an owned payload the receiver takes.
//
// Threads: queries and edits come from the UI thread, SyncVersions from the sync thread (its
// data-sync requests go out from a few fetching threads it starts and joins, each decoding the
// pages of its requests; the sync thread applies them in request order), the registered
// processors' callbacks from the contacts channel's network thread, deletions from the page's delete worker. Lock order: the manager's lock, then
// DeviceDatabaseMutex (the snapshot rows are read first and handed to OnContactQueried after the database
// lock is released). No operation waits for the phone while holding the manager's lock.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "connection/bus/window_messages.h"
#include "phonedata/contacts/contact.h"
#include "phonedata/contacts/contact_group.h"
#include "phonedata/contacts/contacts_processors.h"

namespace kesto::connection {
class DeviceConnectionManager;
}

namespace kesto::phonedata {

inline constexpr int32_t kUngroupedId = 256;
inline constexpr int32_t kNewGroupId = 512;
inline constexpr const char* kContactsChannel = "contacts_channel";
inline constexpr size_t kSyncBatchIds = 10;
inline constexpr size_t kSyncRequestsInFlight = 4;  // data-sync requests a sync keeps going at once
inline constexpr size_t kSyncDecoders = 2;          // fetching threads beyond those, decoding replies
inline constexpr size_t kDeleteBatchIds = 20;

struct FetchedPage;

class ContactsManager : public IContactUpdater,
                        public IContactsDataSyncHandler,
                        public ICommandSyncHandler,
                        public IGroupCallBack,
                        public IQueryContactsCallBack {
public:
    // The process-wide manager over the process-wide link.
    static ContactsManager* GetInstance();
    static void ReleaseInstance();

    // A manager over the given link; registers its four processors on "contacts_channel".
    explicit ContactsManager(kesto::connection::DeviceConnectionManager& link);
    // Removes its processors from the channel, waits for its group workers, frees the cache.
    ~ContactsManager() override;
    ContactsManager(const ContactsManager&) = delete;
    ContactsManager& operator=(const ContactsManager&) = delete;

    // Once this returns, no post reaches the handler it replaced (posts are made under its lock).
    void SetMessageHandler(kesto::connection::IWindowsMessageHandler* handler);
    void ClearAll();

    // ---- queries (copies; the group records stay the manager's until the next group reload) ----
    CContact GetContact(int32_t rawId);
    int GetContactsCount();
    std::vector<int32_t> GetContactIds();
    // The contacts whose keys match the query, in list order, each with its first matching key.
    std::vector<ContactSearchHit> SearchContacts(const std::string& query);
    CContact FindContactByNumber(const std::string& number);
    // Grows by one with every change of the cached contacts, so a caller that remembers a lookup
    // knows when to look again (any thread).
    uint64_t ChangeCount() const { return changes_.load(std::memory_order_acquire); }
    bool HasSameContact(const CContact& contact);
    std::vector<ContactGroup*> GetGroups();
    std::vector<ContactGroup*> GetUserGroups();
    std::string GetGroupName(int32_t groupId);
    int GetGroupMemberCount(int32_t groupId);
    std::vector<int32_t> GetGroupMemberIds(int32_t groupId);
    bool IsContactInGroup(int32_t rawId, int32_t groupId);

    // ---- sync with the phone (sync thread) ----
    // False when the sync was incomplete: a request ended before its last reply (the phone was
    // unplugged or fell silent) or brought a page that does not decode, so contacts the phone
    // has are missing from the cache; or some contacts came with a photo that could not be
    // written (they are cached without it and their rows are not stored as current, so the next
    // sync fetches them again).
    bool SyncVersions();
    void SyncData(const std::string& value);
    // Rebuilds the group list from the groups table plus the two pseudo-groups.
    void LoadGroups();

    // ---- edits ----
    // Sends the contact on "contacts_channel"; the reply arrives later (OnContactAdded).
    void SaveContact(const std::string& mode, int32_t rawId, const std::string& name, const uint8_t* photo,
                     size_t photoLength, const std::string& note, const std::vector<int32_t>& groupIds,
                     const TokenList& numbers, const TokenList& emails, const TokenList& ims,
                     const TokenList& addresses, const TokenList& organizations);
    // Deletes in batches of 20 on private connections; false for an empty list, a link that is
    // not connected, or any batch that failed (exception, cancellation, connection error). An
    // interruption of the calling boost thread (also while a batch waits) ends it with
    // boost::thread_interrupted before the next batch.
    bool deletePhoneContacts(const std::vector<int32_t>& rawIds);
    // Asks the phone for a new group on a worker thread and returns at once; the outcome arrives
    // as 18339 or 18340.
    void AddGroup(const std::string& name);
    // Waits for the group workers started so far (tests, shutdown).
    void WaitForGroupWorkers();

    // ---- callbacks of the processors and the snapshot table ----
    void OnGetAllContactsPage(ContactsGetAllResponse* response) override;
    void OnGetAllContactsFinished(ContactsGetAllResponse* response) override;
    void OnContactsDeleted(ContactsDeleteResponse* response) override;
    void OnContactAdded(std::unique_ptr<ContactsAddResponse> response) override;
    void OnContactsAdded(std::string json) override;
    void OnContactsUpdated(std::string json) override;
    void OnCommandSync(std::string name, std::string value) override;
    void OnGroupAdded(bool success, std::unique_ptr<ContactGroup> group) override;
    void OnContactQueried(std::unique_ptr<CContact> contact) override;

    // ---- cache operations: called with the lock held (or by a single thread) ----
    CContact* AddCachedContact(std::unique_ptr<CContact> contact);
    // Contacts none of which is cached and no raw id twice: each enters the cache and its groups
    // as AddCachedContact and AssignContactToGroups put it, with one merge into the order and into
    // each member list instead of an insert per contact. Returns false, taking none, otherwise.
    bool AddNewCachedContacts(std::vector<std::unique_ptr<CContact>>& contacts);
    CContact* InsertCachedContactAt(std::unique_ptr<CContact> contact, int index);
    void UpdateCachedContact(std::unique_ptr<CContact> contact);
    // Updates the cached record of the contact's id, or adds the contact and puts it in its groups.
    void CacheContact(std::unique_ptr<CContact> contact);
    int RemoveCachedContact(CContact* contact);
    int RemoveCachedContactById(int32_t rawId);
    void AssignContactToGroups(CContact* contact);
    std::vector<ContactGroup*> GetGroupsOfContact(const CContact* contact);
    void ClearContacts();
    void ClearGroups();
    // The cached contacts in list order (lock held).
    std::vector<CContact*> CachedContacts() const;
    // Appends a group record to the group list (lock held).
    void AppendGroup(std::unique_ptr<ContactGroup> group);
    std::mutex& Lock() { return lock_; }

    // Inserts by sort key: in front of the first element when its key is not less, at the end
    // when the key is not less than the last, else by binary search.
    static void InsertBySortKey(std::vector<CContact*>& list, CContact* contact);
    // Merges contacts in sort-key order into a list in sort-key order, each after the list's
    // contacts of an equal key and after the earlier ones of `added` with that key.
    static void MergeBySortKey(std::vector<CContact*>& list, const std::vector<CContact*>& added);

private:
    void Post(int32_t code, intptr_t lParam);
    void PostIds(std::vector<int32_t> ids);
    void ApplyFetchedPage(const std::string& json, bool updated);
    void ApplyDecodedPage(std::vector<std::unique_ptr<CContact>> decoded, bool updated);
    // Stores the pages' rows in one transaction, then caches and announces each page in order.
    void ApplyFetchedPages(std::vector<FetchedPage>& pages);
    void FetchContacts(const std::vector<int32_t>& ids, const char* key, const char* meta);
    // Empties the cache, keeping its contacts aside for the refill (lock held).
    void SetCachedContactsAside();
    // Room for this many contacts in the cache's containers (lock held).
    void ReserveCache(size_t contacts);
    void RefillFromSnapshot(const std::vector<int32_t>& fetched);
    std::unique_ptr<CContact> TakeSetAside(const ContactVersion& row);
    ContactGroup* FindGroup(int32_t groupId);
    static bool Matches(const GroupMembership& membership, const ContactGroup& group);

    kesto::connection::DeviceConnectionManager& link_;
    std::mutex handlerLock_;  // taken last: held while the handler posts
    kesto::connection::IWindowsMessageHandler* handler_ = nullptr;
    std::vector<kesto::connection::ICommandProcessor*> registered_;

    std::mutex lock_;                                                 // guards the five containers below
    std::unordered_map<CContact*, std::unique_ptr<CContact>> owned_;  // the cached contacts
    std::vector<CContact*> order_;  // the same contacts in sort-key order (the display order)
    std::unordered_multimap<std::string_view, CContact*> byName_;  // views of the contacts' names
    std::unordered_map<int32_t, CContact*> byId_;
    std::vector<std::unique_ptr<ContactGroup>> groups_;

    // A flat copy of every search key of the cache in list order: one pass over contiguous memory
    // per keystroke, and a hit finds its span to mark in the index too. A sync builds it when it
    // ends, a few thousand contacts per hold of the lock; contacts added and removed otherwise are
    // noted and merged into it by the next search (a copy in order, no contact read again but
    // those added); after more than kIndexEdits of them, or a cleared cache, the search builds it.
    struct IndexedKey {
        uint32_t contact;  // position in order_
        uint16_t key;      // position in the contact's keys
        int8_t type;
        uint8_t marks;    // how a hit finds its span to mark (kMarks...)
        uint32_t offset;  // bytes in bytes (name keys: UTF-16 units in utf16)
        uint32_t length;
    };
    // The span of a name key whose positions are one per UTF-16 unit is its match; the positions
    // of the other keys that fit in bytes follow their text in `bytes` (a count, then name start
    // and end, key start and end of each); other keys are read from their contact.
    static constexpr uint8_t kMarksFromContact = 0;
    static constexpr uint8_t kMarksAsMatch = 1;
    static constexpr uint8_t kMarksPacked = 2;
    static constexpr size_t kIndexEdits = 1024;
    struct SearchIndex {
        std::vector<IndexedKey> keys;
        std::vector<const CContact*> contacts;  // by position in order_
        std::vector<int32_t> contactIds;        // by position in order_: the id its keys carry
        std::string bytes;
        std::u16string utf16;
        size_t unused = 0;  // text of keys no longer indexed
    };
    // Appends the keys of order_[from, to) (lock held).
    void AppendToSearchIndex(SearchIndex& index, uint32_t from, uint32_t to) const;
    void RebuildSearchIndex();
    // Merges the noted additions and removals into the index (lock held); false when it has to be
    // built again instead.
    bool MergeSearchIndexEdits();
    // Notes a contact that entered or left order_ for the index (lock held).
    void NoteIndexEdit(const CContact* contact, bool added);
    // Builds the index after a sync when no search did (sync thread).
    void PrepareSearchIndex();
    // The cache changed: the search index is stale and the change count grows (lock held).
    void MarkChanged();
    std::atomic<uint64_t> changes_{0};
    SearchIndex index_;
    bool indexDirty_ = true;
    std::unordered_set<const CContact*> indexAdded_;
    std::unordered_set<const CContact*> indexRemoved_;

    // The cache as a sync found it when it emptied it (sync thread): a snapshot row of the same
    // version takes its contact back instead of being read and decoded again. Contacts that came
    // from a save reply are not taken back (their items are kept as the reply sent them, not as
    // their row reads back); repliedIds_ holds their raw ids (lock held).
    struct SetAside {
        std::unordered_map<CContact*, std::unique_ptr<CContact>> owned;
        std::unordered_map<int32_t, CContact*> byId;
        std::unordered_set<int32_t> replied;
    };
    SetAside setAside_;
    std::unordered_set<int32_t> repliedIds_;
    // Contacts of the running sync whose photo could not be written (lock held).
    int photosNotStored_ = 0;
    // Requests of the running sync that did not bring every contact they asked for (lock held).
    int requestsCut_ = 0;

    std::mutex pendingMutex_;
    std::deque<std::string> pendingVersions_;

    std::mutex workersMutex_;
    std::vector<std::thread> groupWorkers_;
};

}  // namespace kesto::phonedata
