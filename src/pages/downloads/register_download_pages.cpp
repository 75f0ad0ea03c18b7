#include "pages/downloads/register_download_pages.h"

#include "pages/downloads/download_manager_dialog.h"
#include "pages/downloads/download_manager_panel.h"
#include "shell/app/shell_registry.h"

namespace kesto::pages {

void RegisterDownloadPages() {
    DuiLib::CControlFactory::Instance().Register<DownLoadManagerUI>(L"DownLoadManager");
    shell::ShellRegistry::Instance().SetDownloadDialogFactory(&MakeDownloadManagerDialog);  // the title band's button
}

}  // namespace kesto::pages
