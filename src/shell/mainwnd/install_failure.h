#pragma once
// A failed installation of the companion app, told to the user: the reason logged from the
// install-result table, the connecting dialog closed and the no-space message (result 5) or the
// re-plug message (any other failure) asked of the window. Result 0 (installed) tells nothing.
// Any thread: it only posts.

#include "platform/ui/ui_types.h"

namespace kesto::shell {

void ReportCompanionInstallFailure(DuiLib::HWND window, int result);

}  // namespace kesto::shell
