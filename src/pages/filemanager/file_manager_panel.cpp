/*
 * Fills the side bar with the two storage roots and turns the choice of one into a notification
 * for the file page. Init builds the skin, which calls CreateControl for the custom tags, and
 * looks up the side bar. The rows are added only when the window's init notification arrives, and
 * from then on selections in the side bar go through Notify to OnRootChosen.
 */
#include "pages/filemanager/file_manager_panel.h"

#include "pages/filemanager/file_manager_ui.h"
#include "pages/myphone/page_helpers.h"
#include "pages/myphone/my_phone_services.h"
#include "shell/controls/sider_bar_item.h"
#include "shell/controls/sider_bar_list.h"

namespace kesto::pages {

using namespace DuiLib;

namespace {
constexpr int kPhoneNode = 0, kSdNode = 1;
// The file page's OnRootSwitch reads 2 as the SD card and 0 as phone storage, so the two sides
// must change together.
constexpr WPARAM kPhoneStorage = 0, kSdCard = 2;
}  // namespace

void FileManagerPanel::Init() {
    BasicPanel::Init();
    if (!BuildPageSkin(*this, L"FileManagerPanel.xml", *this)) return;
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

// The side bar's entries: our own markup (an icon and the name), set on the rows as it stands
// (AddNode takes plain text).
shell::SiderBarNode* FileManagerPanel::AddRoot(int id, const wchar_t* icon, const wchar_t* selectedIcon, const wchar_t* name) {
    shell::SiderBarNode* node = m_menu->AddNode(name, nullptr, nullptr, nullptr, id, 0);
    shell::SiderBarItemUI* row = node ? node->GetData().row : nullptr;
    if (!row) return node;
    const std::wstring normal = std::wstring(L"{x 15}{i ") + icon + L"}{x 8}<f 2>" + name + L"</f>";
    row->SetText(normal.c_str());
    row->SetNormalText(normal);
    row->SetHotText(normal);
    row->SetSelectedText(std::wstring(L"{x 15}{i ") + selectedIcon + L"}{x 8}<f 2>" + name + L"</f>");
    return node;
}

void FileManagerPanel::BuildMenu() {
    // The phone node doubles as the mark that the menu is built, so a second init notification
    // adds no duplicate rows.
    if (!m_menu || m_phoneNode) return;
    m_phoneNode = AddRoot(kPhoneNode, L"icon_s_phone.png", L"icon_s_w_phone.png", L"手机文件");
    m_sdNode = AddRoot(kSdNode, L"icon_s_sdcard.png", L"icon_s_w_sdcard.png", L"SD卡文件");
    m_menu->SelectItem(0);
}

void FileManagerPanel::OnRootChosen(TNotifyUI&) {
    // The choice is read back from the list's current selection, not from the message; a row
    // without a node ends the call before anything is sent.
    auto* row = ControlAs<shell::SiderBarItemUI>(m_menu->GetItemAt(m_menu->GetCurSel()), L"FileManagerLeftMenuList row");
    shell::SiderBarNode* node = row ? row->GetNode() : nullptr;
    if (!node) return;
    m_menu->ExpandNode(node, true);
    const bool sd = node->GetData().id == kSdNode;
    // One file page serves both roots: the tab layout shows it whichever root is chosen.
    if (auto* tabs = ControlAs<CTabLayoutUI>(FindSubControl(L"FileManagerTabs"), L"FileManagerTabs")) {
        const int page = sd ? 1 : 0;
        // With a single page in the tab layout, choosing the SD card asks for page 1, the test 1 <
        // 1 fails and page 0 stays shown.
        if (page < tabs->GetCount() && tabs->GetCurSel() != page) tabs->SelectItem(page);
    }
    if (m_pManager) m_pManager->SendNotify(m_menu, DUI_MSGTYPE_USER_FILEMANAGER, sd ? kSdCard : kPhoneStorage);
    MyPhoneServices().ReportModuleAction("myphone", "file");
}

}  // namespace kesto::pages
