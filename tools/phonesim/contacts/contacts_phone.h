#pragma once
// The simulated phone's contacts: raw ids, versions, names, items, photos and groups, and the
// companion app's answers to every contacts command of the PC (cmd 0x20):
//   0x70 version sync, 0x71 data sync pages, 0x20 add/edit (on "contacts_channel"), 0x30 delete
//   (on demand confirming fewer ids, failing, or late), 0x80 new group (refused on demand), 0x60
//   restore (the cloud's restore form or the CSV import's: contacts stored under new raw ids,
//   answered with "total" and "count" the number stored and "start" the number stored so far in
//   this restore, or with nothing on demand), and the pushed list pages 0x01.
// Texts are UTF-8, as on the wire. Thread-safe.
//
// Use: ContactsPhone phone = ContactsPhone::Generated(150); server.SetRequestHook(phone.Hook());

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/json/elements.h"
#include "phonesim/link/link_server.h"

namespace json {
class Object;
}

namespace kesto::phonesim {

struct SimItem {
    int type = 2;
    std::string data;
    std::string label;
    bool primary = false;
};

struct SimContact {
    int32_t rawId = 0;
    int32_t version = 1;
    std::string lastName;  // the whole name when it is not split
    std::string firstName;
    std::vector<SimItem> numbers;
    std::vector<SimItem> emails;
    std::vector<SimItem> ims;
    std::vector<SimItem> addresses;      // the whole address text as data ("street" on the wire)
    std::vector<SimItem> organizations;  // the company as data ("companyName" on the wire)
    std::string note;
    std::string photo;  // raw image bytes; empty: no photo
    std::vector<int32_t> groups;
};

struct SimGroup {
    int32_t id = 0;
    std::string title;
    std::string accountName = "Phone";
    std::string accountType = "local";
    int32_t version = 1;
    bool visible = true;
};

// Counts of the commands the phone answered, by kind.
struct ContactsTraffic {
    int versionSyncs = 0;
    std::vector<std::vector<int32_t>> addFetches;     // ids of each "add" data-sync request
    std::vector<std::vector<int32_t>> updateFetches;  // ids of each "update" data-sync request
    std::vector<std::vector<int32_t>> deletes;        // ids of each delete request
    std::vector<std::string> saves;                   // content of each add/edit request
    std::vector<std::string> newGroups;               // names of each new-group request
    int restores = 0;
    std::vector<int32_t> restoredIds;  // raw ids given to restored contacts, in order
    std::vector<std::string> restoreMetas;  // meta of each restore request ("stop" included)
};

class ContactsPhone {
public:
    ContactsPhone() = default;
    ContactsPhone(const ContactsPhone& other);
    ContactsPhone& operator=(const ContactsPhone& other);

    // A phone with `count` generated contacts (raw ids 1..count, version 1): Chinese and Latin
    // names, one to three numbers, some e-mail addresses, every tenth with a photo, in three groups.
    static ContactsPhone Generated(int count, uint32_t seed = 1);
    // A deterministic contact of the generator (raw id `rawId`).
    static SimContact GeneratedContact(int32_t rawId, uint32_t seed = 1);

    void Put(const SimContact& contact);
    bool Remove(int32_t rawId);
    // Raises the version of a contact (a change on the phone); false when it does not exist.
    bool Touch(int32_t rawId, const std::string& newLastName = std::string());
    void PutGroup(const SimGroup& group);
    void RemoveGroup(int32_t id);
    std::optional<SimContact> Get(int32_t rawId) const;
    size_t Size() const;
    std::vector<int32_t> RawIds() const;

    // Data-sync replies hold at most this many contacts per page (default 10).
    void SetPageSize(int pageSize);
    // New-group requests are answered with a failure (the group is not created) while set.
    void RefuseNewGroups(bool refuse);
    // Restore requests are answered with an empty meta and content (nothing stored) while set.
    void AnswerRestoresEmpty(bool empty);
    // The next `count` ids of delete requests are neither deleted nor confirmed: their replies
    // confirm fewer contacts than were sent.
    void KeepNextDeletedIds(int count);
    // The next `count` delete requests are answered with a failure and delete nothing.
    void FailNextDeletes(int count);
    // Every delete reply comes this much later (zero: at once).
    void SetDeleteDelay(std::chrono::milliseconds delay);

    // The answer to one packet, or nullopt when it is not a contacts command.
    std::optional<std::vector<LinkPacket>> Handle(const ReceivedPacket& received);
    // A hook for LinkServer::SetRequestHook that answers contacts commands and hands every
    // other packet to `next` (when set).
    LinkServer::RequestHook Hook(LinkServer::RequestHook next = nullptr);
    // The list pages the phone pushes on "contacts_channel" (cmd 0x20, subcmd 1).
    std::vector<LinkPacket> ListPages(int pageSize) const;

    // One contact as the phone's JSON object (UTF-8), with "groupdata".
    std::string ContactJson(const SimContact& contact) const;
    // The version-sync content.
    std::string VersionSyncContent() const;

    ContactsTraffic Traffic() const;
    // Every contact the phone stores ("saved " + its JSON object) and every deletion it confirms
    // ("deleted " + the ids, comma-separated) is also handed to `journal` as one line (null: none).
    void SetJournal(std::function<void(const std::string& line)> journal);

private:
    std::vector<LinkPacket> VersionSync();
    std::vector<LinkPacket> DataSync(const LinkPacket& packet);
    std::vector<LinkPacket> Save(const LinkPacket& packet);
    std::vector<LinkPacket> Delete(const LinkPacket& packet);
    std::vector<LinkPacket> NewGroup(const LinkPacket& packet);
    std::vector<LinkPacket> Restore(const LinkPacket& packet);
    std::vector<int32_t> RestoredGroups(json::Object& o) const;
    std::string ContactJsonLocked(const SimContact& contact) const;
    json::Object ContactObjectLocked(const SimContact& contact) const;
    static json::Object ContactObject(const SimContact& contact, const std::map<int32_t, SimGroup>& groups);

    mutable std::mutex mutex_;
    std::map<int32_t, SimContact> contacts_;
    std::map<int32_t, SimGroup> groups_;
    int32_t nextRawId_ = 1;
    int32_t nextGroupId_ = 1;
    int pageSize_ = 10;
    bool refuseNewGroups_ = false;
    bool emptyRestoreReplies_ = false;
    int32_t restoredInRun_ = 0;  // contacts stored by the current restore
    int keepDeletedIds_ = 0;
    int failDeletes_ = 0;
    std::chrono::milliseconds deleteDelay_{0};
    ContactsTraffic traffic_;
    std::function<void(const std::string&)> journal_;
};

}  // namespace kesto::phonesim
