#pragma once
// The optional update: offers the newer build the update check found ("version_info" its
// description, "new_version" its name and code); "upgrade" starts the installer download and shows
// its progress, "cancel" and "closebtn" close the dialog. Closing it does not stop a download.
// The main window shows it modally, kept open through CloseAllPopups:
//
//     auto* dialog = new CKestoUpdateDlg();
//     dialog->SetCloseWithOthers(false);
//     PopupDialogImplBase::ShowPopup(mainWindow, dialog, true);

#include "shell/dialogs/update_dialog_base.h"

namespace kesto::shell {

class CKestoUpdateDlg : public UpdateDialogBase {
public:
    explicit CKestoUpdateDlg(services::UpdateManger* manager = nullptr) : UpdateDialogBase(manager) {}

    DuiLib::LPCTSTR GetWindowClassName() const override { return L"CKestoUpdateDlg"; }
    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"UpgradeDlg.xml"; }

private:
    DuiLib::CControlUI* m_newVersion = nullptr;
    DuiLib::CControlUI* m_versionInfo = nullptr;
    DuiLib::CButtonUI* m_cancel = nullptr;
};

}  // namespace kesto::shell
