/*
 * Builds the downloaded-music tab and carries work between its threads. Init creates the controls
 * and then registers with the download manager, whose calls are only posted to window_.
 * MessageHandler takes them up on the UI thread: it adds rows, moves the progress window or passes
 * the push codes to OnPushMessage. StartPush hands pushes_ a job that holds the processor, the
 * path list and the shared PushEnd rather than the page itself. userPush_ and progress_ are
 * changed on the UI thread alone, so they have no lock.
 */
#include "pages/downloads/downloaded_music_page.h"

#include "connection/bus/window_message_ids.h"
#include "foundation/text/text_convert.h"
#include "pages/downloads/download_pages_context.h"
#include "pages/downloads/downloaded_music_row.h"
#include "pages/downloads/downloading_item.h"
#include "pages/media/media_link.h"
#include "phonedata/files/file_restore.h"
#include "shell/app/post_helpers.h"
#include "shell/controls/multi_check_box.h"
#include "shell/controls/multi_select_list.h"
#include "shell/controls/popup_dialog_impl_base.h"
#include "shell/dialogs/progress_wnd.h"

namespace kesto::pages {

using namespace DuiLib;
using kesto::phonedata::FileTransferProgress;
using kesto::shell::MultiSelectListUI;

namespace {

// wParam values of WM_APP_DOWNLOAD_EVENT that concern the progress window and the push;
// OnPushMessage tells them apart.
constexpr int32_t kCancelPressed = 1;
constexpr int32_t kPushEnded = 2;
constexpr int32_t kProgressGone = 4;

}  // namespace

// The phone may already be connected when the tab is made; later changes come in through Notify.
DownloadedMusicUI::DownloadedMusicUI() : connected_(IsPhoneReady()), processors_(MediaConnection()) {}

// The listeners go first (their removal waits for calls in flight), then the push ends before
// its processor leaves the link.
DownloadedMusicUI::~DownloadedMusicUI() {
    // Still null when Init never ran or could not build the skin; nothing was registered then.
    if (manager_) {
        manager_->RemoveDownloadTaskStatusHandler(this);
        manager_->RemoveLoadDownLoadedListHandler(this);
    }
    pushes_.Stop();
    processors_.RemoveAll();
    if (manager_) manager_->CancelLoadTask("music");
}

void DownloadedMusicUI::Init() {
    BasicPanel::Init();
    // A second Init finds the controls in place and must not build them or register the listeners
    // again.
    if (GetCount() > 0) return;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(L"DownloadedMusic.xml", L"xml", this, m_pManager, nullptr);
    // Without the skin manager_, list_ and window_ stay unset, and the methods that use them check
    // for that.
    if (!root) {
        RemoveAll();
        return;
    }
    Add(root);
    checkAll_ = FindSubControl(L"select_all_musics");
    push_ = FindSubControl(L"download_music_upload");
    delete_ = FindSubControl(L"download_music_delete");
    list_ = dynamic_cast<MultiSelectListUI*>(FindSubControl(L"DownloadDoneMusicList"));
    empty_ = FindSubControl(L"DownloadDoneMusicListEmpty");
    // Set before the listeners are added: a call that finds no window is dropped, not kept for
    // later.
    window_ = m_pManager ? m_pManager->GetPaintWindow() : 0;
    UpdateListVisibility();
    UpdateButtons();
    manager_ = &PagesDownloadManager();
    // A song may finish before restore_ is set below; that is harmless, since its push starts only
    // when the posted message is handled.
    manager_->AddDownloadTaskStatusHandler("music", this);
    restore_ = processors_.Add(new kesto::phonedata::CFileRestoreProcessor(this, &MediaConnection()), "default");
    manager_->AddLoadDownLoadedListHandler(this);
}

CControlUI* DownloadedMusicUI::CreateControl(LPCTSTR pstrClass) {
    const std::wstring name = pstrClass;
    if (name == L"CommonCIList") return new MultiSelectListUI();
    if (name == L"MultiCheckBox") return new kesto::shell::CMultiCheckBoxUI();
    return nullptr;
}

int DownloadedMusicUI::GetItemCount() const { return list_ ? list_->GetCount() : 0; }

DownloadedMusicListItemUI* DownloadedMusicUI::RowAt(int index) const { return ListRowAt<DownloadedMusicListItemUI>(list_, index); }

// ---- listener calls and the push job (other threads) --------------------------------------------

void DownloadedMusicUI::OnTaskSucceeded(const DownloadTaskInfo& task) {
    const HWND window = window_.load();
    if (!window) return;
    PostMessageOwned(window, WM_APP_DOWNLOAD_EVENT, DOWNLOADED_MUSIC_SUCCEEDED, std::make_unique<DownloadTaskInfo>(task));
    // Posted after the song itself, so its row is in the list by the time the count message is
    // handled.
    PostCountChanged();
}

void DownloadedMusicUI::OnDownloadedListLoaded(const std::string& category) {
    const HWND window = window_.load();
    if (category == "music" && window) PostMessage(window, WM_APP_DOWNLOAD_EVENT, DOWNLOADED_MUSIC_LIST_LOADED, 0);
}

void DownloadedMusicUI::PostWindowMessage(uint32_t message, int32_t wParam, intptr_t lParam) {
    kesto::shell::PostToMainWindow(message, wParam, lParam);
}

void DownloadedMusicUI::PostWindowMessage(uint32_t message, int32_t wParam, kesto::connection::WindowPayload payload) {
    kesto::shell::PostToMainWindow(message, wParam, std::move(payload));
}

void DownloadedMusicUI::NotifyEvent(const std::string& text) {
    if (m_pManager) m_pManager->SendNotify(this, kesto::AnsiToUnicode(text).c_str(), 0, 0, false);
}

void DownloadedMusicUI::UpdateProgress(FileTransferProgress progress) {
    const HWND window = window_.load();
    if (window)
        PostMessageOwned(window, WM_APP_DOWNLOAD_EVENT, DOWNLOADED_MUSIC_PUSH_PROGRESS,
                         std::make_unique<FileTransferProgress>(std::move(progress)));
}

// ---- messages (UI thread) -----------------------------------------------------------------------

LRESULT DownloadedMusicUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    if (uMsg != WM_APP_DOWNLOAD_EVENT) return 0;
    const int code = static_cast<int>(wParam);
    switch (code) {
    case DOWNLOADED_MUSIC_SUCCEEDED:
    case DOWNLOADED_MUSIC_LISTED:
        // The payload is taken whatever follows, since the message carries its ownership.
        if (auto task = TakePayload<DownloadTaskInfo>(lParam)) OnSongMessage(code, *task);
        bHandled = true;
        break;
    case DOWNLOADED_MUSIC_LIST_LOADED:
        LoadList();
        bHandled = true;
        break;
    case DOWNLOADED_MUSIC_PUSH_PROGRESS:
        // A late report can arrive after the window has closed; it is taken all the same and
        // dropped.
        if (auto progress = TakePayload<FileTransferProgress>(lParam); progress && progress_) progress_->SetProgress(std::move(*progress));
        bHandled = true;
        break;
    default: OnPushMessage(code, lParam); break;  // left for the other pages
    }
    return 0;
}

