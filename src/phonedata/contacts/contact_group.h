#pragma once
// A contact group with its members, and one contact's raw id with its version.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace kesto::phonedata {

class CContact;

// One contact group. Members point into the contacts manager's cache (not owned), ascending by
// sort key.
struct ContactGroup {
    int32_t groupId = 0;
    int32_t accountId = 0;
    std::string accountName;
    std::string accountType;
    int32_t version = 0;
    std::string title;
    uint8_t visible = 0;
    std::vector<CContact*> members;

    bool HasMember(const CContact* contact) const {
        return std::find(members.begin(), members.end(), contact) != members.end();
    }
    // Erases every occurrence of the pointer.
    void RemoveMember(const CContact* contact) { std::erase(members, contact); }
};

struct ContactVersion {
    int32_t rawId = 0;
    int32_t version = 0;
    bool operator==(const ContactVersion&) const = default;
};

}  // namespace kesto::phonedata
