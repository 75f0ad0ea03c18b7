/*
 * Plays the passport's SOAP calls and the Digest-protected portal login against users and
 * credentials that a test sets. SOAP routes first pass the hold and then meet in one handler,
 * which records the element names, checks the common header, and branches on the call name. Checks
 * that fail add a problem, and nearly all of them end in a fault, whereas a refused sign-in is an
 * ordinary reply with a non-zero result code. One mutex guards users, records and credentials; the
 * hold has its own lock and is passed before that mutex is taken.
 */
#include "support/fake_cloud/fake_passport.h"

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>
#include <Poco/SHA1Engine.h>

#include <regex>

namespace kesto::test {
namespace {

// Works with Poco digest engines; digestToHex gives lower-case hex, which the comparisons below
// rely on.
template <class Engine>
std::string HexDigest(const std::string& text) {
    Engine engine;
    engine.update(text);
    return Poco::DigestEngine::digestToHex(engine.digest());
}

// Element names inside the message element, in order (opening tags and empty elements).
std::vector<std::string> MessageElements(const std::string& body, const std::string& message) {
    std::vector<std::string> names;
    const auto begin = body.find("<" + message + ">");
    const auto end = body.find("</" + message + ">");
    // A body without the message element gives no names, which then fails the caller's comparison
    // of element order.
    if (begin == std::string::npos || end == std::string::npos) return names;
    const std::string inner = body.substr(begin, end - begin);
    // Matches letters-only tags without attributes. Closing tags do not match because of their
    // leading slash, and nested elements are listed along with their parents.
    static const std::regex tag("<([A-Za-z]+)/?>");
    for (auto it = std::sregex_iterator(inner.begin(), inner.end(), tag); it != std::sregex_iterator();
         ++it) {
        // `inner` starts at the message's own opening tag, so that name has to be skipped.
        if ((*it)[1] != message) names.push_back((*it)[1]);
    }
    return names;
}

// Returns the raw text between the tags, child markup included. A missing, unclosed or empty
// element gives an empty string, so callers cannot tell these apart.
std::string FormValue(const std::string& body, const std::string& name) {
    const std::string open = "<" + name + ">";
    const auto begin = body.find(open);
    if (begin == std::string::npos) return {};
    const auto end = body.find("</" + name + ">", begin);
    if (end == std::string::npos) return {};
    return body.substr(begin + open.size(), end - begin - open.size());
}

std::string Envelope(const std::string& message, const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><" +
           message + ">" + inner + "</" + message + "></soap:Body></soap:Envelope>";
}

// Closes each reply body: it echoes the request's MSGID and carries the result code, 0 for
// success.
std::string Tail(const std::string& msgId, int code) {
    return "<InResponseTo>" + msgId + "</InResponseTo><SystemTime>2026121400000000</SystemTime><ResultCode>" +
           std::to_string(code) + "</ResultCode>";
}

// These six must follow a call's own elements in exactly this order. "Vesion" is the spelling
// expected in requests, so correcting it here would make every call fail.
const std::vector<std::string> kHeader = {"MSGID",    "SystemTime", "Vesion",
                                          "SourceID", "AppId",      "ClientVersion"};

// Takes its own copy and appends the header names: With({"UID", "PassID"}) gives eight names, UID
// and PassID first and ClientVersion last.
std::vector<std::string> With(std::vector<std::string> own) {
    own.insert(own.end(), kHeader.begin(), kHeader.end());
    return own;
}

FakeResponse Fault() {
    return {
        500,
        {{"Content-Type", "text/xml"}},
        "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
        "<soap:Body><soap:Fault><faultcode>soap:Client</faultcode></soap:Fault></soap:Body></soap:Envelope>"};
}

}  // namespace

std::string Sha1Hex(const std::string& text) { return HexDigest<Poco::SHA1Engine>(text); }
std::string Md5Hex(const std::string& text) { return HexDigest<Poco::MD5Engine>(text); }

FakePassport::FakePassport(std::string domain, std::uint16_t port)
    : server_(port), domain_(std::move(domain)) {
    for (const char* call : {"AuthSelfClientRequest", "LogoutRequest", "GetArtifactRequest"}) {
        // The lambda copies the pointer `call`, which stays valid after the loop because it points
        // to a string literal.
        server_.route(std::string("/veq/session/VeqWeb/func/") + call,
                      [this, call](const RecordedRequest& r) {
                          hold_.Wait();
                          return soap(call, r);
                      });
    }
    // Registered apart from the loop because its path lies under "user", not "session".
    server_.route("/veq/user/VeqWeb/func/UserInfoRequest",
                  [this](const RecordedRequest& r) {
                      hold_.Wait();
                      return soap("UserInfoRequest", r);
                  });
    // Does not pass the hold, so a portal login is answered even while SOAP calls wait.
    server_.route("/talvo/api/login", [this](const RecordedRequest& r) { return talvo(r); });
}

// Adding an account again replaces its user.
void FakePassport::addUser(const std::string& account, FakePassportUser user) {
    std::lock_guard lock(mutex_);
    users_[account] = std::move(user);
}

void FakePassport::setTalvo(std::string user, std::string password, std::string replyBody) {
    std::lock_guard lock(mutex_);
    talvoUser_ = std::move(user);
    talvoPassword_ = std::move(password);
    talvoReply_ = std::move(replyBody);
}

void FakePassport::hold(std::chrono::milliseconds limit) { hold_.Hold(limit); }

void FakePassport::release() { hold_.Release(); }

std::vector<std::string> FakePassport::problems() const {
    std::lock_guard lock(mutex_);
    return problems_;
}

// Uses find because operator[] would insert an entry and cannot be called on a const map. A call
// never received gives an empty list.
std::vector<std::vector<std::string>> FakePassport::elements(const std::string& call) const {
    std::lock_guard lock(mutex_);
    auto it = elements_.find(call);
    return it == elements_.end() ? std::vector<std::vector<std::string>>{} : it->second;
}

// Relies on elements() for the lock, so it must not be called with the mutex held.
int FakePassport::calls(const std::string& call) const { return static_cast<int>(elements(call).size()); }

// Does not lock: soap() calls it with the mutex already held.
void FakePassport::problem(std::string text) { problems_.push_back(std::move(text)); }

FakeResponse FakePassport::soap(const std::string& call, const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    const std::string& body = request.body;
    const auto names = MessageElements(body, call);
    // Recorded ahead of the checks, so calls answered with a fault are counted too.
    elements_[call].push_back(names);
    // A wrong content type is noted, but the request is still processed.
    if (request.header("Content-Type").value_or("") != "application/xml") problem(call + ": content type");
    // MSGID and SystemTime are checked for length alone; the other four must match exactly.
    if (FormValue(body, "Vesion") != "1.0" || FormValue(body, "AppId") != "4" || FormValue(body, "SourceID") != "101" ||
        FormValue(body, "ClientVersion") != "1.0" || FormValue(body, "MSGID").size() != 36 ||
        FormValue(body, "SystemTime").size() != 17) {
        problem(call + ": header");
        return Fault();
    }
    const std::string msgId = FormValue(body, "MSGID");
    // Drops the 7 characters of "Request": "LogoutRequest" becomes "LogoutResponse".
    const std::string response = call.substr(0, call.size() - 7) + "Response";
    if (call == "AuthSelfClientRequest") {
        // Compares whole lists, so a missing, extra or misplaced element fails alike.
        if (names != With({"UserAccount", "AuthType", "Authdata", "UserIp", "Offset", "ExpandParams"})) {
            problem(call + ": element order");
            return Fault();
        }
        if (FormValue(body, "AuthType") != "10") {
            problem(call + ": AuthType");
            return Fault();
        }
        auto user = users_.find(FormValue(body, "UserAccount"));
        // An unknown account and a wrong password get the same reply, and neither is noted as a
        // problem. The end() test has to come first, since the second condition reads the user.
        if (user == users_.end() ||
            FormValue(body, "Authdata") != Sha1Hex(domain_ + ":" + user->second.password)) {
            return {200, {{"Content-Type", "text/xml"}}, Envelope(response, Tail(msgId, 1))};
        }
        const FakePassportUser& u = user->second;
        // Values are inserted as they are, so a test's user fields must already be valid XML text.
        const std::string info = "<UserInfo><UID>" + u.UID + "</UID><UserID>" + u.UserID +
                                 "</UserID><PassID>" + u.PassID + "</PassID><MobileNumber>" + u.MobileNumber +
                                 "</MobileNumber><EmailAddress>" + u.EmailAddress +
                                 "</EmailAddress><NickName>" + u.NickName +
                                 "</NickName><LastChangeTime>20261201</LastChangeTime>"
                                 "<ExpandParams>ex</ExpandParams></UserInfo>";
        return {200, {{"Content-Type", "text/xml"}}, Envelope(response, info + Tail(msgId, 0))};
    }
    if (call == "LogoutRequest") {
        // The layout alone is checked; the ids are not looked up and no user changes.
        if (names != With({"PassID", "UID", "ExpandParams"})) {
            problem(call + ": element order");
            return Fault();
        }
        return {200, {}, Envelope(response, "<ExpandParams/>" + Tail(msgId, 0))};
    }
    if (call == "GetArtifactRequest") {
        if (names != With({"UID", "PassID"})) {
            problem(call + ": element order");
            return Fault();
        }
        // Any UID gets an artifact made from it: 7 gives "ART-7".
        return {200,
                {},
                Envelope(response, "<Artifact>ART-" + FormValue(body, "UID") + "</Artifact><ExpandParams/>" +
                                       Tail(msgId, 0))};
    }
    // UserInfoRequest
    if (names != With({"UserInfo", "PassID", "MobileNumber", "EmailAddress", "ExpandParams"})) {
        problem(call + ": element order");
        return Fault();
    }
    // Users are keyed by account, so finding a PassID takes a scan. If two share one, the first in
    // account order answers. The mobile number and e-mail in the request are not compared.
    for (const auto& [account, u] : users_) {
        if (u.PassID == FormValue(body, "PassID")) {
            const std::string info =
                "<UserInfo><PassID>" + u.PassID +
                "</PassID><ProvCode>100</ProvCode><RegionCode>010</RegionCode><MobileNumber>" +
                u.MobileNumber + "</MobileNumber><EmailAddress>" + u.EmailAddress +
                "</EmailAddress><NickName>" + u.NickName + "</NickName><UserID>" + u.UserID +
                "</UserID><ExpandParams/></UserInfo>";
            return {200, {}, Envelope(response, info + Tail(msgId, 0))};
        }
    }
    // No user has this PassID: code 2 and no UserInfo.
    return {200, {}, Envelope(response, Tail(msgId, 2))};
}

// A client normally calls twice: the first request, without a Digest header, gets the challenge,
// and the second answers it. As realm and nonce are fixed, nothing has to be remembered in
// between.
FakeResponse FakePassport::talvo(const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    static const std::string realm = "talvo";
    static const std::string nonce = "5f3a9c0e7b1d4a26";
    const FakeResponse challenge{
        401,
        {{"WWW-Authenticate",
          "Digest realm=\"" + realm + "\", qop=\"auth\", nonce=\"" + nonce + "\", algorithm=MD5"}},
        ""};
    const auto header = request.header("Authorization");
    if (!header || header->rfind("Digest ", 0) != 0) return challenge;
    auto field = [&](const std::string& name) -> std::string {
        // Quotes are optional because clients send fields such as nc bare. The name may match
        // anywhere in the header, so asking for "nonce" could find "cnonce" instead.
        const std::regex pattern(name + "=\"?([^\",]*)\"?");
        std::smatch match;
        return std::regex_search(*header, match, pattern) ? match[1].str() : std::string();
    };
    const std::string uri = field("uri");
    // The standard MD5 Digest sum with qop: one hash over user, realm and password, one over
    // method and uri, then both joined with nonce, nc, cnonce and qop. The order and the colons
    // must stay as they are.
    const std::string ha1 = Md5Hex(talvoUser_ + ":" + realm + ":" + talvoPassword_);
    const std::string ha2 = Md5Hex(request.method + ":" + uri);
    const std::string expected = Md5Hex(ha1 + ":" + nonce + ":" + field("nc") + ":" + field("cnonce") + ":" +
                                        field("qop") + ":" + ha2);
    // Wrong credentials get the same challenge again and add no problem.
    if (field("username") != talvoUser_ || field("response") != expected) return challenge;
    return {200, {{"Content-Type", "application/json"}}, talvoReply_};
}

}  // namespace kesto::test
