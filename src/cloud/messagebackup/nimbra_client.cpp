/*
 * Exchanges XML documents with the cloud message service. Login, upload and read go through
 * DoRequest, which writes the request, posts it, deciphers the reply if the address is the
 * login's, and parses the result; GetUniMsgReply stops at the raw reply text. The exchanges of one
 * client share a connection object. The authorization line must be stored through Authorization()
 * before uploads and reads can carry it.
 */
#include "cloud/messagebackup/nimbra_client.h"

#include <crypto++/aes.h>
#include <crypto++/base64.h>
#include <crypto++/filters.h>
#include <crypto++/hex.h>
#include <crypto++/modes.h>

#include "cloud/http/cloud_http.h"
#include "cloud/settings/cloud_settings.h"
#include "foundation/log.h"
#include "foundation/text/digest.h"

namespace kesto::cloud {
namespace {

}  // namespace

std::string NimbraClient::LoginUrl() { return GetCloudSettings().nimbraLoginHost + "/varden/thirdlogin.do"; }
std::string NimbraClient::UploadUrl() {
    return GetCloudSettings().nimbraMessageHost + "/lumeriaApp/extIntf/IMessage";
}
std::string NimbraClient::ReadUrl() {
    return GetCloudSettings().nimbraMessageHost + "/lumeriaApp/devapp/IMessage";
}

bool NimbraClient::GenerateKey(std::string& key, const std::string& token, const std::string& salt) {
    try {
        // The hex text of the first digest, not its bytes, goes into the second, and Decrypt uses
        // the text of the second as its key. The letter case is therefore part of the key and must
        // stay upper.
        key = Md5Hex(Md5Hex(token, HexCase::kUpper) + salt, HexCase::kUpper);
        return true;
    } catch (const std::exception&) {
        KLOG_DEBUG("failed to generate encrypt data!");
        return false;
    }
}

bool NimbraClient::Decrypt(const std::string& cipherHex, std::string& plain, const std::string& token) {
    if (token.empty()) {
        KLOG_DEBUG("NimbraClient::Decrypt(), token is empty, return directly!");
        return false;
    }
    std::string key;
    if (!GenerateKey(key, token, GetCloudSettings().nimbraKeySalt)) return false;
    try {
        std::string bytes;
        // Each Crypto++ filter owns the one attached to it and deletes it, so the objects made
        // with new need no cleanup here.
        CryptoPP::StringSource(cipherHex, true, new CryptoPP::HexDecoder(new CryptoPP::StringSink(bytes)));
        CryptoPP::ECB_Mode<CryptoPP::AES>::Decryption cipher(
            reinterpret_cast<const CryptoPP::byte*>(key.data()), 16);
        // Wrong padding throws during the decryption. Collecting the text apart means that plain
        // is extended only by a complete result.
        std::string out;
        CryptoPP::StringSource(
            bytes, true,
            new CryptoPP::StreamTransformationFilter(cipher, new CryptoPP::StringSink(out),
                                                     CryptoPP::BlockPaddingSchemeDef::PKCS_PADDING));
        plain += out;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool NimbraClient::BuildAuthorization(const std::string& client, const std::string& account,
                                      const std::string& authToken, std::string& header) {
    std::string encoded;
    // The last argument of the encoder turns its line breaks off; a break would cut the header
    // line in two.
    CryptoPP::StringSource(client + ":" + account + ":" + authToken, true,
                           new CryptoPP::Base64Encoder(new CryptoPP::StringSink(encoded), false));
    header = "Authorization: Basic " + encoded;
    return true;
}

bool NimbraClient::Post(const std::string& body, const std::string& url, std::string& reply) {
    try {
        CloudTransfer transfer;
        transfer.url = url;
        transfer.post = true;
        transfer.body = body;
        transfer.headers = {"Content-Type: text/xml;charset=utf-8"};
        const std::string messageHost = GetCloudSettings().nimbraMessageHost;
        // The channel and authorization lines go only to addresses that begin with the message
        // host. An empty host would match every address, hence the first test.
        if (!messageHost.empty() && url.compare(0, messageHost.size(), messageHost) == 0) {
            transfer.headers.push_back("x-tessaro-channelSrc: 52954024");
            if (!authorization.empty()) transfer.headers.push_back(authorization);
        }
        transfer.timeoutSeconds = 15;
        std::string error;
        if (!PerformCloudTransfer(transfer, reply, error, &connection)) {
            KLOG_ERROR("NimbraClient - curl_easy_perform() failed: %s", error.c_str());
            return false;
        }
        return true;
    } catch (const std::exception&) {
        KLOG_ERROR("NimbraClient::DoRequest - failed to request information!");
        return false;
    }
}

bool NimbraClient::DoRequest(NimbraMsgBase& request, NimbraMsgBase& response, const std::string& url,
                             const std::string& token) {
    std::string xml;
    if (!request.ToXml(xml)) {
        KLOG_ERROR("failed to convert request to XML!");
        return false;
    }
    std::string reply;
    if (!Post(xml, url, reply)) {
        KLOG_ERROR("failed to get request request result from web service!");
        return false;
    }
    if (reply.empty()) {
        KLOG_ERROR("NimbraClient::DoRequest, response body is empty");
        return false;
    }
    std::string plain;
    if (url == LoginUrl()) {
        Decrypt(reply, plain, token);
    } else {
        plain = std::move(reply);
    }
    // This also ends a login whose reply Decrypt could not read. True then means only that the
    // exchange took place: response keeps its earlier values, and the caller must look at its
    // fields.
    if (plain.empty()) return true;
    if (!response.FromXml(plain)) {
        KLOG_ERROR("failed to convert request from XML!");
        return false;
    }
    return true;
}

bool NimbraClient::DoLogin(ThirdPartyLogin& request, ThirdPartyLoginResp& response,
                           const std::string& token) {
    return DoRequest(request, response, LoginUrl(), token);
}

bool NimbraClient::AddMultiMsg(addMultiMsg& request, addMultiMsgResp& response) {
    return DoRequest(request, response, UploadUrl(), "");
}

bool NimbraClient::GetUniMsg(getUniMsg& request, getUniMsgResp& response) {
    return DoRequest(request, response, ReadUrl(), "");
}

// Hands over the reply unparsed, so that the caller can count or parse it later. The checks match
// those of DoRequest.
bool NimbraClient::GetUniMsgReply(getUniMsg& request, std::string& reply) {
    std::string xml;
    if (!request.ToXml(xml)) {
        KLOG_ERROR("failed to convert request to XML!");
        return false;
    }
    // The caller may pass in the string of an earlier read, whose text must not pass for this
    // reply.
    reply.clear();
    if (!Post(xml, ReadUrl(), reply)) {
        KLOG_ERROR("failed to get request request result from web service!");
        return false;
    }
    if (reply.empty()) {
        KLOG_ERROR("NimbraClient::DoRequest, response body is empty");
        return false;
    }
    return true;
}

}  // namespace kesto::cloud
