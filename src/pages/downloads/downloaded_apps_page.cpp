/*
 * Carries download and install events from the manager's threads to the rows of a downloaded tab.
 * Listener calls copy the task and post it to the window; MessageHandler, on the UI thread, picks
 * what belongs to this tab by category, package code or tab code and updates the rows. The
 * software and game tabs share this code and differ by their DownloadedTabKind. Both can see the
 * same messages, so a tab must leave the other's payloads untouched. Init registers the listeners
 * last, and the destructor removes them first.
 */
#include "pages/downloads/downloaded_apps_page.h"

#include "connection/bus/window_message_ids.h"
#include "foundation/log.h"
#include "pages/apps/apps_manager.h"
#include "pages/downloads/completion_notifier.h"
#include "pages/downloads/download_pages_context.h"
#include "pages/downloads/downloaded_app_row.h"
#include "pages/downloads/notify_service.h"
#include "services/apps/apps_manager_controller.h"
#include "services/apps/package_name.h"
#include "shell/controls/multi_select_list.h"

namespace kesto::pages {

using namespace DuiLib;
using kesto::shell::MultiSelectListUI;

namespace {

// The number, 1 here and 2 for games, travels in lParam of messages without a payload and must
// differ between the tabs. The closing flag decides whether a loaded app list refreshes this tab's
// install states.
const DownloadedTabKind kSoftwareTab{"software", 1, L"DownloadedSoftware.xml", L"download_install", L"download_delete",
                                     L"download_software_openfolder", L"download_refresh", APP_DOWNLOAD_PACKAGE_ADDED,
                                     APP_DOWNLOAD_PACKAGE_REMOVED, true};
const DownloadedTabKind kGameTab{"game", 2, L"DownloadedGame.xml", L"downloaded_game_install", L"downloaded_game_delete",
                                 L"downloaded_game_openfolder", L"downloaded_game_refresh", APP_DOWNLOAD_PACKAGE_ADDED_ITEM,
                                 APP_DOWNLOAD_PACKAGE_REMOVED_ITEM, false};

// The task copy of the message being dispatched, left in its envelope.
const DownloadTaskInfo* PeekTask(LPARAM lParam) {
    bus::Payload* payload = bus::FindCurrentPayload(lParam);
    // The type is checked before the cast, since other messages carry other payloads, such as a
    // package name string. Those give null here.
    return payload && payload->Type() == typeid(DownloadTaskInfo) ? static_cast<const DownloadTaskInfo*>(payload->Get()) : nullptr;
}

// A code added here must be posted with a task copy, because MessageHandler drops it when PeekTask
// finds none.
bool IsTaskCode(int code) {
    switch (code) {
    case DOWNLOADED_TASK_SUCCEEDED:
    case DOWNLOADED_TASK_LISTED:
    case INSTALL_TASK_WAITING:
    case INSTALL_TASK_STARTED:
    case INSTALL_TASK_SUCCEEDED:
    case INSTALL_TASK_ABORTED:
    case INSTALL_TASK_FAILED: return true;
    default: return false;
    }
}

}  // namespace

DownloadedSoftwareUI::DownloadedSoftwareUI() : DownloadedAppsPage(kSoftwareTab) {}
DownloadedGameUI::DownloadedGameUI() : DownloadedAppsPage(kGameTab) {}

// The connection state is asked for at the start, as a phone connected before the page existed
// sends it no connect notice.
DownloadedAppsPage::DownloadedAppsPage(const DownloadedTabKind& kind)
    : kind_(kind), category_(kind.category), connected_(IsPhoneReady()),
      notifier_(std::make_unique<CompletionNotifier>(this)) {
    if (connected_ && category_ == "software") KLOG_DEBUG("confirm that the device has been connected!");
}

// The listeners go first (their removal waits for calls in flight), so no completed download
// queues a notice while the notifier goes; its requests in flight are stopped and joined.
DownloadedAppsPage::~DownloadedAppsPage() {
    // Null when Init did not get as far as registering, for example when the skin could not be
    // built; there is nothing to remove then.
    if (manager_) {
        manager_->RemoveDownloadTaskStatusHandler(this);
        manager_->RemoveInstallTaskStatusHandler(this);
        manager_->RemoveLoadDownLoadedListHandler(this);
        manager_->CancelLoadTask(category_);
    }
    notifier_.reset();
}

void* DownloadedAppsPage::GetInterface(LPCTSTR pstrName) {
    // The cast matters because the caller receives a bare void pointer, and the interface part of
    // the page may lie at another address than the page itself.
    if (std::wstring(pstrName) == IDownloadCountedPage::kInterfaceName) return static_cast<IDownloadCountedPage*>(this);
    return BasicPanel::GetInterface(pstrName);
}

void DownloadedAppsPage::Init() {
    BasicPanel::Init();
    // A page that already has children has been built; going on would add a second skin and
    // register the listeners again.
    if (GetCount() > 0) return;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(kind_.skin, L"xml", this, m_pManager, nullptr);
    if (!root) {
        RemoveAll();
        return;
    }
    Add(root);
    // Null if the skin holds another kind of control under this name, hence the checks of list_
    // throughout the page.
    list_ = dynamic_cast<MultiSelectListUI*>(FindSubControl(L"DownloadDoneList"));
    empty_ = FindSubControl(L"DownloadDoneListEmpty");
    install_ = FindSubControl(kind_.installButton);
    delete_ = FindSubControl(kind_.deleteButton);
    checkAll_ = FindSubControl(L"DownloadedListCheckAll");
    window_ = m_pManager ? m_pManager->GetPaintWindow() : 0;
    UpdateListVisibility();
    UpdateCheckAll();
    UpdateButtons();
    // From the registrations on, other threads may call the listener methods, so window_ and the
    // controls are set before them.
    manager_ = &PagesDownloadManager();
    manager_->AddDownloadTaskStatusHandler(category_, this);
    manager_->AddInstallTaskStatusHandler(this);
    manager_->AddLoadDownLoadedListHandler(this);
}

void DownloadedAppsPage::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_DBLCLICK || event.Type == UIEVENT_SCROLLWHEEL) KLOG_DEBUG("message %ld", static_cast<long>(event.Type));
    BasicPanel::DoEvent(event);
}

