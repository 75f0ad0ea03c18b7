/*
 * Builds the download manager's menu and tabs from a skin and keeps them in step. Window init
 * fills the menu; a selected row leads through its node's id to a tab and a report text, and
 * change messages recount the pages and rewrite the menu texts. One number from 0 to 4 ties this
 * together: it indexes kMenu, kChoices and `nodes_` and is the node's id, so a new entry needs the
 * same place in each, and the bounds of 5 must grow with it.
 */
#include "pages/downloads/download_manager_panel.h"

#include "connection/bus/window_message_ids.h"
#include "pages/apps/page_names.h"
#include "pages/downloads/counted_page.h"
#include "services/reports/statistics_report.h"
#include "shell/controls/sider_bar_item.h"
#include "shell/controls/sider_bar_list.h"

#include <cwchar>

namespace kesto::pages {

using namespace DuiLib;
using kesto::shell::SiderBarList;
using kesto::shell::SiderBarNode;

namespace {

ModuleActionReporter g_reporter;

struct MenuEntry {
    const wchar_t* text;     // "%ld" is the counter
    const wchar_t* selected;
    int parent;              // value of the parent node; -1 for the root
};

// A parent must stand before its children, because BuildLeftMenu looks it up in `nodes_` while
// filling that array. Entries 2 to 4 hang under entry 1.
const MenuEntry kMenu[] = {
    {L"{x 15}{i icon_s_downloading.png}{x 8}<f 2>正在下载 %ld</f>", L"{x 15}{i icon_s_w_downloading.png}{x 8}<f 2>正在下载 %ld</f>", -1},
    {L"{x 15}{i icon_s_downloaded.png}{x 8}<f 2>已下载 %ld</f>", L"{x 15}{i icon_s_w_downloaded.png}{x 8}<f 2>已下载 %ld</f>", -1},
    {L"{x 35}{i label_point.png}{x 8}<f 2>软件 %ld</f>", L"{x 35}{i label_point_selected.png}{x 8}<f 2>软件 %ld</f>", 1},
    {L"{x 35}{i label_point.png}{x 8}<f 2>游戏 %ld</f>", L"{x 35}{i label_point_selected.png}{x 8}<f 2>游戏 %ld</f>", 1},
    {L"{x 35}{i label_point.png}{x 8}<f 2>音乐 %ld</f>", L"{x 35}{i label_point_selected.png}{x 8}<f 2>音乐 %ld</f>", 1},
};

// The tab and the report text of each menu value.
struct Choice {
    int tab;
    const char* report;
};
// Entries 1 and 2 open the same tab and differ only in the text reported.
const Choice kChoices[] = {{DownLoadManagerUI::kDownloadingTab, "downloading"},
                           {DownLoadManagerUI::kSoftwareTab, "downloaded"},
                           {DownLoadManagerUI::kSoftwareTab, "downloaded_software"},
                           {DownLoadManagerUI::kGameTab, "downloaded_game"},
                           {DownLoadManagerUI::kMusicTab, "downloaded_music"}};

// `count` is a long because the menu formats use %ld.
std::wstring Counted(const wchar_t* format, long count) {
    wchar_t text[160];
    std::swprintf(text, 160, format, count);
    return text;
}

void Report(const std::string& action) {
    if (g_reporter) g_reporter("download", action);
    else kesto::services::StatisticsReport::GetInstance().ReportModuleAction("download", action);
}

}  // namespace

void SetDownloadModuleReporter(ModuleActionReporter reporter) { g_reporter = std::move(reporter); }

void DownLoadManagerUI::Init() {
    BasicPanel::Init();
    // Children already present mean the skin was loaded before, so another Init adds nothing.
    if (GetCount() > 0) return;
    CDialogBuilder builder;
    // `this` is the callback through which the builder reaches CreateControl for the menu's tag.
    // No parent is passed, so the finished root is added below.
    CControlUI* root = builder.Create(L"DownloadManager.xml", L"xml", this, m_pManager, nullptr);
    if (!root) {
        RemoveAll();
        return;
    }
    Add(root);
}

CControlUI* DownLoadManagerUI::CreateControl(LPCTSTR pstrClass) {
    if (SameName(pstrClass, L"DownLoadLeftPanel")) return new SiderBarList();
    return nullptr;
}

void DownLoadManagerUI::BuildLeftMenu() {
    menu_ = dynamic_cast<SiderBarList*>(FindSubControl(L"DownloadLeftMenuList"));
    // A filled first node shows that the menu was built, so a second window-init notice does not
    // double the entries.
    if (!menu_ || nodes_[0]) return;
    for (int value = 0; value < 5; ++value) {
        const MenuEntry& entry = kMenu[value];
        const std::wstring text = Counted(entry.text, 0);
        SiderBarNode* parent = entry.parent < 0 ? nullptr : nodes_[entry.parent];
        nodes_[value] = menu_->AddNode(text.c_str(), text.c_str(), Counted(entry.selected, 0).c_str(), parent, value, 0);
    }
    menu_->SelectItem(0, true);
    // The nodes start with 0 in their texts; the real counts can go in only now, since
    // SetNodeCount needs the nodes and their rows.
    UpdateDownloadingCount();
    UpdateDownloadedCounts();
}

int DownLoadManagerUI::CountOf(const wchar_t* pageName) const {
    CControlUI* page = const_cast<DownLoadManagerUI*>(this)->FindSubControl(pageName);
    // The static_cast adjusts nothing, so a page's GetInterface must return the pointer as an
    // IDownloadCountedPage. A missing page or a negative count gives 0.
    auto* counted = page ? static_cast<IDownloadCountedPage*>(page->GetInterface(IDownloadCountedPage::kInterfaceName)) : nullptr;
    return counted ? std::max(0, counted->GetItemCount()) : 0;
}

void DownLoadManagerUI::SetNodeCount(int value, long count) {
    SiderBarNode* node = Node(value);
    // A node without a row keeps its old texts, in its data as well as on screen.
    if (!node || !node->GetData().row) return;
    const std::wstring text = Counted(kMenu[value].text, count);
    // Written to both the node's data and the visible row, so the two hold the same count.
    node->GetData().text = text;
    node->GetData().hotText = text;
    node->GetData().selectedText = Counted(kMenu[value].selected, count);
    node->GetData().row->SetNormalText(text);
    node->GetData().row->SetHotText(text);
    node->GetData().row->SetSelectedText(node->GetData().selectedText);
    node->GetData().row->Invalidate();
}

void DownLoadManagerUI::UpdateDownloadingCount() {
    if (CControlUI* page = FindSubControl(L"DownloadingPage")) page->Invalidate();
    SetNodeCount(kDownloadingNode, CountOf(L"DownloadingPage"));
    if (menu_) menu_->NeedUpdate();
}

void DownLoadManagerUI::UpdateDownloadedCounts() {
    const int software = CountOf(L"DownloadedSoftwarePage");
    const int games = CountOf(L"DownloadedGamePage");
    const int music = CountOf(L"DownloadedMusicPage");
    // The parent shows the sum of its children: 3 programs, 2 games and 1 piece of music give 6.
    SetNodeCount(kDownloadedNode, software + games + music);
    SetNodeCount(kSoftwareNode, software);
    SetNodeCount(kGameNode, games);
    SetNodeCount(kMusicNode, music);
    if (menu_) menu_->NeedUpdate();
}

int DownLoadManagerUI::CurrentTab() const {
    auto* tabs = dynamic_cast<CTabLayoutUI*>(const_cast<DownLoadManagerUI*>(this)->FindSubControl(L"DownloadManagerTabs"));
    return tabs ? tabs->GetCurSel() : -1;
}

void DownLoadManagerUI::SelectTab(int index) {
    auto* tabs = dynamic_cast<CTabLayoutUI*>(FindSubControl(L"DownloadManagerTabs"));
    // Nothing is selected again when the tab is already current, as when the choice moves from
    // entry 1 to entry 2.
    if (tabs && tabs->GetCurSel() != index) tabs->SelectItem(index);
}

void DownLoadManagerUI::Notify(TNotifyUI& msg) {
    if (SameName(std::wstring(msg.sType).c_str(), DUI_MSGTYPE_WINDOWINIT)) {
        BuildLeftMenu();
    } else if (SameName(std::wstring(msg.sType).c_str(), DUI_MSGTYPE_ITEMSELECT) && msg.pSender && msg.pSender == menu_) {
        // The sender was tested for null and equals `menu_`, so OnMenuSelect can use `menu_`
        // without a test of its own.
        OnMenuSelect(static_cast<int>(msg.wParam));
    }
}

void DownLoadManagerUI::OnMenuSelect(int index) {
    auto* row = dynamic_cast<kesto::shell::SiderBarItemUI*>(menu_->GetItemAt(index));
    SiderBarNode* node = row ? row->GetNode() : nullptr;
    if (!node) return;
    menu_->ExpandNode(node, true);
    // Of the two top entries only the chosen one stays open. Choosing a child skips this, so its
    // parent is not collapsed.
    if (node->GetParent() == menu_->GetRoot())
        for (int value : {kDownloadingNode, kDownloadedNode})
            if (nodes_[value] && nodes_[value] != node) menu_->ExpandNode(nodes_[value], false);
    // The id decides, not the row index, because a row's index depends on which nodes are
    // expanded.
    const int value = node->GetData().id;
    std::string report;
    if (value >= 0 && value < 5) {
        SelectTab(kChoices[value].tab);
        report = kChoices[value].report;
    }
    // Choosing the downloaded entry moves the selection on to its first child, software, whose tab
    // was already opened above. The child's index is looked up only now, after the nodes were
    // expanded and collapsed.
    if (value == kDownloadedNode && node->GetChildCount() > 0)
        menu_->SelectItem(menu_->GetItemIndex(node->GetChild(0)->GetData().row), true);
    Report(report);
}

LRESULT DownLoadManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool&) {
    if (uMsg != WM_APP_DOWNLOAD_EVENT) return 0;
    if (wParam == DOWNLOAD_DIALOG_DOWNLOADING_CHANGED) UpdateDownloadingCount();
    else if (wParam == DOWNLOAD_DIALOG_DOWNLOADED_CHANGED) UpdateDownloadedCounts();
    return 0;  // never handled: the pages see it too
}

}  // namespace kesto::pages
