#include "pages/downloads/downloaded_prompts.h"

#include "connection/bus/window_message_ids.h"
#include "shell/app/post_helpers.h"
#include "shell/controls/popup_dialog.h"

namespace kesto::pages {

using kesto::shell::PopupDialog;
using kesto::shell::PopupDialogImplBase;

bool AskToDeleteDownloaded(DuiLib::HWND owner, const wchar_t* question) {
    int answer = 1;
    auto* dialog = new PopupDialog(&answer, question, PopupDialog::kQuestion);
    dialog->SetCloseWithOthers(false);
    PopupDialogImplBase::ShowPopup(owner, dialog, true);
    return answer == 0;
}

void TellDeleteFailed(DuiLib::HWND owner) {
    int answer = 1;
    PopupDialogImplBase::ShowPopup(owner, new PopupDialog(&answer, L"删除失败，文件可能正在使用", PopupDialog::kNotice), true);
}

// The push has ended: what it did stays to be read though the phone goes meanwhile. The notice
// outlives the popups' close, not its owner: when the dialog goes (with the phone) before the user
// answered a notice of songs imported, the main window, which stays, tells it.
void TellSongsImported(DuiLib::HWND owner, bool imported) {
    constexpr int kUnanswered = -1;
    int answer = kUnanswered;
    if (owner && DuiLib::IsWindow(owner)) {
        const wchar_t* text = imported ? L"导入音乐成功！" : L"文件导入失败，请重试！";
        auto* notice = new PopupDialog(&answer, text, PopupDialog::kNotice);
        notice->SetCloseWithOthers(false);
        PopupDialogImplBase::ShowPopup(owner, notice, true);
    }
    const bool wentWithOwner = answer == kUnanswered && !(owner && DuiLib::IsWindow(owner));
    if (wentWithOwner && imported) kesto::shell::PostToMainWindow(WM_APP_DOWNLOAD_EVENT, DOWNLOADED_MUSIC_PUSH_TOLD_BY_MAIN, 0);
}

}  // namespace kesto::pages
