#pragma once
// The download manager's content (skin "DownloadManager.xml", tag "DownLoadManager" of
// "DownloadManagerDialog.xml"): a left menu of downloading and downloaded (software, games, music)
// with their counters, over the tabs "DownloadManagerTabs" (0 downloading, 1 software, 2 games,
// 3 music). The panel only switches tabs and keeps the counters current; the pages of the tabs
// come from the control registry (tags "DownLoading", "DownloadedSoftware", "DownloadedGame",
// "DownloadedMusic") and tell it their counts changed with 2764 (20054 downloading, 18436
// downloaded) posted to the dialog. A page that is not there counts 0.

#include <functional>
#include <string>

#include "shell/controls/basic_panel.h"

namespace kesto::shell {
class SiderBarList;
class SiderBarNode;
}  // namespace kesto::shell

namespace kesto::pages {

// Where the panel reports a chosen menu entry (module "download"); the program's usage statistics
// unless a test installed another.
using ModuleActionReporter = std::function<void(const std::string& module, const std::string& action)>;
void SetDownloadModuleReporter(ModuleActionReporter reporter);

class DownLoadManagerUI : public kesto::shell::BasicPanel, public DuiLib::IDialogBuilderCallback {
public:
    DUI_DECLARE_CONTROL(DownLoadManagerUI, DuiLib::CContainerUI, L"DownLoadManagerUI", L"DownLoadManager")
    enum Tab { kDownloadingTab = 0, kSoftwareTab = 1, kGameTab = 2, kMusicTab = 3 };
    enum NodeValue { kDownloadingNode = 0, kDownloadedNode = 1, kSoftwareNode = 2, kGameNode = 3, kMusicNode = 4 };

    void Init() override;
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::LRESULT MessageHandler(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                   bool& bHandled) override;

    void BuildLeftMenu();
    void UpdateDownloadingCount();
    void UpdateDownloadedCounts();
    void SelectTab(int index);
    int CurrentTab() const;
    kesto::shell::SiderBarNode* Node(int value) const { return value >= 0 && value < 5 ? nodes_[value] : nullptr; }
    kesto::shell::SiderBarList* Menu() const { return menu_; }

private:
    void OnMenuSelect(int index);
    int CountOf(const wchar_t* pageName) const;
    void SetNodeCount(int value, long count);

    kesto::shell::SiderBarList* menu_ = nullptr;
    kesto::shell::SiderBarNode* nodes_[5] = {};
};

}  // namespace kesto::pages
