#pragma once
// "Connect your phone by USB": the first wizard a user without a connected phone sees. Its
// "confirm" closes it and asks the main window for the offline wizard (ASYNC_UM_SHOW_OFFLINE_WIZARD);
// "closebtn" only closes it. Its outline is the body rectangle and the round picture of a phone on
// its cable, which stands out above the body.

#include "shell/dialogs/shaped_wizard_window.h"

namespace kesto::shell {

class WizardConnectUsbDialog : public ShapedWizardWindow {
public:
    WizardConnectUsbDialog();
    DuiLib::LPCTSTR GetWindowClassName() const override { return L"WizardConnectUsbDialog"; }

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"WizardConnectUSBDialog.xml"; }
    ShapeFigures OutlineFigures(int width, int height) const override;

private:
    void OnCloseClick(DuiLib::TNotifyUI& msg);
    void OnConfirmClick(DuiLib::TNotifyUI& msg);

    static const DuiLib::NotifyEntry<WizardConnectUsbDialog> kHandlers[2];
};

}  // namespace kesto::shell
