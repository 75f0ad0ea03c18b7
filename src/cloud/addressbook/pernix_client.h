#pragma once
// The cloud address book's client: login on the authentication host, then token, contacts, groups
// and import on the API host. Every request is an HTTPS POST of signed form fields; every reply is
// JSON read into a record of pernix_messages.h.
//
// The client keeps no state: the caller chains the calls and passes each one what the previous
// reply gave. An operation returns true when the exchange worked and the reply was read; the
// service's own code stays in the record ("0" is success). Hosts, application key and signing
// secret come from the cloud settings; hosts must be https, and TLS is always verified. Values
// are form-encoded in the body while the signature covers them as they are. Nothing personal or
// secret is logged.

#include <map>
#include <string>
#include <vector>

#include "cloud/addressbook/pernix_messages.h"

namespace kesto::cloud {

// Request parameters, walked in ascending byte order of the key by the signature and the body.
using PernixParams = std::map<std::string, std::string>;

class CPernixClient {
public:
    static bool Login(const std::string& account, const std::string& password, PXLoginResponse& response);
    static bool GetToken(const std::string& ssoToken, PXGetTokenResponse& response);
    // Also fetches the group list, whose names the contacts' group ids are turned into.
    static bool GetContacts(const std::string& accessToken, const std::string& accessSecret,
                            const QueryConditions& conditions, PXGetContactsResponse& response);
    static bool GetGroups(const std::string& accessToken, const std::string& accessSecret,
                          PXGetGroupsResponse& response);
    static bool ImportContacts(const std::vector<CContact>& contacts, const std::string& accessToken,
                               const std::string& accessSecret, PXImportContactsResponse& response);

    // Twelve characters from "abcdefghijklmnopqrstuvwxyz1234567890", drawn from the system's
    // cryptographic random source.
    static bool MakeOnce(std::string& once);
    // SHA-1 (lower-case hex) of every key=value in order, the signing secret and the access secret.
    static bool Sign(const PernixParams& params, const std::string& signingSecret,
                     const std::string& accessSecret, std::string& signature);
    // key=value pairs joined by "&", every value form-encoded, then "&signature=" and the signature.
    static bool BuildSignedQuery(const PernixParams& params, const std::string& signingSecret,
                                 const std::string& accessSecret, std::string& query);
};

}  // namespace kesto::cloud
