/*
 * Looks up the skin's controls once in InitWindow and then reacts to clicks by control name. An
 * accepted update swaps the note for the download area first and calls StartDownload last, so the
 * progress controls are on view when 0 % appears.
 */
#include "shell/dialogs/update_force_dlg.h"

#include <string>

#include "services/update/update_manger.h"
#include "shell/app/post_helpers.h"

namespace kesto::shell {

using namespace DuiLib;

void CUpdateForceDlg::InitWindow() {
    m_noteArea = m_PaintManager.FindControl(L"note_area");
    m_downloadArea = m_PaintManager.FindControl(L"download_area");
    m_downloadLabel = m_PaintManager.FindControl(L"downloadLabel");
    FindProgressControls();
}

void CUpdateForceDlg::Notify(TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
    const CDuiString name = msg.pSender->GetName();
    if (name == L"closebtn") {
        Close(1);
        // This goes to the main window and not to the dialog, so it can follow Close.
        PostToMainWindow(services::WM_UPDATE_CLOSE, 0, 0);
    } else if (name == L"upgrade") {
        OnUpgrade();
    }
}

void CUpdateForceDlg::OnUpgrade() {
    // With the button hidden, a second click cannot start the download again.
    if (m_upgrade) m_upgrade->SetVisible(false);
    if (m_noteArea) m_noteArea->SetVisible(false);
    if (m_downloadArea) m_downloadArea->SetVisible(true);
    if (m_downloadLabel) {
        const std::wstring text = L"检测到最新版本：" + Manager().GetVersionName() + L"，正在为您下载升级！";
        m_downloadLabel->SetText(text.c_str());
    }
    StartDownload();
}

}  // namespace kesto::shell
