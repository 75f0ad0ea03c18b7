// The summary page's strip of upgradable apps: up to seven icons of the connected phone's apps that
// have a newer version (an eighth cell marks that there are more), their count and a sentence
// naming the first, the one-key update and the link to the full list; or a status line while the
// list is loading, when the query failed or when nothing can be upgraded.

#include <cstdio>

#include "connection/bus/window_message_ids.h"
#include "pages/apps/apps_manager.h"
#include "pages/myphone/my_phone_sum_ui.h"
#include "pages/myphone/upgrade_app_grid_element.h"
#include "services/apps/apps_manager_controller.h"
#include "shell/app/post_helpers.h"

namespace kesto::pages {

using namespace DuiLib;

namespace {

constexpr int kIconSide = 34;
constexpr int kIconGap = 10;
constexpr int kColumns = 4;
constexpr int kMaxCells = 8;
constexpr int kMaxIcons = 7;
constexpr int kTopInset = 5;
constexpr int kBottomInset = 6;
constexpr DWORD kCellBackground = 0xFFFFFFFF;

void Show(CControlUI* control, bool visible = true) {
    if (control) control->SetVisible(visible);
}

void ShowText(CControlUI* control, const wchar_t* text) {
    if (!control) return;
    control->SetText(text);
    control->SetVisible(true);
}

std::wstring Format(const wchar_t* format, const std::wstring& name, int count) {
    wchar_t text[512];
    std::swprintf(text, 512, format, name.c_str(), count);
    return text;
}

}  // namespace

void MyPhoneSumUI::ShowUpgradeLoading() {
    RecommendControls& c = m_recommendControls;
    if (auto* grid = dynamic_cast<CContainerUI*>(FindSubControl(L"update_apps"))) grid->RemoveAll();
    for (CControlUI* control : {c.updateSec, c.updateCount, c.updateCountInfo, c.oneKeyInstall, c.tip1, c.tip2,
                                c.gotoAppSec, c.showMore, c.updateAppText})
        Show(control, false);
    Show(c.appIco);
    ShowText(c.summaryInfo, L"正在获取可升级应用列表...");
}

void MyPhoneSumUI::UpdateUpgradeSummary(bool available) {
    auto* grid = ControlAs<CTileLayoutUI>(FindSubControl(L"update_apps"), L"update_apps");
    if (!grid) return;
    RecommendControls& c = m_recommendControls;
    grid->RemoveAll();
    for (CControlUI* control : {c.updateSec, c.updateCount, c.updateCountInfo, c.oneKeyInstall,
                                FindInWindow(L"MenuUpgradeCnt"), c.showMore, c.appIco, c.tip1, c.tip2, c.gotoAppSec,
                                c.summaryInfo, c.updateAppText})
        Show(control, false);
    if (!available) {
        Show(c.appIco);
        ShowText(c.summaryInfo, L"亲，网络不给力，我们暂时无法获取最新的内容了！");
        shell::PostToMainWindow(ASYNC_UM_APP_UPGRADE_QUERY_FAILED, 0, 0);
    } else if (const std::vector<std::string> packages = AppsController().GetAppItems()->GetUpdatablePackages();
               packages.empty()) {
        Show(c.appIco);
        ShowText(c.tip1, L"无可更新应用");
        ShowText(c.tip2, L"应用达人，快去挑选更多应用吧！");
        Show(c.gotoAppSec);
    } else {
        FillUpgradeGrid(*grid, packages);
    }
    RefreshInstallButtons();
}

void MyPhoneSumUI::FillUpgradeGrid(CTileLayoutUI& grid, const std::vector<std::string>& packages) {
    RecommendControls& c = m_recommendControls;
    for (CControlUI* control : {c.updateSec, c.updateCount, c.updateCountInfo, c.oneKeyInstall, c.updateAppText})
        Show(control);
    grid.SetInset({0, kTopInset, 0, kBottomInset});
    grid.SetChildPadding(kIconGap);
    grid.SetColumns(kColumns);
    const int count = static_cast<int>(packages.size());
    const services::PhoneAppList& apps = *AppsController().GetAppItems();
    std::wstring firstName;
    int cells = 0;
    for (size_t i = 0; i < packages.size() && cells < kMaxCells; ++i) {
        const DownloadTaskInfo record = apps.GetTaskInfo(packages[i]);
        if (!record.GetAppInfo()) continue;
        auto* cell = new UpgradeAppGridElementUI();
        cell->SetHoverMode(false);
        grid.Add(cell);
        cell->SetFixedWidth(kIconSide);
        cell->SetFixedHeight(kIconSide);
        cell->SetBkColor(kCellBackground);
        if (cells == kMaxIcons && count > kMaxIcons) {
            cell->SetFixedHeight(3);
            cell->SetFixedWidth(33);
            cell->SetIconFile(std::wstring(CPaintManagerUI::GetInstancePath()) + L"skins/green/App_More_dian.png");
        } else if (!record.localImage.empty()) {
            if (cells == 0) firstName = record.title;
            cell->SetIconFile(record.localImage);
        }
        ++cells;
    }
    Show(c.showMore, count > kMaxIcons);
    if (c.updateCount) c.updateCount->SetText(std::to_wstring(count).c_str());
    // The count stands here, beside the apps; the main menu, which offers nothing about them,
    // carries no badge.
    const std::wstring sentence = Format(L"%ls等%d款应用可更新", firstName, count);
    if (c.updateAppText) {
        c.updateAppText->SetText(sentence.c_str());
        c.updateAppText->SetToolTip(sentence.c_str());
    }
    if (cells == 0) return;
    const int rows = (cells + kColumns - 1) / kColumns;
    grid.SetFixedHeight(kIconSide * rows + kIconGap * (rows - 1) + kTopInset + kBottomInset);
    grid.SetFixedWidth(kIconSide * kColumns + 30);
}

void MyPhoneSumUI::OnUpdatesChanged(WPARAM, LPARAM lParam) { UpdateUpgradeSummary(lParam != 0); }

void MyPhoneSumUI::OnOneKeyInstallClick(TNotifyUI&) { shell::PostToMainWindow(ASYNC_UM_APP_ONE_KEY_UPDATE, 0, 0); }

void MyPhoneSumUI::OnShowMoreClick(TNotifyUI&) {
    auto* apps = ControlAs<COptionUI>(FindInWindow(L"OptionMyPhoneApps"), L"OptionMyPhoneApps");
    if (apps && apps->IsVisible()) apps->Selected(true);
    shell::PostToMainWindow(ASYNC_UM_SHOW_UPGRADABLE_APPS, 0, 0);
}

}  // namespace kesto::pages
