/*
 * Runs the cloud restore in two passes, contacts here and SMS through the cloud run, and reports
 * both as posted messages. The contacts pass logs in, gets a token, fetches the cloud's list,
 * drops what the phone already has and sends the rest as one JSON request. The phone's verdict
 * comes back through OnContactsRestoreStatus into phoneTookContacts_, which SendToPhone reads once
 * the request is over. The destructor ends the work before it tells the pages to reload.
 */
#include "shell/cloud/restore_dialog.h"

#include "cloud/addressbook/pernix_client.h"
#include "connection/bus/window_message_ids.h"
#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "phonedata/contacts/contact_json.h"
#include "shell/app/post_helpers.h"

namespace kesto::shell {

using namespace DuiLib;

RestoreDialog::RestoreDialog(CloudTransferServices services)
    : CloudTransferDialog(std::move(services), {L"restore_status", L"restore", L"restore_progress_bar", "RestoreDialog",
                                                "RestoreDialog::Restore", "restore"}) {}

RestoreDialog::~RestoreDialog() {
    // This has to come first: the passes call this class's overrides and use its members, which
    // are gone once the destructor has finished.
    StopAndWait();
    if (!restoreRan_) return;
    if (smsSelected_) PostToMainWindow(WM_SMS_EVENT, ASYNC_UM_SMS_RESTORE_STOP, intptr_t{0});
    if (contactsSelected_) PostToMainWindow(WM_CONTACTS_EVENT, CONTACTS_RESTORE_STOP, intptr_t{0});
}

void RestoreDialog::OnRetrying() {
    SetLabel(L"contact_number", L"通讯录");
    SetLabel(L"msg_number", L"短信");
    ShowProgressPage();
}

std::optional<cloud::UserInfo> RestoreDialog::AccountUser() {
    // Cached details spare a second query; userDetails() is asked only when the cache has none.
    if (auto cached = services_.cachedUserDetails()) return cached;
    return services_.userDetails();
}

void RestoreDialog::OnContactsRestoreStatus(bool ok, int32_t, int32_t, int32_t) {
    if (ok) KLOG_INFO("restore status GOOD");
    phoneTookContacts_ = ok;
}

void RestoreDialog::OnRestoreProgress(int total, int count) {
    Post(CLOUD_SMS_FOUND, total);
    Post(CLOUD_BACKUP_PROGRESS, SmsPercent(total, count));
}

void RestoreDialog::RunContactsPass(int share) {
    cloud::PXGetContactsResponse contacts;
    // A failed fetch has already posted its failure, and a stop is none, so both leave without
    // another message.
    if (!FetchCloudContacts(contacts, share) || stop_) return;
    Post(CLOUD_CONTACTS_FOUND, static_cast<int>(contacts.contacts.size()));
    // Progress is scaled to this pass's share: with a share of 50 the steps post 10 after login,
    // 25 after the fetch and 50 at the end.
    Post(CLOUD_BACKUP_PROGRESS, share * 50 / 100);
    // The pointers refer to elements of the local `contacts`, which must stay unchanged until
    // SendToPhone returns.
    std::vector<const phonedata::CContact*> missing;
    for (const phonedata::CContact& contact : contacts.contacts) {
        if (!services_.hasSameContact(contact)) missing.push_back(&contact);
    }
    // With nothing missing no request goes out, and the pass still counts as done.
    if (!missing.empty() && !SendToPhone(missing)) Post(CLOUD_BACKUP_FAILED, kContactsFailed);
    Post(CLOUD_BACKUP_PROGRESS, share);
}

// Login, token and the cloud's contact list; false (the failure posted) when a step fails.
bool RestoreDialog::FetchCloudContacts(cloud::PXGetContactsResponse& contacts, int share) {
    cloud::PXLoginResponse login;
    if (!cloud::CPernixClient::Login(services_.account(), services_.password(), login)) {
        Post(CLOUD_BACKUP_FAILED, kContactsFailed);
        KLOG_INFO("LoginByUserPwd err!");
        return false;
    }
    Post(CLOUD_BACKUP_PROGRESS, share * 20 / 100);
    cloud::PXGetTokenResponse token;
    if (!cloud::CPernixClient::GetToken(login.st, token) || token.error_code != "0") {
        Post(CLOUD_BACKUP_FAILED, kContactsFailed);
        KLOG_INFO("get token errorcode %s, message %s", token.error_code.c_str(), token.error_msg.c_str());
        return false;
    }
    if (!cloud::CPernixClient::GetContacts(token.access_token, token.access_secret, cloud::QueryConditions{}, contacts) ||
        contacts.error_code != "0") {
        Post(CLOUD_BACKUP_FAILED, kContactsFailed);
        KLOG_INFO("get contacts errorcode %s, message %s", contacts.error_code.c_str(), contacts.error_msg.c_str());
        return false;
    }
    return true;
}

// The phone must answer the request and say it took the contacts; a stop is no failure.
bool RestoreDialog::SendToPhone(const std::vector<const phonedata::CContact*>& contacts) {
    std::string json;
    phonedata::ContactListToJson(json, contacts);
    const std::string content = AnsiToUtf8(json);
    phonedata::ContactsRestoreProcessor processor(this);
    // Reset before each request, so that an earlier attempt's success cannot pass for this one's
    // answer.
    phoneTookContacts_ = false;
    const bool sent = RunPhoneRequest(processor, [&] { services_.restoreContacts(content, processor); });
    processor.Detach();
    // True here means only that there is no failure to post, not that the phone took anything.
    if (!sent || stop_) return true;
    return processor.GetErrorCode() == connection::ERR_NONE && phoneTookContacts_;
}

}  // namespace kesto::shell
