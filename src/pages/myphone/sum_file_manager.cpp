// The summary page opens the phone's file manager and relays its messages to it while it is open.

#include "pages/filemanager/file_manager_dialog.h"
#include "pages/myphone/my_phone_sum_ui.h"

namespace kesto::pages {

void MyPhoneSumUI::OnFileManagerClick(DuiLib::TNotifyUI&) {
    if (m_fileManagerWnd || !m_pManager) return;
    const std::shared_ptr<bool> alive = m_alive;
    auto* dialog = new FileManagerDialog([this](DuiLib::HWND window) { m_fileManagerWnd = window; });
    shell::PopupDialogImplBase::ShowPopup(MainWindow(), dialog, true);
    if (*alive) m_fileManagerWnd = 0;
}

}  // namespace kesto::pages
