/*
 * Carries download events from the manager's threads to the rows of the downloading tab. Init
 * builds the layout, registers the page as listener and asks for the unfinished tasks. Listener
 * calls go through Post to the page's window, where MessageHandler takes the payload back and
 * OnTaskMessage updates the row found by task ID. Rows may vanish between posting and handling, so
 * handlers accept that no row is found.
 */
#include "pages/downloads/downloading_page.h"

#include "connection/bus/window_message_ids.h"
#include "foundation/log.h"
#include "pages/downloads/download_pages_context.h"
#include "pages/downloads/downloading_item.h"
#include "services/apps/phone_app_list.h"
#include "shell/app/post_helpers.h"
#include "shell/controls/multi_select_list.h"

namespace kesto::pages {

using namespace DuiLib;
using kesto::services::DownloadManager;
using kesto::services::kLoadNotFinishedTasks;
using kesto::shell::MultiSelectListUI;

namespace {

// A row's remove button, posted to the page itself with the row's task ID; the value is the one
// the connecting dialog's "show" code uses in its own message.
constexpr std::int32_t kRemoveClicked = CONNECTING_DIALOG_SHOW;

}  // namespace

DownloadingUI::~DownloadingUI() {
    // manager_ is set only once the layout has been built, so null means nothing was registered
    // and nothing needs undoing.
    if (!manager_) return;
    manager_->RemoveDownloadTaskStatusHandler(this);
    manager_->RemoveLoadDownloadingListHandler(this);
    // The load of unfinished tasks stays registered until cancelled; a new dialog loads anew.
    manager_->CancelLoadTask(kLoadNotFinishedTasks);
}

void DownloadingUI::Init() {
    BasicPanel::Init();
    // A page that already has children is built and registered; a second Init must not do either
    // again.
    if (GetCount() > 0) return;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(L"Downloading.xml", L"xml", this, m_pManager, nullptr);
    // Leaving here keeps manager_ null, so a page without a layout gets no events.
    if (!root) {
        RemoveAll();
        return;
    }
    Add(root);
    list_ = dynamic_cast<MultiSelectListUI*>(FindSubControl(L"DownloadingTasksList"));
    empty_ = FindSubControl(L"DownloadingListEmpty");
    // Has to be set before the listeners are added, because Post drops events while the window is
    // 0.
    window_ = m_pManager ? m_pManager->GetPaintWindow() : 0;
    UpdateEmptyView();
    UpdateButtons();
    manager_ = &PagesDownloadManager();
    manager_->AddDownloadTaskStatusHandler(kesto::services::kDownloadingCategory, this);
    manager_->AddLoadDownloadingListHandler(this);
    // Started last, so the page is already listening when the load reports that it has finished.
    manager_->LoadTasksAsync(kLoadNotFinishedTasks, false);
}

CControlUI* DownloadingUI::CreateControl(LPCTSTR pstrClass) {
    // Init casts the list control to MultiSelectListUI; this tag has to create that class, or
    // list_ would be null.
    if (std::wstring(pstrClass) == L"CommonCIList") return new MultiSelectListUI();
    return nullptr;
}

// ---- listener calls (manager threads) -------------------------------------------------------

void DownloadingUI::Post(std::int32_t code, const DownloadTaskInfo& task) {
    // window_ is atomic because manager threads read it here while Init writes it on the UI
    // thread. The payload belongs to the message until MessageHandler takes it.
    const HWND window = window_.load();
    if (window) PostMessageOwned(window, WM_DOWNLOAD_TASK_STATUS, code, std::make_unique<DownloadTaskInfo>(task));
}

void DownloadingUI::OnTaskCreated(const DownloadTaskInfo& task) { Post(DOWNLOADING_TASK_CREATED, task); }
void DownloadingUI::OnTaskWaiting(const DownloadTaskInfo& task) { Post(DOWNLOADING_TASK_WAITING, task); }
void DownloadingUI::OnTaskStarted(const DownloadTaskInfo& task) { Post(DOWNLOADING_TASK_STARTED, task); }
void DownloadingUI::OnTaskProgress(const DownloadTaskInfo& task) { Post(DOWNLOADING_TASK_PROGRESS, task); }
void DownloadingUI::OnTaskSucceeded(const DownloadTaskInfo& task) { Post(DOWNLOADING_TASK_SUCCEEDED, task); }
void DownloadingUI::OnTaskFailed(const DownloadTaskInfo& task) { Post(DOWNLOADING_TASK_FAILED, task); }
void DownloadingUI::OnTaskStatusChanged(const DownloadTaskInfo& task) { Post(DOWNLOADING_TASK_STATUS_CHANGED, task); }
void DownloadingUI::OnTaskCanceled(const DownloadTaskInfo& task) { Post(DOWNLOADING_TASK_CANCELED, task); }
void DownloadingUI::OnUpdateAppIcon(const DownloadTaskInfo& task) { Post(DOWNLOADING_TASK_ICON, task); }

void DownloadingUI::OnDownloadingListLoaded() {
    // No payload: the UI thread reads the finished list from the manager itself in
    // FillFromDownloadingList.
    const HWND window = window_.load();
    if (window) PostMessage(window, WM_DOWNLOAD_TASK_STATUS, DOWNLOADING_LIST_LOADED, 0);
}

// ---- messages (UI thread) -------------------------------------------------------------------

LRESULT DownloadingUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    if (uMsg != WM_DOWNLOAD_TASK_STATUS) return 0;
    bHandled = true;
    const auto code = static_cast<std::int32_t>(wParam);
    // The code decides the payload's type, so the order matters. The loaded message has none and
    // the remove click carries a string; both must be sorted out before the last branch, which
    // takes lParam as a DownloadTaskInfo.
    if (code == DOWNLOADING_LIST_LOADED) FillFromDownloadingList();
    else if (code == kRemoveClicked) {
        if (auto id = TakePayload<std::string>(lParam)) RemoveOneTask(*id);
    } else if (auto task = TakePayload<DownloadTaskInfo>(lParam)) {
        OnTaskMessage(code, *task);
    }
    return 0;
}

