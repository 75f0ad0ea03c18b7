#pragma once
// What the cloud backup and restore dialogs need from the rest of the program: the passport
// sign-in, the phone's cached contacts and SMS, and the phone link. The program's wiring reads the
// process-wide objects (ProgramCloudTransferServices); tests hand in their own functions or the
// phone data objects of a test link (UsePhoneData). Every function may be called on the dialogs'
// worker thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cloud/messagebackup/cloud_sms.h"
#include "cloud/passport/passport_messages.h"
#include "phonedata/contacts/contact.h"

namespace kesto::connection {
class DeviceConnectionManager;
class IProcessorHandler;
}  // namespace kesto::connection

namespace kesto::phonedata {
class ContactsManager;
class SmsManagerBase;
}  // namespace kesto::phonedata

namespace kesto::cloud {
class CLogin;
}

namespace kesto::shell {

struct CloudTransferServices {
    // ---- the passport sign-in ----
    std::function<std::string()> account;
    std::function<std::string()> password;
    // The user record of a fresh user-details request, and of the cached one (nullopt: none).
    std::function<std::optional<cloud::UserInfo>()> userDetails;
    std::function<std::optional<cloud::UserInfo>()> cachedUserDetails;
    // The user record of the sign-in reply.
    std::function<std::optional<cloud::UserInfo>()> signedInUser;
    // The message service's artifact for a user; 0 on success.
    std::function<int(const std::string& uid, const std::string& passId, std::string& artifact)> artifact;

    // ---- the phone's cached data ----
    std::function<int()> contactsCount;
    std::function<std::vector<int32_t>()> contactIds;
    std::function<phonedata::CContact(int32_t rawId)> contact;
    std::function<bool(const phonedata::CContact&)> hasSameContact;
    std::function<int()> smsCount;

    // ---- the phone link ----
    // Sends one contacts restore request (empty meta, `content` the UTF-8 JSON array) and returns
    // when `processor` has the phone's answer, was cancelled, or the link failed.
    std::function<void(const std::string& content, connection::IProcessorHandler& processor)> restoreContacts;
    cloud::CloudSmsPhone smsPhone;
};

// The passport functions over a sign-in object.
void UsePassport(CloudTransferServices& services, cloud::CLogin& login);
// The phone functions over the data managers and the link of one phone.
void UsePhoneData(CloudTransferServices& services, phonedata::ContactsManager& contacts, phonedata::SmsManagerBase& sms,
                  connection::DeviceConnectionManager& link);
// Everything over the process-wide objects.
CloudTransferServices ProgramCloudTransferServices();

}  // namespace kesto::shell
