#pragma once
// A fake passport on the fake HTTP server: the four SOAP calls under "/veq/" and the Digest-
// protected IM-service portal login "/talvo/api/login".
//
// Requests are checked as the passport checks them: element order, "Vesion" 1.0, AuthType 10 and
// Authdata = lower-case hex SHA-1 of domain ":" password. A refused sign-in is answered with
// ResultCode 1 and no UserInfo; a request that fails a check is answered 500 with a SOAP fault.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/fake_cloud/request_hold.h"
#include "support/fake_http/fake_http_server.h"

namespace kesto::test {

struct FakePassportUser {
    std::string password;
    std::string UID, UserID, PassID, MobileNumber, EmailAddress, NickName;
};

class FakePassport {
public:
    // On a free port, or on `port` (a private network namespace's, told to a program beforehand).
    explicit FakePassport(std::string domain, std::uint16_t port = 0);

    FakeHttpServer& server() { return server_; }
    std::string base() const { return server_.url(""); }

    void addUser(const std::string& account, FakePassportUser user);

    // The Digest credentials and the reply of the portal login.
    void setTalvo(std::string user, std::string password, std::string replyBody);

    // While held, the SOAP calls wait (at most `limit` each) before they answer: a sign-in or a
    // details query that is still running.
    void hold(std::chrono::milliseconds limit = std::chrono::seconds(10));
    void release();

    // Problems found in requests (empty when every request was well formed).
    std::vector<std::string> problems() const;
    // Element names of every SOAP request, by call name, in arrival order.
    std::vector<std::vector<std::string>> elements(const std::string& call) const;
    int calls(const std::string& call) const;

private:
    FakeResponse soap(const std::string& call, const RecordedRequest& request);
    FakeResponse talvo(const RecordedRequest& request);
    void problem(std::string text);

    FakeHttpServer server_;
    std::string domain_;
    mutable std::mutex mutex_;
    std::map<std::string, FakePassportUser> users_;
    std::map<std::string, std::vector<std::vector<std::string>>> elements_;
    std::vector<std::string> problems_;
    std::string talvoUser_, talvoPassword_, talvoReply_;
    RequestHold hold_;
};

// Lower-case hex digests used by the fakes.
std::string Sha1Hex(const std::string& text);
std::string Md5Hex(const std::string& text);

}  // namespace kesto::test
