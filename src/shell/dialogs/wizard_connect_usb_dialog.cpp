/*
 * Shows the USB connection wizard, and hands the user's confirmation on to the main window. The
 * constructor binds the two button handlers and keeps whether the dialog follows a connection
 * error. InitWindow then uses that flag once to replace the lead text.
 */
#include "shell/dialogs/wizard_connect_usb_dialog.h"

#include "connection/bus/window_message_ids.h"
#include "shell/app/post_helpers.h"

namespace kesto::shell {

using namespace DuiLib;

const NotifyEntry<WizardConnectUsbDialog> WizardConnectUsbDialog::kHandlers[2] = {
    {DUI_MSGTYPE_CLICK, L"closebtn", &WizardConnectUsbDialog::OnCloseClick},
    {DUI_MSGTYPE_CLICK, L"confirm", &WizardConnectUsbDialog::OnConfirmClick},
};

namespace {
constexpr DWORD kErrorColor = 0xFFE0463C;
}  // namespace

WizardConnectUsbDialog::WizardConnectUsbDialog(bool afterError) : afterError_(afterError) {
    DeclareHandlers<WizardConnectUsbDialog>(this, kHandlers);
}

void WizardConnectUsbDialog::InitWindow() {
    ShapedWizardWindow::InitWindow();
    if (!afterError_) return;
    // A skin without this label keeps its own text, and the dialog still opens.
    if (auto* lead = m_PaintManager.FindControlAs<CLabelUI>(L"usb_wizard_lead")) {
        lead->SetText(kConnectionErrorText);
        lead->SetTextColor(kErrorColor);
    }
}

ShapeFigures WizardConnectUsbDialog::OutlineFigures(int width, int height) const {
    // The rectangle follows the window size while the ellipse is fixed: a width of 400 gives a
    // body from x 10 to 390.
    return {CreateRectRgn(10, 67, width - 10, height - 13), CreateEllipticRgn(22, 1, 194, 172)};
}

void WizardConnectUsbDialog::OnCloseClick(TNotifyUI&) { Close(1); }

void WizardConnectUsbDialog::OnConfirmClick(TNotifyUI&) {
    Close(1);
    PostToMainWindow(WM_RECONNECT_PHONE, kReconnectIfListed, 0);
}

}  // namespace kesto::shell
