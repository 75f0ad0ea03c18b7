// The downloaded tabs' user actions and list upkeep (UI thread).
#include "pages/downloads/downloaded_apps_page.h"

#include "connection/bus/window_message_ids.h"
#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "pages/apps/apps_manager.h"
#include "pages/apps/control_switches.h"
#include "pages/apps/page_names.h"
#include "pages/downloads/download_pages_context.h"
#include "pages/downloads/downloaded_app_row.h"
#include "pages/downloads/downloaded_prompts.h"
#include "pages/downloads/downloading_item.h"
#include "pages/downloads/list_checks.h"
#include "platform/desktop/desktop_services.h"
#include "services/apps/apps_manager_controller.h"
#include "shell/app/post_helpers.h"
#include "shell/controls/multi_select_list.h"
#include "shell/controls/popup_dialog.h"
#include "shell/dialogs/notice_dialogs.h"

namespace kesto::pages {

using namespace DuiLib;
using kesto::shell::PopupDialogImplBase;
using namespace kesto::services;

// Besides the controls' own notices this receives the phone's connect and disconnect notices. The
// list is loaded when the window is initialised and again at each connect.
void DownloadedAppsPage::Notify(TNotifyUI& msg) {
    const std::wstring type = msg.sType;
    const std::wstring sender = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    if (SameName(type.c_str(), DUI_MSGTYPE_WINDOWINIT)) {
        if (category_ == "software") KLOG_DEBUG("post load downloaded list when initialize the windows!");
        // Returns before the list is there: the manager reports through OnDownloadedListLoaded,
        // which posts the code that runs LoadList on the UI thread. The manager is null until Init
        // has finished.
        if (manager_) manager_->LoadTasksAsync(category_, false);
    } else if (SameName(type.c_str(), DUI_MSGTYPE_ITEMSELECT) || SameName(type.c_str(), DUI_MSGTYPE_ITEMUNSELECT)) {
        if (msg.pSender && msg.pSender == list_) {
            UpdateCheckAll();
            UpdateButtons();
        }
    } else if (SameName(type.c_str(), L"user_message_connected")) {
        SetConnected(true);
        if (manager_) manager_->LoadTasksAsync(category_, false);
    } else if (SameName(type.c_str(), L"user_message_disconnected")) {
        // Without a phone the install states no longer hold, so the rows go back to merely
        // downloaded. This comes before SetConnected, whose UpdateButtons reads the row states.
        for (int i = 0; i < GetItemCount(); ++i) RowAt(i)->SetState(STATUS_DOWNLOADED);
        UpdateListVisibility();
        SetConnected(false);
    } else if (SameName(type.c_str(), DUI_MSGTYPE_CLICK)) {
        OnClick(msg, sender);
    } else if (SameName(type.c_str(), kCheckAllSettled) && msg.pSender == checkAll_) {
        UpdateCheckAll();
    }
}

// The four page buttons are compared with names from kind_, because the two skins name them
// differently. The check box and the row buttons have the same names on both tabs.
void DownloadedAppsPage::OnClick(TNotifyUI& msg, const std::wstring& sender) {
    if (sender == kind_.openFolderButton) OpenFolder();
    else if (sender == kind_.installButton) {
        // Without a phone this same button reads "连接", so the click opens the connect wizard.
        if (connected_) InstallSelected();
        else kesto::shell::PostToMainWindow(ASYNC_UM_SHOW_CONNECT_WIZARD, 0, 0);
    } else if (sender == kind_.deleteButton) DeleteSelected();
    else if (sender == kind_.refreshButton) {
        if (manager_) manager_->LoadTasksAsync(category_, true);
    } else if (sender == L"DownloadedListCheckAll") {
        ApplyCheckAll(list_, msg.pSender);
        UpdateButtons();
    } else if (sender == L"btn_downloaded_app_install") {
        if (!connected_) kesto::shell::PostToMainWindow(ASYNC_UM_SHOW_CONNECT_WIZARD, 0, 0);
        else InstallRow(RowOf<DownloadedAppsListItemUI>(msg.pSender));
    } else if (sender == L"btn_downloaded_app_delete") {
        // RowOf leads from the pressed button to its row; DeleteRow, like InstallRow, ignores a
        // null row.
        DeleteRow(RowOf<DownloadedAppsListItemUI>(msg.pSender));
    }
}

void DownloadedAppsPage::SetConnected(bool connected) {
    // Set first, because UpdateButtons picks the install button's text from it.
    connected_ = connected;
    UpdateButtons();
}

DownloadedAppsListItemUI* DownloadedAppsPage::RowAt(int index) const { return ListRowAt<DownloadedAppsListItemUI>(list_, index); }

// Walks the rows, as rows_ is keyed by package and not by task id.
DownloadedAppsListItemUI* DownloadedAppsPage::FindRow(const std::string& taskId) const {
    for (int i = 0; i < GetItemCount(); ++i)
        if (DownloadedAppsListItemUI* row = RowAt(i); row && row->GetTaskInfo().id == taskId) return row;
    return nullptr;
}

// The map's pointers do not own the rows. An entry has to go before its row leaves the list, as
// LoadList and RemoveItem see to.
DownloadedAppsListItemUI* DownloadedAppsPage::RowOfPackage(const std::string& package) const {
    auto found = rows_.find(package);
    return found == rows_.end() ? nullptr : found->second;
}

// Returns pointers and not indexes, so a caller can remove rows while walking the result: removing
// row 2 would shift the index of each row after it.
std::vector<DownloadedAppsListItemUI*> DownloadedAppsPage::SelectedRows() const {
    std::vector<DownloadedAppsListItemUI*> rows;
    if (!list_) return rows;
    std::vector<int> selection = list_->GetSelection();
    // Puts the rows in list order, whatever order they were selected in.
    std::sort(selection.begin(), selection.end());
    for (int index : selection)
        if (DownloadedAppsListItemUI* row = RowAt(index)) rows.push_back(row);
    return rows;
}

// ---- the list ------------------------------------------------------------------------------

void DownloadedAppsPage::LoadList() {
    // Emptied before the list is, so that no entry points to a removed row.
    rows_.clear();
    if (list_) {
        list_->RemoveAll();
        list_->RelayoutList();
    }
    UpdateListVisibility();
    if (category_ == "software") PostCountChanged();
    const HWND window = window_.load();
    if (!manager_ || !window) return;
    const DownloadedTasksList& downloaded = *manager_->GetDownloadedTasksList();
    for (const std::string& id : downloaded.GetTaskIds(category_)) {
        DownloadTaskInfo task = downloaded.FindTask(id);
        // Entries without an id or filed under another category get no row.
        if (task.id.empty() || task.category != category_) continue;
        // No row is made here. Each task travels as its own message and reaches AddItem through
        // OnTaskMessage, so the UI thread can handle other messages in between. The message owns
        // the task, which must not be used after the move.
        PostMessageOwned(window, WM_APP_DOWNLOAD_EVENT, DOWNLOADED_TASK_LISTED, std::make_unique<DownloadTaskInfo>(std::move(task)));
    }
    // Posted last, so that the rows exist by the time the phone's install states are applied to
    // them. The tab's code in lParam keeps the other tab from acting on it.
    PostMessage(window, WM_APP_DOWNLOAD_EVENT, DOWNLOADED_REFRESH_INSTALL_STATES, kind_.code);
}

// One match out of task id, content id and package name is enough, and empty values never match. A
// new download of a listed package thus counts as listed even under another id.
bool DownloadedAppsPage::IsListed(const DownloadTaskInfo& task) const {
    const AppInfo* app = task.GetAppInfo();
    if (!app) return false;
    for (int i = 0; i < GetItemCount(); ++i) {
        const DownloadedAppsListItemUI* row = RowAt(i);
        const AppInfo* listed = row ? row->GetTaskInfo().GetAppInfo() : nullptr;
        if (!listed) continue;
        const DownloadTaskInfo& own = row->GetTaskInfo();
        if ((!own.id.empty() && own.id == task.id) || (!own.contentId.empty() && own.contentId == task.contentId) ||
            (!listed->packageName.empty() && listed->packageName == app->packageName))
            return true;
    }
    return false;
}

void DownloadedAppsPage::AddItem(const DownloadTaskInfo& task) {
    if (list_) {
        auto* row = new DownloadedAppsListItemUI(AppsController().GetAppItems());
        row->SetTaskInfo(task);
        row->SetListHeader(list_->GetHeader());
        // A negative result means that the list did not take the row; only a row it took is
        // entered in rows_ and reported as a change of count.
        if (list_->InsertItemAt(row, DownloadedAppsListItemUI::kHeight, 0) >= 0) {
            rows_[row->GetPackage()] = row;
            PostCountChanged();
        }
    }
    UpdateListVisibility();
}

void DownloadedAppsPage::RemoveItem(DownloadedAppsListItemUI* row) {
    if (!list_ || !row) return;
    auto found = rows_.find(row->GetPackage());
    // The entry is erased only if it still points to this row, as another row with the same
    // package may have replaced it. This has to precede Remove, after which the row must be
    // treated as gone.
    if (found != rows_.end() && found->second == row) rows_.erase(found);
    list_->Remove(row);
    UpdateListVisibility();
}

void DownloadedAppsPage::UpdateListVisibility() { ShowListOrEmpty(list_, checkAll_, empty_); }

void DownloadedAppsPage::UpdateCheckAll() { SyncCheckAll(list_, checkAll_); }

void DownloadedAppsPage::UpdateButtons() {
    const std::vector<DownloadedAppsListItemUI*> selected = SelectedRows();
    // One selected row that is not installed is enough: with three selected and two installed the
    // button is enabled, and InstallSelected passes over those two. With all three installed it is
    // disabled.
    const bool installable = std::any_of(selected.begin(), selected.end(), [](const DownloadedAppsListItemUI* row) {
        return row->GetTaskInfo().status != STATUS_INSTALLED;
    });
    if (install_) {
        install_->SetText(connected_ ? L"安装" : L"连接");
        install_->SetEnabled(installable);
    }
    EnableControl(delete_, !selected.empty());
}

void DownloadedAppsPage::PostCountChanged() {
    const HWND window = window_.load();
    if (window) PostMessage(window, WM_APP_DOWNLOAD_EVENT, DOWNLOAD_DIALOG_DOWNLOADED_CHANGED, 0);
}

// Only raises rows to installed. The way back goes through a package-removed message or a
// disconnect, so rows missing from the phone's list keep their state here.
void DownloadedAppsPage::RefreshInstallStates() {
    const bool software = category_ == "software";
    if (software) KLOG_DEBUG("handle application available information...");
    // Without a ready phone the app list says nothing about the rows, so they are left alone.
    if (!IsPhoneReady()) return;
    if (software) KLOG_DEBUG("device connection is ok! ready to process applications status.");
    const std::vector<std::string> packages = AppsController().GetAppItems()->GetInstalledPackages();
    if (packages.empty() && software) KLOG_DEBUG("The installed applications list is empty!");
    for (const std::string& package : packages)
        if (DownloadedAppsListItemUI* row = RowOfPackage(package)) row->SetState(STATUS_INSTALLED);
    UpdateButtons();
}

// ---- actions -------------------------------------------------------------------------------

void DownloadedAppsPage::InstallRow(DownloadedAppsListItemUI* row) {
    if (!row || !manager_) return;
    // The manager gets the row's own task, not a copy, so a status it sets there is read back on
    // the next line and shown at once.
    manager_->StartInstall(&row->GetTaskInfo());
    row->SetState(row->GetTaskInfo().status);
}

void DownloadedAppsPage::InstallSelected() {
    for (DownloadedAppsListItemUI* row : SelectedRows()) {
        // Installed rows are passed over here even when the download is newer; such a row is
        // installed again with its own button.
        if (row->GetTaskInfo().status == STATUS_INSTALLED) {
            KLOG_DEBUG("ignore an application to install - %s", kesto::UnicodeToUtf8(row->GetTaskInfo().title).c_str());
            continue;
        }
        InstallRow(row);
    }
    UpdateButtons();
}

// A file that cannot be deleted keeps its row (and the manager its record); the user is told.
void DownloadedAppsPage::DeleteRow(DownloadedAppsListItemUI* row) {
    if (!row || !manager_) return;
    // The file and record go first and the row follows only on success. After RemoveItem the row
    // pointer must not be used; the updates below work from the list.
    if (manager_->GetDownloadedTasksList()->DeleteTask(row->GetTaskInfo())) {
        RemoveItem(row);
    } else {
        TellDeleteFailed(window_.load());
    }
    UpdateCheckAll();
    UpdateButtons();
    UpdateListVisibility();
    PostCountChanged();
}

void DownloadedAppsPage::DeleteSelected() {
    if (!list_) return;
    if (list_->GetSelectedCount() == 0) {
        KLOG_DEBUG("no selected downloaded application items!");
        return;
    }
    // The selection is collected after the answer, so no row pointers are held while the prompt is
    // open.
    if (!AskToDeleteDownloaded(window_.load(), L"您确定删除选中的应用吗？")) return;
    bool failed = false;
    for (DownloadedAppsListItemUI* row : SelectedRows()) {
        // A row being installed is kept and does not count as a failure.
        if (row->GetTaskInfo().status == STATUS_INSTALLING) continue;
        if (manager_->GetDownloadedTasksList()->DeleteTask(row->GetTaskInfo())) RemoveItem(row);
        else failed = true;
    }
    UpdateCheckAll();
    UpdateButtons();
    list_->RelayoutList();
    UpdateListVisibility();
    PostCountChanged();
    // Told once, after the loop, however many files could not be deleted.
    if (failed) TellDeleteFailed(window_.load());
}

void DownloadedAppsPage::OpenFolder() {
    const std::wstring folder = manager_ ? manager_->GetStorageFolder(category_) : std::wstring();
    // An empty folder name, as when there is no manager yet, makes the click do nothing.
    if (!folder.empty()) kesto::platform::Desktop().Open(folder);
}

void DownloadedAppsPage::ShowOneKeyTip() {
    PopupDialogImplBase::ShowPopup(window_.load(), new kesto::shell::OneKeyInstallTipDialog(), true);
}

}  // namespace kesto::pages
