#pragma once
// The cloud restore: contacts of the cloud address book that the phone lacks go to the phone in
// one restore request, the SMS of the cloud message service through the SMS restore. When the
// dialog goes after a restore passed its account check, the SMS and contacts pages are told to
// reload (2744/18237, 2754/18347, for the kinds that were selected).
//
//     PopupDialogImplBase::ShowPopup(mainWindow, new RestoreDialog(ProgramCloudTransferServices()), true);

#include <atomic>
#include <vector>

#include "cloud/addressbook/pernix_messages.h"
#include "phonedata/contacts/contacts_processors.h"
#include "shell/cloud/cloud_transfer_dialog.h"

namespace kesto::shell {

class RestoreDialog final : public CloudTransferDialog,
                            public phonedata::IContactsRestoreCallBack,
                            public cloud::CloudSmsRestoreCallback {
public:
    explicit RestoreDialog(CloudTransferServices services);
    ~RestoreDialog() override;

    DuiLib::LPCTSTR GetWindowClassName() const override { return L"RestoreDialog"; }
    void OnContactsRestoreStatus(bool ok, int32_t start, int32_t count, int32_t total) override;
    void OnRestoreProgress(int total, int count) override;

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"restore.xml"; }

private:
    std::optional<cloud::UserInfo> AccountUser() override;
    void OnAccountPassed() override { restoreRan_ = true; }
    bool ContactsPassWanted() override { return true; }
    bool SmsPassWanted() override { return true; }
    void RunContactsPass(int share) override;
    bool TransferSms(cloud::CloudSms& run) override { return run.Restore(this); }
    int ContactsBase() override { return contactsSelected_ ? 50 : 0; }

    void OnOpened() override {}
    void OnStarting() override { ShowProgressPage(); }
    void OnRetrying() override;
    bool CanStart() override { return contactsSelected_ || smsSelected_; }

    bool FetchCloudContacts(cloud::PXGetContactsResponse& contacts, int share);
    bool SendToPhone(const std::vector<const phonedata::CContact*>& contacts);

    std::atomic<bool> restoreRan_{false};
    std::atomic<bool> phoneTookContacts_{false};
};

}  // namespace kesto::shell
