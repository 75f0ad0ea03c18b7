// The downloading tab's user actions and list upkeep (UI thread).
#include "pages/downloads/downloading_page.h"

#include "connection/bus/window_message_ids.h"
#include "foundation/log.h"
#include "pages/apps/control_switches.h"
#include "pages/apps/page_names.h"
#include "pages/downloads/downloading_item.h"
#include "pages/downloads/list_checks.h"
#include "platform/desktop/desktop_services.h"
#include "services/apps/phone_app_list.h"
#include "shell/app/post_helpers.h"
#include "shell/controls/multi_select_list.h"
#include "shell/controls/popup_dialog.h"

namespace kesto::pages {

using namespace DuiLib;
using kesto::shell::MultiSelectListUI;

namespace {

// Must stay equal to kRemoveClicked in the page's file: MessageHandler compares against that
// constant to know that the payload is a task ID string and not a task.
constexpr std::int32_t kRemoveClickedMessage = CONNECTING_DIALOG_SHOW;  // see downloading_page.cpp

// Both statuses mean there is no transfer left to stop, so the delete paths skip StopDownload for
// them and only take the row away.
bool IsFinished(int status) {
    return status == kesto::services::STATUS_DOWNLOADED || status == kesto::services::STATUS_DOWNLOAD_SUCCEEDED;
}

}  // namespace

// Handles two kinds of events: selection changes of the list, which refresh the check-all box and
// the tool buttons, and clicks, which are told apart by the sender's name. A missing sender gives
// an empty name that matches no button.
void DownloadingUI::Notify(TNotifyUI& msg) {
    const std::wstring type = msg.sType;
    const std::wstring sender = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    if (SameName(type.c_str(), DUI_MSGTYPE_ITEMSELECT) || SameName(type.c_str(), DUI_MSGTYPE_ITEMUNSELECT)) {
        if (msg.pSender && msg.pSender == list_) {
            UpdateCheckAll();
            UpdateButtons();
        }
        // Selection events end here even when another control sent them.
        return;
    }
    // This is not a click, so after the box is synchronised with the rows the next line leaves the
    // method.
    if (SameName(type.c_str(), kCheckAllSettled) && SameName(sender.c_str(), L"DownloadingListCheckAll")) UpdateCheckAll();
    if (!SameName(type.c_str(), DUI_MSGTYPE_CLICK)) return;
    if (SameName(sender.c_str(), L"downloading_openfolder")) OpenFolder();
    else if (SameName(sender.c_str(), L"download_start")) StartSelected();
    else if (SameName(sender.c_str(), L"download_pause")) PauseSelected();
    else if (SameName(sender.c_str(), L"download_terminate")) DeleteSelectedTasks();
    else if (SameName(sender.c_str(), L"DownloadingListCheckAll")) {
        ApplyCheckAll(list_, msg.pSender);
        UpdateButtons();
    } else if (SameName(sender.c_str(), L"btn_app_download_operation")) {
        ToggleTask(msg.pSender);
    } else if (SameName(sender.c_str(), L"btn_app_download_remove")) {
        DownloadTaskListItemUI* item = RowOf<DownloadTaskListItemUI>(msg.pSender);
        // Removal is posted instead of done here, so the row and its button are not taken away
        // while the button's own click is still being handled. The message carries the task ID,
        // not the row pointer, because the row may be gone when it arrives; RemoveOneTask then
        // finds nothing and returns.
        const HWND window = window_.load();
        if (item && window)
            PostMessageOwned(window, WM_DOWNLOAD_TASK_STATUS, kRemoveClickedMessage, std::make_unique<std::string>(item->GetTask().id));
    }
}

int DownloadingUI::GetTaskCount() const { return list_ ? list_->GetCount() : 0; }

// Linear search by task ID; the first match wins. A missing list counts as zero rows, so the
// result is then null.
DownloadTaskListItemUI* DownloadingUI::FindItem(const std::string& taskId) const {
    for (int i = 0; i < GetTaskCount(); ++i)
        if (DownloadTaskListItemUI* item = ListRowAt<DownloadTaskListItemUI>(list_, i); item && item->GetTask().id == taskId) return item;
    return nullptr;
}

// Collects row pointers up front so that callers may remove rows while looping. Indexes would
// shift: with rows 1 and 3 selected, removing row 1 moves the other to index 2.
std::vector<DownloadTaskListItemUI*> DownloadingUI::SelectedItems() const {
    std::vector<DownloadTaskListItemUI*> items;
    if (!list_) return items;
    for (int index : list_->GetSelection())
        if (DownloadTaskListItemUI* item = ListRowAt<DownloadTaskListItemUI>(list_, index)) items.push_back(item);
    return items;
}

void DownloadingUI::AddTaskItem(const DownloadTaskInfo& task) {
    if (!list_) return;
    auto* item = new DownloadTaskListItemUI();
    item->SetTask(task);
    item->SetListHeader(list_->GetHeader());
    if (list_->InsertItemAt(item, DownloadTaskListItemUI::kHeight, list_->GetCount()) < 0) return;
    // Refresh does nothing while the row has no owner list, so it has to follow the insertion.
    item->Refresh();
    UpdateCheckAll();
}

// Common way out for a row, whether the user deleted it or a message reported it finished or
// cancelled. The caller must not use `item` afterwards, and updates the empty view itself.
void DownloadingUI::RemoveItem(DownloadTaskListItemUI* item) {
    if (!list_ || !item) return;
    // RemoveOneTask may be waiting on its question for this very row; clearing the pointer tells
    // it that the row is gone.
    if (removing_ == item) removing_ = nullptr;
    list_->Remove(item);
    UpdateCheckAll();
    list_->RelayoutList();
    UpdateButtons();
    PostCountChanged();
}

void DownloadingUI::PostCountChanged() {
    const HWND window = window_.load();
    if (window) PostMessage(window, WM_APP_DOWNLOAD_EVENT, DOWNLOAD_DIALOG_DOWNLOADING_CHANGED, 0);
}

void DownloadingUI::UpdateButtons() {
    // Only the number of selected rows counts, not their status, so all three buttons switch
    // together.
    const bool any = list_ && list_->GetSelectedCount() > 0;
    for (const wchar_t* name : {L"download_start", L"download_pause", L"download_terminate"}) EnableControl(FindSubControl(name), any);
}

void DownloadingUI::UpdateCheckAll() { SyncCheckAll(list_, FindSubControl(L"DownloadingListCheckAll")); }

void DownloadingUI::UpdateEmptyView() {
    const bool rows = GetTaskCount() > 0;
    ShowControl(list_, rows);
    ShowControl(FindSubControl(L"DownloadingListCheckAll"), rows);  // it sits on the list's header
    ShowControl(empty_, !rows);
}

void DownloadingUI::OpenFolder() {
    const std::wstring folder = manager_ ? manager_->GetDownloadFolder() : std::wstring();
    if (!folder.empty()) kesto::platform::Desktop().Open(folder);
}

void DownloadingUI::StartSelected() {
    for (DownloadTaskListItemUI* item : SelectedItems()) {
        // Works on a copy and reads it back after the call, so that a status the manager sets in
        // it reaches the row.
        DownloadTaskInfo task = item->GetTask();
        manager_->StartDownload(task);
        item->SetStatus(task.status);
        item->Refresh();
    }
}

void DownloadingUI::PauseSelected() {
    for (DownloadTaskListItemUI* item : SelectedItems()) {
        // The row's status is not set here. It turns to paused when OnStatusChangedMessage
        // receives a task with STATUS_PAUSED.
        manager_->PauseDownload(item->GetTask());
        item->Refresh();
    }
}

void DownloadingUI::ToggleTask(CControlUI* button) {
    if (!button || !button->GetInterface(L"Button") || !manager_) return;
    // Disabled for the length of the manager call and enabled again at the end, even when the
    // button sits in no row.
    button->SetEnabled(false);
    if (DownloadTaskListItemUI* item = RowOf<DownloadTaskListItemUI>(button)) {
        DownloadTaskInfo task = item->GetTask();
        // Only a running download is paused; with any other status, such as paused, failed or
        // waiting, the button starts it.
        if (task.status == kesto::services::STATUS_DOWNLOADING) {
            manager_->PauseDownload(task);
        } else {
            manager_->StartDownload(task);
            item->SetStatus(task.status);
        }
        item->Refresh();
    }
    button->SetEnabled(true);
}

bool DownloadingUI::AskToDelete(const wchar_t* question) {
    // Only 0 means yes. Starting at 1 makes a dialog that closes without writing an answer count
    // as no.
    int answer = 1;
    auto* dialog = new kesto::shell::PopupDialog(&answer, question, kesto::shell::PopupDialog::kQuestion);
    kesto::shell::PopupDialogImplBase::ShowPopup(window_.load(), dialog, true);
    return answer == 0;
}

void DownloadingUI::RemoveOneTask(const std::string& taskId) {
    // The row is remembered in a member, not just a local, because messages can remove it while
    // the question is open.
    removing_ = FindItem(taskId);
    if (!removing_) return;
    CControlUI* button = removing_->FindSubControl(L"btn_app_download_remove");
    EnableControl(button, false);
    const bool yes = AskToDelete(L"您确定删除此任务吗？");  // this row's task, whatever else is ticked
    if (!removing_) return;  // the row left the list while the question was open
    EnableControl(button, true);
    // The member is cleared before acting, so it does not outlast this question on either answer.
    DownloadTaskListItemUI* item = removing_;
    removing_ = nullptr;
    if (!yes) return;
    // An unfinished task is stopped while its row still holds the task. A cancelled message
    // arriving later finds no row and only updates the empty view.
    if (!IsFinished(item->GetTask().status)) manager_->StopDownload(item->GetTask());
    RemoveItem(item);
    UpdateEmptyView();
}

void DownloadingUI::DeleteSelectedTasks() {
    if (!list_ || list_->GetSelectedCount() == 0) {
        KLOG_DEBUG("no selected downloading application items!");
        return;
    }
    if (!AskToDelete(L"您确定删除选中的任务吗？")) return;
    // The selection is read after the question is answered, so rows that left the list meanwhile
    // are not touched.
    for (DownloadTaskListItemUI* item : SelectedItems()) {
        // `task` refers into the row, so StopDownload and the logging must come before RemoveItem.
        // A finished task is not stopped, yet its row goes too.
        const DownloadTaskInfo& task = item->GetTask();
        if (IsFinished(task.status)) {
            KLOG_DEBUG("can't terminate the %d download task!", task.status);
        } else {
            KLOG_DEBUG("to stop the download task!");
            manager_->StopDownload(task);
        }
        RemoveItem(item);
    }
    // Carries the number of rows left: deleting two of five sends 3.
    kesto::shell::PostToMainWindow(ASYNC_UM_CONNECTING_DIALOG, DOWNLOADING_TASK_SUCCEEDED, GetTaskCount());
    UpdateCheckAll();
    UpdateButtons();
    UpdateEmptyView();
    PostCountChanged();
}

}  // namespace kesto::pages
