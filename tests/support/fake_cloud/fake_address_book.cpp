/*
 * Answers the login on one HTTPS server and the token, group, contact and import requests on
 * another. A handler first passes its request through check(), which decodes the form, records it
 * and compares keys, fixed values and signature, and only then builds its JSON reply. Group and
 * contact lists live in memory, so what an import stores shows up in later list replies. One mutex
 * guards these lists, the records and the settings, as both servers and the test's own calls reach
 * them. Tokens derive from a constant, so no handler depends on an earlier login having taken
 * place.
 */
#include "support/fake_cloud/fake_address_book.h"

#include <Poco/DigestEngine.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/ParseHandler.h>
#include <Poco/JSON/Parser.h>
#include <Poco/SHA1Engine.h>

#include <sstream>

namespace kesto::test {
namespace {

// Gives 40 lowercase hex digits, the form in which both the password and the signature are
// compared.
std::string Sha1(const std::string& text) {
    Poco::SHA1Engine engine;
    engine.update(text);
    return Poco::DigestEngine::digestToHex(engine.digest());
}

// Takes both letter cases; -1 marks a character that is no hex digit.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Undoes form encoding: "a%2Bb+c" becomes "a+b c", as 2 * 16 + 11 = 43 is the plus sign. On false,
// out may hold the part decoded so far.
bool DecodeComponent(const std::string& text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%') {
            // An escape needs two more characters: "%41" passes, while "%4" at the end of the text
            // is refused.
            if (i + 2 >= text.size()) return false;
            const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
            if (high < 0 || low < 0) return false;
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return true;
}

// The result already carries its surrounding quotes, so callers put it into a reply without adding
// their own.
std::string Quote(const std::string& text) {
    std::ostringstream out;
    Poco::JSON::Stringifier::formatString(text, out);
    return out.str();
}

}  // namespace

FakeAddressBook::FakeAddressBook(const TlsServerIdentity& tls, FakeAddressBookConfig config, std::uint16_t authPort,
                                 std::uint16_t apiPort)
    : config_(std::move(config)), auth_(tls, authPort), api_(tls, apiPort) {
    auth_.route("/login.json", [this](const RecordedRequest& r) { return login(r); });
    api_.route("/auth/getToken.json", [this](const RecordedRequest& r) { return token(r); });
    api_.route("/group/getList.json", [this](const RecordedRequest& r) { return groups(r); });
    api_.route("/item/getList.json", [this](const RecordedRequest& r) { return contacts(r); });
    api_.route("/io/import.json", [this](const RecordedRequest& r) { return import(r); });
}

// Splits first and decodes afterwards, so an escaped "&" or "=" stays inside its value. An empty
// body succeeds and adds nothing. The map is not cleared here, so callers pass an empty one.
bool FakeAddressBook::DecodeForm(const std::string& body, std::map<std::string, std::string>& out) {
    std::istringstream in(body);
    std::string pair;
    while (std::getline(in, pair, '&')) {
        // Only the first "=" separates, so later ones belong to the value. A piece without one,
        // such as the gap in "a=1&&b=2", makes the whole form fail.
        const auto equals = pair.find('=');
        if (equals == std::string::npos) return false;
        std::string key, value;
        if (!DecodeComponent(pair.substr(0, equals), key) || !DecodeComponent(pair.substr(equals + 1), value))
            return false;
        // A key given twice fails the form, as it does when the map already held it.
        if (!out.emplace(key, value).second) return false;
    }
    return true;
}

// The map yields its keys in sorted order, and the pairs are joined with nothing between them.
// Fields b=2 and a=1 with the secret "k" are hashed as "a=1b=2k". The signature field is left out,
// so a received form can be passed in whole.
std::string FakeAddressBook::Signature(const std::map<std::string, std::string>& fields,
                                       const std::string& secret) {
    std::string base;
    for (const auto& [key, value] : fields)
        if (key != "signature") base += key + "=" + value;
    return Sha1(base + secret);
}

// The code goes into the reply's JSON unescaped, so it should hold no quotes or backslashes.
void FakeAddressBook::setLoginCode(std::string code) {
    std::lock_guard lock(mutex_);
    loginCode_ = std::move(code);
}

void FakeAddressBook::addGroup(std::string id, std::string nameUtf8) {
    std::lock_guard lock(mutex_);
    groups_.emplace_back(std::move(id), std::move(nameUtf8));
}

// The text is put into the list reply unchanged, so it must be valid JSON by itself.
void FakeAddressBook::addContact(std::string objectUtf8) {
    std::lock_guard lock(mutex_);
    contacts_.push_back(std::move(objectUtf8));
}

// An empty body brings back the list built from the stored contacts.
void FakeAddressBook::setContactsReply(std::string body) {
    std::lock_guard lock(mutex_);
    contactsReply_ = std::move(body);
}

std::vector<std::string> FakeAddressBook::imports() const {
    std::lock_guard lock(mutex_);
    return imports_;
}

std::vector<std::map<std::string, std::string>> FakeAddressBook::forms() const {
    std::lock_guard lock(mutex_);
    return forms_;
}

std::vector<std::string> FakeAddressBook::problems() const {
    std::lock_guard lock(mutex_);
    return problems_;
}

// Answers with HTTP status 200, the refusal being in the body alone. After a failed check the
// problem list holds two entries, the exact one from check() and then this general one, such as
// "/login.json: signature" and "login refused". It takes the mutex, so callers must not hold it.
FakeResponse FakeAddressBook::refuse(const std::string& reason) {
    {
        std::lock_guard lock(mutex_);
        problems_.push_back(reason);
    }
    return {200, {}, "{\"error_code\":\"401\",\"error_msg\":" + Quote(reason) + "}"};
}

// Checks run from the outside in and stop at the first failure. withToken tells whether the access
// secret is part of the signing key. On true, fields holds the decoded form for the handler to
// use.
bool FakeAddressBook::check(const RecordedRequest& request, const std::set<std::string>& keys,
                            const std::map<std::string, std::string>& fixed, bool withToken,
                            std::map<std::string, std::string>& fields) {
    const std::string where = request.path + ": ";
    auto fail = [&](const std::string& reason) {
        std::lock_guard lock(mutex_);
        problems_.push_back(where + reason);
        return false;
    };
    if (request.method != "POST") return fail("not a POST");
    const auto type = request.header("Content-Type");
    if (!type || *type != "application/x-www-form-urlencoded; charset=UTF-8") return fail("content type");
    if (!DecodeForm(request.body, fields)) return fail("malformed form");
    {
        std::lock_guard lock(mutex_);
        // A copy, because the added "path" entry would otherwise count as a key of the form.
        // Recording comes before the key and value checks, so a form refused by those still
        // appears in forms(); a malformed one does not.
        auto recorded = fields;
        recorded["path"] = request.path;
        forms_.push_back(std::move(recorded));
    }
    std::set<std::string> present;
    for (const auto& [key, value] : fields) present.insert(key);
    std::set<std::string> expected = keys;
    expected.insert("signature");
    // Set equality refuses a missing key as well as an extra one.
    if (present != expected) return fail("keys differ");
    // The names in fixed must also be in keys; the comparison above then guarantees that the
    // lookup finds a field the client sent.
    for (const auto& [key, value] : fixed)
        if (fields[key] != value) return fail("value of " + key);
    const std::string& once = fields["once"];
    if (once.size() != 12 ||
        once.find_first_not_of("abcdefghijklmnopqrstuvwxyz1234567890") != std::string::npos)
        return fail("once form");
    {
        std::lock_guard lock(mutex_);
        if (!onces_.insert(once).second) return fail("once repeated");
    }
    // Client and server must join the two secrets in this order, since the hash runs over them as
    // one text.
    const std::string secret = config_.signingSecret + (withToken ? issuedSecret() : "");
    if (fields["signature"] != Signature(fields, secret)) return fail("signature");
    return true;
}

FakeResponse FakeAddressBook::login(const RecordedRequest& request) {
    std::map<std::string, std::string> fields;
    if (!check(request, {"account", "appid", "channel", "clientType", "ip", "once", "password", "pwdType"},
               {{"appid", config_.appKey},
                {"channel", "pernix_dawrengr"},
                {"clientType", "4"},
                {"pwdType", "2"}},
               false, fields))
        return refuse("login refused");
    // The client sends the SHA-1 of "domain:password", not the password. A mismatch is a regular
    // answer of the service, so it is not added to problems().
    if (fields["account"] != config_.account ||
        fields["password"] != Sha1(config_.imDomain + ":" + config_.password))
        return {200, {}, R"({"error_code":"1110","msg":"account or password wrong"})"};
    // The set code matters only once the request and the credentials have passed; wrong ones get
    // their own answers above.
    std::lock_guard lock(mutex_);
    if (loginCode_ == "1114")
        return {200, {}, R"({"error_code":"1114","msg":"check code required","data":{"rndCode":"x7k2"}})"};
    if (loginCode_ != "0") return {200, {}, R"({"error_code":")" + loginCode_ + R"(","msg":"refused"})"};
    return {200,
            {},
            R"({"error_code":"0","data":{"st":"ST-)" + account_token_ +
                R"(","user_id":"10086","pass_id":"P-1","expires":"7200"}})"};
}

