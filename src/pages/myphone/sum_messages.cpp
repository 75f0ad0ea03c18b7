// The summary page's window messages: the phone's frame, the file manager's relays, the phone's
// information and battery, the screenshot workers' results and the connection wizards.

#include "connection/adb/adb_device.h"
#include "connection/bus/window_message_ids.h"
#include "pages/myphone/my_phone_sum_ui.h"
#include "shell/app/post_helpers.h"
#include "shell/dialogs/qr_code_dialog.h"
#include "shell/dialogs/wizard_connect_usb_dialog.h"

namespace kesto::pages {

using namespace DuiLib;

// Handlers in this table get only wParam and lParam and cannot touch bHandled, so a message that
// has to stay unhandled after its work belongs in the switch of MessageHandler instead.
struct MyPhoneSumUI::MessageRow {
    UINT message;
    void (MyPhoneSumUI::*handler)(WPARAM, LPARAM);
};

// The rows are searched from the top and the first match ends the search, so a second row with the
// same id would never run.
const MyPhoneSumUI::MessageRow MyPhoneSumUI::kMessageRows[] = {
    {WM_DEVICE_SHELL, &MyPhoneSumUI::OnDeviceShell},
    {ASYNC_UM_PHONE_PROPERTIES, &MyPhoneSumUI::OnPhoneProperties},
    {ASYNC_UM_PHONE_STORAGE, &MyPhoneSumUI::OnPhoneStorage},
    {ASYNC_UM_BATTERY_INFO, &MyPhoneSumUI::OnBattery},
    {ASYNC_UM_SCREENSHOT_READY, &MyPhoneSumUI::OnScreenshotReady},
    {ASYNC_UM_SCREENSHOT_NOTICE, &MyPhoneSumUI::OnScreenshotNotice},
    {ASYNC_UM_APP_UPDATES_CHANGED, &MyPhoneSumUI::OnUpdatesChanged},
    {ASYNC_UM_APP_UPGRADE_FAILED, &MyPhoneSumUI::OnUpgradeFailed},
    {ASYNC_UM_RECOMMEND_LIST_READY, &MyPhoneSumUI::OnRecommendListReady},
    {ASYNC_UM_THE_ONE_APP_READY, &MyPhoneSumUI::OnTheOneAppReady},
    {ASYNC_UM_INSTALL_STATUS, &MyPhoneSumUI::OnInstallStatusMessage},
};

LRESULT MyPhoneSumUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    // The greeting sees each message before the page does. When it returns true, bHandled stays as
    // the greeting left it and neither the table nor the switch runs.
    if (m_greeting.HandleMessage(uMsg, wParam, lParam, bHandled)) return 0;
    // From here a message counts as handled unless a branch below clears the flag, which the
    // default branch must do so that unknown messages go on to others.
    bHandled = true;
    for (const MessageRow& row : kMessageRows) {
        if (row.message != uMsg) continue;
        (this->*row.handler)(wParam, lParam);
        return 0;
    }
    switch (uMsg) {
        case WM_FILE_MANAGER_EVENT:
            OnFileManagerMessage(uMsg, wParam, lParam);
            break;
        // Relayed like a file manager event, but reported as unhandled so that the dispatch
        // carries on after this page.
        case ASYNC_UM_STOP_WAITING:
            OnFileManagerMessage(uMsg, wParam, lParam);
            bHandled = false;
            break;
        case ASYNC_UM_SHOW_OFFLINE_WIZARD:
        case ASYNC_UM_SHOW_USB_DEBUG_WIZARD:
        case ASYNC_UM_CLOSE_WIZARDS:
        case ASYNC_UM_SHOW_CONNECT_WIZARD:
        case ASYNC_UM_SHOW_AUTH_WIZARD:
        case ASYNC_UM_CLOSE_CONNECT_WIZARD:
        case ASYNC_UM_SHOW_SETUP_QR_WIZARD:
            OnWizardMessage(uMsg, wParam);
            break;
        default:
            bHandled = false;
    }
    return 0;
}

void MyPhoneSumUI::OnWizardMessage(UINT uMsg, WPARAM wParam) {
    switch (uMsg) {
        case ASYNC_UM_SHOW_OFFLINE_WIZARD: m_wizards.ShowOffline(); break;
        case ASYNC_UM_SHOW_USB_DEBUG_WIZARD: m_wizards.ShowUsbDebug(); break;
        case ASYNC_UM_CLOSE_WIZARDS: m_wizards.CloseWizards(); break;
        case ASYNC_UM_SHOW_CONNECT_WIZARD:
            // The comparison turns wParam into a yes or no: OnInstallClick posts 0 here, while a
            // caller reporting a failed connection passes kConnectWizardAfterError.
            m_wizards.ShowConnectUsb(wParam == shell::kConnectWizardAfterError);
            break;
        case ASYNC_UM_SHOW_AUTH_WIZARD: m_wizards.ShowAuth(); break;
        case ASYNC_UM_CLOSE_CONNECT_WIZARD: m_wizards.CloseQrCode(); break;
        case ASYNC_UM_SHOW_SETUP_QR_WIZARD: m_wizards.ShowSetupQr(wParam == shell::kSetupFromPairingDialog); break;
        default: break;
    }
}

// Posting the lParam of the message in dispatch moves its payload along with it; without an open
// file manager the payload goes with the message.
void MyPhoneSumUI::OnFileManagerMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // A stored handle can outlast its window, hence IsWindow on top of the null test. The wParam
    // travels as 32 bits, so it must not carry a pointer or a wider value.
    if (m_fileManagerWnd && IsWindow(m_fileManagerWnd))
        shell::PostToWindow(m_fileManagerWnd, uMsg, static_cast<int32_t>(wParam), lParam);
}

// The unique_ptr owns the payload and frees it when the handler returns, so ApplyPhoneShell gets a
// reference that is good only during the call. A message without a payload changes nothing.
void MyPhoneSumUI::OnDeviceShell(WPARAM, LPARAM lParam) {
    if (std::unique_ptr<connection::DeviceShellInfo> shell = TakePayload<connection::DeviceShellInfo>(lParam))
        ApplyPhoneShell(*shell);
}

}  // namespace kesto::pages