CControlUI* DownloadedAppsPage::CreateControl(LPCTSTR pstrClass) {
    // Gives the skin's list the type that Init casts it to.
    if (std::wstring(pstrClass) == L"CommonCIList") return new MultiSelectListUI();
    return nullptr;
}

int DownloadedAppsPage::GetItemCount() const { return list_ ? list_->GetCount() : 0; }

// ---- listener calls (manager and request threads) -------------------------------------------

void DownloadedAppsPage::Post(int code, const DownloadTaskInfo& task) {
    // Loaded once, so that the test and the post use the same handle. The task is copied because
    // the caller's reference need not outlive the call.
    const HWND window = window_.load();
    if (window) PostMessageOwned(window, WM_APP_DOWNLOAD_EVENT, code, std::make_unique<DownloadTaskInfo>(task));
}

// The tab's code goes along in lParam, so that the other tab ignores the message.
void DownloadedAppsPage::PostCode(int code) {
    const HWND window = window_.load();
    if (window) PostMessage(window, WM_APP_DOWNLOAD_EVENT, code, kind_.code);
}

void DownloadedAppsPage::OnTaskSucceeded(const DownloadTaskInfo& task) {
    if (!window_.load()) return;
    Post(DOWNLOADED_TASK_SUCCEEDED, task);
    // The row message does not depend on this: without a notify service the download is still
    // listed and no notice is queued.
    if (const std::optional<NotifyService> service = ProgramNotifyService())
        notifier_->Queue(NotifyAddress(*service, task.downloadUrl));
}

// The icon reaches the row on the UI thread, as a task copy like the install reports.
void DownloadedAppsPage::OnUpdateAppIcon(const DownloadTaskInfo& task) {
    if (!task.localImage.empty()) Post(DOWNLOADED_TASK_ICON, task);
}

void DownloadedAppsPage::OnInstallWaiting(const DownloadTaskInfo& task) { Post(INSTALL_TASK_WAITING, task); }
void DownloadedAppsPage::OnInstallStarted(const DownloadTaskInfo& task) { Post(INSTALL_TASK_STARTED, task); }
void DownloadedAppsPage::OnInstallSucceeded(const DownloadTaskInfo& task) { Post(INSTALL_TASK_SUCCEEDED, task); }
void DownloadedAppsPage::OnInstallAborted(const DownloadTaskInfo& task) { Post(INSTALL_TASK_ABORTED, task); }
void DownloadedAppsPage::OnInstallFailed(const DownloadTaskInfo& task) { Post(INSTALL_TASK_FAILED, task); }

void DownloadedAppsPage::OnFetchSucceeded(std::stringstream&) {
    KLOG_DEBUG("succeess to notify application download completion!");
    PostCode(DOWNLOAD_NOTIFY_DONE);
}

// Posts the same code as success, so a failed notice does not hold up the ones queued behind it.
void DownloadedAppsPage::OnFetchFailed(std::int32_t) {
    KLOG_DEBUG("failed to notify application download completion!");
    PostCode(DOWNLOAD_NOTIFY_DONE);
}

void DownloadedAppsPage::OnDownloadedListLoaded(const std::string& category) {
    // Loads of the other tab's category are reported here too and passed over.
    if (category == category_) PostCode(DOWNLOADED_LIST_LOADED);
}

// ---- messages (UI thread) -------------------------------------------------------------------

