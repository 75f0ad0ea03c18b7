#pragma once
// The phone's file manager window: a popup with a title band and its close button over the file
// manager panel. The summary page shows it modally over the main window.

#include <functional>

#include "shell/controls/kesto_base_popup_dialog.h"

namespace kesto::pages {

class FileManagerDialog : public shell::KestoBasePopupDialog {
public:
    // `created` learns the dialog's window once it exists (the page relays messages to it).
    explicit FileManagerDialog(std::function<void(DuiLib::HWND)> created = {}) : m_created(std::move(created)) {}

    DuiLib::LPCTSTR GetWindowClassName() const override { return L"FileManagerDialog"; }
    void InitWindow() override {
        if (m_created) m_created(m_hWnd);
    }
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"FileManagerDialog.xml"; }

private:
    std::function<void(DuiLib::HWND)> m_created;
};

}  // namespace kesto::pages
