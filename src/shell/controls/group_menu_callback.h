#pragma once
// What the creator of a group menu hears about it.

#include "platform/ui/UIlib.h"

namespace DuiLib {

class IGroupMenuCallBack {
public:
    virtual ~IGroupMenuCallBack() = default;
    // The menu's layout was just built from its skin: fill or check the entries here.
    virtual void OnGroupMenuCreated(CControlUI* root) = 0;
    // The menu is closing: read the checked entries here.
    virtual void OnGroupMenuClose(CControlUI* root) = 0;
};

}  // namespace DuiLib
