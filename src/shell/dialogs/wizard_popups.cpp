/*
 * Implements three small popups whose buttons close the dialog and, for some, pass the next step
 * on. Each constructor turns off the standard caption buttons and binds its own click table, so
 * the skin's named buttons do the closing. None of the popups keeps state of its own. Follow-up
 * work goes to the main window as a message or to the adb restart helper, so it does not depend on
 * the popup staying open.
 */
#include "shell/dialogs/wizard_popups.h"

#include "connection/bus/window_message_ids.h"
#include "shell/app/post_helpers.h"
#include "shell/dialogs/adb_restart.h"

namespace kesto::shell {

using namespace DuiLib;

// ----- WizardDialogOffline -----

const NotifyEntry<WizardDialogOffline> WizardDialogOffline::kHandlers[3] = {
    {DUI_MSGTYPE_CLICK, L"closebtn", &WizardDialogOffline::OnCloseClick},
    {DUI_MSGTYPE_CLICK, L"confirm", &WizardDialogOffline::OnCloseClick},
    {DUI_MSGTYPE_CLICK, L"open_debug", &WizardDialogOffline::OnOpenDebugClick},
};

WizardDialogOffline::WizardDialogOffline() {
    SetStandardCaptionButtons(false);
    DeclareHandlers<WizardDialogOffline>(this, kHandlers);
}

void WizardDialogOffline::OnCloseClick(TNotifyUI&) { Close(1); }

void WizardDialogOffline::OnOpenDebugClick(TNotifyUI&) {
    // The popup is closed before the guide is requested, so the guide does not open on top of it.
    Close(1);
    PostToMainWindow(ASYNC_UM_SHOW_USB_DEBUG_WIZARD, 0, 0);
}

// ----- NeedAuthDialog -----

const NotifyEntry<NeedAuthDialog> NeedAuthDialog::kHandlers[3] = {
    {DUI_MSGTYPE_CLICK, L"closebtn", &NeedAuthDialog::OnCloseClick},
    {DUI_MSGTYPE_CLICK, L"retry", &NeedAuthDialog::OnRetryClick},
    {DUI_MSGTYPE_CLICK, L"confirm", &NeedAuthDialog::OnConfirmClick},
};

NeedAuthDialog::NeedAuthDialog() {
    SetStandardCaptionButtons(false);
    DeclareHandlers<NeedAuthDialog>(this, kHandlers);
}

void NeedAuthDialog::OnCloseClick(TNotifyUI&) { Close(1); }

// The restart waits for the old server's end (up to 10 s), which the UI thread must not.
void NeedAuthDialog::OnRetryClick(TNotifyUI&) {
    // Nothing after this line uses a member, so the restart does not need the dialog to live on.
    Close(1);
    RestartAdbServerThenReconnect();
}

void NeedAuthDialog::OnConfirmClick(TNotifyUI&) {
    Close(1);
    // The wParam is 0, not kReconnectIfListed, so this request does not ask for the check that adb
    // lists the phone.
    PostToMainWindow(WM_RECONNECT_PHONE, 0, 0);
}

// ----- WizardDialogSetupQR -----

const NotifyEntry<WizardDialogSetupQR> WizardDialogSetupQR::kHandlers[1] = {
    {DUI_MSGTYPE_CLICK, L"closebtn", &WizardDialogSetupQR::OnCloseClick},
};

WizardDialogSetupQR::WizardDialogSetupQR() {
    SetStandardCaptionButtons(false);
    DeclareHandlers<WizardDialogSetupQR>(this, kHandlers);
}

void WizardDialogSetupQR::OnCloseClick(TNotifyUI&) { Close(1); }

}  // namespace kesto::shell
