#pragma once
// The connection wizards and the Wi-Fi pairing dialog of the summary page. Each is shown modally
// over the main window (other messages keep flowing meanwhile, so one wizard's message may close
// another or open the next) and is remembered only while it is on screen. The wizards' own rules:
// one connect-by-USB wizard and one offline wizard at a time; the USB-debugging guide, the
// authorisation wizard and the Wi-Fi setup wizard share one place, where the setup wizard replaces
// whatever is there. The shaped windows (USB wizard, pairing dialog) are kept by their window
// handle, as they delete themselves with their window; the popups by pointer, as they live until
// their modal call returns.

#include <memory>

#include "platform/ui/UIlib.h"

namespace kesto::shell {
class PopupDialogImplBase;
class ShapedWizardWindow;
}  // namespace kesto::shell

namespace kesto::pages {

class ConnectionWizards {
public:
    explicit ConnectionWizards(DuiLib::HWND owner = 0) : m_owner(owner) {}
    // Closes the USB wizard, the pairing dialog and the offline wizard when they are open.
    ~ConnectionWizards();
    ConnectionWizards(const ConnectionWizards&) = delete;
    ConnectionWizards& operator=(const ConnectionWizards&) = delete;

    void SetOwner(DuiLib::HWND owner) { m_owner = owner; }

    void ShowConnectUsb(bool afterError = false);  // ignored while one is open
    void ShowQrCode();       // ignored while one is open
    void ShowOffline();      // closes the others first; ignored while one is open
    void ShowUsbDebug();     // ignored while the guide itself is open
    void ShowAuth();         // ignored while the authorisation wizard is open
    // Replaces whatever wizard is open; `backToPairing`: the pairing dialog asked, and it comes
    // back when the user closes the instructions (not when they are closed for another wizard).
    void ShowSetupQr(bool backToPairing = false);
    void CloseWizards();     // all but the offline wizard
    void CloseQrCode();

    bool IsQrCodeOpen() const { return m_qrCode != 0; }

private:
    struct PopupSlot {
        shell::PopupDialogImplBase* dialog = nullptr;
        unsigned serial = 0;
    };

    void RunShaped(DuiLib::HWND& slot, shell::ShapedWizardWindow* dialog);
    // Runs the dialog to its end; true when it closed itself (no other wizard closed or replaced
    // it, and this object still lives).
    bool RunPopup(PopupSlot& slot, shell::PopupDialogImplBase* dialog);
    static void Close(DuiLib::HWND& slot);
    static void Close(PopupSlot& slot);
    bool WizardIs(DuiLib::LPCTSTR windowClass) const;

    DuiLib::HWND m_owner;
    DuiLib::HWND m_connectUsb = 0;
    DuiLib::HWND m_qrCode = 0;
    PopupSlot m_wizard;
    PopupSlot m_offline;
    unsigned m_nextSerial = 0;
    // Cleared when this object goes, so a modal call returning afterwards touches nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace kesto::pages
