#include "shell/controls/group_by_date_list.h"
#include "shell/controls/shell_controls.h"

#include <cwchar>

namespace kesto::shell {

using namespace DuiLib;

CControlUI* CreateShellDateListControl(LPCTSTR tag) {
    if (tag && std::wcscmp(tag, L"GroupByDateListUI") == 0) return new GroupByDateListUI();
    return nullptr;
}

// The kit has no tag registry yet: windows reach the tag through CreateShellControl.
void RegisterShellDateListControls() {}

}  // namespace kesto::shell