LRESULT DownloadedAppsPage::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    if (uMsg == ASYNC_UM_APP_LIST_LOADED) {
        if (kind_.refreshOnAppList) RefreshInstallStates();
        return 0;
    }
    if (uMsg != WM_APP_DOWNLOAD_EVENT) return 0;
    const int code = static_cast<int>(wParam);
    if (IsTaskCode(code) || code == DOWNLOADED_TASK_ICON) {
        const DownloadTaskInfo* peeked = PeekTask(lParam);
        // A task without a category belongs to the software tab: "" is taken there, "game" by the
        // game tab alone.
        const bool mine = peeked && (peeked->category == category_ || (peeked->category.empty() && category_ == "software"));
        if (!mine) return 0;  // another tab's, or nobody's: its envelope frees it
        // Takes the payload out of its envelope, so peeked must not be used from here on. The
        // temporary owner lives until the call has returned and then frees the task.
        bHandled = OnTaskMessage(code, *TakePayload<DownloadTaskInfo>(lParam));
    } else if (code == kind_.packageAdded || code == kind_.packageRemoved) {
        // The tabs have different package codes, so the payload can be taken without peeking
        // first.
        bHandled = OnPackageMessage(code, lParam);
    } else if (code == APP_DOWNLOAD_APPS_LOADED) {
        RefreshInstallStates();  // left for the other tab, which refreshes too
    } else if (static_cast<int>(lParam) == kind_.code) {
        // Compared only after the payload codes are dealt with, as lParam stands for an envelope
        // in those and not for a tab.
        OnOwnCodeMessage(code, bHandled);
    }
    return 0;
}

bool DownloadedAppsPage::OnOwnCodeMessage(int code, bool& handled) {
    switch (code) {
    case DOWNLOADED_REFRESH_INSTALL_STATES: RefreshInstallStates(); return true;
    case DOWNLOADED_LIST_LOADED: LoadList(); handled = true; return true;
    case DOWNLOAD_NOTIFY_DONE: notifier_->Advance(); handled = true; return true;
    default: return false;
    }
}

bool DownloadedAppsPage::OnTaskMessage(int code, const DownloadTaskInfo& task) {
    switch (code) {
    case DOWNLOADED_TASK_SUCCEEDED: OnCompleted(task); break;
    case DOWNLOADED_TASK_LISTED:
        // The same task can arrive both as a completed download and from a list load; the check
        // keeps it to one row.
        if (!IsListed(task)) AddItem(task);
        UpdateCheckAll();
        break;
    case DOWNLOADED_TASK_ICON:
        if (DownloadedAppsListItemUI* row = FindRow(task.id)) row->SetIcon(task.localImage);
        break;
    // What remains are the install codes, since MessageHandler lets no other codes through.
    default: OnInstallState(code, task); break;
    }
    return true;
}

void DownloadedAppsPage::OnCompleted(const DownloadTaskInfo& task) {
    if (!IsListed(task)) AddItem(task);
    UpdateCheckAll();
    UpdateButtons();
    if (task.origin == "onekey" && !tipShown_) {
        // Set before the tip opens, so that another one-key download handled while it is showing
        // does not open a second.
        tipShown_ = true;
        ShowOneKeyTip();
    }
}

void DownloadedAppsPage::OnInstallState(int code, const DownloadTaskInfo& task) {
    DownloadedAppsListItemUI* row = FindRow(task.id);
    // A successful install may be reported under an id that no row has; the row of the same
    // package is then marked instead. Other install events without a matching id are dropped.
    if (!row && code == INSTALL_TASK_SUCCEEDED) {
        const AppInfo* app = task.GetAppInfo();
        if (app && !app->packageName.empty()) row = RowOfPackage(app->packageName);
    }
    if (!row) return;
    // Stored before the status changes, so that the row has its reason by the time it is drawn as
    // failed.
    if (code == INSTALL_TASK_FAILED) row->GetTaskInfo().failureReason = task.failureReason;
    row->SetState(task.status);
    if (code != INSTALL_TASK_WAITING && code != INSTALL_TASK_STARTED) UpdateListVisibility();
    UpdateButtons();
}

bool DownloadedAppsPage::OnPackageMessage(int code, LPARAM lParam) {
    // Taken before the checks, so the string is freed on each way out.
    const std::unique_ptr<std::string> package = TakePayload<std::string>(lParam);
    if (!package || !kesto::services::IsValidPackageName(*package)) return false;
    DownloadedAppsListItemUI* row = RowOfPackage(*package);
    if (!row) return false;
    // A removed package goes back to downloaded, and not to uninstalled, as its row and file are
    // still here to install from.
    row->SetState(code == kind_.packageAdded ? kesto::services::STATUS_INSTALLED : kesto::services::STATUS_DOWNLOADED);
    UpdateButtons();
    return true;
}

}  // namespace kesto::pages
