/*
 * Stands up loopback servers for the cloud code and points the cloud settings at them for as long
 * as a CloudFakes object lives. The constants below tie the pieces together: the account,
 * password, artifact and salt given to the fakes are also what the settings and passport callbacks
 * hand out, so a login made from them is accepted. The destructor puts default settings back, so a
 * test should keep the object alive while cloud calls run.
 */
#pragma once
// The cloud as the dialogs meet it in tests: the address book (HTTPS, test CA) and the message
// service on loopback, the cloud settings pointed at them, and a signed-in user's passport answers.

#include <string>
#include <vector>

#include "cloud/addressbook/pernix_client.h"
#include "cloud/settings/cloud_settings.h"
#include "shell/cloud/cloud_transfer_services.h"
#include "support/fake_cloud/fake_address_book.h"
#include "support/fake_cloud/fake_message_service.h"
#include "support/fake_https/test_ca.h"

namespace kesto::test {

inline constexpr char kCloudAccount[] = "user@example.org";
inline constexpr char kCloudPassword[] = "s3cret pw";
inline constexpr char kArtifact[] = "ARTIFACT-7c1d";
inline constexpr char kUid[] = "UID-40917";
inline constexpr char kPassId[] = "PASS-5521";
inline constexpr char kNumber[] = "13912345678";
inline constexpr char kSalt[] = "Ab3*xyZ9*kLm2";

class CloudFakes {
public:
    // The fakes declared at the end of the class are already constructed when this body runs, so
    // their addresses and the CA file can be read here.
    CloudFakes() {
        cloud::CloudSettings settings;
        settings.imDomain = "im.example";
        settings.pernixAuthHost = book.authBase();
        settings.pernixApiHost = book.apiBase();
        // The key, the secret and the domain above repeat the literals given to book below; change
        // them together.
        settings.pernixAppKey = "0123456789abcdef0123456789abcdef";
        settings.pernixSigningSecret = "fedcba9876543210fedcba9876543210";
        settings.caFile = ca.caFile().string();
        settings.nimbraLoginHost = settings.nimbraMessageHost = messages.base();
        settings.nimbraKeySalt = kSalt;
        cloud::SetCloudSettings(settings);
    }
    // Runs before the members are destroyed, so the settings stop naming the servers before those
    // go away.
    ~CloudFakes() { cloud::SetCloudSettings({}); }

    // The passport answers of a signed-in user whose record holds `number`.
    void UsePassport(shell::CloudTransferServices& services, std::string number = kNumber) const {
        cloud::UserInfo user;
        user.UID = kUid;
        user.UserID = "user-1";
        user.PassID = kPassId;
        user.MobileNumber = std::move(number);
        user.ProvCode = "10";
        services.account = [] { return std::string(kCloudAccount); };
        services.password = [] { return std::string(kCloudPassword); };
        // The lambda captures user by value, so the answers stay valid after this function
        // returns.
        services.userDetails = services.cachedUserDetails = services.signedInUser = [user] { return std::optional(user); };
        services.artifact = [](const std::string& uid, const std::string& passId, std::string& artifact) {
            // Another uid or pass id gets 1 and leaves artifact untouched; 0 means success.
            if (uid != kUid || passId != kPassId) return 1;
            artifact = kArtifact;
            return 0;
        };
    }

    // Stores contacts in the cloud address book as a backup would.
    void StoreContacts(const std::vector<phonedata::CContact>& contacts) {
        cloud::PXLoginResponse login;
        cloud::PXGetTokenResponse token;
        cloud::PXImportContactsResponse reply;
        // The order matters: the login's st obtains the token, whose two parts the import then
        // needs.
        cloud::CPernixClient::Login(kCloudAccount, kCloudPassword, login);
        cloud::CPernixClient::GetToken(login.st, token);
        cloud::CPernixClient::ImportContacts(contacts, token.access_token, token.access_secret, reply);
    }

    // Must be declared before book, whose initializer calls ca.server().
    TestCertificateAuthority ca;
    FakeAddressBook book{ca.server(), {"0123456789abcdef0123456789abcdef", "fedcba9876543210fedcba9876543210", "im.example",
                                       kCloudAccount, kCloudPassword}};
    FakeMessageService messages{kArtifact, kSalt, "acc-1", "tok"};
};

}  // namespace kesto::test
