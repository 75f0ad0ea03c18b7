#pragma once
// A fake cloud address book: an HTTPS authentication host ("/login.json") and an HTTPS API host
// (token, contact list, group list, import), both on loopback with a test CA's server certificate.
//
// Every request must carry exactly the keys of its kind with the fixed values, a twelve-character
// once never seen before, the application key, and a signature that verifies over the decoded
// values (signing secret, then the access secret for token-bearing requests). A request that fails
// a check is answered with error_code "401" and the reason is kept in problems(). Imported contacts
// are stored (their group names become group ids) and come back from the contact list.

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "support/fake_http/fake_http_server.h"
#include "support/fake_https/test_ca.h"

namespace kesto::test {

struct FakeAddressBookConfig {
    std::string appKey;
    std::string signingSecret;
    std::string imDomain;
    std::string account;
    std::string password;
};

class FakeAddressBook {
public:
    // Ports 0 take free ones.
    FakeAddressBook(const TlsServerIdentity& tls, FakeAddressBookConfig config, std::uint16_t authPort = 0,
                    std::uint16_t apiPort = 0);

    std::string authBase() const { return auth_.url(""); }
    std::string apiBase() const { return api_.url(""); }
    FakeHttpServer& authServer() { return auth_; }
    FakeHttpServer& apiServer() { return api_; }

    // The next logins answer with this code ("1114" carries an rndCode).
    void setLoginCode(std::string code);
    // A group of the account's group list (the name in UTF-8); the id is any text.
    void addGroup(std::string id, std::string nameUtf8);
    // A stored contact, one JSON object in UTF-8.
    void addContact(std::string objectUtf8);
    // Replaces the contact list reply by this body.
    void setContactsReply(std::string body);

    // The raw "items" text (UTF-8) of every import, in order.
    std::vector<std::string> imports() const;
    // The decoded form fields of every request, with its path under "path".
    std::vector<std::map<std::string, std::string>> forms() const;
    std::vector<std::string> problems() const;
    std::string issuedToken() const { return "AT-" + account_token_; }
    std::string issuedSecret() const { return "AS-" + account_token_; }

    // Parses a form-encoded body ("+" is a blank); false when an escape is malformed.
    static bool DecodeForm(const std::string& body, std::map<std::string, std::string>& out);
    // SHA-1 hex of the signature base the service expects.
    static std::string Signature(const std::map<std::string, std::string>& fields, const std::string& secret);

private:
    FakeResponse login(const RecordedRequest& request);
    FakeResponse token(const RecordedRequest& request);
    FakeResponse groups(const RecordedRequest& request);
    FakeResponse contacts(const RecordedRequest& request);
    FakeResponse import(const RecordedRequest& request);
    // Decodes and checks a request; on failure the reason is recorded and false returned.
    bool check(const RecordedRequest& request, const std::set<std::string>& keys,
               const std::map<std::string, std::string>& fixed, bool withToken,
               std::map<std::string, std::string>& fields);
    FakeResponse refuse(const std::string& reason);
    int groupIdFor(const std::string& name);

    FakeAddressBookConfig config_;
    const std::string account_token_ = "7f3a9c";
    FakeHttpServer auth_;
    FakeHttpServer api_;
    mutable std::mutex mutex_;
    std::string loginCode_ = "0";
    std::vector<std::pair<std::string, std::string>> groups_;
    std::vector<std::string> contacts_;
    std::string contactsReply_;
    std::vector<std::string> imports_;
    std::vector<std::map<std::string, std::string>> forms_;
    std::vector<std::string> problems_;
    std::set<std::string> onces_;
};

}  // namespace kesto::test
