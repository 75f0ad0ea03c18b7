#include "pages/filemanager/file_manager_panel.h"

#include "pages/filemanager/file_manager_ui.h"
#include "pages/myphone/my_phone_services.h"
#include "shell/controls/sider_bar_item.h"
#include "shell/controls/sider_bar_list.h"

namespace kesto::pages {

using namespace DuiLib;

namespace {
constexpr int kPhoneNode = 0, kSdNode = 1;
constexpr WPARAM kPhoneStorage = 0, kSdCard = 2;
}  // namespace

void FileManagerPanel::Init() {
    BasicPanel::Init();
    if (GetCount() > 0 || !m_pManager) return;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(L"FileManagerPanel.xml", L"xml", this, m_pManager, nullptr);
    if (!root) {
        RemoveAll();
        return;
    }
    Add(root);
    m_menu = ControlAs<shell::SiderBarList>(FindSubControl(L"FileManagerLeftMenuList"), L"FileManagerLeftMenuList");
}

CControlUI* FileManagerPanel::CreateControl(LPCTSTR pstrClass) {
    const std::wstring_view tag = pstrClass ? pstrClass : L"";
    if (tag == L"FileManagerLeftPanel") return new shell::SiderBarList();
    if (tag == L"FileManager") return new FileManagerUI(FileManagerUI::kInitialFolder);
    return nullptr;
}

void FileManagerPanel::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) BuildMenu();
    else if (msg.sType == DUI_MSGTYPE_ITEMSELECT && m_menu && msg.pSender == m_menu) OnRootChosen(msg);
}

void FileManagerPanel::BuildMenu() {
    if (!m_menu || m_phoneNode) return;
    m_phoneNode = m_menu->AddNode(L"{x 15}{i icon_s_phone.png}{x 8}<f 2>手机文件</f>", L"{x 15}{i icon_s_phone.png}{x 8}<f 2>手机文件</f>",
                                  L"{x 15}{i icon_s_w_phone.png}{x 8}<f 2>手机文件</f>", nullptr, kPhoneNode, 0);
    m_sdNode = m_menu->AddNode(L"{x 15}{i icon_s_sdcard.png}{x 8}<f 2>SD卡文件</f>", L"{x 15}{i icon_s_sdcard.png}{x 8}<f 2>SD卡文件</f>",
                               L"{x 15}{i icon_s_w_sdcard.png}{x 8}<f 2>SD卡文件</f>", nullptr, kSdNode, 0);
    m_menu->SelectItem(0);
}

void FileManagerPanel::OnRootChosen(TNotifyUI&) {
    auto* row = ControlAs<shell::SiderBarItemUI>(m_menu->GetItemAt(m_menu->GetCurSel()), L"FileManagerLeftMenuList row");
    shell::SiderBarNode* node = row ? row->GetNode() : nullptr;
    if (!node) return;
    m_menu->ExpandNode(node, true);
    const bool sd = node->GetData().id == kSdNode;
    // One file page serves both roots: the tab layout shows it whichever root is chosen.
    if (auto* tabs = ControlAs<CTabLayoutUI>(FindSubControl(L"FileManagerTabs"), L"FileManagerTabs")) {
        const int page = sd ? 1 : 0;
        if (page < tabs->GetCount() && tabs->GetCurSel() != page) tabs->SelectItem(page);
    }
    if (m_pManager) m_pManager->SendNotify(m_menu, DUI_MSGTYPE_USER_FILEMANAGER, sd ? kSdCard : kPhoneStorage);
    MyPhoneServices().ReportModuleAction("myphone", "file");
}

}  // namespace kesto::pages
