/*
 * Writes the pairing code to a PNG when the window is shown, displays it and deletes it with the
 * dialog. The base class calls ShowQRCode through OnWindowShown, by which time InitWindow has
 * looked up the control. Button clicks reach their handlers through the table registered in the
 * constructor.
 */
#include "shell/dialogs/qr_code_dialog.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include "connection/bus/window_message_ids.h"
#include "foundation/folders/app_folders.h"
#include "platform/os/encoding.h"
#include "shell/app/post_helpers.h"
#include "shell/dialogs/qr_code_image.h"

namespace kesto::shell {

using namespace DuiLib;

const NotifyEntry<QRcodeDialog> QRcodeDialog::kHandlers[2] = {
    {DUI_MSGTYPE_CLICK, L"closebtn", &QRcodeDialog::OnCloseClick},
    {DUI_MSGTYPE_CLICK, L"SetupQR", &QRcodeDialog::OnSetupClick},
};

QRcodeDialog::QRcodeDialog() { DeclareHandlers<QRcodeDialog>(this, kHandlers); }

QRcodeDialog::~QRcodeDialog() {
    if (m_imagePath.empty()) return;
    std::error_code ignored;
    // The error_code overload reports a failure without throwing, which a destructor must not do.
    std::filesystem::remove(platform::FsPath(m_imagePath), ignored);
}

void QRcodeDialog::InitWindow() { m_qrControl = m_PaintManager.FindControl(L"QRcode"); }

ShapeFigures QRcodeDialog::OutlineFigures(int width, int height) const {
    // In a 300 by 400 window the first figure covers x 8 to 292 and y 74 to 386. The second ends
    // at y 75, so they share one row and join without a gap.
    return {CreateRectRgn(8, 74, width - 8, height - 14), CreateRectRgn(37, 0, 209, 75)};
}

void QRcodeDialog::ShowQRCode() {
    const auto seconds = static_cast<std::int32_t>(static_cast<std::uint32_t>(std::time(nullptr)));
    const std::filesystem::path file =
        platform::FsPath(GetDataRootFolder()) / (std::to_string(seconds) + ".png");
    if (!GenerateQRCode(file.c_str())) return;
    m_imagePath = platform::WideFromPath(file);
    if (m_qrControl) m_qrControl->SetBkImage(m_imagePath.c_str());
}

void QRcodeDialog::OnCloseClick(TNotifyUI&) { Close(1); }

void QRcodeDialog::OnSetupClick(TNotifyUI&) {
    Close(1);
    PostToMainWindow(ASYNC_UM_SHOW_SETUP_QR_WIZARD, kSetupFromPairingDialog, 0);
}

}  // namespace kesto::shell
