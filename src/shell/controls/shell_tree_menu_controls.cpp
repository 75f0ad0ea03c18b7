/*
 * Enters the side-bar tree, the group menu and its element in the singleton control factory, one
 * class to a tag, through one shared reference.
 */
#include "platform/ui/ui_factory.h"
#include "shell/controls/group_menu_element.h"
#include "shell/controls/group_menu_ui.h"
#include "shell/controls/shell_controls.h"
#include "shell/controls/sider_bar_list.h"

namespace kesto::shell {

using namespace DuiLib;

void RegisterShellTreeMenuControls() {
    CControlFactory& factory = CControlFactory::Instance();
    factory.Register<SiderBarList>(L"SiderBarList");
    factory.Register<CGroupMenuUI>(L"GroupMenu");
    factory.Register<CGroupMenuElementUI>(L"GroupMenuElement");
}

}  // namespace kesto::shell
