#pragma once
// Enabling and showing controls a skin may lack: a missing control is passed over.

#include "platform/ui/UIlib.h"

namespace kesto::pages {

inline void EnableControl(DuiLib::CControlUI* control, bool enabled) {
    if (control) control->SetEnabled(enabled);
}

inline void ShowControl(DuiLib::CControlUI* control, bool visible) {
    if (control) control->SetVisible(visible);
}

}  // namespace kesto::pages
