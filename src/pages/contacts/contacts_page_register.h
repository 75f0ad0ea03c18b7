#pragma once
// The contacts page's skin tag: "ContactsTab" builds MyPhoneContactsUI over the process-wide
// contacts manager.

namespace kesto::pages {

void RegisterContactsPage();

}  // namespace kesto::pages
