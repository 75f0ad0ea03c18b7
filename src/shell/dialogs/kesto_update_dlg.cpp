#include "shell/dialogs/kesto_update_dlg.h"

#include <string>

namespace kesto::shell {

using namespace DuiLib;

void CKestoUpdateDlg::InitWindow() {
    m_newVersion = m_PaintManager.FindControl(L"new_version");
    m_versionInfo = m_PaintManager.FindControl(L"version_info");
    m_cancel = m_PaintManager.FindControlAs<CButtonUI>(L"cancel");
    FindProgressControls();
    services::UpdateManger& manager = Manager();
    if (m_versionInfo) m_versionInfo->SetText(manager.GetDescription().c_str());
    if (m_newVersion) {
        const std::wstring text = L"检查到最新版本：" + manager.GetVersionName() + L"(" + manager.GetVersionCode() +
                                  L")，您是否马上更新到最新版本？";
        m_newVersion->SetText(text.c_str());
    }
}

// "upgrade" stays visible and enabled; pressed again during a download it changes nothing, as
// the manager starts one download at a time.
void CKestoUpdateDlg::Notify(TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
    const CDuiString name = msg.pSender->GetName();
    if (name == L"closebtn" || name == L"cancel") Close(1);
    else if (name == L"upgrade") StartDownload();
}

}  // namespace kesto::shell
