/*
 * Closes the popup with code 1 on a click of "closebtn"; other notices end here, as Notify does
 * not call the base class.
 */
#include "pages/downloads/download_manager_dialog.h"

#include "pages/apps/page_names.h"

namespace kesto::pages {

using namespace DuiLib;

void DownloadManagerDialog::Notify(TNotifyUI& msg) {
    if (SameName(std::wstring(msg.sType).c_str(), DUI_MSGTYPE_CLICK) && msg.pSender && SameName(msg.pSender->GetName(), L"closebtn"))
        Close(1);
}

WindowImplBase* MakeDownloadManagerDialog() { return new DownloadManagerDialog(); }

}  // namespace kesto::pages
