/*
 * Runs the four group registrations one after another, so a single call covers them.
 */
#include "shell/controls/shell_controls.h"

namespace kesto::shell {

void RegisterShellControls() {
    RegisterSmallShellControls();
    RegisterShellListControls();
    RegisterShellDateListControls();
    RegisterShellTreeMenuControls();
}

}  // namespace kesto::shell
