#pragma once
// The base of every page and panel placed in the main window's tabs. Once attached to a window it
// hears that window's notifications (Notify) and raw messages (MessageHandler) by itself, so each
// page handles its own events without the main window relaying them.

#include "platform/ui/UIlib.h"

namespace kesto::shell {

class BasicPanel : public DuiLib::CContainerUI, public DuiLib::INotifyUI, public DuiLib::IMessageFilterUI {
public:
    BasicPanel() = default;
    ~BasicPanel() override;

    // Registers the panel with its window's paint manager the first time it has one.
    void Init() override;
    void Notify(DuiLib::TNotifyUI& msg) override = 0;
    // Pages override it to catch the private window messages meant for them.
    DuiLib::LRESULT MessageHandler(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam, bool& bHandled) override;

private:
    bool m_registered = false;
};

}  // namespace kesto::shell
