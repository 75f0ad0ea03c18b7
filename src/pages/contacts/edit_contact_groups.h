#pragma once
// The contact editor's group choice: which groups its menu lists and which it sends on save.

#include <cstdint>
#include <vector>

namespace kesto::phonedata {
class ContactsManager;
}

namespace kesto::pages {

// Every group but the pseudo-groups: an id is listed when its low 8 bits are not all zero or it
// is 0 itself (256 "未分组" and 512 "新增分组" are not).
constexpr bool ListedInGroupMenu(int32_t groupId) { return (groupId & 0xFF) != 0 || groupId == 0; }

// The ids of the manager's groups, in its order (copied at once: the records are the manager's).
std::vector<int32_t> GroupIds(kesto::phonedata::ContactsManager& contacts);

// The groups to send: a walk over every group in order that takes each group equal to the next
// selected id, ending when every selected id has been taken. Selected ids that are not groups (or
// out of order) are not sent.
std::vector<int32_t> GroupsToSend(const std::vector<int32_t>& allGroups, const std::vector<int32_t>& selected);

}  // namespace kesto::pages