// The ticket must equal the one a successful login hands out. This request is signed with the
// signing secret alone, as the access secret is first given in its reply.
FakeResponse FakeAddressBook::token(const RecordedRequest& request) {
    std::map<std::string, std::string> fields;
    if (!check(request, {"app_key", "once", "sdk_from", "ssoToken", "version"},
               {{"app_key", config_.appKey},
                {"sdk_from", "C"},
                {"version", "1"},
                {"ssoToken", "ST-" + account_token_}},
               false, fields))
        return refuse("token refused");
    return {200,
            {},
            R"({"error_code":"0","error_msg":"","data":{"access_token":")" + issuedToken() +
                R"(","access_secret":")" + issuedSecret() + R"(","expire_time":3600}})"};
}

FakeResponse FakeAddressBook::groups(const RecordedRequest& request) {
    std::map<std::string, std::string> fields;
    if (!check(request, {"access_token", "app_key", "includeFake", "once", "sdk_from", "version"},
               {{"access_token", issuedToken()},
                {"app_key", config_.appKey},
                {"includeFake", "1"},
                {"sdk_from", "C"},
                {"version", "1"}},
               true, fields))
        return refuse("groups refused");
    std::lock_guard lock(mutex_);
    std::string list;
    // Names and ids are quoted as JSON text, so any characters may be used in them. Without groups
    // the reply carries an empty array.
    for (const auto& [id, name] : groups_) {
        if (!list.empty()) list += ',';
        list += R"({"groupId":)" + Quote(id) + R"(,"contactUserId":"10086","groupName":)" + Quote(name) +
                R"(,"createTime":"2014-10-28 10:00:00","totalCount":0,"isFake":false})";
    }
    return {200, {}, R"({"error_code":"0","error_msg":"","groups":[)" + list + "]}"};
}

