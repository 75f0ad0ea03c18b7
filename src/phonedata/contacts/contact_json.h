#pragma once
// The JSON forms of a contact:
//   - the phone's own contact object (read only), in its three reader forms;
//   - the properties text stored per contact in the snapshot table (written and read);
//   - the restore text sent to the phone (written only).
// Texts are narrow "ANSI" text. Malformed JSON raises json::Exception to the caller; mistyped or
// absent members read as 0, false, "" or empty containers.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/json/elements.h"
#include "phonedata/contacts/contact.h"

namespace kesto::phonedata {

enum class PhoneContactForm {
    kList,      // contacts-list pages: sort key from "index", no groups, phone labels filled
    kDataSync,  // data-sync replies: version from "index", groups, phone labels filled
    kAddReply,  // add or edit replies: sort key from "index", groups, labels kept as sent; the
                // search keys are built before the sort key
};

// A JSON number as a 32-bit integer, truncated toward zero (NaN gives 0, out of range clamps).
int32_t JsonToInt32(double value);

// Decodes one phone contact object into a new contact with its sort and search keys.
std::unique_ptr<CContact> DecodePhoneContactObject(json::Object& object, PhoneContactForm form);

// Reads a JSON array of phone contact objects (data-sync form) and appends one contact per
// element, in order. Contacts decoded before an error stay in `out`.
void DecodePhoneContacts(const std::string& text, std::vector<std::unique_ptr<CContact>>& out);

// The properties text of a contact (replaces `out`).
void ContactToPropertiesJson(std::string& out, const CContact& contact);
// Fills the (freshly built) contact from a properties text, then builds its search and sort keys.
void PropertiesJsonToContact(const std::string& text, CContact& contact);

// Adds the restore members of one contact to `object`.
void ContactToJson(json::Object& object, const CContact& contact);
// The restore array of the contacts, in order (replaces `out`).
void ContactListToJson(std::string& out, const std::vector<const CContact*>& contacts);

// Helpers shared by the decoders of the contacts replies.
struct ArrayElements {
    json::Array& array;
    json::Array::iterator begin() { return array.Begin(); }
    json::Array::iterator end() { return array.End(); }
};
inline ArrayElements Elements(json::Array& array) { return ArrayElements{array}; }

json::Object ParseJsonObject(const std::string& text);
json::Array ParseJsonArray(const std::string& text);
std::string WriteJson(const json::Object& object);
std::string WriteJson(const json::Array& array);

}  // namespace kesto::phonedata