// The progress window's cancel button and its end, and the push job's end (TRANSFER_FAILED in
// lParam when the phone stopped answering).
void DownloadedMusicUI::OnPushMessage(int code, LPARAM lParam) {
    switch (code) {
    case kCancelPressed:
        // Marked before the push is interrupted: the kPushEnded that may follow then finds no
        // kRunning and cannot turn the cancel into an import.
        if (userPush_ == UserPush::kRunning) userPush_ = UserPush::kCancelled;
        CloseProgress();
        pushes_.Interrupt();
        break;
    case kPushEnded:
        // A push started by a finished download leaves userPush_ at kNone, so its end sets no
        // outcome.
        if (userPush_ == UserPush::kRunning)
            userPush_ = lParam == kesto::TRANSFER_FAILED ? UserPush::kFailed : UserPush::kImported;
        CloseProgress();
        break;
    case kProgressGone:
        progress_ = nullptr;
        pushes_.Stop();  // the window's end comes twice (main window and owner): the second finds nothing
        break;
    default: break;
    }
}

void DownloadedMusicUI::OnSongMessage(int code, const DownloadTaskInfo& task) {
    if (code == DOWNLOADED_MUSIC_LISTED) {
        AddRow(task, -1);
        // A finished song needs no such post here, as OnTaskSucceeded has already sent one.
        PostCountChanged();
    } else {
        AddRow(task, 0);
        if (list_ && connected_) {
            // It interrupts a push the user started: that one is not told as done.
            if (userPush_ == UserPush::kRunning) userPush_ = UserPush::kCancelled;
            StartPush({kesto::UnicodeToAnsi(task.localPath)});
        }
    }
    UpdateListVisibility();
}

void DownloadedMusicUI::AddRow(const DownloadTaskInfo& task, int index) {
    if (!list_) return;
    auto* row = new DownloadedMusicListItemUI();
    row->SetTaskInfo(task);
    row->SetListHeader(list_->GetHeader());
    // A negative index appends: with 12 rows, -1 becomes 12, while 0 puts the row on top.
    list_->InsertItemAt(row, DownloadedMusicListItemUI::kHeight, index < 0 ? list_->GetCount() : index);
}

void DownloadedMusicUI::StartPush(std::vector<std::string> paths, std::shared_ptr<PushEnd> end) {
    // Shared so that copies of the job don't copy the paths, and so that the job, whose captures
    // are const, can still move them out.
    auto list = std::make_shared<std::vector<std::string>>(std::move(paths));
    kesto::phonedata::CFileRestoreProcessor* processor = restore_;
    pushes_.Start([processor, list, end] {
        const bool whole = kesto::phonedata::CFileRestoreProcessor::RestoreFiles(
            processor, std::make_unique<std::vector<std::string>>(std::move(*list)), "music");
        if (!end) return;
        // The lock lets just one side tell the user. If PushSongs comes first, it sees ended false
        // and sets handedOn, and the job posts below; if the job comes first, handedOn is still
        // false and PushSongs posts after reading whole.
        std::lock_guard<std::mutex> guard(end->lock);
        end->ended = true;
        end->whole = whole;
        if (end->handedOn && whole) kesto::shell::PostToMainWindow(WM_APP_DOWNLOAD_EVENT, DOWNLOADED_MUSIC_PUSH_TOLD_BY_MAIN, 0);
    });
}

bool DownloadedMusicUI::ShowProgress(const wchar_t* title) {
    CloseProgress();
    auto* window = new kesto::shell::ProgressWnd(title, WM_APP_DOWNLOAD_EVENT);
    // Set before ShowPopup, which returns only once the window has closed: progress and cancel
    // messages handled meanwhile need it.
    progress_ = window;
    const bool closedWithOthers = kesto::shell::PopupDialogImplBase::ShowPopup(window_.load(), window, true);
    if (progress_ == window) progress_ = nullptr;  // closed some other way: the window is gone
    return closedWithOthers;
}

void DownloadedMusicUI::CloseProgress() {
    kesto::shell::ProgressWnd* window = progress_;
    // Cleared before Close, so that a message handled during the closing finds no window to close
    // again.
    progress_ = nullptr;
    if (window) window->Close(1);
}

}  // namespace kesto::pages
