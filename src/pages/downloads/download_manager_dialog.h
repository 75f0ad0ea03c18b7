#pragma once
// The download manager window ("DownloadManagerDialog.xml"): a popup holding the download
// manager's panel (tag "DownLoadManager"); "closebtn" closes it. The main window makes one through
// MakeDownloadManagerDialog (registered with the shell by the program) and shows it modally.

#include "shell/controls/kesto_base_popup_dialog.h"

namespace kesto::pages {

class DownloadManagerDialog : public kesto::shell::KestoBasePopupDialog {
public:
    DuiLib::LPCTSTR GetWindowClassName() const override { return L"DownloadManagerDialog"; }
    void Notify(DuiLib::TNotifyUI& msg) override;

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"DownloadManagerDialog.xml"; }
};

// A new dialog for the shell's registry (the caller shows it; it deletes itself with its window).
DuiLib::WindowImplBase* MakeDownloadManagerDialog();

}  // namespace kesto::pages
