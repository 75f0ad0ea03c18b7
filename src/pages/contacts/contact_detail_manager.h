#pragma once
// Fills the contacts page's sliding detail panel with one cached contact: its name, photo and
// groups in the panel's head (the container's first child, from the page's skin), then one row
// from "ContactDetailItemLayout.xml" per number, e-mail, chat account, address, organisation and
// the note. The page owns it, binds it to its "contact_detail" container and tells it the contact.

#include <cstdint>

#include "platform/ui/UIlib.h"

namespace kesto::phonedata {
class CContact;
class ContactsManager;
}  // namespace kesto::phonedata

namespace kesto::pages {

class ContactDetailManager {
public:
    static constexpr const wchar_t* kRowSkin = L"ContactDetailItemLayout.xml";
    static constexpr int kNoteRowHeight = 50;

    explicit ContactDetailManager(kesto::phonedata::ContactsManager& contacts) : m_contacts(contacts) {}
    virtual ~ContactDetailManager();
    ContactDetailManager(const ContactDetailManager&) = delete;
    ContactDetailManager& operator=(const ContactDetailManager&) = delete;

    // Shows no contact, then binds the container and finds its head's controls (none when null).
    void SetContainer(DuiLib::CContainerUI* container);
    // Shows the cached contact `id`; an id that is not cached (-1 included) changes only the id.
    void ShowContact(int32_t id);
    int32_t GetContactId() const { return m_contactId; }
    void Clear() { ShowContact(-1); }

private:
    void Fill(const kesto::phonedata::CContact& contact);
    void FillGroups(const kesto::phonedata::CContact& contact);
    void RemoveRows();
    // Adds a row at the next index; null when the row skin cannot be built.
    DuiLib::CContainerUI* AddRow(const std::string& label, const std::string& data);
    void AddNoteRow(const std::string& note);

    kesto::phonedata::ContactsManager& m_contacts;
    DuiLib::CContainerUI* m_container = nullptr;
    DuiLib::CControlUI* m_photoButton = nullptr;
    DuiLib::CControlUI* m_nameLabel = nullptr;
    DuiLib::CLabelUI* m_groupsLabel = nullptr;
    int32_t m_contactId = -1;
};

}  // namespace kesto::pages
