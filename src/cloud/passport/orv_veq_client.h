#pragma once
// The passport SOAP client: posts the sign-in, sign-out, user-details and artifact requests to the
// assistant server under "/veq/" and reads the replies.
//
// Codes: 0 success, 1000 request not writable, 2000 transfer failed, 1001 reply not readable,
// 1002 nothing sent (digest or local address missing), else the passport's ResultCode. A reply
// that cannot be read but carries a nonzero ResultCode (a refusal without the user record) returns
// that code; any other unreadable reply leaves the response in its built state.

#include <string>
#include <vector>

#include "cloud/passport/passport_messages.h"

namespace kesto::cloud {

constexpr int kPassportNotWritable = 1000;
constexpr int kPassportNotReadable = 1001;
constexpr int kPassportNotSent = 1002;
constexpr int kPassportTransferFailed = 2000;

class COrv_VEQ_Client {
public:
    COrv_VEQ_Client(std::string domain, std::string sourceId);

    int AuthSelfClient(AuthSelfClientRequest& request, AuthSelfClientResponse& response,
                       const std::string& password);
    int Logout(LogoutRequest& request, LogoutResponse& response);
    int QueryUserInfo(UserInfoRequest& request, UserInfoResponse& response);
    int GetArtifact(GetArtifactRequest& request, GetArtifactResponse& response);

private:
    template <class Request, class Response>
    int PostSoapRequest(Request& request, Response& response, const char* path);
    bool HttpPost(const std::string& path, const std::string& body, std::string& reply);

    std::string domain;
    std::string sourceId;
};

// SHA-1 of domain ":" password as 40 lower-case hex digits.
bool MakePasswordDigest(const std::string& domain, const std::string& password, std::string& out);

// "%04d%02d%02d%02d%02d%05d" of the current UTC time.
std::string PassportSystemTime();

}  // namespace kesto::cloud
