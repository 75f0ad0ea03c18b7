#pragma once
// The wizard popups that only close and hand the user on (the owner opens the next dialog when
// their message arrives):
// - WizardDialogOffline, "the phone is connected but offline": "open_debug" closes it and asks for
//   the USB-debugging guide (ASYNC_UM_SHOW_USB_DEBUG_WIZARD); "confirm" and "closebtn" close it.
// - NeedAuthDialog, "allow this computer on the phone": "confirm" closes it and asks the main
//   window to reconnect (WM_RECONNECT_PHONE); "retry" closes it, restarts the program's adb server
//   on a worker and then asks for the reconnect; "closebtn" closes it.
// - WizardDialogSetupQR, how to pair over Wi-Fi: "closebtn" closes it.
// Every close is Close(1). Shown with PopupDialogImplBase::ShowPopup(owner, dialog, true).

#include "shell/controls/kesto_base_popup_dialog.h"

namespace kesto::shell {

class WizardDialogOffline : public KestoBasePopupDialog {
public:
    WizardDialogOffline();
    DuiLib::LPCTSTR GetWindowClassName() const override { return L"WizardDialogOffline"; }

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"WizardDialogOffline.xml"; }

private:
    void OnCloseClick(DuiLib::TNotifyUI& msg);
    void OnOpenDebugClick(DuiLib::TNotifyUI& msg);

    static const DuiLib::NotifyEntry<WizardDialogOffline> kHandlers[3];
};

class NeedAuthDialog : public KestoBasePopupDialog {
public:
    NeedAuthDialog();
    DuiLib::LPCTSTR GetWindowClassName() const override { return L"NeedAuthDialog"; }

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"ConnectAuthenticationDlg.xml"; }

private:
    void OnCloseClick(DuiLib::TNotifyUI& msg);
    void OnRetryClick(DuiLib::TNotifyUI& msg);
    void OnConfirmClick(DuiLib::TNotifyUI& msg);

    static const DuiLib::NotifyEntry<NeedAuthDialog> kHandlers[3];
};

class WizardDialogSetupQR : public KestoBasePopupDialog {
public:
    WizardDialogSetupQR();
    DuiLib::LPCTSTR GetWindowClassName() const override { return L"WizardDialogSetupQR"; }

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"WizardDialogSetupQR.xml"; }

private:
    void OnCloseClick(DuiLib::TNotifyUI& msg);

    static const DuiLib::NotifyEntry<WizardDialogSetupQR> kHandlers[1];
};

}  // namespace kesto::shell
