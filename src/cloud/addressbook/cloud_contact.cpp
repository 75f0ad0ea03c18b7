/*
 * Translates phone contacts into the cloud's JSON and back. On the way up, EncodeContact groups a
 * contact's tokens by the member name that CloudFieldTable gives for their type and writes the
 * JSON text piece by piece. On the way down, DecodeCloudContacts walks the members of each JSON
 * object and lets the handler registered under the member's name fill a JCloudContact; the group
 * ids collected there become memberships once all members are done. Both directions look types up
 * in the field tables, so a changed entry can alter what is written as well as what is read.
 */
#include "cloud/addressbook/cloud_contact.h"

#include <functional>
#include <sstream>

#include "connection/socket/link_json.h"
#include "foundation/json/number_cast.h"
#include "foundation/json/reader.h"

namespace kesto::cloud {
namespace {

using phonedata::Token;
using phonedata::TokenList;

// Labels of custom (type 0) items, GB18030: "电话", "电子邮件", "即时消息", "地址", "工作单位".
const std::string kTelLabel = "\xB5\xE7\xBB\xB0";
const std::string kEmailLabel = "\xB5\xE7\xD7\xD3\xD3\xCA\xBC\xFE";
const std::string kImLabel = "\xBC\xB4\xCA\xB1\xCF\xFB\xCF\xA2";
const std::string kAddressLabel = "\xB5\xD8\xD6\xB7";
const std::string kCompanyLabel = "\xB9\xA4\xD7\xF7\xB5\xA5\xCE\xBB";

// ---- reading members (a missing member or one of another kind reads as empty) ----

const json::UnknownElement* Member(const json::Object& object, const std::string& name) {
    // The returned pointer refers into the object itself, so it is good only while that object
    // lives and is not changed.
    auto it = object.Find(name);
    return it == object.End() ? nullptr : &it->element;
}

std::string TextMember(const json::Object& object, const std::string& name) {
    const json::UnknownElement* element = Member(object, name);
    if (!element) return {};
    // Reading an element as another kind than it has throws; the catch turns that into an empty
    // text, so one odd member does not spoil the whole contact.
    try {
        return element->AsConstString().Value();
    } catch (const json::Exception&) {
        return {};
    }
}

// An element that is not a text becomes an empty text instead of being dropped, so every value
// keeps its index. OrganizationHandler depends on this when it pairs three arrays by position. A
// member that is missing or not an array gives an empty list.
std::vector<std::string> TextArrayMember(const json::Object& object, const std::string& name) {
    std::vector<std::string> texts;
    const json::UnknownElement* element = Member(object, name);
    if (!element) return texts;
    try {
        const json::Array& array = element->AsConstArray();
        for (auto it = array.Begin(); it != array.End(); ++it) {
            try {
                texts.push_back(it->AsConstString().Value());
            } catch (const json::Exception&) {
                texts.emplace_back();
            }
        }
    } catch (const json::Exception&) {
    }
    return texts;
}

// A number that fits a 32-bit integer, truncated toward zero; false otherwise.
bool ToInt32(const json::UnknownElement& element, int32_t& out) {
    try {
        const auto value = json::ToInteger<int32_t>(element.AsConstNumber().Value());
        // The output is written only on success; on failure it keeps the caller's value.
        if (value) out = *value;
        return value.has_value();
    } catch (const json::Exception&) {
        return false;
    }
}

// Absent and unreadable differ here: a missing member gives -1, while one that is not a number or
// does not fit gives 0.
int32_t IntMember(const json::Object& object, const std::string& name) {
    const json::UnknownElement* element = Member(object, name);
    if (!element) return -1;
    int32_t value = 0;
    return ToInt32(*element, value) ? value : 0;
}

// ---- decoding handlers ----

using Handler = std::function<void(JCloudContact&, const std::string&, const json::Object&)>;

// The first value with the table's type (unless it is 0) and no label, the others as custom items.
void AddListItems(TokenList& list, const std::vector<std::string>& values, int32_t type,
                  const std::string& label, bool trim) {
    // For "mobile" (type 2) with two texts, the first becomes a token of type 2 without a label
    // and the second one of type 0 with the kind's label. Written again, they part: type 2 goes
    // under "homeMobile" and type 0 under "tel".
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Names whose table type is 0, such as "iphone" or "otherFax", make even their first value
        // a custom item, because type 0 is the one that carries a label.
        const bool typed = i == 0 && type != 0;
        auto token =
            std::make_unique<Token>(typed ? type : 0, typed ? std::string() : label, values[i], false);
        if (trim) phonedata::TrimTrailingSpaces(token->data);
        list.push_back(std::move(token));
    }
}

// Binds one table, one token list of the contact and one label into a handler. The label is
// captured by reference, so it must outlive the handler map; the namespace constants do, a
// temporary string would not.
Handler ListHandler(CloudField kind, TokenList& (CContact::*list)(), const std::string& label, bool trim) {
    return [kind, list, &label, trim](JCloudContact& contact, const std::string& name,
                                      const json::Object& object) {
        int32_t type = 0;
        // A name needs an entry in the table besides its registration in Handlers; with only the
        // registration its values are passed over here.
        if (!CloudFieldTable(kind).TypeForKey(name, type)) return;
        AddListItems((contact.*list)(), TextArrayMember(object, name), type, label, trim);
    };
}

// Each array element is an object of address parts, joined without separators in the order state,
// city, street, area, postal code. Missing parts add nothing.
void AssembledAddressHandler(JCloudContact& contact, const std::string& name, const json::Object& object) {
    int32_t type = 0;
    if (!CloudFieldTable(CloudField::kAssembleAddress).TypeForKey(name, type)) return;
    std::vector<std::string> values;
    if (const json::UnknownElement* element = Member(object, name)) {
        try {
            const json::Array& parts = element->AsConstArray();
            for (auto it = parts.Begin(); it != parts.End(); ++it) {
                // An element that is not an object is read as this empty one and yields an empty
                // address, so the number of values still matches the array. That matters to
                // AddListItems, which gives the first position the type.
                json::Object empty;
                const json::Object* address = &empty;
                try {
                    address = &it->AsConstObject();
                } catch (const json::Exception&) {
                }
                values.push_back(TextMember(*address, "state") + TextMember(*address, "city") +
                                 TextMember(*address, "street") + TextMember(*address, "area") +
                                 TextMember(*address, "postalCode"));
            }
        } catch (const json::Exception&) {
        }
    }
    // Assembled and plain addresses share one list, and the types of both tables agree.
    // EncodeContact uses the plain table, so a type 1 address that came in as
    // "homeAssembleAddress" goes out as "homeAddress".
    AddListItems(contact.GetAddresses(), values, type, kAddressLabel, true);
}

// Three parallel arrays describe the organizations: index i of "company", "department" and
// "position" belongs to one organization. They are merged when "company" is met, which keeps the
// other two members from adding the same entries again.
void OrganizationHandler(JCloudContact& contact, const std::string& name, const json::Object& object) {
    int32_t type = 0;
    if (!CloudFieldTable(CloudField::kCompany).TypeForKey(name, type)) return;  // "department", "position"
    std::vector<std::string> values;
    if (name == "company") {
        const auto companies = TextArrayMember(object, "company");
        const auto departments = TextArrayMember(object, "department");
        const auto positions = TextArrayMember(object, "position");
        // The longest array sets the count, and shorter ones are filled up with empty texts. Two
        // companies with one department still give two organizations.
        const std::size_t count = std::max({companies.size(), departments.size(), positions.size()});
        auto at = [](const std::vector<std::string>& list, std::size_t i) {
            return i < list.size() ? list[i] : "";
        };
        // The two separating blanks are added even around empty parts: company "A" with position
        // "B" gives "A", two blanks, "B", and "A" alone ends in two blanks. That is why the items
        // below are added with trimming on.
        for (std::size_t i = 0; i < count; ++i)
            values.push_back(at(companies, i) + " " + at(departments, i) + " " + at(positions, i));
    } else {
        // Organizations of the other kind travel as plain texts under their own member.
        values = TextArrayMember(object, name);
    }
    AddListItems(contact.GetOrganizations(), values, type, kCompanyLabel, true);
}

// The full "name" wins wherever it stands in the object: met first, a non-empty one blocks the
// branch for the parts; met later, it overwrites what they gave. Any one part triggers the joining
// of all three, read straight from the object, so their order in the JSON does not matter.
void NameHandler(JCloudContact& contact, const std::string& name, const json::Object& object) {
    if (name == "name") {
        contact.SetName(TextMember(object, "name"));
    } else if (contact.Name().empty()) {
        contact.SetName(TextMember(object, "familyName") + TextMember(object, "middleName") +
                        TextMember(object, "givenName"));
    }
}

void MiscHandler(JCloudContact& contact, const std::string& name, const json::Object& object) {
    if (name == "note") {
        // The encoder writes the note as one text; an array of texts is joined with blanks.
        const json::UnknownElement* element = Member(object, name);
        // The kind has to be probed first, because TextMember returns an empty text both for an
        // empty note and for an array.
        bool isText = false;
        try {
            if (element) {
                element->AsConstString();
                isText = true;
            }
        } catch (const json::Exception&) {
        }
        if (isText) {
            contact.SetNote(TextMember(object, name));
            return;
        }
        // A blank goes before a part only when something has been gathered already: "", "a", "b"
        // gives "a b" without a leading blank, while an empty part in the middle leaves two
        // blanks.
        std::string note;
        for (const auto& part : TextArrayMember(object, name)) note += note.empty() ? part : " " + part;
        contact.SetNote(note);
    } else if (name == "contactId") {
        contact.contactId = TextMember(object, name);
    } else if (name == "contactUserId") {
        contact.contactUserId = TextMember(object, name);
    } else if (name == "dataFromFlag") {
        // Handlers run only for members that are present, so the -1 of IntMember does not arise
        // here; an absent flag keeps the default set in JCloudContact.
        contact.dataFromFlag = IntMember(object, name);
    } else if (name == "syncMobileFlag") {
        contact.syncMobileFlag = IntMember(object, name);
    } else if (name == "groups") {
        // Ids are only collected at this point. Their names come from the caller's map, which the
        // handlers do not see, so DecodeCloudContacts resolves them afterwards.
        const json::UnknownElement* element = Member(object, name);
        if (!element) return;
        try {
            const json::Array& ids = element->AsConstArray();
            for (auto it = ids.Begin(); it != ids.End(); ++it) {
                int32_t id = 0;
                if (ToInt32(*it, id)) contact.groupIds.push_back(id);  // anything but a number is skipped
            }
        } catch (const json::Exception&) {
        }
    }
}

// The map is built on the first call, with the thread-safe initialization of a local static, and
// is const from then on, so concurrent decoders can share it. Member names without an entry are
// ignored by the decoder.
const std::map<std::string, Handler>& Handlers() {
    static const std::map<std::string, Handler> handlers = [] {
        std::map<std::string, Handler> table;
        auto add = [&table](std::initializer_list<const char*> names, const Handler& handler) {
            // A name listed twice keeps its first handler, since emplace does not replace an
            // existing entry.
            for (const char* name : names) table.emplace(name, handler);
        };
        add({"contactId", "contactUserId", "dataFromFlag", "syncMobileFlag", "note", "groups"}, MiscHandler);
        add({"name", "familyName", "givenName", "nickName"}, NameHandler);
        add({"mobile", "workMobile", "homeMobile", "otherMobile", "iphone", "tel", "workTel", "homeTel",
             "otherTel", "shortTelNum", "carTel", "fax", "workFax", "homeFax", "otherFax", "BP", "pager",
             "companyTelExchange"},
            ListHandler(CloudField::kTel, &CContact::GetNumbers, kTelLabel, false));
        add({"email", "workMail", "homeMail", "otherMail"},
            ListHandler(CloudField::kEmail, &CContact::GetEmails, kEmailLabel, false));
        add({"talvo", "qq", "msn", "weibo"},
            ListHandler(CloudField::kIm, &CContact::GetIms, kImLabel, false));
        add({"address", "homeAddress", "workAddress", "otherAddress"},
            ListHandler(CloudField::kAddress, &CContact::GetAddresses, kAddressLabel, true));
        add({"assembleAddress", "homeAssembleAddress", "workAssembleAddress", "otherAssembleAddress"},
            AssembledAddressHandler);
        add({"company", "department", "position", "assembleOrg"}, OrganizationHandler);
        return table;
    }();
    return handlers;
}

// ---- compact writing ----

void WriteText(std::string& out, const std::string& text) { out += connection::JsonQuote(text); }

// One contact as an ordered list of members: name, note, the data arrays, group names.
std::string EncodeContact(const CContact& contact) {
    // A vector of pairs instead of a map keeps the members in the order in which their first token
    // turned up.
    std::vector<std::pair<std::string, std::vector<std::string>>> arrays;
    // Appends to the array of that name or opens a new one, so tokens of different types that
    // share a member name end up in one JSON array. For e-mail, types 0 and 4 both land under
    // "email".
    auto add = [&arrays](const std::string& member, const std::string& value) {
        for (auto& [name, values] : arrays)
            if (name == member) return values.push_back(value);
        arrays.push_back({member, {value}});
    };
    // The order of this list is the order of the kinds in the text. Only the token's data is
    // written; the label of a custom item does not travel.
    const std::pair<CloudField, const TokenList*> kinds[] = {
        {CloudField::kTel, &contact.GetNumbers()},
        {CloudField::kEmail, &contact.GetEmails()},
        {CloudField::kIm, &contact.GetIms()},
        {CloudField::kAddress, &contact.GetAddresses()},
        {CloudField::kCompany, &contact.GetOrganizations()},
    };
    for (const auto& [kind, list] : kinds)
        for (const auto& token : *list)
            if (token) add(CloudFieldTable(kind).KeyForType(token->type), token->data);

    std::string out = "{\"name\":";
    WriteText(out, contact.GetName());
    out += ",\"note\":";
    WriteText(out, contact.GetNote());
    auto writeArray = [&out](const std::vector<std::string>& values) {
        out += '[';
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i) out += ',';
            WriteText(out, values[i]);
        }
        out += ']';
    };
    for (const auto& [name, values] : arrays) {
        out += ',';
        WriteText(out, name);
        out += ':';
        writeArray(values);
    }
    // Only group names go up, not ids, and the member is written even without groups, as an empty
    // array.
    std::vector<std::string> groupNames;
    for (const auto& group : contact.GetGroups()) groupNames.push_back(group.groupName);
    out += ",\"groupName\":";
    writeArray(groupNames);
    out += '}';
    return out;
}

}  // namespace

