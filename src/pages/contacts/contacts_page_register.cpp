/*
 * Registers the page class with DuiLib's control factory, so skins can create it.
 */
#include "pages/contacts/contacts_page_register.h"

#include "pages/contacts/contacts_page.h"

namespace kesto::pages {

void RegisterContactsPage() { DuiLib::CControlFactory::Instance().Register<MyPhoneContactsUI>(L"ContactsTab"); }

}  // namespace kesto::pages
