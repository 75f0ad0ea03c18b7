/*
 * Carries progress records to the window's controls and reports a cancel and the window's end to
 * the page. SetProgress stores a record under the lock and posts a refresh; MessageHandler passes
 * that message to Refresh, which copies the record out and fills the controls. InitWindow opens
 * this path by setting window_, and OnDestroy shuts it by clearing it.
 */
#include "shell/dialogs/progress_wnd.h"

#include "connection/bus/window_message_ids.h"
#include "platform/ui/ui_edit_core.h"
#include "shell/app/post_helpers.h"
#include "shell/app/ui_poster.h"

#include <utility>

namespace kesto::shell {

using namespace DuiLib;
using kesto::phonedata::FileTransferProgress;

ProgressWnd::ProgressWnd(std::wstring title, int32_t messageId) : title_(std::move(title)), messageId_(messageId) {}

void ProgressWnd::SetProgress(FileTransferProgress progress) {
    HWND target = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        record_ = std::move(progress);
        // With a refresh still queued the new record simply replaces the old: 10, 11 and 12
        // percent arriving before the window handles its message cost one post, and 12 is shown.
        if (window_ && !refreshQueued_) {
            refreshQueued_ = true;
            target = window_;
        }
    }
    // Outside the lock; a window closed meanwhile just refuses the post.
    if (target) DuiLib::PostMessage(target, kesto::ASYNC_UM_PROGRESS_REFRESH, 3, 0);
}

void ProgressWnd::InitWindow() {
    bar_ = m_PaintManager.FindControlAs<CProgressUI>(L"import_progress_bar");
    titleLabel_ = m_PaintManager.FindControl(L"label_wnd_title");
    hintLine_ = m_PaintManager.FindControl(L"text_import_progress");
    statusLine_ = m_PaintManager.FindControl(L"text_label_import_sms");
    speedLine_ = m_PaintManager.FindControl(L"text_label_repeat_sms");
    // Set before anything is shown: the skin's own title is another window's.
    if (titleLabel_) titleLabel_->SetText(title_.c_str());
    if (bar_) bar_->SetValue(1);
    // A record set before this point is discarded; it caused no post, as window_ was still 0.
    std::lock_guard<std::mutex> guard(lock_);
    record_ = FileTransferProgress{};
    window_ = GetHWND();
}

void ProgressWnd::Notify(TNotifyUI& msg) {
    WindowImplBase::Notify(msg);
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        // The starting texts take the same route as real reports, so they replace a record that
        // was set since InitWindow.
        SetProgress(FileTransferProgress{0, L"正在处理...", L"请稍侯...", L"0 M/s"});
    } else if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == L"button_cancel") {
        const bool hasParent = GetParent(GetHWND()) != 0;
        ReportToPage(1, !hasParent, hasParent);
    }
}

LRESULT ProgressWnd::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    if (uMsg == kesto::ASYNC_UM_PROGRESS_REFRESH) Refresh();
    return KestoBasePopupDialog::MessageHandler(uMsg, wParam, lParam, bHandled);  // passed on unhandled
}

LRESULT ProgressWnd::OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // A later SetProgress then finds no window and only stores its record.
        window_ = 0;
    }
    // Sent before the base class handles the destruction, while GetParent can still be asked about
    // this window's handle.
    ReportToPage(4, true, GetParent(GetHWND()) != 0);
    return KestoBasePopupDialog::OnDestroy(uMsg, wParam, lParam, bHandled);
}

void ProgressWnd::Refresh() {
    FileTransferProgress shown;
    {
        // Copying the record and clearing the flag under one lock means that a record stored
        // afterwards queues its own refresh, so the last one is not missed. The controls are then
        // set without holding up reporting threads.
        std::lock_guard<std::mutex> guard(lock_);
        shown = record_;
        refreshQueued_ = false;
    }
    if (bar_) bar_->SetValue(shown.percent);
    if (hintLine_) hintLine_->SetText(shown.status.c_str());
    if (statusLine_) {
        statusLine_->SetText(shown.title.c_str());
        // A title of exactly 20 units already gets the tooltip; a shorter one clears what an
        // earlier record left.
        statusLine_->SetToolTip(Utf16Length(shown.title) >= kTooltipFromUnits ? shown.title.c_str() : L"");
    }
    if (speedLine_) speedLine_->SetText(shown.speed.c_str());
}

void ProgressWnd::ReportToPage(int32_t wParam, bool toMainWindow, bool toParent) {
    const intptr_t noText = reinterpret_cast<intptr_t>(kNoText);
    if (toMainWindow) PostToMainWindow(static_cast<uint32_t>(messageId_), wParam, noText);
    if (toParent) PostToUiWindow(GetParent(GetHWND()), static_cast<uint32_t>(messageId_), wParam, noText);
}

}  // namespace kesto::shell
