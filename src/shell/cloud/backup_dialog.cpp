/*
 * Supplies the backup direction of the shared transfer dialog: which counts allow a start, how
 * contacts are uploaded, and how SMS progress maps onto the bar. The base class runs
 * RunContactsPass on its worker and then the SMS transfer, whose callback is this object. Results
 * reach the controls only as posted messages.
 */
#include "shell/cloud/backup_dialog.h"

#include "cloud/addressbook/pernix_client.h"
#include "connection/bus/window_message_ids.h"

namespace kesto::shell {

using namespace DuiLib;

BackupDialog::BackupDialog(CloudTransferServices services)
    : CloudTransferDialog(std::move(services), {L"backup_status", L"backup", L"backup_progress_bar", "BackupDialog",
                                                "BackupDialog::Backup", "backup"}) {}

BackupDialog::~BackupDialog() { StopAndWait(); }

void BackupDialog::OnOpened() {
    const int contacts = services_.contactsCount();
    const int sms = services_.smsCount();
    ShowContactsCount(contacts);
    ShowSmsCount(sms);
    if (contacts + sms == 0) {
        if (CControlUI* start = m_PaintManager.FindControl(L"backup")) start->SetEnabled(false);
    }
}

// A kind that is not selected counts as 0: with 12 contacts, no SMS and only SMS selected, the sum
// is 0 and the button stays disabled.
bool BackupDialog::CanStart() {
    if (!contactsSelected_ && !smsSelected_) return false;
    const int contacts = contactsSelected_ ? services_.contactsCount() : 0;
    const int sms = smsSelected_ ? services_.smsCount() : 0;
    return contacts + sms > 0;
}

void BackupDialog::OnAccountPassed() { Post(CLOUD_BACKUP_RUNNING, 0); }

// Must agree with the share the base class hands to RunContactsPass: when both passes run,
// contacts fill 0 to 50 and SMS continue from 50.
int BackupDialog::ContactsBase() { return contactsSelected_ && services_.contactsCount() > 0 ? 50 : 0; }

void BackupDialog::OnBackupProgress(int total, int count) { Post(CLOUD_BACKUP_PROGRESS, SmsPercent(total, count)); }

// Every answer counts: a refused batch fails the pass as a failed call does.
bool BackupDialog::ImportBatch(const std::vector<phonedata::CContact>& batch, const cloud::PXGetTokenResponse& token) {
    cloud::PXImportContactsResponse reply;
    return cloud::CPernixClient::ImportContacts(batch, token.access_token, token.access_secret, reply) &&
           reply.error_code == "0";
}

void BackupDialog::RunContactsPass(int share) {
    // Signs in again because the reply of the account check is local to that check, and the ticket
    // in login.st is needed to get the token.
    cloud::PXLoginResponse login;
    cloud::PXGetTokenResponse token;
    if (!cloud::CPernixClient::Login(services_.account(), services_.password(), login) ||
        !cloud::CPernixClient::GetToken(login.st, token) || token.error_code != "0") {
        Post(CLOUD_BACKUP_FAILED, kContactsFailed);
        return;
    }
    // Signing in counts as half of this pass: a share of 50 shows 25, a share of 100 shows 50.
    Post(CLOUD_BACKUP_PROGRESS, share * 50 / 100);
    std::vector<phonedata::CContact> batch;
    bool failed = false;
    for (const int32_t id : services_.contactIds()) {
        // A stopped run leaves without posting, since the stop step closes the dialog.
        if (stop_) return;
        batch.push_back(services_.contact(id));
        if (batch.size() < kImportBatch) continue;
        failed = !ImportBatch(batch, token);
        batch.clear();
        if (failed) break;
    }
    // Sends the remainder: 45 contacts go as 20, 20 and then 5 here. After a refused batch nothing
    // more is sent.
    if (!failed && !batch.empty()) failed = !ImportBatch(batch, token);
    Post(CLOUD_BACKUP_PROGRESS, share);
    if (failed) Post(CLOUD_BACKUP_FAILED, kContactsFailed);
}

}  // namespace kesto::shell
