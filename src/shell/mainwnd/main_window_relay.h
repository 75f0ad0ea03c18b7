#pragma once
// The managers' message handler for the main window (SetMessageHandler of the USB phone manager,
// the link, the export worker and the sync manager). A manager's thread may have taken the handler
// just before the window went and call it afterwards, so the handler is not the window: it posts by
// the window's handle and stays valid for the rest of the run. Device events become the window's
// own messages: the phone frame (30) as 2574, a driver installed (50) as 2577 without lParam, a
// driver to install (60) as 2244; a failed companion install (36) is reported; others go as they are.

#include <atomic>

#include "connection/bus/window_messages.h"
#include "platform/ui/ui_types.h"

namespace kesto::shell {

class MainWindowRelay final : public connection::IWindowsMessageHandler {
public:
    // A new relay, posting nowhere until SetTarget; it lives until the program ends.
    static MainWindowRelay* Make();

    // Any thread. 0: posts go nowhere (the window is gone).
    void SetTarget(DuiLib::HWND window) { target_ = window; }

    void PostWindowMessage(uint32_t message, int32_t wParam, intptr_t lParam) override;
    void PostWindowMessage(uint32_t message, int32_t wParam, connection::WindowPayload payload) override;

private:
    MainWindowRelay() = default;

    std::atomic<DuiLib::HWND> target_{0};
};

}  // namespace kesto::shell
