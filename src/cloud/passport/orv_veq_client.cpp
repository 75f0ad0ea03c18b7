/*
 * Fills in, sends and reads the passport's SOAP requests. The public methods all end in
 * PostSoapRequest, which stamps the common fields, turns the request into XML, posts it with
 * HttpPost and parses the reply into the caller's response. The returned int is either one of the
 * client's own codes or the passport's ResultCode, so 0 is the one value that means success.
 */
#include "cloud/passport/orv_veq_client.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <ctime>

#include "cloud/http/cloud_http.h"
#include "cloud/settings/cloud_settings.h"
#include "foundation/log.h"
#include "foundation/text/digest.h"
#include "platform/os/network_state.h"

namespace kesto::cloud {

COrv_VEQ_Client::COrv_VEQ_Client(std::string domain_, std::string sourceId_)
    : domain(std::move(domain_)), sourceId(std::move(sourceId_)) {}

std::string PassportSystemTime() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[64];
    // Seconds take five digits: 2024-03-07 09:05:42 UTC becomes 20240307090500042, 17 digits in
    // all.
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%05d", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

bool MakePasswordDigest(const std::string& domain, const std::string& password, std::string& out) {
    out = Sha1Hex(domain + ":" + password);
    return true;
}

bool COrv_VEQ_Client::HttpPost(const std::string& path, const std::string& body, std::string& reply) {
    try {
        CloudTransfer transfer;
        transfer.url = GetCloudSettings().assistantServer + path;
        transfer.post = true;
        transfer.body = body;
        transfer.headers = {"Content-Type: application/xml"};
        std::string error;
        if (!PerformCloudTransfer(transfer, reply, error)) {
            KLOG_ERROR("COrv_VEQ_Client - curl_easy_perform() failed: %s", error.c_str());
            return false;
        }
        return true;
    } catch (const std::exception&) {
        KLOG_ERROR("COrv_VEQ_Client - failed to request login information!");
        return false;
    }
}

template <class Request, class Response>
int COrv_VEQ_Client::PostSoapRequest(Request& request, Response& response, const char* path) {
    // One generator per thread, since a generator must not be used by two threads at once and
    // CLogin::GetArtifact calls in here without a lock.
    static thread_local boost::uuids::random_generator uuids;
    request.Vesion = "1.0";
    request.SourceID = sourceId;
    request.AppId = "4";
    request.ClientVersion = "1.0";
    request.MSGID = boost::uuids::to_string(uuids());
    request.SystemTime = PassportSystemTime();
    std::string xml;
    if (!request.ToXml(xml)) {
        KLOG_ERROR("failed to convert request to XML!");
        return kPassportNotWritable;
    }
    std::string reply;
    // The response is untouched up to here, so a failed transfer leaves the caller's earlier
    // contents in it.
    if (!HttpPost(path, xml, reply)) {
        KLOG_ERROR("failed to get request request result from web service!");
        return kPassportTransferFailed;
    }
    if (!response.FromXml(reply)) {
        KLOG_ERROR("failed to convert request from XML!");
        // Saved before Reset sets it to -1. FromXml stores the code before it looks for the user
        // record, so a sign-in refusal with code 5 and no record arrives here as 5 and is returned
        // as 5. A reply with code 0 but no record, or one that is not XML, gives 1001.
        const int code = response.ResultCode;
        response.Reset();
        if (code != -1 && code != 0) {
            response.ResultCode = code;
            KLOG_DEBUG("OSS login request result code is %d", code);
            return code;
        }
        return kPassportNotReadable;
    }
    if (response.ResultCode != 0) KLOG_DEBUG("OSS login request result code is %d", response.ResultCode);
    return response.ResultCode;
}

int COrv_VEQ_Client::AuthSelfClient(AuthSelfClientRequest& request, AuthSelfClientResponse& response,
                                    const std::string& password) {
    request.AuthType = "10";
    if (!MakePasswordDigest(domain, password, request.Authdata)) {
        KLOG_ERROR("failed to generate authentication data when do login request!");
        return kPassportNotSent;
    }
    std::vector<std::string> addresses;
    if (!platform::GetLocalIpAddresses(addresses)) {
        KLOG_ERROR("failed to get IP address!");
        return kPassportNotSent;
    }
    // front() needs at least one address, so success from GetLocalIpAddresses is taken to mean a
    // non-empty list.
    request.UserIp = addresses.front();
    const int code = PostSoapRequest(request, response, "/veq/session/VeqWeb/func/AuthSelfClientRequest");
    // The digest is needed only until the XML is built, so the request's copy is overwritten
    // afterwards; fill precedes clear because clear empties the range.
    std::fill(request.Authdata.begin(), request.Authdata.end(), '\0');
    request.Authdata.clear();
    return code;
}

int COrv_VEQ_Client::Logout(LogoutRequest& request, LogoutResponse& response) {
    return PostSoapRequest(request, response, "/veq/session/VeqWeb/func/LogoutRequest");
}

int COrv_VEQ_Client::QueryUserInfo(UserInfoRequest& request, UserInfoResponse& response) {
    return PostSoapRequest(request, response, "/veq/user/VeqWeb/func/UserInfoRequest");
}

int COrv_VEQ_Client::GetArtifact(GetArtifactRequest& request, GetArtifactResponse& response) {
    return PostSoapRequest(request, response, "/veq/session/VeqWeb/func/GetArtifactRequest");
}

}  // namespace kesto::cloud
