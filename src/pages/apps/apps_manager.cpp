/*
 * Runs the apps page: it builds the page from its skin, keeps pointers to the named controls, and
 * turns two streams of input into actions. Control notifications arrive in Notify, which sends
 * clicks through a chain of handlers that each report whether the name was theirs. Window messages
 * arrive in MessageHandler, where those about a single app carry a package name that is checked
 * before it is used. Both streams act through one controller, which can be replaced from outside,
 * and share the current mode, the two lists and the package of the detail panel.
 */
#include "pages/apps/apps_manager.h"
#include "pages/apps/page_names.h"

#include "connection/bus/window_message_ids.h"
#include "foundation/log.h"
#include "services/apps/apps_manager_controller.h"
#include "services/apps/package_name.h"
#include "shell/controls/gdiplus_control.h"
#include "shell/controls/hot_layout.h"
#include "shell/controls/multi_check_box.h"
#include "shell/controls/multi_select_list.h"
#include "shell/controls/popup_dialog.h"

namespace kesto::pages {

using namespace DuiLib;
using kesto::services::AppsManagerController;
using kesto::shell::MultiSelectListUI;

namespace {

// Null stands for the shared controller instance. The pointer is not owned, so whoever sets it
// must keep the object alive until it is replaced or reset.
AppsManagerController* g_controller = nullptr;

// The order matters: an entry's index plus one is its AppsMode value, so "appModeUpdate" at index
// 3 gives 4, kAppsModeUpdatable.
const wchar_t* const kModeEntries[] = {L"appModeAll", L"appModeInstalled", L"appModeSystem", L"appModeUpdate"};

int ModeOfEntry(const std::wstring& name) {
    for (int i = 0; i < 4; ++i)
        if (SameName(name.c_str(), kModeEntries[i])) return i + 1;
    // Zero is no selectable mode, which lets callers use the result directly as a condition.
    return 0;
}

// The package of a message; a name that fails the check is dropped.
std::string PackageOf(LPARAM lParam) {
    // Takes ownership of the message's string, so it is freed here even when the name is rejected.
    // A message's payload must be taken only once.
    std::unique_ptr<std::string> package = TakePayload<std::string>(lParam);
    if (!package || !kesto::services::IsValidPackageName(*package)) return {};
    return *package;
}

}  // namespace

void SetAppsController(AppsManagerController* controller) { g_controller = controller; }

AppsManagerController& AppsController() {
    return g_controller ? *g_controller : *AppsManagerController::GetInstance();
}

void AppsManager::Init() {
    KLOG_DEBUG("enter AppsManager::Init()");
    BasicPanel::Init();
    // A repeated Init finds the children already there and does not build the page twice.
    if (GetCount() > 0) return;
    CDialogBuilder builder;
    // The panel passes itself as the builder's callback, so class names the builder does not know
    // come to CreateControl.
    CControlUI* root = builder.Create(L"apps_manager.xml", L"xml", this, m_pManager, nullptr);
    if (!root) {
        // Leaves the panel empty, so the child count is zero again and a later Init can retry. The
        // control lookup is skipped.
        RemoveAll();
        return;
    }
    Add(root);
    FindControls();
    KLOG_DEBUG("leave AppsManager::Init()");
}

// The names must match the skin letter for letter. "app_menu_uninstalll" and "app_datail_link" are
// spelled the same way in OnToolClick, so changing one place alone would cut off the control.
// Lookups can fail, and users of these pointers check for null.
void AppsManager::FindControls() {
    dropdown_ = FindSubControl(L"AppModeDropdown_list");
    const wchar_t* labels[] = {L"appModeAllText", L"appModeInstalledText", L"appModeSystemText", L"appModeUpdateText"};
    for (int i = 0; i < 4; ++i) modeLabels_[i] = FindSubControl(labels[i]);
    modeTextBtn_ = FindSubControl(L"appModeTextBtn");
    waiting_ = FindSubControl(L"waiting");
    install_ = FindSubControl(L"app_menu_install");
    uninstall_ = FindSubControl(L"app_menu_uninstalll");
    update_ = FindSubControl(L"app_menu_update");
    refresh_ = FindSubControl(L"app_menu_refresh");
    detailIcon_ = dynamic_cast<kesto::shell::GdiplusControlUI*>(FindSubControl(L"app_detail_icon"));
    detailName_ = FindSubControl(L"app_detail_name");
    detailSize_ = FindSubControl(L"app_detail_size");
    detailVersion_ = FindSubControl(L"app_detail_version");
    detailNewVersion_ = FindSubControl(L"app_detail_new_version");
    detailDate_ = FindSubControl(L"app_detail_date");
    detailLocation_ = FindSubControl(L"app_detail_location");
    detailLink_ = FindSubControl(L"app_datail_link");
    detailUninstall_ = FindSubControl(L"app_detail_uninstall");
    detailUpdate_ = FindSubControl(L"app_detail_update");
    detailStatus_ = FindSubControl(L"app_detail_status");
    detailPanel_ = FindSubControl(L"app_detail_panel");
    listTab_ = ControlAs<CTabLayoutUI>(FindSubControl(L"AppListTab"), L"AppListTab");
    emptyTab_ = ControlAs<CTabLayoutUI>(FindSubControl(L"AppListEmptyTab"), L"AppListEmptyTab");
    commonList_ = ControlAs<MultiSelectListUI>(FindSubControl(L"CommonApplicationList"), L"CommonApplicationList");
    systemList_ = ControlAs<MultiSelectListUI>(FindSubControl(L"SysApplicationList"), L"SysApplicationList");
    commonCheckAll_ = FindSubControl(L"CommonAppListCheckAll");
    systemCheckAll_ = FindSubControl(L"SysAppListCheckAll");
}

// The skin's class name need not resemble the C++ one: "CommonCIList" creates a MultiSelectListUI.
// Any other name gives null.
CControlUI* AppsManager::CreateControl(LPCTSTR pstrClass) {
    if (SameName(pstrClass, L"CommonCIList")) return new MultiSelectListUI();
    if (SameName(pstrClass, L"GdiplusControl")) return new kesto::shell::GdiplusControlUI();
    if (SameName(pstrClass, L"HotHorizontalLayout")) return new kesto::shell::CHotHorizontalLayoutUI();
    if (SameName(pstrClass, L"MultiCheckBox")) return new kesto::shell::CMultiCheckBoxUI();
    return nullptr;
}

// A panel not yet attached to a paint manager has no window, and the result is 0.
HWND AppsManager::OwnerWindow() const { return m_pManager ? m_pManager->GetPaintWindow() : 0; }

void AppsManager::SendPageNotify(const wchar_t* type) {
    if (m_pManager) m_pManager->SendNotify(this, type);
}

// --- notifications --------------------------------------------------------------------------------

void AppsManager::Notify(TNotifyUI& msg) {
    const std::wstring type = msg.sType;
    // A notification without a sender gets an empty name, which matches none of the names tested
    // below.
    const std::wstring sender = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    if (SameName(type.c_str(), DUI_MSGTYPE_CLICK)) {
        OnClick(sender, msg.pSender);
    } else if (SameName(type.c_str(), DUI_MSGTYPE_USER_DISCONNECTED)) {
        ResetPage();
    } else if (SameName(type.c_str(), DUI_MSGTYPE_USER_APPMANAGER)) {
        SetMode(static_cast<int>(msg.wParam));
    } else if (SameName(type.c_str(), DUI_MSGTYPE_START_WAITING)) {
        StartWaiting();
    } else if (SameName(type.c_str(), DUI_MSGTYPE_STOP_WAITING)) {
        StopWaiting();
    } else if (SameName(type.c_str(), L"app_invalidate_list_grid_view")) {
        ReloadList();
    } else if (SameName(type.c_str(), DUI_MSGTYPE_SETFOCUS)) {
        // Focus going anywhere but to a mode entry closes the dropdown. An entry must keep it
        // open, or the list would vanish before the entry's click is handled.
        if (ModeOfEntry(sender) == 0 && dropdown_) dropdown_->SetVisible(false);
    } else {
        // Types not recognised above are left to the list handling.
        OnListNotify(type, msg.pSender, msg.wParam);
    }
}

// Tries the mode entries, the dropdown buttons and the check-all boxes first, then the tools, and
// the row buttons last. The result says whether the name was recognised; Notify does not use it.
bool AppsManager::OnClick(const std::wstring& sender, CControlUI* control) {
    if (const int mode = ModeOfEntry(sender)) {
        SetMode(mode);
        if (dropdown_) dropdown_->SetVisible(false);
        return true;
    }
    if (SameName(sender.c_str(), L"appModeBtn") || SameName(sender.c_str(), L"appModeTextBtn")) {
        // The same click opens and closes the dropdown, by its current visibility.
        if (dropdown_) dropdown_->SetVisible(!dropdown_->IsVisible());
        return true;
    }
    if (SameName(sender.c_str(), L"CommonAppListCheckAll")) {
        // Only the common list drives the update button, since the update tool works on that
        // list's selection.
        OnCheckAll(commonList_, commonCheckAll_, true);
        return true;
    }
    if (SameName(sender.c_str(), L"SysAppListCheckAll")) {
        OnCheckAll(systemList_, systemCheckAll_, false);
        return true;
    }
    return OnToolClick(sender) || OnItemButtonClick(sender, control);
}

bool AppsManager::OnToolClick(const std::wstring& sender) {
    const wchar_t* name = sender.c_str();
    if (SameName(name, L"app_menu_refresh")) {
        KLOG_INFO("refresh apps list per user's request.");
        Refresh();
    } else if (SameName(name, L"app_menu_update")) {
        // The indices are copied before the loop, so it does not walk the list's own vector while
        // upgrades are being started.
        for (int index : std::vector<int>(commonList_ ? commonList_->GetSelection() : std::vector<int>())) {
            auto* item = AppItemAt(commonList_, index);
            const DownloadTaskInfo record = item ? AppsController().GetAppItems()->GetTaskInfo(item->GetPackage())
                                                 : DownloadTaskInfo();
            // System apps in the selection are passed over, as are rows that are gone or have no
            // app info.
            if (record.GetAppInfo() && record.GetAppInfo()->systemApp == 0) UpgradeItem(item);
        }
    } else if (SameName(name, L"app_menu_install")) {
        InstallFromPC();
    } else if (SameName(name, L"app_menu_uninstalll")) {
        UninstallSelected();
    } else if (SameName(name, L"app_detail_uninstall")) {
        UninstallOne(detailPackage_);
    } else if (SameName(name, L"app_datail_link")) {
        KLOG_INFO("to show application detail in web page!");
        ShowDetailPage(detailPackage_);
    } else if (SameName(name, L"app_detail_update")) {
        UpgradeOne(detailPackage_);
    } else {
        // Lets OnClick go on to the row buttons.
        return false;
    }
    return true;
}

// Expects the button two levels below its row: the button's parent is a container, and that
// container's parent is the row. A skin with another nesting depth would make these clicks go
// unrecognised.
bool AppsManager::OnItemButtonClick(const std::wstring& sender, CControlUI* control) {
    CControlUI* parent = control ? control->GetParent() : nullptr;
    CControlUI* row = parent ? parent->GetParent() : nullptr;
    // Clicks from controls outside an app row end here, as their grandparent does not offer the
    // row's interface.
    auto* item = row ? static_cast<AppListItemUI*>(row->GetInterface(AppListItemUI::kInterfaceName)) : nullptr;
    if (!item) return false;
    if (SameName(sender.c_str(), L"app_item_btn_uninstall")) UninstallOne(item->GetPackage());
    else if (SameName(sender.c_str(), L"app_item_btn_update")) UpgradeItem(item);
    else if (SameName(sender.c_str(), L"app_item_btn_cancel")) CancelUpgrade(item);
    else return false;
    return true;
}

void AppsManager::OnCheckAll(MultiSelectListUI* list, CControlUI* box, bool updateButton) {
    if (!list) return;
    // The box has already flipped: it now shows the state the user asked for.
    auto* check = box ? static_cast<CCheckBoxUI*>(box->GetInterface(L"CheckBox")) : nullptr;
    // The earlier state is the opposite of the current one. If the box was clear and is clicked,
    // GetCheck is now true, wasChecked is false, and everything gets selected. Without a usable
    // check box the items are selected too.
    const bool wasChecked = check ? !check->GetCheck() : false;
    if (wasChecked) list->UnselectAllItems();
    else list->SelectAllItems();
    SetCheckAll(box, !wasChecked);
    // Counted after the selection changed, so an empty list leaves the button disabled even though
    // the box is checked.
    if (updateButton && update_) update_->SetEnabled(list->GetSelectedCount() > 0);
}

// --- window messages ------------------------------------------------------------------------------

LRESULT AppsManager::MessageHandler(UINT uMsg, WPARAM, LPARAM lParam, bool& bHandled) {
    using namespace kesto::services;
    switch (uMsg) {
    case ASYNC_UM_APP_LIST_LOADED: ReloadList(); break;
    case ASYNC_UM_APP_UPGRADE_INFO: OnUpgradeInfo(); break;
    case ASYNC_UM_APP_ONE_KEY_UPDATE: OnOneKeyUpdate(); break;
    case ASYNC_UM_APP_UPGRADE_QUERY_FAILED: OnQueryFailed(); break;
    case ASYNC_UM_APP_ERROR: {
        // The text belongs to this handler from here on and is freed at the end of the case.
        std::unique_ptr<std::wstring> text = TakePayload<std::wstring>(lParam);
        if (text) ShowAppMessage(*text);
        break;
    }
    case ASYNC_UM_APP_INSTALL_QUEUED:
    case ASYNC_UM_APP_ITEM_REMOVED:
    case ASYNC_UM_APP_PACKAGE_ADDED:
    case ASYNC_UM_APP_UNINSTALL_STARTED:
    case ASYNC_UM_APP_UNINSTALLED:
    case ASYNC_UM_APP_UNINSTALL_FAILED:
    case ASYNC_UM_APP_STATUS_CHANGED:
    // PackageOf runs for each of these messages, so the payload is released whatever the package
    // handler does with the name.
    case ASYNC_UM_APP_ICON_READY: OnPackageMessage(uMsg, PackageOf(lParam)); break;
    // Returns without touching bHandled, which leaves the message open to other handlers.
    default: return 0;
    }
    bHandled = true;
    return 0;
}

void AppsManager::OnPackageMessage(UINT uMsg, const std::string& package) {
    using namespace kesto::services;
    // These two notifications go out before the check for an empty name, so listeners hear of a
    // removal or an install even when the package name was rejected.
    if (uMsg == ASYNC_UM_APP_ITEM_REMOVED) SendPageNotify(L"app_uninstall");
    if (uMsg == ASYNC_UM_APP_PACKAGE_ADDED) SendPageNotify(L"app_install");
    if (package.empty()) return;
    switch (uMsg) {
    case ASYNC_UM_APP_INSTALL_QUEUED: OnAppAdded(package); break;
    // The flag is what tells a plain removal from the list apart from a finished uninstall, which
    // reaches the same handler below.
    case ASYNC_UM_APP_ITEM_REMOVED: OnItemRemoved(package, false); break;
    case ASYNC_UM_APP_PACKAGE_ADDED: OnInstalled(package); break;
    case ASYNC_UM_APP_UNINSTALLED: OnItemRemoved(package, true); break;
    case ASYNC_UM_APP_UNINSTALL_STARTED:
    case ASYNC_UM_APP_UNINSTALL_FAILED: OnUninstallState(package); break;
    case ASYNC_UM_APP_STATUS_CHANGED: OnStatusChanged(package); break;
    case ASYNC_UM_APP_ICON_READY: OnIconReady(package); break;
    default: break;
    }
}

// The dialog is given the address of a local variable, so it has to be finished before this method
// returns; it is run modally for that reason. The answer itself is not read.
void AppsManager::ShowAppMessage(const std::wstring& text) {
    int answer = 1;
    kesto::shell::PopupDialogImplBase::ShowPopup(
        OwnerWindow(), new kesto::shell::PopupDialog(&answer, text.c_str(), kesto::shell::PopupDialog::kQuestion), true);
}

// Goes by the controller's list of updatable packages and not by the rows, so neither the page's
// mode nor its selection affects what is upgraded.
void AppsManager::OnOneKeyUpdate() {
    KLOG_INFO("********ASYNC_UM_APP_ONE_KEY_UPDATE recieved in AppsMangerUI********");
    for (const std::string& package : AppsController().GetAppItems()->GetUpdatablePackages())
        AppsController().UpgradeApp(package, kesto::services::AppsManagerController::UpgradeAsker::kSummaryPage);
}

void AppsManager::OnQueryFailed() {
    // Falls back to showing all apps. The mode is set before the list is reloaded and the labels
    // are updated, so that both steps see the new one.
    mode_ = kAppsModeAll;
    ReloadList();
    SendPageNotify(DUI_MSGTYPE_STOP_WAITING);
    UpdateModeTexts();
}

}  // namespace kesto::pages
