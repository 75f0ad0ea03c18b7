#pragma once
// "Connect your phone by USB": the first wizard a user without a connected phone sees. Its
// "confirm" (我已连接) closes it and asks the main window to look for the phone
// (WM_RECONNECT_PHONE, kReconnectIfListed): the phone adb lists is connected, and the offline
// wizard (无法识别手机) comes only when adb lists none; "closebtn" only closes it. Its outline is the body rectangle and the round picture of a phone on
// its cable, which stands out above the body. Opened after the main window's connection error (a
// phone adb no longer finds), its first line says that the connection failed, in the error colour,
// above the same advice.

#include <cstdint>

#include "shell/dialogs/shaped_wizard_window.h"

namespace kesto::shell {

// wParam of ASYNC_UM_SHOW_CONNECT_WIZARD when the main window gave up a phone after its tries (its
// connection error); 0 otherwise.
inline constexpr int32_t kConnectWizardAfterError = 1;
// wParam of WM_RECONNECT_PHONE when the user says the phone is connected: reconnect it only when
// adb lists it, else the offline wizard.
inline constexpr int32_t kReconnectIfListed = 1;
inline constexpr const wchar_t* kConnectionErrorText = L"连接出错了，请重新连接试一试";

class WizardConnectUsbDialog : public ShapedWizardWindow {
public:
    explicit WizardConnectUsbDialog(bool afterError = false);
    DuiLib::LPCTSTR GetWindowClassName() const override { return L"WizardConnectUsbDialog"; }
    void InitWindow() override;

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"WizardConnectUSBDialog.xml"; }
    ShapeFigures OutlineFigures(int width, int height) const override;

private:
    void OnCloseClick(DuiLib::TNotifyUI& msg);
    void OnConfirmClick(DuiLib::TNotifyUI& msg);

    static const DuiLib::NotifyEntry<WizardConnectUsbDialog> kHandlers[2];
    bool afterError_ = false;
};

}  // namespace kesto::shell
