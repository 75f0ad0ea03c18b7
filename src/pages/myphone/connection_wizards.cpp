/*
 * Runs the connection dialogs modally and keeps track of which are on screen. Each show call
 * records its dialog in a slot before the modal loop starts, because messages handled during that
 * loop may close or replace it. When the loop returns, the slot is cleared only if this object
 * still lives and the slot still holds the same dialog.
 */
#include "pages/myphone/connection_wizards.h"

#include <cwchar>

#include "foundation/log.h"
#include "shell/controls/popup_dialog_impl_base.h"
#include "shell/dialogs/qr_code_dialog.h"
#include "shell/dialogs/wizard_connect_usb_dialog.h"
#include "shell/dialogs/wizard_dialog.h"
#include "shell/dialogs/wizard_popups.h"

namespace kesto::pages {

using namespace DuiLib;

namespace {
constexpr UINT kCloseCode = 1;
}

ConnectionWizards::~ConnectionWizards() {
    *m_alive = false;
    Close(m_connectUsb);
    Close(m_qrCode);
    Close(m_offline);
}

void ConnectionWizards::ShowConnectUsb(bool afterError) {
    if (!m_connectUsb) RunShaped(m_connectUsb, new shell::WizardConnectUsbDialog(afterError));
}

void ConnectionWizards::ShowQrCode() {
    // (A pairing dialog that closed may still be on its way out: its modal loop ends later.)
    if (!m_qrCode || !IsWindow(m_qrCode)) RunShaped(m_qrCode, new shell::QRcodeDialog());
}

void ConnectionWizards::ShowOffline() {
    if (m_offline.dialog) return;
    KLOG_DEBUG("begin show offlinedialog!");
    Close(m_wizard);
    Close(m_connectUsb);
    Close(m_qrCode);
    RunPopup(m_offline, new shell::WizardDialogOffline());
}

void ConnectionWizards::ShowUsbDebug() {
    if (!WizardIs(L"WizardDialog")) RunPopup(m_wizard, new shell::WizardDialog());
}

void ConnectionWizards::ShowAuth() {
    if (WizardIs(L"NeedAuthDialog")) return;
    auto* dialog = new shell::NeedAuthDialog();
    dialog->SetCloseWithOthers(false);
    RunPopup(m_wizard, dialog);
}

void ConnectionWizards::ShowSetupQr(bool backToPairing) {
    Close(m_wizard);
    auto* dialog = new shell::WizardDialogSetupQR();
    dialog->SetCloseWithOthers(false);
    // RunPopup is false when another wizard took over or this object is gone, so the pairing
    // dialog is not reopened then.
    if (RunPopup(m_wizard, dialog) && backToPairing) ShowQrCode();
}

void ConnectionWizards::CloseWizards() {
    Close(m_connectUsb);
    Close(m_qrCode);
    Close(m_wizard);
}

void ConnectionWizards::CloseQrCode() { Close(m_qrCode); }

void ConnectionWizards::RunShaped(HWND& slot, shell::ShapedWizardWindow* dialog) {
    if (!dialog->Create(m_owner, dialog->GetWindowClassName(), WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE))
        return;  // a window that failed to build has deleted itself
    const HWND window = dialog->GetHWND();
    slot = window;
    // This local copy keeps the flag readable even if the object is destroyed during the modal
    // loop.
    const std::shared_ptr<bool> alive = m_alive;
    dialog->CenterWindow();
    dialog->ShowModal();  // the dialog has deleted itself when this returns
    // The flag is tested first because `slot` is a member of this object. The handle is compared
    // because the slot may by now be empty or hold a newer window.
    if (*alive && slot == window) slot = 0;
}

bool ConnectionWizards::RunPopup(PopupSlot& slot, shell::PopupDialogImplBase* dialog) {
    // The serial tells one run from the next, even if a new dialog gets the address of a deleted
    // one. If run 4 is replaced by run 5, the return of 4 finds 5 in the slot, leaves it alone and
    // reports false.
    const unsigned serial = ++m_nextSerial;
    slot = PopupSlot{dialog, serial};
    const std::shared_ptr<bool> alive = m_alive;
    shell::PopupDialogImplBase::ShowPopup(m_owner, dialog, true);
    if (!*alive || slot.serial != serial) return false;
    slot = PopupSlot{};
    return true;
}

void ConnectionWizards::Close(HWND& slot) {
    // The close is posted and takes effect later, but the slot is emptied at once, so a new dialog
    // can be shown without waiting.
    if (slot && IsWindow(slot)) PostMessage(slot, WM_CLOSE, kCloseCode, 0);
    slot = 0;
}

void ConnectionWizards::Close(PopupSlot& slot) {
    if (slot.dialog && IsWindow(slot.dialog->GetHWND())) slot.dialog->Close(kCloseCode);
    slot = PopupSlot{};
}

bool ConnectionWizards::WizardIs(LPCTSTR windowClass) const {
    return m_wizard.dialog && std::wcscmp(m_wizard.dialog->GetWindowClassName(), windowClass) == 0;
}

}  // namespace kesto::pages
