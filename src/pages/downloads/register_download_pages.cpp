/*
 * Makes the download controls known to DuiLib by name and gives the shell the function that builds
 * the download manager dialog.
 */
#include "pages/downloads/register_download_pages.h"

#include "pages/downloads/download_manager_dialog.h"
#include "pages/downloads/download_manager_panel.h"
#include "pages/downloads/downloaded_apps_page.h"
#include "pages/downloads/downloaded_music_page.h"
#include "pages/downloads/downloading_page.h"
#include "shell/app/shell_registry.h"

namespace kesto::pages {

void RegisterDownloadPages() {
    // The factory looks classes up by name while a layout is built, so registration has to come
    // before any layout using these names.
    auto& factory = DuiLib::CControlFactory::Instance();
    factory.Register<DownLoadManagerUI>(L"DownLoadManager");
    factory.Register<DownloadingUI>(L"DownLoading");
    factory.Register<DownloadedSoftwareUI>(L"DownloadedSoftware");
    factory.Register<DownloadedGameUI>(L"DownloadedGame");
    factory.Register<DownloadedMusicUI>(L"DownloadedMusic");
    // Only the function's address is handed over; no dialog is created here.
    shell::ShellRegistry::Instance().SetDownloadDialogFactory(&MakeDownloadManagerDialog);  // the title band's button
}

}  // namespace kesto::pages
