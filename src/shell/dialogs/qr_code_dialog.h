#pragma once
// The Wi-Fi pairing dialog: shows the QR code that the companion app scans to find the PC's
// pairing endpoint. The code is written once, when the window is first shown, as a PNG file in the
// per-user data folder, and that file is deleted with the dialog. Without an address (or when zint
// fails) the control keeps the skin's own picture. "closebtn" closes the dialog; "SetupQR" closes it
// and asks for the set-up instructions (ASYNC_UM_SHOW_SETUP_QR_WIZARD with kSetupFromPairingDialog:
// the pairing dialog comes back once the instructions are closed).

#include <string>

#include "shell/dialogs/shaped_wizard_window.h"

namespace kesto::shell {

inline constexpr DuiLib::WPARAM kSetupFromPairingDialog = 1;

class QRcodeDialog : public ShapedWizardWindow {
public:
    QRcodeDialog();
    ~QRcodeDialog() override;
    DuiLib::LPCTSTR GetWindowClassName() const override { return L"QRcodeDialog"; }
    void InitWindow() override;

    // Writes the code "<data root>/<seconds since 1970>.png" and shows it in "QRcode".
    void ShowQRCode();
    // The file shown (empty until a code was written).
    const std::wstring& ImagePath() const { return m_imagePath; }

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"WizardQRcodeDialog.xml"; }
    ShapeFigures OutlineFigures(int width, int height) const override;
    void OnWindowShown() override { ShowQRCode(); }

private:
    void OnCloseClick(DuiLib::TNotifyUI& msg);
    void OnSetupClick(DuiLib::TNotifyUI& msg);

    static const DuiLib::NotifyEntry<QRcodeDialog> kHandlers[2];

    DuiLib::CControlUI* m_qrControl = nullptr;
    std::wstring m_imagePath;
};

}  // namespace kesto::shell
