#include "shell/dialogs/update_dialog_base.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "connection/bus/window_message_ids.h"
#include "shell/app/ui_poster.h"

namespace kesto::shell {

using namespace DuiLib;

namespace {

// The progress target handed to the update manager: the manager keeps it until the next download
// starts, so it must outlive a dialog closed during the download (whose posts are then dropped,
// its handle never being reused). One small target per dialog that started a download, kept until
// the process ends.
connection::IWindowsMessageHandler* LastingProgressTarget(HWND window) {
    static std::mutex mutex;
    static auto* targets = new std::map<HWND, std::unique_ptr<WindowMessageTarget>>();
    std::lock_guard lock(mutex);
    std::unique_ptr<WindowMessageTarget>& target = (*targets)[window];
    if (!target) target = std::make_unique<WindowMessageTarget>(window);
    return target.get();
}

}  // namespace

services::UpdateManger& UpdateDialogBase::Manager() {
    return m_manager ? *m_manager : *services::UpdateManger::GetInstance();
}

void UpdateDialogBase::FindProgressControls() {
    m_upgrade = m_PaintManager.FindControlAs<CButtonUI>(L"upgrade");
    m_progressArea = m_PaintManager.FindControl(L"progress_area");
    m_percent = m_PaintManager.FindControlAs<CLabelUI>(L"progress_percent");
    m_progress = m_PaintManager.FindControlAs<CProgressUI>(L"progress");
}

void UpdateDialogBase::StartDownload() {
    ShowPercent(0);
    if (m_progressArea) m_progressArea->SetVisible(true);
    Manager().getUpdateFile(LastingProgressTarget(m_hWnd));
}

void UpdateDialogBase::ShowPercent(WPARAM percent) {
    if (percent > 100) return;
    const int value = static_cast<int>(percent);
    if (m_percent) m_percent->SetText((std::to_wstring(value) + L"%").c_str());
    if (m_progress) m_progress->SetValue(value);
}

LRESULT UpdateDialogBase::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    if (uMsg != kesto::WM_UPDATE_DOWNLOAD_PROGRESS) return KestoBasePopupDialog::MessageHandler(uMsg, wParam, lParam, bHandled);
    bHandled = true;
    ShowPercent(wParam);
    return 0;
}

}  // namespace kesto::shell
