/*
 * Converts contacts to and from JSON, for the phone's replies, the stored snapshot text and the
 * restore data. Decoding sets the id first, then the name, photo, data items, note and groups, and
 * builds the sort and search keys last: the photo's file name contains the id, and the keys are
 * derived from the id, name and numbers. Encoding leaves out empty members and reads the photo
 * bytes back from the photo's file, so its output depends on that file as well as on the contact.
 */
#include "phonedata/contacts/contact_json.h"

#include <filesystem>
#include <optional>
#include <sstream>

#include "foundation/json/number_cast.h"
#include "foundation/json/reader.h"
#include "foundation/json/writer.h"
#include "foundation/text/base64.h"
#include "platform/os/encoding.h"
#include "platform/os/files.h"

namespace kesto::phonedata {

namespace {

int32_t Int(json::Object& o, const char* key) { return JsonToInt32(o[key].AsNumber()); }
std::string Str(json::Object& o, const char* key) { return o[key].AsString().Value(); }
bool Bool(json::Object& o, const char* key) { return o[key].AsBoolean().Value(); }

// A photo file is sent whole only up to this (Base64 of it fits a frame of the link).
constexpr std::size_t kMaxContactPhotoFileBytes = 32u << 20;

// The photo's file as Base64, when the photo is valid and its file holds more than one byte.
bool PhotoAsBase64(const CContact& contact, std::string& out) {
    // A contact without a photo hands out a default CPhoto with id -1, which the validity test
    // turns away; an empty path means the bytes were not written to a file.
    const CPhoto photo = contact.GetPhoto();
    if (!photo.IsValid() || photo.GetPath().empty()) return false;
    const auto bytes =
        kesto::platform::ReadRegularFile(kesto::platform::FsPath(photo.GetPath()), kMaxContactPhotoFileBytes,
                                         kesto::platform::LinkAtName::kFollow);
    if (!bytes || bytes->size() <= 1) return false;
    Base64Encode(bytes->data(), out, bytes->size());
    return true;
}

// Decodes Base64 photo data and takes the photo (written as a ".bmp" file) into the contact.
void TakePhoto(const std::string& base64, CContact& contact) {
    if (base64.empty()) return;
    // Base64 turns four characters into at most three bytes, so a buffer as long as the text is
    // large enough: 8 characters give at most 6 bytes. `size` goes in as the capacity and comes
    // back as the decoded byte count.
    std::vector<uint8_t> buffer(base64.size());
    size_t size = buffer.size();
    if (!Base64Decode(base64, buffer.data(), size) || size == 0) return;
    // The constructor writes the file at once under a name that contains the contact id, so the id
    // must be set before this runs.
    const CPhoto photo(contact.GetId(), static_cast<int32_t>(size), buffer.data(), true);
    // When the file is missing the contact keeps the photo it had. An empty path tells that the
    // write failed, and the flag then keeps the snapshot row from being stored as current.
    contact.SetPhotoIfPresent(photo);
    if (photo.GetPath().empty()) contact.SetPhotoNotStored(true);
}

// Appends `part` to the composed text, after a blank when the text so far is not empty.
void AppendPart(std::string& text, const std::string& part, bool blankAfter) {
    // The test looks at the text after the part is added. Empty parts at the start add nothing,
    // but an empty part after a filled one still adds a blank: "", "Elm", "", "X" gives "Elm  X"
    // with two blanks.
    text += part;
    if (blankAfter && !text.empty()) text += ' ';
}

// Returns an unowned item that the caller must pass to one of the contact's Add methods, which
// takes ownership. The phone's form marks the primary item with a boolean "pref", unlike the
// numeric "primary" of the stored form.
Token* NewItem(json::Object& item, std::string data) {
    auto* token = new Token();
    token->type = Int(item, "type");
    token->data = std::move(data);
    token->primary = Bool(item, "pref");
    token->label = Str(item, "label");
    return token;
}

// `dataKey` names the member that receives the item's text, so the same lists serve the snapshot
// ("data") and the restore form ("street", "companyName"). The primary flag is written as 1 or 0,
// which ReadPropertyItems reads back as a number.
json::Array ItemsToArray(const TokenList& items, const char* dataKey) {
    json::Array array;
    for (const auto& t : items) {
        json::Object o;
        o["type"] = json::Number(t->type);
        o["label"] = json::String(t->label);
        o[dataKey] = json::String(t->data);
        o["primary"] = json::Number(t->primary ? 1 : 0);
        array.Insert(o);
    }
    return array;
}

// Writes the same "id" and "data" members that both decoders pass to AddGroup.
json::Array GroupsToArray(const CContact& contact) {
    json::Array array;
    for (const auto& g : contact.GetGroups()) {
        json::Object o;
        o["id"] = json::Number(g.groupId);
        o["data"] = json::String(g.groupName);
        array.Insert(o);
    }
    return array;
}

// Reads back what ItemsToArray wrote with the key "data". The member pointer `add` selects the
// list that the new items go to, and the contact owns each one from that call on.
void ReadPropertyItems(json::Object& root, const char* key, CContact& contact, void (CContact::*add)(Token*),
                       bool fillPhoneLabel) {
    for (auto& element : Elements(root[key].AsArray())) {
        json::Object& item = element.AsObject();
        auto* token = new Token();
        token->type = Int(item, "type");
        token->data = Str(item, "data");
        token->label = Str(item, "label");
        token->primary = Int(item, "primary") != 0;
        // PhoneTypeToLabel appends to the text, so it may run only on an empty label. A type
        // outside 1 to 20 leaves the label empty.
        if (fillPhoneLabel && token->label.empty()) PhoneTypeToLabel(token->type, token->label);
        (contact.*add)(token);
    }
}

}  // namespace

// For example, 2.9 gives 2 and 3000000000 gives 2147483647.
int32_t JsonToInt32(double value) { return json::ToIntegerClamped<int32_t>(value); }

json::Object ParseJsonObject(const std::string& text) {
    json::Object object;
    std::istringstream in(text);
    json::Reader::ReadObject(object, in);
    return object;
}

json::Array ParseJsonArray(const std::string& text) {
    json::Array array;
    std::istringstream in(text);
    json::Reader::ReadArray(array, in);
    return array;
}

std::string WriteJson(const json::Object& object) {
    std::ostringstream out;
    json::Writer::WriteObject(object, out);
    return out.str();
}

std::string WriteJson(const json::Array& array) {
    std::ostringstream out;
    json::Writer::WriteArray(array, out);
    return out.str();
}

std::unique_ptr<CContact> DecodePhoneContactObject(json::Object& object, PhoneContactForm form) {
    auto contact = std::make_unique<CContact>();
    json::Object& index = object["index"].AsObject();
    // Must come before TakePhoto and BuildSearchKeys, which both use the id.
    contact->SetId(Int(index, "id"));
    if (form == PhoneContactForm::kDataSync) {
        contact->SetVersion(Int(index, "version"));
    } else {
        // BuildSortKey replaces this value whenever it derives a key from the name. Because
        // SetSortKey ignores an empty text, the phone's key stays for a contact without a name.
        contact->SetSortKey(Str(index, "sort_key"));
    }

    json::Object& basic = object["basic"].AsObject();
    // The parts are joined with no blank between them: "Li", "" and "Lei" give "LiLei".
    contact->SetName(Str(basic, "lastName") + Str(basic, "middleName") + Str(basic, "firstName"));

    TakePhoto(Str(object["photo"].AsObject(), "data"), *contact);

    const bool fillLabels = form != PhoneContactForm::kAddReply;
    for (auto& element : Elements(object["phonedata"].AsArray())) {
        json::Object& item = element.AsObject();
        Token* token = NewItem(item, Str(item, "data"));
        if (fillLabels && token->label.empty()) PhoneTypeToLabel(token->type, token->label);
        contact->AddNumber(token);
    }
    for (auto& element : Elements(object["emaildata"].AsArray())) {
        json::Object& item = element.AsObject();
        contact->AddEmail(NewItem(item, Str(item, "data")));
    }
    for (auto& element : Elements(object["imdata"].AsArray())) {
        json::Object& item = element.AsObject();
        contact->AddIm(NewItem(item, Str(item, "data")));
    }
    for (auto& element : Elements(object["postaldata"].AsArray())) {
        json::Object& item = element.AsObject();
        // The five parts become one text, since an item has a single data field. Empty parts at
        // the end leave blanks behind, which AddAddress trims: a street "5 Elm" with no other part
        // becomes "5 Elm" again.
        std::string data;
        AppendPart(data, Str(item, "pobox"), true);
        AppendPart(data, Str(item, "extendedAddress"), true);
        AppendPart(data, Str(item, "street"), true);
        AppendPart(data, Str(item, "localty"), true);
        AppendPart(data, Str(item, "country"), false);
        contact->AddAddress(NewItem(item, std::move(data)));
    }
    for (auto& element : Elements(object["organizationdata"].AsArray())) {
        json::Object& item = element.AsObject();
        // Composed like the address, from position to company, with AddOrganization trimming the
        // blanks that a missing company leaves.
        std::string data;
        AppendPart(data, Str(item, "positionName"), true);
        AppendPart(data, Str(item, "department"), true);
        AppendPart(data, Str(item, "companyName"), false);
        contact->AddOrganization(NewItem(item, std::move(data)));
    }
    contact->SetNote(Str(object["notedata"].AsObject(), "data"));
    if (form != PhoneContactForm::kList) {
        for (auto& element : Elements(object["groupdata"].AsArray())) {
            json::Object& group = element.AsObject();
            contact->AddGroup(Int(group, "id"), Str(group, "data"));
        }
    }
    // Neither builder reads the other's result, so both orders give the same keys. What matters is
    // that the name and the numbers are complete by now.
    if (form == PhoneContactForm::kAddReply) {
        contact->BuildSearchKeys();
        contact->BuildSortKey();
    } else {
        contact->BuildSortKey();
        contact->BuildSearchKeys();
    }
    return contact;
}

// The whole text is parsed before the first contact is decoded, so malformed JSON adds nothing to
// `out`.
void DecodePhoneContacts(const std::string& text, std::vector<std::unique_ptr<CContact>>& out) {
    json::Array array = ParseJsonArray(text);
    for (auto& element : Elements(array))
        out.push_back(DecodePhoneContactObject(element.AsObject(), PhoneContactForm::kDataSync));
}

// The version, sort key and mark flag are not part of this text; PropertiesJsonToContact rebuilds
// the sort key from the name.
void ContactToPropertiesJson(std::string& out, const CContact& contact) {
    json::Object o;
    if (!contact.Name().empty()) o["name"] = json::String(contact.Name());
    if (contact.GetId() >= 0) o["id"] = json::Number(contact.GetId());
    std::string photo;
    if (PhotoAsBase64(contact, photo)) o["photo"] = json::String(std::move(photo));
    if (!contact.GetNumbers().empty()) o["numbers"] = ItemsToArray(contact.GetNumbers(), "data");
    if (!contact.GetEmails().empty()) o["emails"] = ItemsToArray(contact.GetEmails(), "data");
    if (!contact.GetIms().empty()) o["ims"] = ItemsToArray(contact.GetIms(), "data");
    if (!contact.GetAddresses().empty()) o["addresses"] = ItemsToArray(contact.GetAddresses(), "data");
    if (!contact.GetOrganizations().empty()) o["orgs"] = ItemsToArray(contact.GetOrganizations(), "data");
    const std::string note = contact.GetNote();
    if (!note.empty()) o["note"] = json::String(note);
    if (!contact.GetGroups().empty()) o["group"] = GroupsToArray(contact);
    out = WriteJson(o);
}

// The items and search keys are appended to what the contact already holds, which is why it has to
// be a fresh one.
void PropertiesJsonToContact(const std::string& text, CContact& contact) {
    json::Object root = ParseJsonObject(text);
    contact.SetName(Str(root, "name"));
    contact.SetId(Int(root, "id"));
    TakePhoto(Str(root, "photo"), contact);
    // Only numbers get a label from their type, as the label table covers phone-number types
    // alone.
    ReadPropertyItems(root, "numbers", contact, &CContact::AddNumber, true);
    ReadPropertyItems(root, "emails", contact, &CContact::AddEmail, false);
    ReadPropertyItems(root, "ims", contact, &CContact::AddIm, false);
    ReadPropertyItems(root, "addresses", contact, &CContact::AddAddress, false);
    ReadPropertyItems(root, "orgs", contact, &CContact::AddOrganization, false);
    contact.SetNote(Str(root, "note"));
    for (auto& element : Elements(root["group"].AsArray())) {
        json::Object& group = element.AsObject();
        contact.AddGroup(Int(group, "id"), Str(group, "data"));
    }
    contact.BuildSearchKeys();
    contact.BuildSortKey();
}

// The contact holds one display name, so all of it goes into "lastName"; joined with absent other
// parts it reads back as the same name.
void ContactToJson(json::Object& o, const CContact& contact) {
    if (!contact.Name().empty()) {
        json::Object basic;
        basic["lastName"] = json::String(contact.Name());
        o["basic"] = basic;
    }
    if (contact.GetId() >= 0) o["id"] = json::Number(contact.GetId());
    std::string photo;
    if (PhotoAsBase64(contact, photo)) o["photo"] = json::String(std::move(photo));
    if (!contact.GetNumbers().empty()) o["phonedata"] = ItemsToArray(contact.GetNumbers(), "data");
    if (!contact.GetEmails().empty()) o["emaildata"] = ItemsToArray(contact.GetEmails(), "data");
    if (!contact.GetIms().empty()) o["imdata"] = ItemsToArray(contact.GetIms(), "data");
    // An address was merged into one text when decoded and cannot be split again, so all of it
    // goes into "street". Organisations go into "companyName" in the same way.
    if (!contact.GetAddresses().empty()) o["postaldata"] = ItemsToArray(contact.GetAddresses(), "street");
    if (!contact.GetOrganizations().empty())
        o["organizationdata"] = ItemsToArray(contact.GetOrganizations(), "companyName");
    const std::string note = contact.GetNote();
    if (!note.empty()) {
        json::Object noteData;
        noteData["data"] = json::String(note);
        o["notedata"] = noteData;
    }
    if (!contact.GetGroups().empty()) o["groups"] = GroupsToArray(contact);
}

void ContactListToJson(std::string& out, const std::vector<const CContact*>& contacts) {
    json::Array array;
    for (const CContact* contact : contacts) {
        json::Object o;
        // A null pointer yields an empty object, so the array keeps one element per entry of
        // `contacts`, at the same index.
        if (contact) ContactToJson(o, *contact);
        array.Insert(o);
    }
    out = WriteJson(array);
}

}  // namespace kesto::phonedata
