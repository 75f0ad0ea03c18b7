// The title band's download display: the badge with the number of active downloads, the
// download-manager button's picture, the progress bar showing one downloading task at a time
// (the next one every 3 seconds) and the download manager dialog the button opens.
//
// The download manager calls the handler on its own threads; those calls only read its list and
// post: a task to show travels as a copy in 2924/20065, so the UI thread never reads a record a
// download thread writes. The 3-second tick is a window timer on the kit's clock, armed on the UI
// thread whenever active tasks are counted.

#include <algorithm>
#include <memory>
#include <string>

#include "foundation/log.h"
#include "platform/ui/ui_gif.h"
#include "services/apps/phone_app_list.h"
#include "services/download/downloading_tasks_list.h"
#include "shell/app/shell_registry.h"
#include "shell/app/ui_poster.h"
#include "shell/controls/popup_dialog_impl_base.h"
#include "shell/mainwnd/kesto_phone_helper_wnd.h"

namespace kesto::shell {

using namespace DuiLib;

namespace {

constexpr UINT kDownloadTickTimer = 0x4454;  // the window's own timer id
constexpr UINT kDownloadTickMs = 3000;
constexpr int kShortNameUnits = 5;

// "正在下载%s ...%d%%" and "%s 下载失败" of a task name of any length.
std::wstring DownloadingText(const std::wstring& name, int percent) {
    return L"正在下载" + name + L" ..." + std::to_wstring(percent) + L"%";
}

std::wstring FailedText(const std::wstring& name) { return name + L" 下载失败"; }

}  // namespace

// ----- the handler (download threads) -----

void KestoPhoneHelperWnd::OnTaskCreated(const DownloadTaskInfo&) {
    downloadAnimationRequested_ = true;  // shown by the refresh below
    PostToSelf(WM_DOWNLOAD_TASK_STATUS, DOWNLOAD_STATUS_REFRESH);
}

void KestoPhoneHelperWnd::OnTaskWaiting(const DownloadTaskInfo&) { PostToSelf(WM_DOWNLOAD_TASK_STATUS, DOWNLOAD_STATUS_REFRESH); }

void KestoPhoneHelperWnd::OnTaskStarted(const DownloadTaskInfo&) {
    RefreshDownloadingText(true);
    PostToSelf(WM_DOWNLOAD_TASK_STATUS, DOWNLOAD_STATUS_REFRESH);  // arms the tick when tasks are active
}

void KestoPhoneHelperWnd::OnTaskProgress(const DownloadTaskInfo& task) {
    {
        std::lock_guard<std::mutex> lock(shownTaskMutex_);
        if (shownTaskId_.empty() || shownTaskId_ != task.id) return;
        shownTask_ = task;
    }
    PostShownTask(task);
}

void KestoPhoneHelperWnd::OnTaskSucceeded(const DownloadTaskInfo&) {
    PostToSelf(WM_DOWNLOAD_TASK_STATUS, DOWNLOAD_STATUS_REFRESH);
    RefreshDownloadingText(false);
}

void KestoPhoneHelperWnd::OnTaskFailed(const DownloadTaskInfo& task) {
    {
        std::lock_guard<std::mutex> lock(shownTaskMutex_);
        shownTask_ = task;
    }
    PostShownTask(task);
    RefreshDownloadingText(false);
}

void KestoPhoneHelperWnd::OnTaskStatusChanged(const DownloadTaskInfo&) {
    PostToSelf(WM_DOWNLOAD_TASK_STATUS, DOWNLOAD_STATUS_REFRESH);
    RefreshDownloadingText(false);
}

void KestoPhoneHelperWnd::OnTaskCanceled(const DownloadTaskInfo&) {
    PostToSelf(WM_DOWNLOAD_TASK_STATUS, DOWNLOAD_STATUS_REFRESH);
    RefreshDownloadingText(false);
}

void KestoPhoneHelperWnd::PostShownTask(const DownloadTaskInfo& task) {
    PostToUiWindow(postTarget_, WM_DOWNLOAD_TASK_STATUS, DOWNLOAD_STATUS_SHOW, std::make_unique<DownloadTaskInfo>(task));
}

void KestoPhoneHelperWnd::RefreshDownloadingText(bool restart) {
    services::DownloadingTasksList* tasks = services_->DownloadingTasks();
    if (!tasks) return;
    if (tasks->CountActiveTasks() == 0) {
        PostToSelf(WM_DOWNLOAD_TASK_STATUS, DOWNLOAD_STATUS_REFRESH);
        PostToSelf(WM_DOWNLOAD_TASK_STATUS, DOWNLOAD_STATUS_SHOW);
        return;
    }
    DownloadTaskInfo shown;
    {
        std::lock_guard<std::mutex> lock(shownTaskMutex_);
        DownloadTaskInfo next;
        if (tasks->GetNextDownloadingTask(restart ? std::string() : shownTaskId_, next) && !next.id.empty()) {
            shownTaskId_ = next.id;
            shownTask_ = next;
        }
        shown = shownTask_;  // none downloading (only waiting ones): the one shown stays
    }
    PostShownTask(shown);
}

// ----- the display (UI thread) -----

void KestoPhoneHelperWnd::ShowDownloadProgress(const DownloadTaskInfo* task) {
    auto* bar = dynamic_cast<CProgressUI*>(downloadTasks_);
    if (!bar) return;
    if (!task) {
        bar->SetVisible(false);
        bar->SetText(L"");
        bar->SetToolTip(L"");
        return;
    }
    bar->SetVisible(true);
    const std::wstring shortName = Utf16Prefix(task->title, kShortNameUnits);
    if (task->status == services::STATUS_DOWNLOAD_FAILED) {
        bar->SetText(FailedText(shortName).c_str());
        bar->SetToolTip(FailedText(task->title).c_str());
    } else {
        const float fraction = task->progress >= 0 ? std::min(task->progress, 1.0f) : 0.0f;  // NaN reads as 0
        const int percent = static_cast<int>(fraction * 100);
        bar->SetValue(percent);
        bar->SetText(DownloadingText(shortName, percent).c_str());
        bar->SetToolTip(DownloadingText(task->title, percent).c_str());
    }
    services::DownloadingTasksList* tasks = services_->DownloadingTasks();
    int failed = 0;
    if (tasks && !tasks->HasActiveTasks(&failed) && failed != 0) {
        const std::wstring summary = std::to_wstring(failed) + L"个任务下载失败";
        bar->SetText(summary.c_str());
        bar->SetToolTip(summary.c_str());
    }
}

void KestoPhoneHelperWnd::UpdateDownloadCountBadge() {
    services::DownloadingTasksList* tasks = services_->DownloadingTasks();
    const int active = tasks ? tasks->CountActiveTasks() : 0;
    KLOG_DEBUG("Main UI: have %d application downloading tasks!", active);
    if (downloadCount_) {
        downloadCount_->SetVisible(active != 0);
        downloadCount_->SetText(std::to_wstring(active).c_str());
    }
    SetControlVisible(downloadTasks_, active != 0);
    if (downloadManagerButton_)
        downloadManagerButton_->SetAttribute(L"foreimage", active != 0 ? L"button_download_manager_bg1.png" : L"button_download_manager_bg.png");
    if (active != 0) ArmDownloadTick();
    if (downloadAnimationRequested_.exchange(false)) PlayDownloadAnimation();
}

// The animation plays once from its first frame and hides itself at its end (OnGifEvent); one
// that cannot play (no frames) is not left standing.
void KestoPhoneHelperWnd::PlayDownloadAnimation() {
    auto* gif = dynamic_cast<CGifAnimUI*>(downloadAnimation_);
    if (!gif) {
        SetControlVisible(downloadAnimation_, true);
        return;
    }
    gif->SetLoop(false);
    gif->StopGif();
    gif->SetVisible(true);
    gif->PlayGif();
    if (!gif->IsPlaying()) gif->SetVisible(false);
}

void KestoPhoneHelperWnd::ArmDownloadTick() {
    if (downloadTickArmed_) return;
    downloadTickArmed_ = SetTimer(m_hWnd, kDownloadTickTimer, kDownloadTickMs) != 0;
}

bool KestoPhoneHelperWnd::OnDownloadTimer(WPARAM timer) {
    if (timer != kDownloadTickTimer) return false;
    KillTimer(m_hWnd, kDownloadTickTimer);
    downloadTickArmed_ = false;
    PostToSelf(WM_APP_DOWNLOAD_EVENT, DOWNLOAD_TICK);
    return true;
}

void KestoPhoneHelperWnd::OnDownloadTick() {
    RefreshDownloadingText(false);
    services::DownloadingTasksList* tasks = services_->DownloadingTasks();
    if (tasks && tasks->CountActiveTasks() != 0) ArmDownloadTick();
}

void KestoPhoneHelperWnd::ToggleDownloadDialog(bool show) {
    if (downloadDialog_ && !IsWindow(downloadDialog_->GetHWND())) downloadDialog_ = nullptr;  // its loop is ending
    if (GetVisibleDownloadDialog()) {
        if (show) return;
        downloadDialog_->Close(0);  // its modal loop ends and forgets it
        return;
    }
    if (!show || downloadDialog_) return;
    auto* dialog = dynamic_cast<PopupDialogImplBase*>(ShellRegistry::Instance().MakeDownloadDialog());
    if (!dialog) return;
    downloadDialog_ = dialog;
    const std::shared_ptr<bool> alive = alive_;
    PopupDialogImplBase::ShowPopup(m_hWnd, dialog, true);  // the dialog is deleted when it returns
    if (*alive && downloadDialog_ == dialog) downloadDialog_ = nullptr;
}

void KestoPhoneHelperWnd::NotifyDownloadDialog(LPCTSTR type) {
    if (GetVisibleDownloadDialog()) PopupDialogImplBase::NotifyPopup(dynamic_cast<PopupDialogImplBase*>(downloadDialog_), type, 0, 0, false);
}

HWND KestoPhoneHelperWnd::GetVisibleDownloadDialog() const {
    if (!downloadDialog_) return 0;
    const HWND dialog = downloadDialog_->GetHWND();
    return IsWindow(dialog) && IsWindowVisible(dialog) ? dialog : 0;
}

}  // namespace kesto::shell