JCloudFieldTypeMap::JCloudFieldTypeMap(int32_t defaultType_, std::string groupKey_,
                                       std::map<std::string, int32_t> types_)
    : types(std::move(types_)), defaultType(defaultType_), groupKey(std::move(groupKey_)) {}

std::string JCloudFieldTypeMap::KeyForType(int32_t type) const {
    // The default type is tested before the search: telephone type 0 gives "tel", although
    // "iphone" has code 0 too and would be found first. For the rest byte order decides, so type 4
    // gives "fax" and not "workFax". A new name with an existing code can therefore change what is
    // written.
    if (type == defaultType) return groupKey;
    for (const auto& [name, code] : types)
        if (code == type) return name;
    return groupKey;
}

// The type is left as it was when the name is unknown, so callers must check the result.
bool JCloudFieldTypeMap::TypeForKey(const std::string& name, int32_t& type) const {
    auto it = types.find(name);
    if (it == types.end()) return false;
    type = it->second;
    return true;
}

// Each table is a local static, so the returned reference stays valid after the call and can be
// kept.
const JCloudFieldTypeMap& CloudFieldTable(CloudField kind) {
    static const JCloudFieldTypeMap tel(0, "tel",
                                        {{"mobile", 2},
                                         {"workMobile", 17},
                                         {"homeMobile", 2},
                                         {"tel", 12},
                                         {"workTel", 3},
                                         {"homeTel", 1},
                                         {"otherTel", 7},
                                         {"carTel", 9},
                                         {"fax", 4},
                                         {"workFax", 4},
                                         {"homeFax", 5},
                                         {"companyTelExchange", 10},
                                         {"BP", 8},
                                         {"pager", 6},
                                         {"otherMobile", 0},
                                         {"otherFax", 0},
                                         {"shortTelNum", 0},
                                         {"iphone", 0}});
    static const JCloudFieldTypeMap email(0, "email",
                                          {{"email", 4}, {"workMail", 2}, {"homeMail", 1}, {"otherMail", 3}});
    // The default is -1 here, not 0. Both -1 and 0 are written under "msn", the first as the
    // default and the second for want of an entry. Decoding gives the first "weibo" or "talvo"
    // text the type -1, since AddListItems sets only 0 apart.
    static const JCloudFieldTypeMap im(-1, "msn", {{"msn", 1}, {"qq", 4}, {"weibo", -1}, {"talvo", -1}});
    static const JCloudFieldTypeMap address(
        0, "address", {{"homeAddress", 1}, {"workAddress", 2}, {"otherAddress", 3}, {"address", 0}});
    static const JCloudFieldTypeMap assembleAddress(0, "assembleAddress",
                                                    {{"homeAssembleAddress", 1},
                                                     {"workAssembleAddress", 2},
                                                     {"otherAssembleAddress", 3},
                                                     {"assembleAddress", 0}});
    static const JCloudFieldTypeMap company(0, "company", {{"company", 1}, {"assembleOrg", 2}});
    static const JCloudFieldTypeMap website(0, "website",
                                            {{"website", 1},
                                             {"workWebsite", 5},
                                             {"homeWebsite", 4},
                                             {"otherWebsite", 7},
                                             {"blog", 2},
                                             {"companyWebsite", 0}});
    switch (kind) {
        case CloudField::kTel:
            return tel;
        case CloudField::kEmail:
            return email;
        case CloudField::kIm:
            return im;
        case CloudField::kAddress:
            return address;
        case CloudField::kAssembleAddress:
            return assembleAddress;
        case CloudField::kCompany:
            return company;
        case CloudField::kWebsite:
            break;
    }
    return website;
}

