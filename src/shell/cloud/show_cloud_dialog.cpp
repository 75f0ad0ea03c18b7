/*
 * Builds the backup or the restore dialog over the program's services and shows it as a popup of
 * the parent.
 */
#include "shell/cloud/show_cloud_dialog.h"

#include "shell/cloud/backup_dialog.h"
#include "shell/cloud/restore_dialog.h"

namespace kesto::shell {

void ShowCloudDialog(DuiLib::HWND parent, bool backup) {
    CloudTransferServices services = ProgramCloudTransferServices();
    // The cast gives both branches one pointer type, which the conditional operator needs.
    PopupDialogImplBase* dialog = backup ? static_cast<PopupDialogImplBase*>(new BackupDialog(std::move(services)))
                                         : new RestoreDialog(std::move(services));
    PopupDialogImplBase::ShowPopup(parent, dialog, true);
}

}  // namespace kesto::shell
