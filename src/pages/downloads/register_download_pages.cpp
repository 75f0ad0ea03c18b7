#include "pages/downloads/register_download_pages.h"

#include "pages/downloads/download_manager_panel.h"

namespace kesto::pages {

void RegisterDownloadPages() { DuiLib::CControlFactory::Instance().Register<DownLoadManagerUI>(L"DownLoadManager"); }

}  // namespace kesto::pages