FakeResponse FakeAddressBook::contacts(const RecordedRequest& request) {
    std::map<std::string, std::string> fields;
    // "items" must be present, but its value is not looked at.
    if (!check(request, {"access_token", "app_key", "items", "once", "sdk_from", "version"},
               {{"access_token", issuedToken()},
                {"app_key", config_.appKey},
                {"sdk_from", "C"},
                {"version", "1"}},
               true, fields))
        return refuse("contacts refused");
    std::lock_guard lock(mutex_);
    // Comes after the check, so a faulty request is refused even when a reply has been set.
    if (!contactsReply_.empty()) return {200, {}, contactsReply_};
    std::string list;
    for (const auto& contact : contacts_) list += (list.empty() ? "" : ",") + contact;
    return {200,
            {},
            R"({"error_code":"0","error_msg":"","total":)" + std::to_string(contacts_.size()) +
                R"(,"contacts":[)" + list + "]}"};
}

// Finds the number of a group by its name, or adds the group. It reads and changes groups_ without
// locking, so the caller must hold the mutex.
int FakeAddressBook::groupIdFor(const std::string& name) {
    int next = 1;
    for (const auto& [id, known] : groups_) {
        try {
            // Keeps next one above the highest numeric id seen. With the ids "3" and "x", an
            // unknown name gets 4; ids that are not numbers are passed over.
            next = std::max(next, std::stoi(id) + 1);
        } catch (const std::exception&) {
        }
        // A known name whose id is not a number cannot be returned as an int, so the search goes
        // on and may end by adding that name again under a numeric id.
        if (known == name) {
            try {
                return std::stoi(id);
            } catch (const std::exception&) {
            }
        }
    }
    groups_.emplace_back(std::to_string(next), name);
    return next;
}

