// The summary page opens the phone's file manager and relays its messages to it while it is open.

#include "pages/filemanager/file_manager_dialog.h"
#include "pages/myphone/my_phone_sum_ui.h"
#include "shell/controls/popup_dialog.h"

namespace kesto::pages {

void MyPhoneSumUI::OnFileManagerClick(DuiLib::TNotifyUI&) {
    if (m_fileManagerWnd || !m_pManager) return;
    const std::shared_ptr<bool> alive = m_alive;
    const DuiLib::HWND main = MainWindow();
    const auto leftUndone = std::make_shared<const wchar_t*>(nullptr);
    auto* dialog = new FileManagerDialog([this](DuiLib::HWND window) { m_fileManagerWnd = window; }, leftUndone);
    const bool closedWithOthers = shell::PopupDialogImplBase::ShowPopup(main, dialog, true);
    if (*alive) m_fileManagerWnd = 0;
    // The phone went during an import: the window closed with it, and the user learns the import failed.
    if (closedWithOthers && *leftUndone) shell::PopupDialog::TellLeftUndone(main, *leftUndone);
}

}  // namespace kesto::pages
