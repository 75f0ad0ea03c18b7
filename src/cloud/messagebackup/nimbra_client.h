#pragma once
// The client of the cloud message service: the service login (enciphered reply), batch upload and
// ranged reads, one XML document posted per exchange.
//
// One client object serves one backup or restore run; it keeps the authorization header line built
// from that run's login. The header, the artifact, the account token and message texts are never
// logged.

#include <string>

#include "cloud/http/cloud_http.h"
#include "cloud/messagebackup/nimbra_messages.h"

namespace kesto::cloud {

class NimbraClient {
public:
    bool DoLogin(ThirdPartyLogin& request, ThirdPartyLoginResp& response, const std::string& token);
    bool AddMultiMsg(addMultiMsg& request, addMultiMsgResp& response);
    bool GetUniMsg(getUniMsg& request, getUniMsgResp& response);
    // The read exchange without reading the reply: false when it failed or the reply is empty.
    bool GetUniMsgReply(getUniMsg& request, std::string& reply);

    // "Authorization: Basic " + Base64(client ":" account ":" authToken), on one line.
    static bool BuildAuthorization(const std::string& client, const std::string& account,
                                   const std::string& authToken, std::string& header);
    // Upper-case hex MD5 of (upper-case hex MD5 of token) + salt.
    static bool GenerateKey(std::string& key, const std::string& token, const std::string& salt);
    // AES-128-ECB (PKCS #7) of hex text, keyed by the first 16 characters of GenerateKey.
    static bool Decrypt(const std::string& cipherHex, std::string& plain, const std::string& token);

    // The stored authorization header line of this run.
    std::string& Authorization() { return authorization; }

    static std::string LoginUrl();
    static std::string UploadUrl();
    static std::string ReadUrl();

private:
    bool DoRequest(NimbraMsgBase& request, NimbraMsgBase& response, const std::string& url,
                   const std::string& token);
    bool Post(const std::string& body, const std::string& url, std::string& reply);

    std::string authorization;
    CloudConnection connection;
};

}  // namespace kesto::cloud
