/*
 * Checks the name of a clicked control against the derived class's list and, on a match, closes
 * the popup before running its hook.
 */
#include "shell/dialogs/notice_dialog.h"

namespace kesto::shell {

void NoticeDialog::Notify(DuiLib::TNotifyUI& msg) {
    if (msg.sType != DuiLib::DUI_MSGTYPE_CLICK || !msg.pSender) return;
    const DuiLib::CDuiString name = msg.pSender->GetName();
    for (const wchar_t* button : ClosingButtons()) {
        if (name == button) {
            Close(1);
            OnClosedByButton();
            return;
        }
    }
}

}  // namespace kesto::shell
