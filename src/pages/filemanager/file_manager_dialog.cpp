/*
 * Closes the dialog on its close button, copies the file page's transfer notice into the slot
 * shared with the opener, and creates the panel when the skin asks for its tag.
 */
#include "pages/filemanager/file_manager_dialog.h"

#include "pages/filemanager/file_manager_panel.h"
#include "pages/filemanager/file_manager_ui.h"

namespace kesto::pages {

using namespace DuiLib;

void FileManagerDialog::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == L"closebtn") Close(1);
    else if (msg.sType == kTransferLeftUndone && m_leftUndone) *m_leftUndone = reinterpret_cast<const wchar_t*>(msg.lParam);
}

CControlUI* FileManagerDialog::CreateControl(LPCTSTR pstrClass) {
    if (pstrClass && std::wstring_view(pstrClass) == L"FileManagerPanel") return new FileManagerPanel();
    return nullptr;
}

}  // namespace kesto::pages
