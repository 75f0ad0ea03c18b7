/*
 * Registers two page controls with the process-wide factory, so skins loaded afterwards can create
 * them by class name.
 */
#include "pages/apps/register_apps_pages.h"

#include "pages/apps/app_manager_button.h"
#include "pages/apps/apps_manager.h"

namespace kesto::pages {

void RegisterAppsPages() {
    auto& factory = DuiLib::CControlFactory::Instance();
    factory.Register<AppsManager>(L"Panel_apps_manager");
    factory.Register<AppManagerButton>(L"FriendButton");
}

}  // namespace kesto::pages
