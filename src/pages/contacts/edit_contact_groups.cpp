// The contact editor's group choice.
#include "pages/contacts/edit_contact_groups.h"

#include "phonedata/contacts/contacts_manager.h"

namespace kesto::pages {

// Lists the manager's group ids and matches a selection against such a list in one forward pass.
std::vector<int32_t> GroupIds(kesto::phonedata::ContactsManager& contacts) {
    std::vector<int32_t> ids;
    for (const kesto::phonedata::ContactGroup* group : contacts.GetGroups()) ids.push_back(group->groupId);
    return ids;
}

std::vector<int32_t> GroupsToSend(const std::vector<int32_t>& allGroups, const std::vector<int32_t>& selected) {
    std::vector<int32_t> taken;
    size_t next = 0;
    for (const int32_t id : allGroups) {
        if (next == selected.size()) break;
        // The cursor moves only on a match, so the selection must follow the order of allGroups:
        // groups 1, 2, 3 with 1, 3 selected give 1, 3.
        if (id != selected[next]) continue;
        taken.push_back(id);
        ++next;
    }
    return taken;
}

}  // namespace kesto::pages
