#pragma once
// The element of the connection menu (skin tag "MenuElement" in the main window's skins): it
// opens its sub-menu on hover or press like any menu element, and a leaf pressed with the mouse
// closes every menu and asks the window it sits in to break the phone connection (2576).

#include "platform/ui/UIlib.h"

namespace kesto::shell {

class CConnectMenuElementUI : public DuiLib::CMenuElementUI {
public:
    void DoEvent(DuiLib::TEventUI& event) override;

private:
    // Makes the child menu elements visible; true when there is one.
    bool ShowChildElements();
    void Broadcast(DuiLib::WPARAM code);
};

}  // namespace kesto::shell
