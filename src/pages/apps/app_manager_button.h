#pragma once
// The buttons of the app rows ("FriendButton" in their skins): plain buttons the row places itself.

#include "platform/ui/UIlib.h"

namespace kesto::pages {

class AppManagerButton : public DuiLib::CButtonUI {
public:
    DUI_DECLARE_CONTROL(AppManagerButton, DuiLib::CButtonUI, L"AppManagerButton", L"FriendButton")
};

}  // namespace kesto::pages
