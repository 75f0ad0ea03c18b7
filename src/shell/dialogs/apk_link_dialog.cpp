/*
 * Mirrors the check box into a flag as it changes and, on a button click, saves flag and answer
 * together before it registers the association and closes.
 */
#include "shell/dialogs/apk_link_dialog.h"

namespace kesto::shell {

using namespace DuiLib;

void ApkLinkDialog::InitWindow() { notRemind_ = m_PaintManager.FindControlAs<CCheckBoxUI>(L"not_remind"); }

void ApkLinkDialog::Notify(TNotifyUI& msg) {
    if (!msg.pSender) return;
    const std::wstring name = msg.pSender->GetName();
    if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && name == L"not_remind") {
        // Stays false when the skin has no such check box, so the answer is then saved without the
        // tick.
        doNotRemind_ = notRemind_ && notRemind_->IsSelected();
    } else if (msg.sType == DUI_MSGTYPE_CLICK) {
        if (name == L"yes") Answer(true);
        else if (name == L"no" || name == L"closebtn") Answer(false);
    }
}

void ApkLinkDialog::Answer(bool link) {
    WriteApkLinkConfig(paths_.programFolder, ApkLinkConfig{doNotRemind_, link});
    if (link) SetApkAssociation(paths_.installer);
    Close(1);
}

}  // namespace kesto::shell
