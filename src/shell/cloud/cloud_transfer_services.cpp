/*
 * Fills the table of functions through which the transfer dialogs reach the sign-in, the phone
 * data and the phone link. Each entry is a thin lambda over an object passed in by the caller, so
 * the dialogs do not depend on the process-wide instances. ProgramCloudTransferServices is the one
 * place that binds those instances.
 */
#include "shell/cloud/cloud_transfer_services.h"

#include "cloud/messagebackup/cloud_sms_phone_link.h"
#include "cloud/passport/login.h"
#include "connection/socket/device_connection_manager.h"
#include "connection/socket/request_command.h"
#include "phonedata/contacts/contacts_manager.h"
#include "phonedata/sms/sms_db_manager.h"

namespace kesto::shell {

// The lambdas capture login by reference, so it must outlive the table and every copy of it,
// including the one a dialog keeps.
void UsePassport(CloudTransferServices& services, cloud::CLogin& login) {
    services.account = [&login] { return login.GetAccount(); };
    services.password = [&login] { return login.GetPassword(); };
    services.userDetails = [&login]() -> std::optional<cloud::UserInfo> {
        const auto reply = login.GetUserInfo();
        // Two cases end as nullopt: no reply at all, and a reply without a user record.
        return reply ? reply->userInfo : std::nullopt;
    };
    services.cachedUserDetails = [&login] { return login.GetCachedUserInfo(); };
    services.signedInUser = [&login] { return login.GetAuthResponse().userInfo; };
    services.artifact = [&login](const std::string& uid, const std::string& passId, std::string& artifact) {
        return login.GetArtifact(uid, passId, artifact);
    };
}

// Captures the managers and the link by reference, under the same lifetime rule as UsePassport.
// The counts are read anew at each call, so they can change between opening a dialog and starting
// its run.
void UsePhoneData(CloudTransferServices& services, phonedata::ContactsManager& contacts, phonedata::SmsManagerBase& sms,
                  connection::DeviceConnectionManager& link) {
    services.contactsCount = [&contacts] { return contacts.GetContactsCount(); };
    services.contactIds = [&contacts] { return contacts.GetContactIds(); };
    services.contact = [&contacts](int32_t rawId) { return contacts.GetContact(rawId); };
    services.hasSameContact = [&contacts](const phonedata::CContact& contact) { return contacts.HasSameContact(contact); };
    services.smsCount = [&sms] { return static_cast<int>(sms.GetCount()); };
    services.restoreContacts = [&link](const std::string& content, connection::IProcessorHandler& processor) {
        // The command lives on this stack frame, so DoRequest has to be finished with it when it
        // returns.
        const connection::CContactsRestoreCommand command("", content);
        link.DoRequest(&command, &processor);
    };
    services.smsPhone = cloud::PhoneLinkCloudSmsPhone(link);
}

CloudTransferServices ProgramCloudTransferServices() {
    CloudTransferServices services;
    UsePassport(services, cloud::CLogin::GetInstance());
    UsePhoneData(services, *phonedata::ContactsManager::GetInstance(), *phonedata::SmsDBManager::GetInstance(),
                 connection::DeviceConnectionManager::getInstance());
    return services;
}

}  // namespace kesto::shell
