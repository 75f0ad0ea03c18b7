#include "platform/ui/ui_factory.h"
#include "shell/controls/shell_controls.h"
#include "shell/controls/sider_bar_list.h"

namespace kesto::shell {

using namespace DuiLib;

void RegisterShellTreeMenuControls() {
    CControlFactory& factory = CControlFactory::Instance();
    factory.Register<SiderBarList>(L"SiderBarList");
}

}  // namespace kesto::shell
