#pragma once
// What the two update dialogs share: the download progress ("progress_area" holding the text
// "progress_percent" and the bar "progress"), the start of the installer download and the progress
// messages (2236, wParam percent) the update manager posts to the dialog. The manager closes the
// dialog (WM_CLOSE) when the download ends, whatever its outcome.

#include "platform/ui/UIlib.h"
#include "services/update/update_manger.h"
#include "shell/controls/kesto_base_popup_dialog.h"

namespace kesto::shell {

class UpdateDialogBase : public KestoBasePopupDialog {
public:
    // The manager whose answer the dialog offers (null: the process-wide one).
    explicit UpdateDialogBase(services::UpdateManger* manager) : m_manager(manager) {}

    DuiLib::LRESULT MessageHandler(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                   bool& bHandled) override;
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR) override { return nullptr; }

protected:
    services::UpdateManger& Manager();
    void FindProgressControls();
    // Shows 0 % and starts the download, with its progress posted to this dialog.
    void StartDownload();
    // Shows a percentage of at most 100; larger values change nothing.
    void ShowPercent(DuiLib::WPARAM percent);

    DuiLib::CButtonUI* m_upgrade = nullptr;

private:
    services::UpdateManger* m_manager;
    DuiLib::CControlUI* m_progressArea = nullptr;
    DuiLib::CLabelUI* m_percent = nullptr;
    DuiLib::CProgressUI* m_progress = nullptr;
};

}  // namespace kesto::shell
