#pragma once
// The phone's file manager window: a popup with a title band and its close button over the file
// manager panel. The summary page shows it modally over the main window.

#include <functional>
#include <memory>

#include "shell/controls/kesto_base_popup_dialog.h"

namespace kesto::pages {

class FileManagerDialog : public shell::KestoBasePopupDialog {
public:
    // What the phone's going would leave undone (the notice that tells it; null: nothing),
    // read by the opener once the dialog has gone.
    using LeftUndone = std::shared_ptr<const wchar_t*>;

    // `created` learns the dialog's window once it exists (the page relays messages to it);
    // `leftUndone` follows the file page's transfers.
    explicit FileManagerDialog(std::function<void(DuiLib::HWND)> created = {}, LeftUndone leftUndone = {})
        : m_created(std::move(created)), m_leftUndone(std::move(leftUndone)) {}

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
    LeftUndone m_leftUndone;
};

}  // namespace kesto::pages