void DownloadingUI::OnTaskMessage(std::int32_t code, const DownloadTaskInfo& task) {
    switch (code) {
    case DOWNLOADING_TASK_CREATED:
        // Tasks with control 1 or 3 get no row here; the shared code below then finds no row and
        // leaves the list as it is.
        if (task.control != 3 && task.control != 1) {
            AddTaskItem(task);
            PostCountChanged();
        }
        // A new row goes on to the status update, and the empty view gives way to the list, which
        // AddTaskItem does not do by itself.
        [[fallthrough]];
    case DOWNLOADING_TASK_WAITING:
    case DOWNLOADING_TASK_STARTED:
        UpdateTaskStatus(task);
        UpdateEmptyView();
        break;
    case DOWNLOADING_TASK_PROGRESS: OnTaskProgressMessage(task); break;
    case DOWNLOADING_TASK_SUCCEEDED:
        KLOG_DEBUG("enter DownloadingUI::OnDownloadCompleted......");
        RemoveFinishedItem(task.id);
        UpdateEmptyView();
        break;
    case DOWNLOADING_TASK_FAILED:
        KLOG_DEBUG("enter DownloadingUI::OnDownloadFailed......");
        // A failed task keeps its row, where Refresh offers the retry button.
        UpdateTaskStatus(task);
        break;
    case DOWNLOADING_TASK_STATUS_CHANGED: OnStatusChangedMessage(task); break;
    case DOWNLOADING_TASK_CANCELED:
        // After a deletion by the user the row is already gone, and only the empty view is
        // updated.
        if (DownloadTaskListItemUI* item = FindItem(task.id)) RemoveItem(item);
        UpdateEmptyView();
        break;
    case DOWNLOADING_TASK_ICON:
        // An empty path is ignored; SetIcon would otherwise replace the current picture with the
        // default one.
        if (DownloadTaskListItemUI* item = FindItem(task.id); item && !task.localImage.empty()) item->SetIcon(task.localImage);
        break;
    default: break;
    }
}

// Takes over the status alone; title, size, progress and speed keep the values of the row's copy.
void DownloadingUI::UpdateTaskStatus(const DownloadTaskInfo& task) {
    DownloadTaskListItemUI* item = FindItem(task.id);
    if (!item) return;
    item->SetStatus(task.status);
    item->Refresh();
}

void DownloadingUI::OnTaskProgressMessage(const DownloadTaskInfo& task) {
    DownloadTaskListItemUI* item = FindItem(task.id);
    if (!item) return;
    item->Refresh();  // the speed shown is the one of the previous report
    // Follows Refresh on purpose of order: for a row still marked failed, Refresh sets the bar to
    // zero, and the reported progress must win.
    item->SetProgress(task.progress);
    item->SetSpeed(task.speed);
    // Size 0 means not yet known, so a later report fills it in once; a size already there is not
    // overwritten. The size text itself is written by the next Refresh.
    if (item->GetSize() == 0) {
        item->SetSize(task.size);
        item->Invalidate();
    }
}

void DownloadingUI::OnStatusChangedMessage(const DownloadTaskInfo& task) {
    DownloadTaskListItemUI* item = FindItem(task.id);
    if (!item) return;
    // Control 1 takes the row away whatever the status says. Otherwise only a change to paused is
    // applied, since starting, waiting and failing arrive as messages of their own.
    if (task.control == 1) {
        RemoveFinishedItem(task.id);
    } else if (task.status == kesto::services::STATUS_PAUSED) {
        item->SetStatus(task.status);
        item->Refresh();
    }
}

void DownloadingUI::RemoveFinishedItem(const std::string& taskId) {
    // Looked up again by ID, so a repeated message for a task whose row is gone does nothing.
    DownloadTaskListItemUI* item = FindItem(taskId);
    if (!item) return;
    KLOG_DEBUG("the downloaded task item will be remove(%s)!", taskId.c_str());
    RemoveItem(item);
    KLOG_DEBUG("the downloaded task item has been removed!");
}

void DownloadingUI::FillFromDownloadingList() {
    if (!manager_) return;
    const kesto::services::DownloadingTasksList& tasks = *manager_->GetDownloadingTasksList();
    // The IDs are fetched first and each task is then looked up singly. One that left the
    // manager's list in between makes FindTask fail and is skipped.
    const std::vector<std::string> ids = tasks.GetTaskIds();
    KLOG_DEBUG("have %ld application downloading tasks!", static_cast<long>(ids.size()));
    for (const std::string& id : ids) {
        DownloadTaskInfo task;
        // The FindItem test prevents duplicates: a created message may have added the row before
        // the load finished. Tasks with control 1 get no row.
        if (!tasks.FindTask(id, task) || task.id.empty() || task.control == 1 || FindItem(task.id)) continue;
        AddTaskItem(task);
        // Sent after each added row with the count so far: three tasks put into an empty list send
        // 1, 2 and 3.
        kesto::shell::PostToMainWindow(ASYNC_UM_CONNECTING_DIALOG, DOWNLOADING_TASK_STARTED, GetTaskCount());
    }
    // Runs even when no row was added, so the buttons, the empty view and the count match the list
    // after an empty load too.
    UpdateButtons();
    UpdateEmptyView();
    PostCountChanged();
}

}  // namespace kesto::pages
