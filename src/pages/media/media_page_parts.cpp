/*
 * Forwards updater posts to the main window, registers a list page's reply processors on the media
 * connection, asks the delete question and places the waiting animation. Replies arrive through
 * the processors, which report to the page they were given, so that page must outlive their
 * registration.
 */
#include "pages/media/media_page_parts.h"

#include "connection/socket/file_requests.h"
#include "pages/media/media_link.h"
#include "pages/media/registered_processors.h"
#include "phonedata/files/file_list.h"
#include "phonedata/files/file_restore.h"
#include "shell/app/post_helpers.h"
#include "shell/controls/popup_dialog.h"

namespace kesto::pages {

using namespace DuiLib;

namespace {
constexpr int32_t kDeleteAnswerSubcmd = 0x30;
}

void MainWindowUpdater::PostWindowMessage(uint32_t message, int32_t wParam, intptr_t lParam) {
    kesto::shell::PostToMainWindow(message, wParam, lParam);
}

void MainWindowUpdater::PostWindowMessage(uint32_t message, int32_t wParam, kesto::connection::WindowPayload payload) {
    kesto::shell::PostToMainWindow(message, wParam, std::move(payload));
}

kesto::phonedata::CFileRestoreProcessor* RegisterListPageProcessors(RegisteredProcessors& processors,
                                                                    kesto::phonedata::IFileListUpdater* page,
                                                                    int32_t listSubcmd, const char* deleteChannel) {
    // The two list processors differ just in subcommand and channel. The subcommand is set before
    // Add, so it is in place by the time a reply can arrive.
    auto* list = new kesto::phonedata::CFileListProcessor(page, &MediaConnection());
    list->SetSubCmd(listSubcmd);
    processors.Add(list, kesto::connection::kFileChannel);
    auto* deletes = new kesto::phonedata::CFileListProcessor(page, &MediaConnection());
    deletes->SetSubCmd(kDeleteAnswerSubcmd);
    processors.Add(deletes, deleteChannel);
    auto* restore = new kesto::phonedata::CFileRestoreProcessor(page, &MediaConnection());
    return processors.Add(restore, restore->Channel());
}

bool AskToDelete(HWND owner) {
    // Starts as "no": if the dialog closes without writing an answer, nothing is deleted.
    int answer = 1;
    kesto::shell::PopupDialogImplBase::ShowPopup(
        owner, new kesto::shell::PopupDialog(&answer, L"是否确认删除选中选项？", kesto::shell::PopupDialog::kQuestion), true);
    return answer == 0;
}

void ShowWaitingOver(CControlUI* waiting, CContainerUI* list, bool show, int side) {
    const RECT area = list ? list->GetPos() : RECT{};
    // Before the list is laid out it has no place: the animation stays where it is until it has.
    if (waiting && list && waiting->GetParent() && show && area.right > area.left && area.bottom > area.top) {
        const RECT parent = waiting->GetParent()->GetPos();
        // Centres in the list's coordinates, then makes the result relative to the parent. A list
        // from 200 to 1000 with side 48 gives 200 + (800 - 48) / 2 = 576; with the parent's left
        // at 180, x becomes 396.
        const int left = area.left + (area.right - area.left - side) / 2;
        const int top = area.top + (area.bottom - area.top - side) / 2;
        waiting->SetFixedXY(SIZE{left - parent.left, top - parent.top});
        waiting->SetFixedWidth(side);
        waiting->SetFixedHeight(side);
    }
    if (waiting) waiting->SetVisible(show);
    if (list) {
        // The rows are children of the list, so their input is switched as well as the list's own.
        list->SetMouseEnabled(!show);
        list->SetMouseChildEnabled(!show);
    }
}

}  // namespace kesto::pages
