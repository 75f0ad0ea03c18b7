/*
 * Sends signed form requests to the address-book service and reads the replies into response
 * records. An operation draws a fresh once value, fills a sorted parameter map and hands it to
 * Exchange, which signs it, posts it and parses the reply. Login and GetToken sign with an empty
 * access secret, while the later calls add the one their caller passes in. GetContacts departs
 * from this course: it holds its reply back, fetches the groups with a second request and only
 * then parses, because the group names must be at hand by that time.
 */
#include "cloud/addressbook/pernix_client.h"

#include <crypto++/osrng.h>

#include <cctype>
#include <cstdint>

#include "cloud/http/cloud_http.h"
#include "cloud/passport/orv_veq_client.h"
#include "cloud/settings/cloud_settings.h"
#include "foundation/ini/url_encode.h"
#include "foundation/log.h"
#include "foundation/text/digest.h"
#include "foundation/text/text_convert.h"
#include "platform/os/network_state.h"

namespace kesto::cloud {
namespace {

constexpr char kOnceAlphabet[] = "abcdefghijklmnopqrstuvwxyz1234567890";
constexpr std::size_t kOnceLength = 12;
constexpr char kChannel[] = "pernix_dawrengr";

enum class Host { kAuth, kApi };

bool Post(Host host, const std::string& path, const std::string& body, std::string& reply) {
    const CloudSettings settings = GetCloudSettings();
    const std::string& base = host == Host::kAuth ? settings.pernixAuthHost : settings.pernixApiHost;
    // The search is anchored at position 0, so the address must begin with exactly this lower-case
    // prefix. An unset, empty host is refused here as well, before anything is sent.
    if (base.rfind("https://", 0) != 0) {
        KLOG_ERROR("CPernixClient - the address-book host is not an https address");
        return false;
    }
    CloudTransfer transfer;
    transfer.url = base + path;
    transfer.post = true;
    transfer.body = body;
    transfer.headers = {"Content-Type: application/x-www-form-urlencoded; charset=UTF-8"};
    std::string raw, error;
    const bool ok = PerformCloudTransfer(transfer, raw, error);
    // The reply arrives as UTF-8 and is converted once, here, because the contact codec works on
    // ANSI text. It is filled even when the transfer failed, so callers must go by the result.
    reply = Utf8ToAnsi(raw);
    if (!ok) KLOG_ERROR("CPernixClient - curl_easy_perform() failed: %s", error.c_str());
    return ok;
}

// The common course of a request: sign, post, read the reply.
bool Exchange(Host host, const std::string& path, const PernixParams& params, const std::string& accessSecret,
              BasicPernixResponse& response, std::string* replyText = nullptr) {
    std::string query;
    if (!CPernixClient::BuildSignedQuery(params, GetCloudSettings().pernixSigningSecret, accessSecret,
                                         query)) {
        KLOG_ERROR("failed to generate signature query string!");
        return false;
    }
    std::string reply;
    if (!Post(host, path, query, reply)) {
        KLOG_ERROR("failed to get response from remote server!");
        return false;
    }
    // With replyText given, the raw reply is handed over and the response stays untouched; the
    // caller must then parse it, as GetContacts does.
    if (replyText) {
        *replyText = std::move(reply);
        return true;
    }
    if (!response.Parse(reply)) {
        KLOG_ERROR("failed to convert response!");
        return false;
    }
    return true;
}

bool Once(std::string& once) {
    if (CPernixClient::MakeOnce(once)) return true;
    KLOG_ERROR("failed to generate once value!");
    return false;
}

// The keys every API request carries.
PernixParams ApiParams(const std::string& once) {
    // Callers add their own keys afterwards. The map sorts them in, so the order of insertion
    // affects neither signature nor body.
    return {
        {"app_key", GetCloudSettings().pernixAppKey}, {"once", once}, {"sdk_from", "C"}, {"version", "1"}};
}

// A decimal group id that fits an int; false for anything else.
bool ParseGroupId(const std::string& text, int32_t& id) {
    // Eleven characters are enough for the longest value, "-2147483648".
    if (text.empty() || text.size() > 11) return false;
    std::size_t used = 0;
    try {
        const long long value = std::stoll(text, &used, 10);
        // stoll stops at the first foreign character and accepts leading blanks or a plus sign.
        // Comparing the used length rejects "12a", the test of the first character rejects " 5"
        // and "+5". The range test works because the value is still a long long: 2147483648 is
        // refused, not wrapped.
        if (used != text.size() || value < INT32_MIN || value > INT32_MAX ||
            (text[0] != '-' && !std::isdigit(static_cast<unsigned char>(text[0]))))
            return false;
        id = static_cast<int32_t>(value);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

bool CPernixClient::MakeOnce(std::string& once) {
    try {
        CryptoPP::AutoSeededRandomPool random;
        std::string out;
        // The array holds 36 characters and the closing zero, so its size less 2 is 35, the last
        // valid index; GenerateWord32 includes its upper bound. A changed alphabet needs no change
        // here.
        for (std::size_t i = 0; i < kOnceLength; ++i)
            out += kOnceAlphabet[random.GenerateWord32(0, sizeof kOnceAlphabet - 2)];
        once = out;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool CPernixClient::Sign(const PernixParams& params, const std::string& signingSecret,
                         const std::string& accessSecret, std::string& signature) {
    // Pairs follow each other without a separator, values unencoded: a=1 and b=2 with the secrets
    // S and T are hashed as "a=1b=2ST". Encoding the values first would give another signature.
    std::string base;
    for (const auto& [key, value] : params) base += key + "=" + value;
    base += signingSecret;
    base += accessSecret;
    signature = Sha1Hex(base);
    return true;
}

bool CPernixClient::BuildSignedQuery(const PernixParams& params, const std::string& signingSecret,
                                     const std::string& accessSecret, std::string& query) {
    std::string signature;
    if (!Sign(params, signingSecret, accessSecret, signature)) {
        KLOG_DEBUG("failed to generature URL signature!");
        return false;
    }
    if (signature.empty()) {
        KLOG_DEBUG("signature is empty!");
        return false;
    }
    // Only values are encoded, so keys must be plain names that need no encoding. The signature
    // goes last and is not part of what was signed. The output is assigned at the very end and
    // stays unchanged on failure.
    std::string out;
    for (const auto& [key, value] : params) {
        if (!out.empty()) out += '&';
        out += key + "=" + UrlEncode(value);
    }
    out += "&signature=" + signature;
    query = std::move(out);
    return true;
}

bool CPernixClient::Login(const std::string& account, const std::string& password,
                          PXLoginResponse& response) {
    std::vector<std::string> addresses;
    if (!platform::GetLocalIpAddresses(addresses)) {
        KLOG_ERROR("failed to get IP address!");
        return false;
    }
    std::string once;
    if (!Once(once)) return false;
    // The digest, made with the domain from the settings, is what goes into the "password" field,
    // not the password itself.
    std::string digest;
    if (!MakePasswordDigest(GetCloudSettings().imDomain, password, digest)) {
        KLOG_ERROR("failed to encrypt password!");
        return false;
    }
    // Login does not start from ApiParams: the application key travels as "appid" here, and
    // "sdk_from" and "version" are not sent.
    const PernixParams params = {
        {"account", account},      {"appid", GetCloudSettings().pernixAppKey},
        {"channel", kChannel},     {"clientType", "4"},
        {"ip", addresses.front()}, {"once", once},
        {"password", digest},      {"pwdType", "2"},
    };
    return Exchange(Host::kAuth, "/login.json", params, "", response);
}

bool CPernixClient::GetToken(const std::string& ssoToken, PXGetTokenResponse& response) {
    std::string once;
    if (!Once(once)) return false;
    PernixParams params = ApiParams(once);
    params["ssoToken"] = ssoToken;
    return Exchange(Host::kApi, "/auth/getToken.json", params, "", response);
}

bool CPernixClient::GetGroups(const std::string& accessToken, const std::string& accessSecret,
                              PXGetGroupsResponse& response) {
    std::string once;
    if (!Once(once)) return false;
    PernixParams params = ApiParams(once);
    params["access_token"] = accessToken;
    params["includeFake"] = "1";
    return Exchange(Host::kApi, "/group/getList.json", params, accessSecret, response);
}

bool CPernixClient::GetContacts(const std::string& accessToken, const std::string& accessSecret,
                                const QueryConditions& conditions, PXGetContactsResponse& response) {
    std::string once;
    if (!Once(once)) return false;
    PernixParams params = ApiParams(once);
    params["access_token"] = accessToken;
    std::string items;
    if (!conditions.ToJson(items)) {
        KLOG_ERROR("failed to convert query conditions to JSON!");
        return false;
    }
    // Conditions that convert to an empty text are sent as an empty JSON object, so "items" is
    // present in every request.
    params["items"] = items.empty() ? "{}" : items;
    std::string reply;
    if (!Exchange(Host::kApi, "/item/getList.json", params, accessSecret, response, &reply)) return false;

    PXGetGroupsResponse groupsReply;
    // A complete request with its own once value and signature. If it fails, the whole call fails,
    // although the contacts have already arrived.
    if (!GetGroups(accessToken, accessSecret, groupsReply)) {
        KLOG_ERROR("failed to get contacts group list!");
        return false;
    }
    CloudGroupNames names;
    std::size_t skipped = 0;
    for (const auto& group : groupsReply.groups) {
        int32_t id = 0;
        if (!ParseGroupId(group->groupId, id)) {
            ++skipped;
            continue;
        }
        // If two groups have the same id, the first name stays. Names are converted to ANSI to
        // match the contact texts.
        names.emplace(id, UnicodeToAnsi(group->groupName));
    }
    if (skipped) KLOG_DEBUG("skipped %zu groups whose id is not a number", skipped);
    // The response only borrows the address of a local map. It is cleared right after parsing,
    // before the result is checked, so that neither return leaves it pointing at a map that is
    // gone.
    response.groupNames = &names;
    const bool parsed = response.Parse(reply);
    response.groupNames = nullptr;
    if (!parsed) {
        KLOG_ERROR("failed to convert response!");
        return false;
    }
    return true;
}

bool CPernixClient::ImportContacts(const std::vector<CContact>& contacts, const std::string& accessToken,
                                   const std::string& accessSecret, PXImportContactsResponse& response) {
    // Encoding comes first, so contacts that cannot be written cost no request. An empty list
    // encodes as "[]" and passes the test below.
    const std::string text = EncodeCloudContacts(contacts);
    if (text.empty()) {
        KLOG_DEBUG("can't import empty contacts data!");
        return false;
    }
    std::string once;
    if (!Once(once)) return false;
    PernixParams params = ApiParams(once);
    params["access_token"] = accessToken;
    params["channel"] = kChannel;
    params["includeHint"] = "1";
    params["importMode"] = "m";
    params["dataFrom"] = "1";
    // Converted before signing, so the signature covers the same UTF-8 bytes that the body carries
    // in encoded form.
    params["items"] = AnsiToUtf8(text);
    return Exchange(Host::kApi, "/io/import.json", params, accessSecret, response);
}

}  // namespace kesto::cloud
