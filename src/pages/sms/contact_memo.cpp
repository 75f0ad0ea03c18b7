/*
 * Keeps the result of one contact lookup and repeats it only when the manager's change count has
 * moved.
 */
#include "pages/sms/contact_memo.h"

#include "phonedata/contacts/contacts_manager.h"

namespace kesto::pages {

const ContactMemo::Found& ContactMemo::Lookup(phonedata::ContactsManager& contacts, const std::string& number) {
    const uint64_t now = contacts.ChangeCount();
    // The number is not compared, so a memo must serve one number only. The initial maximum makes
    // the first call look up.
    if (now == seen_) return found_;
    seen_ = now;
    const phonedata::CContact contact = contacts.FindContactByNumber(number);
    // Cleared first, so a deleted contact leaves no old name or photo.
    found_ = Found{};
    if (contact.GetId() == -1) return found_;
    found_.contact = true;
    found_.name = contact.Name();
    const phonedata::CPhoto photo = contact.GetPhoto();
    if (photo.IsValid()) found_.photoPath = photo.GetPath();
    return found_;
}

}  // namespace kesto::pages
