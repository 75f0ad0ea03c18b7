#pragma once
// The file manager's content (skin tag "FileManagerPanel", built from "FileManagerPanel.xml"): the
// side bar with the two roots, phone storage and SD card, and the file page. Choosing a root tells
// the file page ("user_message_filemanager", wParam 0 phone storage, 2 SD card).

#include "shell/controls/basic_panel.h"

namespace kesto::shell {
class SiderBarList;
class SiderBarNode;
}  // namespace kesto::shell

namespace kesto::pages {

class FileManagerPanel : public shell::BasicPanel, public DuiLib::IDialogBuilderCallback {
public:
    DUI_DECLARE_CONTROL(FileManagerPanel, shell::BasicPanel, L"FileManagerPanel", L"FileManagerPanel")

    void Init() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;

private:
    void BuildMenu();
    shell::SiderBarNode* AddRoot(int id, const wchar_t* icon, const wchar_t* selectedIcon, const wchar_t* name);
    void OnRootChosen(DuiLib::TNotifyUI& msg);

    shell::SiderBarList* m_menu = nullptr;
    shell::SiderBarNode* m_phoneNode = nullptr;
    shell::SiderBarNode* m_sdNode = nullptr;
};

}  // namespace kesto::pages
