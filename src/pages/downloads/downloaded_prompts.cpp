#include "pages/downloads/downloaded_prompts.h"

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

// The push has ended: what it did stays to be read though the phone goes meanwhile.
void TellSongsImported(DuiLib::HWND owner, bool imported) {
    int answer = 1;
    const wchar_t* text = imported ? L"导入音乐成功！" : L"文件导入失败，请重试！";
    auto* notice = new PopupDialog(&answer, text, PopupDialog::kNotice);
    notice->SetCloseWithOthers(false);
    PopupDialogImplBase::ShowPopup(owner, notice, true);
}

}  // namespace kesto::pages
