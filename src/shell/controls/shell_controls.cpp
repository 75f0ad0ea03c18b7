#include "shell/controls/shell_controls.h"

namespace kesto::shell {

using namespace DuiLib;

CControlUI* CreateShellControl(LPCTSTR tag) {
    return CreateSmallShellControl(tag);
}

void RegisterShellControls() {}

}  // namespace kesto::shell
