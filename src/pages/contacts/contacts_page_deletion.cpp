// The contacts page's deletion: the confirmation, the worker that hands the ids to the contacts
// manager, its failure notice, and the stop of the workers when the page resets or goes.
#include "pages/contacts/contacts_page_commands.h"

#include <algorithm>

#include "connection/bus/window_message_ids.h"
#include "foundation/log.h"
#include "pages/contacts/contact_list_item.h"
#include "pages/contacts/contacts_page.h"
#include "phonedata/contacts/contacts_manager.h"
#include "shell/controls/multi_select_list.h"
#include "shell/controls/popup_dialog.h"

namespace kesto::pages {

using namespace DuiLib;

namespace {

// Deletes the selected contacts on a worker thread once the user has confirmed. DeleteSelected
// turns rows into ids and StartDeletion keeps the thread in deletions_ with a flag that marks its
// end; DeleteContactsThread does the sending and posts the result to the page. The worker holds a
// reference to the page, so StopDeletion has to run before the page is destroyed. The worker does
// not touch deletions_, which has no lock, so the other methods belong on one thread.
bool ConfirmDeletion(HWND window) {
    // Starts as "no", so only a dialog that writes 0 confirms. The dialog writes through this
    // local's address, which relies on ShowPopup returning after the dialog has ended.
    int answer = 1;
    kesto::shell::PopupDialogImplBase::ShowPopup(
        window, new kesto::shell::PopupDialog(&answer, L"是否删除选中的联系人？", kesto::shell::PopupDialog::kQuestion), true);
    return answer == 0;
}

}  // namespace

// Waits for the workers of whichever page, before deletions_ and the threads in it are destroyed.
ContactsPageCommands::~ContactsPageCommands() {
    for (Deletion& deletion : deletions_) {
        deletion.worker.interrupt();
        deletion.worker.join();
    }
}

void ContactsPageCommands::DeleteSelected(MyPhoneContactsUI& page) {
    if (!page.List()) return;
    std::vector<int> selection = page.List()->GetSelection();
    if (selection.empty() || !ConfirmDeletion(PageWindow(page))) return;
    std::ranges::sort(selection);
    // std::unique drops only neighbouring duplicates, which is why the sort comes first: 4, 2, 4
    // becomes 2, 4. No row is then sent or counted twice.
    selection.erase(std::unique(selection.begin(), selection.end()), selection.end());
    std::vector<int32_t> ids;
    for (const int index : selection)
        if (const ContactsListItemUI* row = page.RowAt(index)) ids.push_back(row->GetContactId());
    page.SendPageNotify(DUI_MSGTYPE_CONTACTS_START_WAITING);
    StartDeletion(page, std::move(ids));
}

void ContactsPageCommands::StartDeletion(MyPhoneContactsUI& page, std::vector<int32_t> ids) {
    // Workers that have ended are forgotten; one still running (a deletion restarted after an
    // error) goes on and is joined with the others when the page stops them.
    std::erase_if(deletions_, [](Deletion& deletion) {
        // The flag is the worker's last step, so the join after it is set hardly waits.
        if (!deletion.ended->load()) return false;
        deletion.worker.join();
        return true;
    });
    // Shared by the worker and its entry, because the entry can move when the vector grows while
    // the worker still needs the flag at a fixed address.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    boost::thread worker([&page, ids = std::move(ids), ended]() mutable {
        DeleteContactsThread(page, std::move(ids));
        *ended = true;
    });
    deletions_.push_back({&page, std::move(ended), std::move(worker)});
}

void ContactsPageCommands::DeleteContactsThread(MyPhoneContactsUI& page, std::vector<int32_t> ids) {
    // The page learns the total before the first batch is sent, since replies can be counted while
    // later batches are still going out.
    page.BeginDeletion(static_cast<int>(ids.size()));
    bool sent = false;
    try {
        sent = page.Contacts().deletePhoneContacts(ids);
    } catch (const boost::thread_interrupted&) {
        KLOG_DEBUG("the contacts deletion was stopped");
        // An interrupted worker posts no end message, because the side that interrupted it is
        // already stopping the deletion.
        return;
    }
    page.PostWindowMessage(kesto::ASYNC_UM_CONTACTS_DELETE_ENDED, sent ? 1 : 0, 0);
}

void ContactsPageCommands::ShowDeleteError(MyPhoneContactsUI& page) {
    // Ends the waiting state that DeleteSelected began, then enables the commands again so that
    // the user can retry.
    page.SendPageNotify(DUI_MSGTYPE_CONTACTS_STOP_WAITING);
    for (const wchar_t* name : {L"contacts_menu_export", L"contacts_menu_import", L"contacts_menu_refresh", L"Allcontact",
                                L"contacts_menu_delete"})
        if (CControlUI* control = page.PageControl(name)) control->SetEnabled(true);
    page.ShowNotice(L"联系人删除出错，请重试");
}

void ContactsPageCommands::StopDeletion(MyPhoneContactsUI& page) {
    // All of the page's workers are interrupted before the first join, so they wind down side by
    // side and the wait is not the sum of their endings.
    for (Deletion& deletion : deletions_)
        if (deletion.page == &page) deletion.worker.interrupt();
    for (Deletion& deletion : deletions_)
        if (deletion.page == &page) deletion.worker.join();
    // Only joined entries are erased; the workers of other pages stay in the list.
    std::erase_if(deletions_, [&page](const Deletion& deletion) { return deletion.page == &page; });
}

}  // namespace kesto::pages