FakeResponse FakeAddressBook::import(const RecordedRequest& request) {
    std::map<std::string, std::string> fields;
    if (!check(request,
               {"access_token", "app_key", "channel", "dataFrom", "importMode", "includeHint", "items",
                "once", "sdk_from", "version"},
               {{"access_token", issuedToken()},
                {"app_key", config_.appKey},
                {"channel", "pernix_dawrengr"},
                {"dataFrom", "1"},
                {"importMode", "m"},
                {"includeHint", "1"},
                {"sdk_from", "C"},
                {"version", "1"}},
               true, fields))
        return refuse("import refused");
    const std::string& items = fields["items"];
    Poco::JSON::Array::Ptr array;
    try {
        // The true keeps the members of each object in the order sent, so stored contacts are
        // written back in that order.
        Poco::JSON::Parser parser(new Poco::JSON::ParseHandler(true));
        // Valid JSON that is not an array makes extract throw, so it is refused in the same way as
        // broken text.
        array = parser.parse(items).extract<Poco::JSON::Array::Ptr>();
    } catch (const std::exception&) {
        return refuse("/io/import.json: items are not a JSON array");
    }
    // Locked only now, because refuse() above takes the same mutex; it is then held to the end, as
    // groupIdFor needs it.
    std::lock_guard lock(mutex_);
    // Keeps the text as it was sent, before the contacts are rewritten below. Items that did not
    // parse are not listed.
    imports_.push_back(items);
    std::size_t stored = 0;
    for (std::size_t i = 0; i < array->size(); ++i) {
        Poco::JSON::Object::Ptr contact = array->getObject(static_cast<unsigned>(i));
        // An element that is no object is left out and not counted: [{...}, 5, {...}] stores two.
        if (!contact) continue;
        // Stays empty when the contact names no groups, so a stored contact still has a "groups"
        // array.
        Poco::JSON::Array::Ptr ids = new Poco::JSON::Array;
        if (Poco::JSON::Array::Ptr names = contact->getArray("groupName"))
            for (std::size_t n = 0; n < names->size(); ++n)
                ids->add(groupIdFor(names->getElement<std::string>(static_cast<unsigned>(n))));
        contact->remove("groupName");
        contact->set("groups", ids);
        // Numbered by its place in the list, counting contacts added by the test: after two stored
        // contacts the next gets "3".
        contact->set("contactId", std::to_string(contacts_.size() + 1));
        std::ostringstream text;
        contact->stringify(text);
        contacts_.push_back(text.str());
        ++stored;
    }
    // The input, success and added counts all repeat the number stored by this import, while
    // afterCount is the size of the whole list. With one contact present before and two imported,
    // these are 2 and 3.
    const std::string count = std::to_string(stored);
    return {200,
            {},
            R"({"error_code":"0","error_msg":"","inputCount":)" + count + R"(,"successCount":)" + count +
                R"(,"skipCount":0,"failCount":0,"beforeCount":0,"afterCount":)" +
                std::to_string(contacts_.size()) + R"(,"mergedCount":0,"addedCount":)" + count +
                R"(,"equalCount":0,"addedGroupCount":0,"elipsed":12,"failMap":{},"skipList":[]})"};
}

}  // namespace kesto::test
