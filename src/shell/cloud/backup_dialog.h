#pragma once
// The cloud backup: the phone's cached contacts go to the cloud address book in batches of 20,
// its cached SMS to the cloud message service. Opened modally from the main menu for a signed-in
// user:
//
//     PopupDialogImplBase::ShowPopup(mainWindow, new BackupDialog(ProgramCloudTransferServices()), true);

#include <vector>

#include "cloud/addressbook/pernix_messages.h"
#include "shell/cloud/cloud_transfer_dialog.h"

namespace kesto::shell {

class BackupDialog final : public CloudTransferDialog, public cloud::CloudSmsBackupCallback {
public:
    static constexpr std::size_t kImportBatch = 20;

    explicit BackupDialog(CloudTransferServices services);
    ~BackupDialog() override;

    DuiLib::LPCTSTR GetWindowClassName() const override { return L"BackupDialog"; }
    void OnBackupProgress(int total, int count) override;

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"backup.xml"; }

private:
    std::optional<cloud::UserInfo> AccountUser() override { return services_.userDetails(); }
    void OnAccountPassed() override;
    bool ContactsPassWanted() override { return services_.contactsCount() > 0; }
    bool SmsPassWanted() override { return services_.smsCount() > 0; }
    void RunContactsPass(int share) override;
    bool TransferSms(cloud::CloudSms& run) override { return run.Backup(this); }
    int ContactsBase() override;

    void OnOpened() override;
    void OnRetrying() override { OnOpened(); }
    bool CanStart() override;
    bool ImportBatch(const std::vector<phonedata::CContact>& batch, const cloud::PXGetTokenResponse& token);
};

}  // namespace kesto::shell
