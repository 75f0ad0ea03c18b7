#pragma once
// The cloud address book's form of a contact: a JSON object whose members are named after the kind
// of each datum ("mobile", "workTel", "homeMail", "qq", "homeAddress", "company", ...), each an
// array of texts, plus "name", "note" and the group names ("groupName", on the way up) or group ids
// ("groups", on the way down).
//
// Texts are narrow "ANSI" text (GB18030) on both sides of the codec. The field tables map member
// names to Android type codes; they are built once, thread-safely, and never change afterwards.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/json/elements.h"
#include "phonedata/contacts/contact.h"

namespace kesto::cloud {

using phonedata::CContact;

// One kind of datum: member names and their type codes, the default type and the group key (the
// member name used when no more precise name applies).
class JCloudFieldTypeMap {
public:
    JCloudFieldTypeMap(int32_t defaultType, std::string groupKey, std::map<std::string, int32_t> types);

    std::string GetKey() const { return groupKey; }
    int32_t GetDefaultType() const { return defaultType; }
    // Member names in ascending byte order with their type codes.
    const std::map<std::string, int32_t>& GetTypes() const { return types; }

    // The member a datum of this type code is written under: the group key for the default type,
    // else the first name (in byte order) with this code, else the group key.
    std::string KeyForType(int32_t type) const;
    // The type code of a member name; false when the name is not in the table.
    bool TypeForKey(const std::string& name, int32_t& type) const;

private:
    std::map<std::string, int32_t> types;
    int32_t defaultType;
    std::string groupKey;
};

// The seven tables.
enum class CloudField { kTel, kEmail, kIm, kAddress, kAssembleAddress, kCompany, kWebsite };
const JCloudFieldTypeMap& CloudFieldTable(CloudField kind);

// The decoding form of a contact: the phone contact plus what the cloud says about it.
class JCloudContact : public CContact {
public:
    JCloudContact() = default;
    explicit JCloudContact(const CContact& contact) : CContact(contact) {}
    ~JCloudContact() override = default;

    std::string contactId;
    std::string contactUserId;
    int32_t dataFromFlag = -1;
    int32_t syncMobileFlag = 0;
    std::vector<int32_t> groupIds;
};

using CloudGroupNames = std::map<int32_t, std::string>;

// The contacts as one compact JSON array text (no line breaks or indentation; texts escaped as
// JSON, other bytes as they are). Empty when the contacts cannot be written.
std::string EncodeCloudContacts(const std::vector<CContact>& contacts);

// Decodes a contacts array. Group ids known to `groups` become memberships with their names.
// Elements that are not objects give empty contacts; members of an unexpected kind decode as empty
// values.
std::vector<CContact> DecodeCloudContacts(const json::Array& contacts, const CloudGroupNames& groups);
// The same from JSON text; false (and `out` untouched) when the text is not one JSON array.
bool DecodeCloudContacts(const std::string& text, const CloudGroupNames& groups, std::vector<CContact>& out);

}  // namespace kesto::cloud
