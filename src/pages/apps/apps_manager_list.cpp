// The apps manager page's lists: modes, rebuilding, rows coming and going, the selection.
#include "pages/apps/apps_manager.h"
#include "pages/apps/control_switches.h"
#include "pages/apps/page_names.h"

#include "foundation/log.h"
#include "services/apps/apps_manager_controller.h"
#include "shell/controls/multi_check_box.h"
#include "shell/controls/multi_select_list.h"

#include <algorithm>
#include <cstdio>

namespace kesto::pages {

using namespace DuiLib;
using kesto::services::kCompanionPackage;
using kesto::services::PhoneAppList;
using kesto::shell::MultiSelectListUI;

namespace {

// Decides which apps the current mode lists, builds their rows and derives buttons, check-all
// boxes and details from the selection. SetMode either asks for the waiting state, when the apps
// are not loaded yet, or runs ReloadList, which filters the controller's list through Shows and
// adds rows with AddItem. The items_ map ties package names to those rows and has to change
// together with the list controls. Selection messages enter through OnListNotify and end in
// UpdateDetailsBySelection, which opens the details for exactly one selected row.
std::wstring Counted(const wchar_t* label, int count) {
    wchar_t text[64];
    std::swprintf(text, 64, L"%ls(%d)", label, count);
    return text;
}

// The comparison is strict: version 12 with 13 on offer is upgradable, 12 with 12 is not.
bool IsUpgradable(const AppInfo& app) { return app.versionCode < app.offerVersionCode; }

}  // namespace

// The system mode has a list of its own; the other modes share the common one, so switching
// between them needs a rebuild.
MultiSelectListUI* AppsManager::ShownList() const { return mode_ == kAppsModeSystem ? systemList_ : commonList_; }

CControlUI* AppsManager::ShownCheckAll() const { return mode_ == kAppsModeSystem ? systemCheckAll_ : commonCheckAll_; }

// Modes 1 to 4 map to array places 0 to 3; any other value, such as no mode, gives null, which
// callers must check.
CControlUI* AppsManager::ModeLabel(int mode) const { return mode >= 1 && mode <= 4 ? modeLabels_[mode - 1] : nullptr; }

// The pointer is borrowed from the list control and is valid only until the row is removed or the
// list is rebuilt.
AppListItemUI* AppsManager::ItemOf(const std::string& package) const {
    auto found = items_.find(package);
    return found == items_.end() ? nullptr : found->second;
}

// The box may be either of two control kinds, so the custom one is tried first and the standard
// check box second; null or any other control is ignored.
void AppsManager::SetCheckAll(CControlUI* box, bool checked) {
    if (auto* multi = dynamic_cast<kesto::shell::CMultiCheckBoxUI*>(box)) multi->SetCheckState(checked);
    else if (auto* check = box ? static_cast<CCheckBoxUI*>(box->GetInterface(L"CheckBox")) : nullptr) check->SetCheck(checked);
}

void AppsManager::SetMode(int mode) {
    if (mode == mode_ || mode < kAppsModeAll || mode > kAppsModeUpdatable) return;
    mode_ = mode;
    if (modeTextBtn_ && ModeLabel(mode)) modeTextBtn_->SetText(ModeLabel(mode)->GetText());
    const bool updatable = mode == kAppsModeUpdatable;
    ShowControl(install_, !updatable);
    ShowControl(uninstall_, !updatable);
    ShowControl(update_, updatable);
    // Nothing is selected in the new mode yet, so all three start disabled; UpdateMenuButtons
    // enables what applies once the list is rebuilt.
    for (CControlUI* button : {install_, uninstall_, update_}) EnableControl(button, false);
    if (listTab_) listTab_->SelectItem(mode == kAppsModeSystem ? 1 : 0);
    // A list the phone failed to send is not waited for: the mode shows its empty page.
    if (!AppsController().IsAppsLoaded() && !AppsController().AppListFailed() && !refreshing_) {
        SendPageNotify(DUI_MSGTYPE_START_WAITING);
        return;
    }
    // During a refresh the rebuild is left out, as the controller's list may still be changing;
    // the mode is already stored, so a later ReloadList uses it.
    if (!refreshing_) ReloadList();
}

bool AppsManager::Shows(const DownloadTaskInfo& record) const {
    const AppInfo* app = record.GetAppInfo();
    // The companion is refused before the mode is looked at, which keeps it out of all the lists
    // ReloadList builds.
    if (!app || app->packageName == kCompanionPackage) return false;
    const bool system = app->systemApp != 0;
    switch (mode_) {
    case kAppsModeInstalled: return !system;
    case kAppsModeSystem: return system;
    case kAppsModeUpdatable: return !system && IsUpgradable(*app);
    default: return true;
    }
}

// The record must carry app info, which callers check first. The row is built for the current
// mode, so it should go into the list that mode shows.
AppListItemUI* AppsManager::AddItem(MultiSelectListUI* list, const DownloadTaskInfo& record, int index) {
    if (!list) return nullptr;
    auto* item = new AppListItemUI(mode_, AppsController().GetAppItems());
    item->SetPackage(record.GetAppInfo()->packageName);
    // A negative index becomes the row count: with 7 rows, -1 inserts at 7, the end. The map is
    // written only after the insertion has succeeded, so it never points to a row that was
    // refused.
    if (list->InsertItemAt(item, AppListItemUI::kHeight, index < 0 ? list->GetCount() : index) < 0) return nullptr;
    items_[item->GetPackage()] = item;
    if (!record.localImage.empty()) item->SetIcon(record.localImage);
    listEmpty_ = false;
    return item;
}

void AppsManager::RemoveItem(AppListItemUI* item) {
    // The map entry goes first, while the row can still tell its package; after Remove the row
    // must not be touched.
    items_.erase(item->GetPackage());
    if (item->IsSelected()) item->SetChecked(false, false);
    if (auto* list = dynamic_cast<MultiSelectListUI*>(item->GetOwner())) list->Remove(item);
}

void AppsManager::ReloadList() {
    MultiSelectListUI* list = ShownList();
    if (!list) return;
    SetCheckAll(ShownCheckAll(), false);
    list->RemoveAll();
    // Emptied with the list, since the entries would point to removed rows. The other list keeps
    // its old rows, but they can no longer be found through ItemOf.
    items_.clear();
    ShowControl(detailPanel_, false);
    EnableControl(uninstall_, false);
    selectedSystem_ = 0;
    list->SetScrollPos(SIZE{0, 0});
    // Says there are no rows until AddItem clears it, which keeps OnItemSelected from ticking the
    // check-all box of an empty list.
    listEmpty_ = true;
    if (mode_ != kAppsModeNone) {
        const PhoneAppList* apps = AppsController().GetAppItems();
        for (const std::string& package : apps->GetAllPackages()) {
            const DownloadTaskInfo record = apps->GetTaskInfo(package);
            if (Shows(record)) AddItem(list, record, -1);
        }
    }
    // These come after the rows are in place, because the buttons and the empty page are worked
    // out from the list's selection and row count.
    UpdateModeTexts();
    UpdateMenuButtons();
    SelectEmptyPage();
    SendPageNotify(DUI_MSGTYPE_STOP_WAITING);
}

void AppsManager::UpdateModeTexts() {
    if (mode_ == kAppsModeNone) return;
    const PhoneAppList* apps = AppsController().GetAppItems();
    int total = 0, system = 0, updatable = 0;
    apps->GetCounts(total, system, updatable);
    // The companion is listed with the others but never shown.
    const int companion = apps->Contains(kCompanionPackage) ? 1 : 0;
    // The companion is taken off the total and the installed count. With 50 apps, 20 of them
    // system apps, and the companion present, the labels read 49, 29 and 20.
    const std::wstring texts[] = {Counted(L"所有应用", total - companion),
                                  Counted(L"已安装应用", total - system - companion), Counted(L"系统应用", system),
                                  Counted(L"可更新应用", updatable)};
    for (int i = 0; i < 4; ++i)
        if (modeLabels_[i]) modeLabels_[i]->SetText(texts[i].c_str());
    // The button repeats the current mode's label, so it is set after the labels have their new
    // counts.
    if (modeTextBtn_ && ModeLabel(mode_)) modeTextBtn_->SetText(ModeLabel(mode_)->GetText());
}

void AppsManager::SelectEmptyPage() {
    if (!emptyTab_ || mode_ < kAppsModeAll || mode_ > kAppsModeUpdatable) return;
    const MultiSelectListUI* list = ShownList();
    const bool filled = list && list->GetCount() > 0;
    // Page 0 holds the lists, 2 is the empty page of the upgradable mode and 1 that of the other
    // modes.
    emptyTab_->SelectItem(filled ? 0 : (mode_ == kAppsModeUpdatable ? 2 : 1));
}

void AppsManager::UpdateMenuButtons() {
    const MultiSelectListUI* list = ShownList();
    const int selected = list ? list->GetSelectedCount() : 0;
    switch (mode_) {
    case kAppsModeAll:
    case kAppsModeInstalled:
        ShowControl(install_, true);
        EnableControl(install_, true);
        ShowControl(uninstall_, true);
        // One system app in the selection blocks the whole batch. The installed mode filters
        // system apps out, so the search through the selection is needed only in the mode with all
        // apps.
        EnableControl(uninstall_, selected > 0 && (mode_ == kAppsModeInstalled || !HasSystemAppSelected()));
        ShowControl(update_, false);
        break;
    case kAppsModeSystem:
        for (CControlUI* button : {install_, uninstall_}) ShowControl(button, true), EnableControl(button, false);
        ShowControl(update_, false);
        break;
    case kAppsModeUpdatable:
        ShowControl(install_, false);
        EnableControl(uninstall_, true);
        ShowControl(uninstall_, false);
        ShowControl(update_, true);
        EnableControl(update_, selected > 0);
        break;
    default: break;
    }
}

// Not a plain query: it also rewrites selectedSystem_, to 0 or 1, as the search stops at the first
// system app.
bool AppsManager::HasSystemAppSelected() {
    selectedSystem_ = 0;
    if (!commonList_) return false;
    const PhoneAppList* apps = AppsController().GetAppItems();
    for (int index : commonList_->GetSelection()) {
        auto* item = AppItemAt(commonList_, index);
        // An index without a row gives an empty record, which counts as no system app.
        const DownloadTaskInfo record = item ? apps->GetTaskInfo(item->GetPackage()) : DownloadTaskInfo();
        if (record.GetAppInfo() && record.GetAppInfo()->systemApp != 0) {
            ++selectedSystem_;
            break;
        }
    }
    return selectedSystem_ > 0;
}

// --- selection ------------------------------------------------------------------------------------

void AppsManager::OnListNotify(const std::wstring& type, CControlUI* sender, WPARAM wParam) {
    auto* list = dynamic_cast<MultiSelectListUI*>(sender);
    if (!list || (list != commonList_ && list != systemList_)) return;
    // wParam is the row index for single changes, but a flag for select-all, where 1 means
    // selected.
    if (SameName(type.c_str(), DUI_MSGTYPE_ITEMSELECT)) OnItemSelected(list, static_cast<int>(wParam), true);
    else if (SameName(type.c_str(), DUI_MSGTYPE_ITEMUNSELECT)) OnItemSelected(list, static_cast<int>(wParam), false);
    else if (SameName(type.c_str(), DUI_MSGTYPE_MULTILIST_SELECTALL)) OnSelectAll(wParam == 1);
}

void AppsManager::OnItemSelected(MultiSelectListUI* list, int index, bool selected) {
    const int n = list->GetSelectedCount();
    auto* item = AppItemAt(list, index);
    const DownloadTaskInfo record = item ? AppsController().GetAppItems()->GetTaskInfo(item->GetPackage())
                                         : DownloadTaskInfo();
    const bool system = record.GetAppInfo() && record.GetAppInfo()->systemApp != 0;
    if (list == commonList_) {
        // The first selected row starts a new selection, so the tally of system apps starts again
        // from 0.
        if (selected && n == 1) selectedSystem_ = 0;
        // Selecting a user app and then a system app takes the tally from 0 to 1 and disables
        // uninstall; unselecting the system app brings it back to 0 and enables it. The lower
        // bound keeps it from going negative.
        if (system) selectedSystem_ = selected ? selectedSystem_ + 1 : std::max(0, selectedSystem_ - 1);
        EnableControl(uninstall_, selectedSystem_ == 0 && n > 0 && mode_ != kAppsModeSystem);
        EnableControl(update_, n > 0);
    }
    // The box is ticked when all rows are selected. An empty list must be left out, because 0 of 0
    // would count as all.
    if (!listEmpty_) SetCheckAll(list == commonList_ ? commonCheckAll_ : systemCheckAll_, n == list->GetCount());
    UpdateDetailsBySelection();
}

void AppsManager::OnSelectAll(bool selected) {
    const MultiSelectListUI* list = ShownList();
    const int n = list ? list->GetSelectedCount() : 0;
    const bool mayUninstall = mode_ == kAppsModeAll || mode_ == kAppsModeInstalled;
    // Selecting all sends one message for the whole list, so system apps are searched for here
    // instead of being tallied row by row.
    if (selected && mayUninstall) EnableControl(uninstall_, n > 0 && !HasSystemAppSelected());
    if (!selected) {
        selectedSystem_ = 0;
        if (mayUninstall) EnableControl(uninstall_, n > 0);
    }
    UpdateDetailsBySelection();
}

void AppsManager::UpdateDetailsBySelection() {
    const MultiSelectListUI* list = ShownList();
    const bool one = list && list->GetSelectedCount() == 1;
    ShowControl(detailPanel_, one);
    // Taking the first index is valid because exactly one row is selected at this point; an empty
    // selection never gets here.
    auto* item = one ? AppItemAt(list, list->GetSelection().front()) : nullptr;
    if (!item) {
        // An empty name tells users of DetailPackage that no single app is shown.
        detailPackage_.clear();
        return;
    }
    detailPackage_ = item->GetPackage();
    UpdateDetailPanel(AppsController().GetAppItems()->GetTaskInfo(detailPackage_));
}

}  // namespace kesto::pages