std::string EncodeCloudContacts(const std::vector<CContact>& contacts) {
    // An empty list of contacts gives "[]", so an empty result stands for failure alone. One
    // contact that throws discards the whole text; no partial array is returned.
    try {
        std::string out = "[";
        for (std::size_t i = 0; i < contacts.size(); ++i) {
            if (i) out += ',';
            out += EncodeContact(contacts[i]);
        }
        out += ']';
        return out;
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<CContact> DecodeCloudContacts(const json::Array& contacts, const CloudGroupNames& groups) {
    const auto& handlers = Handlers();
    std::vector<CContact> out;
    out.reserve(contacts.Size());
    // Stands in for elements that are not objects: it has no members, so the loop below does
    // nothing and the contact stays empty. The result thus has one contact per array element, at
    // the same index.
    const json::Object empty;
    for (auto it = contacts.Begin(); it != contacts.End(); ++it) {
        const json::Object* object = &empty;
        try {
            object = &it->AsConstObject();
        } catch (const json::Exception&) {
        }
        JCloudContact contact;
        for (auto member = object->Begin(); member != object->End(); ++member) {
            auto handler = handlers.find(member->name);
            if (handler != handlers.end()) handler->second(contact, member->name, *object);
        }
        // Runs after the member loop because "groups" may stand anywhere in the object. Ids
        // unknown to the map are dropped without notice.
        for (const int32_t id : contact.groupIds) {
            auto group = groups.find(id);
            if (group != groups.end()) contact.AddGroup(id, group->second);
        }
        // The cast copies only the CContact part; the cloud's ids and flags end with this
        // iteration.
        out.emplace_back(static_cast<const CContact&>(contact));
    }
    return out;
}

bool DecodeCloudContacts(const std::string& text, const CloudGroupNames& groups, std::vector<CContact>& out) {
    json::Array array;
    // Parsing fills a local array and the output is assigned only after it has succeeded, which is
    // what leaves the caller's list untouched on a syntax error.
    try {
        std::istringstream in(text);
        json::Reader::ReadArray(array, in);
    } catch (const json::Exception&) {
        return false;
    }
    out = DecodeCloudContacts(array, groups);
    return true;
}

}  // namespace kesto::cloud
