#pragma once
// The forced update: "upgrade" hides the note and itself, shows the download area with the new
// version's name and starts the installer download; "closebtn" refuses the update, which closes
// the program (WM_CLOSE to the main window), even while the download runs.

#include "shell/dialogs/update_dialog_base.h"

namespace kesto::shell {

class CUpdateForceDlg : public UpdateDialogBase {
public:
    explicit CUpdateForceDlg(services::UpdateManger* manager = nullptr) : UpdateDialogBase(manager) {}

    DuiLib::LPCTSTR GetWindowClassName() const override { return L"CUpdateForceDlg"; }
    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"UpgradeForceDlg.xml"; }

private:
    void OnUpgrade();

    DuiLib::CControlUI* m_noteArea = nullptr;
    DuiLib::CControlUI* m_downloadArea = nullptr;
    DuiLib::CControlUI* m_downloadLabel = nullptr;
};

}  // namespace kesto::shell
