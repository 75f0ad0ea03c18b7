/*
 * Turns query conditions into JSON text and reply texts into record fields. Most Parse methods run
 * a lambda inside ParseTree, which turns a thrown parse or lookup error into false, so the lambdas
 * read required keys with plain get and optional parts through get_child_optional. The contact
 * list reply goes through the typed json reader and the group list through a wide property tree.
 * Parse clears nothing beforehand, so a field that a reply does not supply keeps its earlier
 * value.
 */
#include "cloud/addressbook/pernix_messages.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <cmath>
#include <sstream>

#include "foundation/json/reader.h"
#include "foundation/text/text_convert.h"
#include "foundation/text/tree_readers.h"

namespace kesto::cloud {
namespace {

namespace pt = boost::property_tree;

pt::ptree ReadTree(const std::string& text) {
    pt::ptree tree;
    ReadJsonTree(text, tree);
    return tree;
}

// Reads a reply as a property tree and hands it to `read`; false when the text is not JSON or a
// member that `read` needs is missing or malformed.
template <class Read>
bool ParseTree(const std::string& text, Read&& read) {
    // Fields that the lambda set before the throw are not rolled back, so a caller should use the
    // record only after true.
    try {
        read(ReadTree(text));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Reads "error_code" and, when it is not "0", the refusal's text from `messageKey`. True for a
// refusal.
bool ReadRefusal(const pt::ptree& tree, std::string& code, std::string& message, const char* messageKey) {
    code = tree.get<std::string>("error_code");
    if (code == "0") return false;
    message = tree.get<std::string>(messageKey);
    return true;
}

// An absent member leaves the map as it is. emplace keeps the first value of a repeated key, and a
// nested object or array gives an empty text, since only the node's own data is taken.
void ReadTextMap(const pt::ptree& tree, const char* name, std::map<std::string, std::string>& out) {
    if (auto child = tree.get_child_optional(name))
        for (const auto& [key, value] : *child) out.emplace(key, value.data());
}

// Array elements have empty keys in a property tree, so only their values are kept, in reply order
// and with duplicates.
void ReadTextList(const pt::ptree& tree, const char* name, std::vector<std::string>& out) {
    if (auto child = tree.get_child_optional(name))
        for (const auto& [key, value] : *child) out.push_back(value.data());
}

// A JSON value as text: strings as they are, numbers and booleans as written; false for the rest.
bool ElementText(const json::UnknownElement& element, std::string& out) {
    // The visitor sets ok only for strings, numbers and booleans. Null, objects and arrays leave
    // it false, and then out is not touched.
    struct Texter : json::ConstVisitor {
        std::string text;
        bool ok = false;
        void VisitNull(const json::Null&) override {}
        void VisitBoolean(const json::Boolean& value) override {
            text = value.Value() ? "true" : "false";
            ok = true;
        }
        void VisitString(const json::String& value) override {
            text = value.Value();
            ok = true;
        }
        void VisitNumber(const json::Number& value) override {
            std::ostringstream formatted;
            // The stream's default precision of 6 would turn 1234567 into 1.23457e+06; with 17
            // digits it stays 1234567. A numeric error code 0 becomes "0" and so equals the string
            // form.
            formatted.precision(17);
            formatted << value.Value();
            text = formatted.str();
            ok = true;
        }
        void VisitObject(const json::Object&) override {}
        void VisitArray(const json::Array&) override {}
    } texter;
    element.Accept(texter);
    if (texter.ok) out = texter.text;
    return texter.ok;
}

bool RequiredText(const json::Object& object, const std::string& name, std::string& out) {
    auto it = object.Find(name);
    return it != object.End() && ElementText(it->element, out);
}

// The first array member whose elements are all objects.
const json::Array* ContactsArray(const json::Object& object) {
    for (auto it = object.Begin(); it != object.End(); ++it) {
        const json::Array* array = nullptr;
        try {
            // The typed accessor throws for a member of another kind, which here just means going
            // on to the next member.
            array = &it->element.AsConstArray();
        } catch (const json::Exception&) {
            continue;
        }
        bool objects = true;
        for (auto element = array->Begin(); element != array->End() && objects; ++element) {
            try {
                element->AsConstObject();
            } catch (const json::Exception&) {
                objects = false;
            }
        }
        if (objects) return array;
    }
    return nullptr;
}

}  // namespace

bool QueryConditions::ToJson(std::string& out) const {
    try {
        pt::ptree tree;
        // Pairs each key with a pointer to its field, so no text is copied before the empty ones
        // are skipped. The field operator_ is sent as "operator", a word C++ reserves.
        const std::pair<const char*, const std::string*> fields[] = {
            {"ccEnable", &ccEnable},
            {"matchHint", &matchHint},
            {"filterChar", &filterChar},
            {"hasMobile", &hasMobile},
            {"hasEmail", &hasEmail},
            {"operator", &operator_},
            {"commonFlag", &commonFlag},
            {"dataFromFlag", &dataFromFlag},
            {"syncMobileFlag", &syncMobileFlag},
            {"blackFlag", &blackFlag},
            {"contactIds", &contactIds},
            {"groupIds", &groupIds},
            {"withGroup", &withGroup},
            {"offset", &offset},
            {"rowCount", &rowCount},
            {"sort", &sort},
            {"afterTime", &afterTime},
        };
        // push_back appends in table order and takes the name as it is, where put would treat it
        // as a path.
        for (const auto& [name, value] : fields)
            if (!value->empty()) tree.push_back({name, pt::ptree(*value)});
        std::ostringstream text;
        pt::write_json(text, tree, false);
        // Assigned only after writing succeeded, so a failure leaves the caller's text unchanged.
        out = text.str();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool PXActivateResponse::Parse(const std::string& text) {
    return ParseTree(text, [&](const pt::ptree& tree) {
        error_code = tree.get<std::string>("error_code");
        // Unlike ReadRefusal, this needs "msg" on success too; a reply with code "0" and no "msg"
        // fails.
        error_msg = tree.get<std::string>("msg");
        if (auto data = tree.get_child_optional("data"); data && error_code == "0") {
            st = data->get<std::string>("st");
            user_id = data->get<std::string>("user_id");
            expires = data->get<std::string>("expires");
        }
    });
}

bool PXLoginResponse::Parse(const std::string& text) {
    return ParseTree(text, [&](const pt::ptree& tree) {
        const bool refused = ReadRefusal(tree, error_code, error_msg, "msg");
        // Looked up even after a refusal, because code "1114" brings its rndCode inside "data".
        // Without "data" the parse still succeeds and these fields stay as they were.
        auto data = tree.get_child_optional("data");
        if (!data) return;
        if (!refused) {
            st = data->get<std::string>("st");
            user_id = data->get<std::string>("user_id");
            pass_id = data->get<std::string>("pass_id");
            expires = data->get<std::string>("expires");
        } else if (error_code == "1114") {
            rndCode = data->get<std::string>("rndCode");
        }
    });
}

bool PXGetTokenResponse::Parse(const std::string& text) {
    return ParseTree(text, [&](const pt::ptree& tree) {
        if (ReadRefusal(tree, error_code, error_msg, "error_msg")) return;
        if (auto data = tree.get_child_optional("data")) {
            access_token = data->get<std::string>("access_token");
            access_secret = data->get<std::string>("access_secret");
            // A value that does not convert to a 32-bit integer throws, so the parse fails
            // although both token texts are already set.
            expire_time = data->get<int32_t>("expire_time");
        }
    });
}

// Finding the contacts depends on telling arrays, objects and plain values apart, which a property
// tree does not record, hence the typed reader.
bool PXGetContactsResponse::Parse(const std::string& text) {
    json::Object reply;
    try {
        std::istringstream in(text);
        json::Reader::ReadObject(reply, in);
    } catch (const json::Exception&) {
        return false;
    }
    if (!RequiredText(reply, "error_code", error_code)) return false;
    // For a refusal the result says whether the message was found; contacts are left alone.
    if (error_code != "0") return RequiredText(reply, "error_msg", error_msg);
    // The top level is searched first and "data" only when nothing fits there. The pointer refers
    // into reply, which lives until decoding is done.
    const json::Array* array = ContactsArray(reply);
    if (!array) {
        auto data = reply.Find("data");
        if (data != reply.End()) {
            try {
                array = ContactsArray(data->element.AsConstObject());
            } catch (const json::Exception&) {
            }
        }
    }
    static const CloudGroupNames kNoGroups;
    // Replaces earlier contacts. A reply with no fitting array gives an empty list and still
    // counts as parsed.
    contacts =
        array ? DecodeCloudContacts(*array, groupNames ? *groupNames : kNoGroups) : std::vector<CContact>();
    return true;
}

bool PXGetGroupsResponse::Parse(const std::string& text) {
    try {
        // A wide tree lets groupName stay wide, while the other texts are converted back to
        // narrow.
        pt::wptree tree;
        ReadJsonTree(AnsiToUnicode(text), tree);
        error_code = UnicodeToAnsi(tree.get<std::wstring>(L"error_code"));
        if (error_code != "0") {
            error_msg = UnicodeToAnsi(tree.get<std::wstring>(L"error_msg"));
            return true;
        }
        // get_child throws when "groups" is missing, so a successful reply must have it, even if
        // empty.
        for (const auto& [key, item] : tree.get_child(L"groups")) {
            auto group = std::make_unique<PXGroupInfo>();
            group->groupId = UnicodeToAnsi(item.get<std::wstring>(L"groupId"));
            group->contactUserId = UnicodeToAnsi(item.get<std::wstring>(L"contactUserId"));
            group->groupName = item.get<std::wstring>(L"groupName");
            group->createTime = UnicodeToAnsi(item.get<std::wstring>(L"createTime"));
            group->totalCount = item.get<int32_t>(L"totalCount");
            group->isFake = item.get<bool>(L"isFake");
            // Added only once all its fields are read, so the list never holds a half-filled
            // group. If the third item is malformed, the first two remain although Parse returns
            // false.
            groups.push_back(std::move(group));
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool PXImportContactsResponse::Parse(const std::string& text) {
    return ParseTree(text, [&](const pt::ptree& tree) {
        if (ReadRefusal(tree, error_code, error_msg, "error_msg")) return;
        // Every count is required, and one missing number fails the parse; the maps and lists
        // further down may be absent.
        inputCount = tree.get<int32_t>("inputCount");
        successCount = tree.get<int32_t>("successCount");
        skipCount = tree.get<int32_t>("skipCount");
        failCount = tree.get<int32_t>("failCount");
        beforeCount = tree.get<int32_t>("beforeCount");
        afterCount = tree.get<int32_t>("afterCount");
        mergedCount = tree.get<int32_t>("mergedCount");
        addedCount = tree.get<int32_t>("addedCount");
        equalCount = tree.get<int32_t>("equalCount");
        addedGroupCount = tree.get<int32_t>("addedGroupCount");
        elipsed = tree.get<int32_t>("elipsed");
        ReadTextMap(tree, "failMap", failMap);
        ReadTextMap(tree, "addedIdMap", addedIdMap);
        ReadTextMap(tree, "equalIdMap", equalIdMap);
        ReadTextMap(tree, "mergedIdMap", mergedIdMap);
        ReadTextMap(tree, "groupError", groupError);
        ReadTextList(tree, "failList", failList);
        ReadTextList(tree, "skipList", skipList);
    });
}

}  // namespace kesto::cloud
