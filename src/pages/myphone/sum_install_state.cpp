// How the summary page's install buttons follow the download manager: its listeners post each
// event to the page, which marks the highlighted app and the first recommended cell of the task's
// app, and recomputes the buttons from the downloads under way (a failed one waits for a new try
// and is not under way) and the phone's app list.

#include "connection/bus/window_message_ids.h"
#include "pages/apps/apps_manager.h"
#include "pages/myphone/my_phone_sum_ui.h"
#include "pages/myphone/upgrade_app_grid_element.h"
#include "services/apps/apps_manager_controller.h"
#include "shell/app/post_helpers.h"
#include "shell/controls/popup_dialog.h"

namespace kesto::pages {

using namespace DuiLib;
using shell::RecommandAppInfo;

namespace {

// Install states of a recommended app.
constexpr int32_t kInstallable = 0;
// A button in this state or in kInstalled is skipped by the refresh functions (see IsBusy).
// Whoever wants it computed again must first lower the state to kInstallable.
constexpr int32_t kInstalling = 1;
constexpr int32_t kInstalled = 2;
constexpr int32_t kDownloading = 3;

// The codes posted when a download failed and when the phone gained or lost an app outside the
// install queue.
constexpr int kDownloadFailed = 4;
// The remaining codes are plain numbers in the listeners below and must agree with the switch in
// OnInstallStatus.
constexpr int kPhoneAppChanged = 11;

// A task is of an app when it is an app task with the app's id or package (empty ones match nothing).
bool Matches(const DownloadTaskInfo& task, const std::string& appId, const std::string& packageName) {
    const AppInfo* record = task.GetAppInfo();
    if (!record) return false;
    // Either key is enough: a task with another id still matches when the package name is the
    // same. Empty keys are excluded, otherwise two records that both lack an id would count as one
    // app.
    return (!appId.empty() && task.contentId == appId) || (!packageName.empty() && record->packageName == packageName);
}

bool Matches(const DownloadTaskInfo& task, const RecommandAppInfo& app) { return Matches(task, app.appId, app.packageName); }

bool Matches(const DownloadTaskInfo& task, const shell::RecommandOneInfo& app) {
    return Matches(task, app.appId, app.packageName);
}

// Whether one of the packages' records is of the app.
bool AnyOf(const std::vector<std::string>& packages, const RecommandAppInfo& app) {
    // An app without id and package can match nothing, so the list is not searched.
    if (app.appId.empty() && app.packageName.empty()) return false;
    const services::PhoneAppList& apps = *AppsController().GetAppItems();
    for (const std::string& package : packages)
        if (Matches(apps.GetTaskInfo(package), app)) return true;
    return false;
}

// What an install button shows.
struct ButtonLook {
    const wchar_t* text;
    bool enabled;
    const wchar_t* normal;
    const wchar_t* hot;
    const wchar_t* pushed;
};

constexpr ButtonLook kUpgradeLook{L"更新", true, L"btn_one_key_install_nor.png", L"btn_one_key_install_hot.png",
                                  L"btn_one_key_install_push.png"};

ButtonLook InstallLook(const wchar_t* text) { return {text, true, L"btn_normal.png", L"btn_hot.png", L"btn_push.png"}; }

// Sets images, text and enabled state together, so nothing of an earlier look, such as the upgrade
// pictures, remains.
void Apply(const ButtonLook& look, CButtonUI* button) {
    if (!button) return;
    button->SetNormalImage(look.normal);
    button->SetPushedImage(look.pushed);
    button->SetHotImage(look.hot);
    button->SetEnabled(look.enabled);
    button->SetText(look.text);
}

// Unlike Apply this leaves the images alone and changes only text and enabled state.
void SetButton(CButtonUI* button, const wchar_t* text, bool enabled) {
    if (!button) return;
    button->SetEnabled(enabled);
    button->SetText(text);
}

}  // namespace

// --- the listeners, on the download manager's threads ---

void MyPhoneSumUI::PostInstallStatus(int code, const DownloadTaskInfo& task) {
    // The task is copied into the message, because the UI thread handles it later, when the
    // listener's reference may no longer be valid.
    shell::PostToMainWindow(ASYNC_UM_INSTALL_STATUS, code, std::make_unique<DownloadTaskInfo>(task));
}

// The codes do not follow the course of a task: a canceled download is 3 and a successful one 5,
// an aborted installation is 8 and a successful one 10.
void MyPhoneSumUI::OnTaskWaiting(const DownloadTaskInfo& task) { PostInstallStatus(1, task); }
void MyPhoneSumUI::OnTaskStarted(const DownloadTaskInfo& task) { PostInstallStatus(2, task); }
void MyPhoneSumUI::OnTaskSucceeded(const DownloadTaskInfo& task) { PostInstallStatus(5, task); }
void MyPhoneSumUI::OnTaskCanceled(const DownloadTaskInfo& task) { PostInstallStatus(3, task); }
void MyPhoneSumUI::OnTaskFailed(const DownloadTaskInfo& task) { PostInstallStatus(kDownloadFailed, task); }
void MyPhoneSumUI::OnInstallWaiting(const DownloadTaskInfo& task) { PostInstallStatus(6, task); }
void MyPhoneSumUI::OnInstallStarted(const DownloadTaskInfo& task) { PostInstallStatus(7, task); }
void MyPhoneSumUI::OnInstallSucceeded(const DownloadTaskInfo& task) { PostInstallStatus(10, task); }
void MyPhoneSumUI::OnInstallAborted(const DownloadTaskInfo& task) { PostInstallStatus(8, task); }
void MyPhoneSumUI::OnInstallFailed(const DownloadTaskInfo& task) { PostInstallStatus(9, task); }
void MyPhoneSumUI::OnPhoneAppChanged(const DownloadTaskInfo& task) { PostInstallStatus(kPhoneAppChanged, task); }

// --- the UI thread ---

void MyPhoneSumUI::OnInstallStatusMessage(WPARAM wParam, LPARAM lParam) {
    // Takes over the copy made by PostInstallStatus, so it is freed after the event is handled; a
    // null payload is ignored.
    if (const auto task = TakePayload<DownloadTaskInfo>(lParam)) OnInstallStatus(static_cast<int>(wParam), *task);
}

void MyPhoneSumUI::OnInstallStatus(int code, const DownloadTaskInfo& task) {
    switch (code) {
        case 1:
        case 2:
        case 5:
            // These events change only the download list, so no app is marked: all buttons are
            // computed again from the lists.
            RefreshRecommendButtons();
            RefreshTheOneInstallButton();
            break;
        case 3: OnDownloadEnded(task); break;
        case kDownloadFailed:
            // The buttons are put right first, because the notice that follows is modal and would
            // otherwise leave them outdated while it is open.
            OnDownloadEnded(task);
            TellDownloadFailed(task);
            break;
        case 6:
        case 7: OnAppInstalling(task); break;
        case 8:
        case 9: OnInstallEnded(task); break;
        case 10: OnAppInstalled(task); break;
        case kPhoneAppChanged: OnPhoneAppChangedOnUi(task); break;
        default: break;
    }
}

std::vector<UpgradeAppGridElementUI*> MyPhoneSumUI::RecommendCells() const {
    std::vector<UpgradeAppGridElementUI*> cells;
    // The const_cast is needed to call FindSubControl from a const method. The grid is searched
    // anew at each call, so callers get its present cells; without a grid the result is empty. The
    // pointers are not owned and should not be kept.
    auto* grid = dynamic_cast<CContainerUI*>(const_cast<MyPhoneSumUI*>(this)->FindSubControl(L"recommand_list"));
    if (!grid) return cells;
    for (int i = 0; i < grid->GetCount(); ++i)
        if (auto* cell = dynamic_cast<UpgradeAppGridElementUI*>(grid->GetItemAt(i))) cells.push_back(cell);
    return cells;
}

UpgradeAppGridElementUI* MyPhoneSumUI::FirstCellOf(const DownloadTaskInfo& task) const {
    // Cells are tried in grid order, and a later cell of the same app is not reached.
    for (UpgradeAppGridElementUI* cell : RecommendCells())
        if (Matches(task, cell->GetAppInfo())) return cell;
    return nullptr;
}

void MyPhoneSumUI::OnAppInstalled(const DownloadTaskInfo& task) {
    if (!task.GetAppInfo()) return;
    if (Matches(task, m_theOneApp)) {
        SetButton(m_recommendControls.install, L"已安装", false);
        // Recording the state is what keeps the text: later refreshes skip an installed app
        // instead of computing its button again.
        m_theOneApp.installState = kInstalled;
    }
    if (UpgradeAppGridElementUI* cell = FirstCellOf(task)) {
        cell->SetInstallState(kInstalled);
        cell->SetButtonText(L"已安装");
    }
}

void MyPhoneSumUI::OnAppInstalling(const DownloadTaskInfo& task) {
    if (!task.GetAppInfo()) return;
    if (Matches(task, m_theOneApp)) {
        SetButton(m_recommendControls.install, L"安装中", false);
        // From here until the installation ends, refreshes caused by other tasks pass over this
        // button, so "安装中" is not overwritten.
        m_theOneApp.installState = kInstalling;
    }
    if (UpgradeAppGridElementUI* cell = FirstCellOf(task)) {
        cell->SetButtonEnabled(false);
        cell->SetButtonText(L"安装中");
        cell->SetInstallState(kInstalling);
    }
}

void MyPhoneSumUI::OnInstallEnded(const DownloadTaskInfo& task) {
    if (!task.GetAppInfo()) return;
    if (Matches(task, m_theOneApp)) {
        if (m_recommendControls.install) m_recommendControls.install->SetEnabled(true);
        // The state must be lowered before the refresh, which would otherwise skip the app as
        // still installing.
        m_theOneApp.installState = kInstallable;
        RefreshTheOneInstallButton();
    }
    if (UpgradeAppGridElementUI* cell = FirstCellOf(task)) {
        cell->SetInstallState(kInstallable);
        cell->SetButtonEnabled(true);
        RefreshRecommendButtons();
    }
}

void MyPhoneSumUI::OnDownloadEnded(const DownloadTaskInfo& task) {
    if (!task.GetAppInfo()) return;
    if (Matches(task, m_theOneApp)) {
        // After a cancel or failure the app no longer counts as downloading, so the refresh offers
        // the button again, as an install or as an upgrade, whichever the phone's list gives.
        m_theOneApp.installState = kInstallable;
        RefreshTheOneInstallButton();
    }
    if (UpgradeAppGridElementUI* cell = FirstCellOf(task)) {
        cell->SetInstallState(kInstallable);
        RefreshRecommendButtons();
    }
}

void MyPhoneSumUI::TellDownloadFailed(const DownloadTaskInfo& task) {
    // Only downloads with one of these two origins get a notice; failures of others change the
    // buttons without a message.
    if (task.origin != kTheOneInstallOrigin && task.origin != kRecommendInstallOrigin) return;
    const std::wstring text = L"“" + task.title + L"”下载失败，请检查网络和下载目录后重试。";
    // The dialog gets a pointer to this local variable, which works because the modal call returns
    // before the function does. The answer is not used.
    int answer = 1;
    shell::PopupDialogImplBase::ShowPopup(MainWindow(), new shell::PopupDialog(&answer, text.c_str(), shell::PopupDialog::kNotice),
                                          true);
}

void MyPhoneSumUI::OnUpgradeFailed(WPARAM, LPARAM lParam) {
    // Owns the posted text until the function returns, so the string handed to the dialog stays
    // valid during the modal call.
    const auto text = TakePayload<std::wstring>(lParam);
    if (!text) return;
    int answer = 1;
    shell::PopupDialogImplBase::ShowPopup(
        MainWindow(), new shell::PopupDialog(&answer, text->c_str(), shell::PopupDialog::kNotice), true);
}

// An uninstall (or an install the phone reported by itself): every button of the app that shows
// it installed is computed again from the phone's app list, which already tells the change.
void MyPhoneSumUI::OnPhoneAppChangedOnUi(const DownloadTaskInfo& task) {
    if (!task.GetAppInfo()) return;
    // Only an installed mark is lowered. An app being installed keeps its state, and the refresh
    // below leaves its button alone.
    if (Matches(task, m_theOneApp) && m_theOneApp.installState == kInstalled) m_theOneApp.installState = kInstallable;
    // Goes through all cells instead of using FirstCellOf, so each cell that shows the app as
    // installed is corrected.
    for (UpgradeAppGridElementUI* cell : RecommendCells())
        if (Matches(task, cell->GetAppInfo()) && cell->GetAppInfo().installState == kInstalled)
            cell->SetInstallState(kInstallable);
    RefreshRecommendButtons();
    RefreshTheOneInstallButton();
}

bool MyPhoneSumUI::IsAppDownloading(const RecommandAppInfo& app) {
    const services::DownloadingTasksList& downloading = *SummaryDownloads().GetDownloadingTasksList();
    for (const std::string& id : downloading.GetTaskIds()) {
        DownloadTaskInfo task;
        // An id whose task cannot be found is passed over, as are failed tasks, which still stand
        // in the list. A task without a contentId does not count either, even if its package
        // matches.
        if (downloading.FindTask(id, task) && task.status != services::STATUS_DOWNLOAD_FAILED &&
            !task.contentId.empty() && Matches(task, app))
            return true;
    }
    return false;
}

bool MyPhoneSumUI::IsAppUpgradable(const RecommandAppInfo& app) {
    return AnyOf(AppsController().GetAppItems()->GetUpdatablePackages(), app);
}

bool MyPhoneSumUI::IsAppInstalled(const RecommandAppInfo& app) {
    return AnyOf(AppsController().GetAppItems()->GetInstalledPackages(), app);
}

namespace {

// The look a refresh gives the button of an app not installing or installed, with `install` as the
// text of the plain case; `downloading` tells whether the app has an unfinished download.
ButtonLook RefreshedLook(MyPhoneSumUI& page, const RecommandAppInfo& app, const wchar_t* install, bool& downloading) {
    // The order of the tests decides. A running download wins over the rest, and an available
    // upgrade wins over installed: an app found in both lists shows "更新" and stays clickable, not
    // a disabled "已安装". An app in none of the lists keeps the plain look with the given text.
    ButtonLook look = InstallLook(install);
    downloading = page.IsAppDownloading(app);
    if (downloading) {
        look.text = L"下载中";
        look.enabled = false;
    } else if (page.IsAppUpgradable(app)) {
        look = kUpgradeLook;
    } else if (page.IsAppInstalled(app)) {
        look.text = L"已安装";
        look.enabled = false;
    }
    return look;
}

bool IsBusy(int32_t state) { return state == kInstalling || state == kInstalled; }

}  // namespace

void MyPhoneSumUI::RefreshRecommendButtons() {
    for (UpgradeAppGridElementUI* cell : RecommendCells()) {
        // Installing and installed cells were marked by their events, and computing them here
        // would replace that text.
        if (IsBusy(cell->GetAppInfo().installState)) continue;
        bool downloading = false;
        const ButtonLook look = RefreshedLook(*this, cell->GetAppInfo(), L"安装", downloading);
        // Remembered so that ResetRecommendButtons leaves the cell alone in mode 0.
        if (downloading) cell->SetInstallState(kDownloading);
        Apply(look, cell->GetInstallButton());
    }
}

void MyPhoneSumUI::RefreshTheOneInstallButton() {
    if (m_theOneApp.size < 1 || IsBusy(m_theOneApp.installState)) return;
    // RefreshedLook works on the record type of the recommended cells, so the highlighted app's
    // keys are copied into a temporary one. The resulting state is therefore written back to
    // m_theOneApp, not to the copy.
    RecommandAppInfo app;
    app.appId = m_theOneApp.appId;
    app.packageName = m_theOneApp.packageName;
    app.installState = m_theOneApp.installState;
    bool downloading = false;
    const ButtonLook look = RefreshedLook(*this, app, L"一键安装", downloading);
    if (downloading) m_theOneApp.installState = kDownloading;
    Apply(look, m_recommendControls.install);
}

void MyPhoneSumUI::ResetRecommendButtons(int mode) {
    for (UpgradeAppGridElementUI* cell : RecommendCells()) {
        const int32_t state = cell->GetAppInfo().installState;
        if (mode != 0) {
            if (state != kInstalled) continue;
            cell->SetInstallState(kInstallable);
            return;
        }
        // Mode 0 gives the cells the plain install look without asking the lists, except for those
        // marked as downloading.
        if (state == kDownloading) continue;
        cell->SetInstallState(kInstallable);
        Apply(InstallLook(L"安装"), cell->GetInstallButton());
    }
}

void MyPhoneSumUI::ResetTheOneInstallButton(int mode) {
    if (m_theOneApp.size < 1) return;
    if (mode != 0) {
        // A mode other than 0 changes only the state and leaves the button to a following refresh;
        // mode 0 sets the button's plain look and keeps the state.
        if (m_theOneApp.installState == kInstalled) m_theOneApp.installState = kInstallable;
    } else if (m_theOneApp.installState != kDownloading) {
        Apply(InstallLook(L"一键安装"), m_recommendControls.install);
    }
}

void MyPhoneSumUI::RefreshInstallButtons() {
    // Each reset has to come before its refresh, because a refresh skips what is marked installed.
    // For a highlighted app that has since left the phone, the state goes from 2 to 0 and the
    // refresh then gives its button the plain "一键安装" look.
    ResetRecommendButtons(1);
    RefreshRecommendButtons();
    ResetTheOneInstallButton(1);
    RefreshTheOneInstallButton();
}

}  // namespace kesto::pages
