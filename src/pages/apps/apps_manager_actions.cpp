// The apps manager page: the controller's row messages, the details panel and the user's actions.
#include "pages/apps/apps_manager.h"
#include "pages/apps/control_switches.h"
#include "pages/apps/page_names.h"

#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "pages/size_text.h"
#include "pages/media/media_page_parts.h"
#include "phonedata/sync/sync_manager.h"
#include "platform/desktop/desktop_services.h"
#include "services/apps/apps_manager_controller.h"
#include "shell/app/tab_pages.h"
#include "shell/controls/gdiplus_control.h"
#include "shell/controls/multi_select_list.h"
#include "shell/controls/popup_dialog.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <ctime>

namespace kesto::pages {

using namespace DuiLib;
using kesto::services::PhoneAppList;
using kesto::shell::MultiSelectListUI;

namespace {

// Keeps the rows, the mode counts and the details panel in step with the controller, and turns the
// user's requests into controller or sync calls. A controller message arrives with a package name;
// its handler finds the row through ItemOf, reads a fresh record from the controller's list, and
// redraws, adds or removes the row. After rows come or go, the empty page and the counts are
// refreshed from the new state. Install, uninstall and upgrade requests add or remove no rows
// themselves; that is left to the handlers.
void SetControlText(CControlUI* control, const std::wstring& text) {
    if (control) control->SetText(text.c_str());
}

// The dialog gets the address of a local, which is read as soon as ShowPopup returns. It starts at
// 1, so a dialog that leaves it untouched counts as a refusal; 0 alone means yes.
bool AskToUninstall(HWND owner) {
    int answer = 1;
    kesto::shell::PopupDialogImplBase::ShowPopup(
        owner, new kesto::shell::PopupDialog(&answer, L"是否确认删除选中的应用？", kesto::shell::PopupDialog::kQuestion),
        true);
    return answer == 0;
}

}  // namespace

std::wstring InstallDateText(double milliseconds) {
    // Zero and negative times both count as unknown and never reach the calendar conversion.
    if (milliseconds <= 0) return L"安装日期: 未知";
    const std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    wchar_t text[64];
    // tm counts years from 1900 and months from 0, hence the two additions. Numbers are not
    // padded: 86400000 ms is 86400 s, which gives 1970-1-2.
    std::swprintf(text, 64, L"安装日期: %d-%d-%d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
    return text;
}

// --- rows following the controller ---------------------------------------------------------------

void AppsManager::OnAppAdded(const std::string& package) {
    const std::optional<DownloadTaskInfo> record = AppsController().GetAppItems()->Find(package);
    // A package that has left the list, or whose record carries no app info, adds nothing; AddItem
    // relies on this check because it reads the app info without testing it.
    if (!record || !record->GetAppInfo()) return;
    AddItem(ShownList(), *record, 0);
    SelectEmptyPage();
    UpdateModeTexts();  // the counts follow the rows: the queued APK is listed from now on
}

// `uninstalled`: the uninstall job's own report (18130), else the record left the list (18127).
// Either way the mode counts are rewritten from the list (after an uninstall the phone's removal
// push finds the record gone already and reports nothing more).
void AppsManager::OnItemRemoved(const std::string& package, bool uninstalled) {
    if (AppListItemUI* item = ItemOf(package)) {
        if (uninstalled) KLOG_INFO("remove the application(%s) from the apps manager list!", package.c_str());
        // The item pointer must not be used after this call. The details follow next because the
        // removed row may have been the selected one.
        RemoveItem(item);
        UpdateDetailsBySelection();
    } else if (uninstalled) {
        KLOG_INFO("can't found the application(%s) in the apps manager list!", package.c_str());
    }
    SelectEmptyPage();
    UpdateModeTexts();
}

// An app that already has a row keeps it and has it refreshed, so an update makes no second row.
// Otherwise a new row goes to the top if the app fits the mode; in the upgradable mode version 5
// with 7 on offer is added, 7 with 7 is not.
void AppsManager::OnInstalled(const std::string& package) {
    const DownloadTaskInfo record = AppsController().GetAppItems()->GetTaskInfo(package);
    const AppInfo* app = record.GetAppInfo();
    if (!app) return;
    if (AppListItemUI* item = ItemOf(package)) {
        item->SetPackage(package);
        item->RefreshState();
        // The row is unselected, so a finished app does not stay part of the next batch action.
        if (item->IsSelected()) item->SetChecked(false, false);
    } else if ((app->systemApp != 0) == (mode_ == kAppsModeSystem) &&
               (mode_ != kAppsModeUpdatable || app->versionCode < app->offerVersionCode)) {
        AddItem(ShownList(), record, 0);
    }
    SelectEmptyPage();
    UpdateModeTexts();
}

void AppsManager::OnUninstallState(const std::string& package) {
    AppListItemUI* item = ItemOf(package);
    if (!item) return;
    item->RefreshState();
    const MultiSelectListUI* list = ShownList();
    // The panel describes a single selected row, so it is rewritten only if that row is this one;
    // with several selected the row's own refresh is enough.
    if (item->IsSelected() && list && list->GetSelectedCount() == 1)
        UpdateDetailPanel(AppsController().GetAppItems()->GetTaskInfo(package));
}

void AppsManager::OnStatusChanged(const std::string& package) {
    AppListItemUI* item = ItemOf(package);
    // The row alone is not enough here: with nothing in the common list the message is dropped,
    // and the selection test below looks at that list too.
    if (!commonList_ || commonList_->GetCount() == 0 || !item) return;
    item->RefreshState();
    if (item->IsSelected() && commonList_->GetSelectedCount() == 1)
        UpdateDetailPanel(AppsController().GetAppItems()->GetTaskInfo(package));
}

void AppsManager::OnIconReady(const std::string& package) {
    AppListItemUI* item = ItemOf(package);
    const DownloadTaskInfo record = AppsController().GetAppItems()->GetTaskInfo(package);
    // The package name is compared as well, so an icon is not put on a row when the record found
    // belongs to another app.
    if (!item || !record.GetAppInfo() || record.GetAppInfo()->packageName != package) return;
    if (item->IsSelected() && detailIcon_) detailIcon_->SetImageFile(record.localImage);
    item->SetIcon(record.localImage);
}

// The rebuild comes first, so the queue is then applied to rows that already reflect the
// controller's list. In the other modes the method stops before the queue, which stays as it is.
void AppsManager::OnUpgradeInfo() {
    ReloadList();
    SendPageNotify(DUI_MSGTYPE_STOP_WAITING);
    UpdateModeTexts();
    if (mode_ != kAppsModeUpdatable) return;
    DrainUpgradeQueue();
    UpdateMenuButtons();
    SelectEmptyPage();
}

void AppsManager::DrainUpgradeQueue() {
    bool removed = false;
    const PhoneAppList* apps = AppsController().GetAppItems();
    while (!AppsController().IsUpgradeQueueEmpty()) {
        // Popping is what ends the loop, so it happens before any test; a package without app info
        // is still taken off the queue when the loop continues.
        const DownloadTaskInfo record = apps->GetTaskInfo(AppsController().PopUpgradedPackage());
        const AppInfo* app = record.GetAppInfo();
        if (!app) continue;
        const bool upgradable = app->versionCode < app->offerVersionCode;
        if (AppListItemUI* item = ItemOf(app->packageName)) {
            // A row that still has an upgrade is just redrawn. One that has caught up, say version
            // 7 with 7 on offer, leaves the list.
            if (upgradable) item->Invalidate();
            else RemoveItem(item), removed = true;
        } else if (upgradable && app->systemApp == 0) {
            AddItem(commonList_, record, -1);
        }
    }
    // Done once after the loop, since several rows may have gone and the selection matters only in
    // its final state.
    if (removed) UpdateDetailsBySelection();
}

// --- details panel --------------------------------------------------------------------------------

void AppsManager::UpdateDetailPanel(const DownloadTaskInfo& record) {
    const AppInfo* app = record.GetAppInfo();
    if (!app) return;
    ShowControl(detailLink_, !record.detailUrl.empty());
    SetControlText(detailName_, record.title);
    if (detailName_) detailName_->SetToolTip(record.title.c_str());
    SetControlText(detailSize_, L"应用大小: " + SizeText(static_cast<double>(record.size)));
    SetControlText(detailVersion_, L"当前版本: " + VersionLine(app->versionName));
    SetControlText(detailDate_, InstallDateText(record.modifiedTime));
    const wchar_t* location = IsOnSdCard(record.phoneLocation) ? L"SD 卡" : L"手机内存";
    // The location is trusted only with a known install time, so the panel shows date and location
    // as unknown together.
    SetControlText(detailLocation_, std::wstring(L"安装位置: ") + (record.modifiedTime > 0 ? location : L"未知"));
    if (detailIcon_) detailIcon_->SetImageFile(record.localImage);
    SetControlText(detailNewVersion_, L"可更新版本: " + kesto::AnsiToUnicode(app->offerVersionName));
    // A higher version code is not enough: without a version name the line would be a bare label,
    // so it stays hidden.
    ShowControl(detailNewVersion_, app->versionCode < app->offerVersionCode && !app->offerVersionName.empty());
    // Status 0 means no job is running on the app. Otherwise both buttons are hidden and the
    // status text takes their place, so a second job can't be started from here.
    const bool idle = record.status == 0;
    ShowControl(detailUninstall_, mode_ != kAppsModeUpdatable && app->systemApp == 0 && idle);
    ShowControl(detailUpdate_, mode_ == kAppsModeUpdatable && idle);
    EnableControl(detailUninstall_, true);
    EnableControl(detailUpdate_, true);
    SetControlText(detailStatus_, kesto::AnsiToUnicode(record.statusText));
    ShowControl(detailStatus_, !idle);
}

// Puts neutral texts in place and disables both buttons; UpdateDetailPanel enables them again once
// there is a record to act on.
void AppsManager::ClearDetails() {
    ShowControl(detailPanel_, false);
    SetControlText(detailName_, L"Loading...");
    SetControlText(detailSize_, L"应用大小: ");
    SetControlText(detailVersion_, L"当前版本: ");
    SetControlText(detailDate_, L"安装日期: ");
    SetControlText(detailLocation_, L"安装位置: ");
    if (detailIcon_) detailIcon_->SetImageFile(L"");
    EnableControl(detailUpdate_, false);
    EnableControl(detailUninstall_, false);
    ShowControl(detailStatus_, false);
}

// --- user actions ---------------------------------------------------------------------------------

void AppsManager::Refresh() {
    SendPageNotify(DUI_MSGTYPE_START_WAITING);
    kesto::phonedata::SyncManager::GetInstance()->StartSync("applications", nullptr);
}

void AppsManager::SetPos(RECT rc, bool bNeedInvalidate) {
    BasicPanel::SetPos(rc, bNeedInvalidate);
    // The lists have their place only now when the page is laid out for the first time.
    if (waiting_ && waiting_->IsVisible()) ShowWaitingOver(waiting_, listTab_, true, kWaitingSide);
}

void AppsManager::StartWaiting() {
    // Set before the control check, so SetMode sees a refresh in progress even if the page has no
    // controls yet.
    refreshing_ = true;
    if (!emptyTab_) return;
    ShowWaitingOver(waiting_, listTab_, true, kWaitingSide);
    EnableControl(refresh_, false);
    emptyTab_->SetMouseEnabled(false);
    emptyTab_->SetMouseChildEnabled(false);
}

void AppsManager::StopWaiting() {
    if (emptyTab_) {
        ShowWaitingOver(waiting_, listTab_, false, kWaitingSide);
        EnableControl(refresh_, true);
        emptyTab_->SetMouseEnabled(true);
        emptyTab_->SetMouseChildEnabled(true);
    }
    // Cleared outside the control check for the same reason as in StartWaiting: the flag must not
    // stay set on a page without controls, or SetMode would never reload.
    refreshing_ = false;
}

void AppsManager::InstallFromPC() {
    kesto::platform::OpenFileRequest request;
    request.filters = L"Android Application(*.apk)|*.apk|All Files (*.*)|*.*||";
    const std::vector<std::wstring> chosen = kesto::platform::Desktop().OpenFiles(OwnerWindow(), request);
    // An empty result means nothing was chosen. If several files come back, the first is
    // installed.
    if (!chosen.empty()) AppsController().InstallLocalApk(chosen.front());
}

void AppsManager::UninstallOne(const std::string& package) {
    if (AskToUninstall(OwnerWindow())) AppsController().UninstallApp(package);
}

void AppsManager::UninstallSelected() {
    if (!AskToUninstall(OwnerWindow())) return;
    const MultiSelectListUI* list = ShownList();
    // The selection is read after the dialog has closed, so rows that went away in the meantime
    // are not included.
    if (!list || list->GetSelectedCount() == 0) return;
    std::vector<int> indexes = list->GetSelection();
    // Sorting sends the packages in row order, whatever order the rows were selected in.
    std::sort(indexes.begin(), indexes.end());
    std::vector<std::string> packages;
    for (int index : indexes)
        if (auto* item = AppItemAt(list, index))
            packages.push_back(item->GetPackage());
    AppsController().BatchUninstallApplications(packages);
}

void AppsManager::UpgradeOne(const std::string& package) { AppsController().UpgradeApp(package); }

void AppsManager::UpgradeItem(AppListItemUI* item) {
    if (!item) return;
    UpgradeOne(item->GetPackage());
    auto* list = dynamic_cast<MultiSelectListUI*>(item->GetOwner());
    // The status may have changed with the request, so the panel is refreshed at once if it shows
    // this row.
    if (list && list->GetSelectedCount() == 1 && item->IsSelected())
        UpdateDetailPanel(AppsController().GetAppItems()->GetTaskInfo(item->GetPackage()));
}

void AppsManager::CancelUpgrade(AppListItemUI* item) {
    if (item) AppsController().CancelUpgrade(item->GetPackage());
}

void AppsManager::ShowDetailPage(const std::string& package) {
    const DownloadTaskInfo record = AppsController().GetAppItems()->GetTaskInfo(package);
    // Without a details address there is no page to open; UpdateDetailPanel hides the link under
    // the same condition.
    if (!record.GetAppInfo() || record.detailUrl.empty()) return;
    kesto::shell::ShowTabPage(m_pManager, record.category, record.detailUrl, true, true);
}

void AppsManager::ResetPage() {
    AppsController().ClearApps();
    for (MultiSelectListUI* list : {commonList_, systemList_})
        if (list) list->RemoveAll();
    // The map holds plain pointers to rows that were just removed, so it has to be emptied
    // together with the lists.
    items_.clear();
    selectedSystem_ = 0;
    // SetMode ignores a mode that is already set, so without this reset choosing the former mode
    // again would not load anything.
    mode_ = kAppsModeNone;
    ClearDetails();
    SendPageNotify(DUI_MSGTYPE_STOP_WAITING);
}

}  // namespace kesto::pages
