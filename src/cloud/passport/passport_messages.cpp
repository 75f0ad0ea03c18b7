/*
 * Turns the passport messages into SOAP documents and back. The two base classes do the work in
 * WriteXml and ReadXml; the messages supply tables from element names to their own members
 * (OwnFields), the user-record elements they carry (UserFields) and, through Record, the place of
 * that record. The same tables drive both directions, so a change to one alters what is written
 * and also what is required when reading. A missing element throws in the helpers; WriteXml and
 * ReadXml catch exceptions, log the failure and return false, possibly with some fields already
 * filled.
 */
#include "cloud/passport/passport_messages.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <sstream>

#include "foundation/log.h"
#include "foundation/text/tree_readers.h"

namespace kesto::cloud {
namespace {

namespace pt = boost::property_tree;
using Path = pt::ptree::path_type;

// The prefix is matched as plain text, since property_tree does not resolve namespaces: a reply
// using another prefix for the same namespace is not found and counts as unreadable.
constexpr const char* kEnvelope = "soap:Envelope";
constexpr const char* kBody = "soap:Body";
// Replies are small; a larger one is refused before parsing.
constexpr std::size_t kMaxReply = 1 << 20;

Path ElementPath(const std::string& name) { return Path(name, '/'); }

pt::ptree Envelope(const char* name, pt::ptree message) {
    pt::ptree envelope;
    envelope.put(ElementPath("<xmlattr>/xmlns:soap"), "http://schemas.xmlsoap.org/soap/envelope/");
    envelope.put(ElementPath("<xmlattr>/xmlns:xsd"), "http://www.w3.org/2001/XMLSchema");
    envelope.put(ElementPath("<xmlattr>/xmlns:xsi"), "http://www.w3.org/2001/XMLSchema-instance");
    pt::ptree body;
    // add_child copies the subtree, so each level must be complete before it is added to the one
    // above.
    body.add_child(ElementPath(name), message);
    envelope.add_child(ElementPath(kBody), body);
    pt::ptree root;
    root.add_child(ElementPath(kEnvelope), envelope);
    return root;
}

std::string WriteDocument(const pt::ptree& root) {
    std::ostringstream out;
    pt::write_xml(out, root, pt::xml_writer_make_settings<std::string>(' ', 0, "utf-8"));
    return out.str();
}

// The message element of a document; throws when the text is not XML or lacks the path.
pt::ptree ReadMessage(const std::string& xml, const char* name) {
    if (xml.empty()) throw std::runtime_error("empty");
    if (xml.size() > kMaxReply) throw std::runtime_error("too large");
    pt::ptree root;
    ReadXmlTree(xml, root);
    return root.get_child(ElementPath(kEnvelope)).get_child(ElementPath(kBody)).get_child(ElementPath(name));
}

// A missing element throws, while an empty one gives an empty string, so a message must include
// even the elements that have no value.
std::string Text(const pt::ptree& message, const char* name) {
    return message.get_child(ElementPath(name)).data();
}

void AddRecord(pt::ptree& message, const UserInfo& record, const std::vector<const char*>& fields) {
    pt::ptree element;
    // UserInfoField hands out non-const pointers, hence the copy. Its result is dereferenced
    // unchecked, so the names in a UserFields list must be ones it knows.
    UserInfo copy = record;
    for (const char* field : fields) element.add(ElementPath(field), *UserInfoField(copy, field));
    message.add_child(ElementPath("UserInfo"), element);
}

void ReadRecord(const pt::ptree& message, UserInfo& record, const std::vector<const char*>& fields) {
    const pt::ptree& element = message.get_child(ElementPath("UserInfo"));
    for (const char* field : fields) *UserInfoField(record, field) = Text(element, field);
}

void LogFailure(const char* name, bool reading) {
    const std::string text = std::string(reading ? "failed to parse " : "failed to convert ") + name +
                             (reading ? " XML!" : " to XML!");
    if (std::string(name) == "GetArtifactResponse") {
        KLOG_DEBUG("%s", text.c_str());
    } else {
        KLOG_ERROR("%s", text.c_str());
    }
}

}  // namespace

// The pointer refers into info and is valid only as long as info is; an unknown name gives
// nullptr.
std::string* UserInfoField(UserInfo& info, const std::string& name) {
    if (name == "UID") return &info.UID;
    if (name == "UserID") return &info.UserID;
    if (name == "PassID") return &info.PassID;
    if (name == "MobileNumber") return &info.MobileNumber;
    if (name == "EmailAddress") return &info.EmailAddress;
    if (name == "NickName") return &info.NickName;
    if (name == "LastChangeTime") return &info.LastChangeTime;
    if (name == "ExpandParams") return &info.ExpandParams;
    if (name == "ProvCode") return &info.ProvCode;
    if (name == "RegionCode") return &info.RegionCode;
    return nullptr;
}

// --- requests -------------------------------------------------------------------------------

BasicLoginClientRequest::Fields BasicLoginClientRequest::AllFields() {
    // Own fields come first and the six common ones after them; ReadXml counts on this order to
    // find where the common ones begin.
    Fields fields = OwnFields();
    fields.insert(fields.end(), {{"MSGID", &MSGID},
                                 {"SystemTime", &SystemTime},
                                 {"Vesion", &Vesion},
                                 {"SourceID", &SourceID},
                                 {"AppId", &AppId},
                                 {"ClientVersion", &ClientVersion}});
    return fields;
}

bool BasicLoginClientRequest::WriteXml(std::string& xml) const {
    try {
        // The field tables hold non-const pointers because ReadXml writes through them; here they
        // are only read.
        auto* self = const_cast<BasicLoginClientRequest*>(this);
        pt::ptree message;
        if (UserInfo* record = self->Record()) AddRecord(message, *record, UserFields());
        for (const auto& [name, value] : self->AllFields()) message.add(ElementPath(name), *value);
        xml = WriteDocument(Envelope(Name(), message));
        return true;
    } catch (const std::exception&) {
        LogFailure(Name(), false);
        return false;
    }
}

bool BasicLoginClientRequest::ReadXml(const std::string& xml) {
    try {
        const pt::ptree message = ReadMessage(xml, Name());
        Fields own = OwnFields();
        Fields all = AllFields();
        // Starts past the own fields: a LogoutRequest has 3 own fields and 9 in all, so the loop
        // runs from index 3 (MSGID) to 8.
        for (auto it = all.begin() + static_cast<std::ptrdiff_t>(own.size()); it != all.end(); ++it) {
            *it->second = Text(message, it->first);
        }
        if (UserInfo* record = Record()) {
            *record = UserInfo{};
            ReadRecord(message, *record, UserFields());
        }
        for (const auto& [name, value] : own) *value = Text(message, name);
        return true;
    } catch (const std::exception&) {
        LogFailure(Name(), true);
        return false;
    }
}

// --- responses ------------------------------------------------------------------------------

void BasicLoginClientResponse::Reset() {
    InResponseTo.clear();
    SystemTime.clear();
    // -1 stands for no result yet; 0 would read as success.
    ResultCode = -1;
}

bool BasicLoginClientResponse::WriteXml(std::string& xml) const {
    try {
        auto* self = const_cast<BasicLoginClientResponse*>(this);
        pt::ptree message;
        // A null Record() means the message has no user record, and an empty optional leaves the
        // UserInfo element out. ReadXml requires that element whenever Record() is not null, so a
        // document written without it does not read back.
        if (auto* record = self->Record(); record && *record) AddRecord(message, **record, UserFields());
        for (const auto& [name, value] : self->OwnFields()) message.add(ElementPath(name), *value);
        message.add(ElementPath("InResponseTo"), InResponseTo);
        message.add(ElementPath("SystemTime"), SystemTime);
        message.add(ElementPath("ResultCode"), std::to_string(ResultCode));
        xml = WriteDocument(Envelope(Name(), message));
        return true;
    } catch (const std::exception&) {
        LogFailure(Name(), false);
        return false;
    }
}

bool BasicLoginClientResponse::ReadXml(const std::string& xml) {
    // Set before parsing, so that a reply that fails early cannot leave the code of an earlier
    // one.
    ResultCode = -1;
    try {
        const pt::ptree message = ReadMessage(xml, Name());
        InResponseTo = Text(message, "InResponseTo");
        SystemTime = Text(message, "SystemTime");
        const std::string code = Text(message, "ResultCode");
        std::size_t used = 0;
        const int value = std::stoi(code, &used);
        // stoi stops at the first character that is not a digit, so 12x would pass as 12; the
        // length check rejects it. Text without a number, or a number beyond int, makes stoi
        // itself throw.
        if (used != code.size()) throw std::runtime_error("ResultCode");
        // Stored before the record is read: a refusal without a UserInfo element fails below, but
        // PostSoapRequest still finds its code.
        ResultCode = value;
        if (auto* record = Record()) {
            // Replaces any earlier record with a blank one, which stays in place if ReadRecord
            // throws; PostSoapRequest then resets the response so that no blank user is left.
            record->emplace();
            ReadRecord(message, **record, UserFields());
        }
        for (const auto& [name, value] : OwnFields()) *value = Text(message, name);
        return true;
    } catch (const std::exception&) {
        LogFailure(Name(), true);
        return false;
    }
}

// --- the messages ---------------------------------------------------------------------------

#define KESTO_PASSPORT_IO(Class, Base)                                   \
    bool Class::FromXml(const std::string& xml) { return ReadXml(xml); } \
    bool Class::ToXml(std::string& xml) const { return WriteXml(xml); }

KESTO_PASSPORT_IO(AuthSelfClientRequest, BasicLoginClientRequest)
KESTO_PASSPORT_IO(AuthSelfClientResponse, BasicLoginClientResponse)
KESTO_PASSPORT_IO(LogoutRequest, BasicLoginClientRequest)
KESTO_PASSPORT_IO(LogoutResponse, BasicLoginClientResponse)
KESTO_PASSPORT_IO(UserInfoRequest, BasicLoginClientRequest)
KESTO_PASSPORT_IO(UserInfoResponse, BasicLoginClientResponse)
KESTO_PASSPORT_IO(GetArtifactRequest, BasicLoginClientRequest)
KESTO_PASSPORT_IO(GetArtifactResponse, BasicLoginClientResponse)
#undef KESTO_PASSPORT_IO

BasicLoginClientRequest::Fields AuthSelfClientRequest::OwnFields() {
    return {{"UserAccount", &UserAccount}, {"AuthType", &AuthType}, {"Authdata", &Authdata},
            {"UserIp", &UserIp},           {"Offset", &Offset},     {"ExpandParams", &ExpandParams}};
}
BasicLoginClientRequest::Fields LogoutRequest::OwnFields() {
    return {{"PassID", &PassID}, {"UID", &UID}, {"ExpandParams", &ExpandParams}};
}
BasicLoginClientRequest::Fields UserInfoRequest::OwnFields() { return {}; }
std::vector<const char*> UserInfoRequest::UserFields() const {
    // Only these four are sent, although CLogin passes the whole record from the sign-in; UID is
    // not among them.
    return {"PassID", "MobileNumber", "EmailAddress", "ExpandParams"};
}
BasicLoginClientRequest::Fields GetArtifactRequest::OwnFields() {
    return {{"UID", &UID}, {"PassID", &PassID}};
}

BasicLoginClientResponse::Fields AuthSelfClientResponse::OwnFields() { return {}; }
std::vector<const char*> AuthSelfClientResponse::UserFields() const {
    return {"UID",          "UserID",   "PassID",         "MobileNumber",
            "EmailAddress", "NickName", "LastChangeTime", "ExpandParams"};
}
void AuthSelfClientResponse::Reset() {
    BasicLoginClientResponse::Reset();
    // The record has to go along with the code, because CLogin::IsLoggedIn tests both.
    userInfo.reset();
}
BasicLoginClientResponse::Fields LogoutResponse::OwnFields() { return {{"ExpandParams", &ExpandParams}}; }
BasicLoginClientResponse::Fields UserInfoResponse::OwnFields() { return {}; }
std::vector<const char*> UserInfoResponse::UserFields() const {
    // Unlike the sign-in reply, this one carries ProvCode and RegionCode but no UID, so UID stays
    // empty in a record read from it.
    return {"PassID",       "ProvCode", "RegionCode", "MobileNumber",
            "EmailAddress", "NickName", "UserID",     "ExpandParams"};
}
void UserInfoResponse::Reset() {
    BasicLoginClientResponse::Reset();
    userInfo.reset();
}
BasicLoginClientResponse::Fields GetArtifactResponse::OwnFields() {
    // Both elements are required: a reply with ResultCode 0 but no Artifact element is unreadable,
    // and the client returns 1001.
    return {{"Artifact", &Artifact}, {"ExpandParams", &ExpandParams}};
}

}  // namespace kesto::cloud
