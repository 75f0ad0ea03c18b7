#pragma once
// The skin tags of the shell's own controls. Windows whose skins use them build them through
// CreateShellControl (from their builder callback) until the kit's tag registry serves them;
// RegisterShellControls enters every tag there once, at start-up, on the UI thread.

#include "platform/ui/UIlib.h"

namespace kesto::shell {

// A new control for one of the shell's skin tags; null for any other tag.
DuiLib::CControlUI* CreateShellControl(DuiLib::LPCTSTR tag);

void RegisterShellControls();

// The small controls: "HotHorizontalLayout", "HotVerticalLayout", "HotButton", "WrapButton",
// "WrapLabel", "GdiplusControl".
DuiLib::CControlUI* CreateSmallShellControl(DuiLib::LPCTSTR tag);

}  // namespace kesto::shell
