/*
 * Logs in to the IM-service portal with one HTTP request and returns the result code and the page
 * address. TalvoPortalLogin builds the query, Fetch performs the transfer with the Digest
 * credentials from the settings, and the JSON reply is then unpacked. The status behind
 * GetTalvoLoginStatus is one process-wide integer that callers may pass in to receive the code.
 */
#include "cloud/passport/talvo_portal.h"

#include <cctype>
#include <memory>
#include <sstream>

#include "cloud/http/cloud_http.h"
#include "cloud/settings/cloud_settings.h"
#include "foundation/json/number_cast.h"
#include "foundation/json/reader.h"
#include "foundation/log.h"
#include "platform/os/encoding.h"

namespace kesto::cloud {
namespace {

// Percent-encodes the bytes outside the unreserved set, one by one: a space (0x20) becomes "%20".
// The loop variable is unsigned because a negative char would be an invalid argument to isalnum
// and would index hex out of range.
std::string QueryEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool Fetch(const std::string& address, std::string& body) {
    const CloudSettings settings = GetCloudSettings();
    CloudTransfer transfer;
    transfer.url = address;
    transfer.digestUser = settings.talvoDigestUser;
    transfer.digestPassword = settings.talvoDigestPassword;
    std::string error;
    if (!PerformCloudTransfer(transfer, body, error)) {
        KLOG_ERROR("curl_easy_perform() failed: %s", error.c_str());
        return false;
    }
    return true;
}

}  // namespace

int* GetTalvoLoginStatus() {
    // -1 lies outside the portal's codes, so it marks that no result has been stored since the
    // start or the last reset.
    static int status = -1;
    return &status;
}

void ResetTalvoLoginStatus(int* status) {
    if (status) *status = -1;
}

int TalvoPortalLogin(std::wstring& url, const std::string& info, int* status) {
    const std::string address =
        GetCloudSettings().assistantServer + "/talvo/api/login?info=" + QueryEncode(info);
    std::string body;
    if (!Fetch(address, body) || body.empty()) {
        KLOG_DEBUG("failed to get login result from server!");
        return kTalvoFailed;
    }
    int code = kTalvoFailed;
    try {
        json::Object reply;
        std::istringstream in(body);
        json::Reader::ReadObject(reply, in);
        const json::Object& object = reply;
        // A number that doesn't fit an int counts as kTalvoFailed. The code is taken before the
        // other members, so an exception raised while reading them leaves it as the server sent
        // it, with url unchanged.
        code = json::ToInteger<int>(object["code"].AsConstNumber().Value()).value_or(kTalvoFailed);
        (void)object["phone"].AsConstString().Value();
        const std::string& page = object["url"].AsConstString().Value();
        url = platform::DecodeToWide(page, platform::Charset::Gb18030);
    } catch (const std::exception&) {
        KLOG_ERROR("failed to parse login phone number when login talvo portal!");
    }
    if (status) *status = code;
    return code;
}

}  // namespace kesto::cloud
