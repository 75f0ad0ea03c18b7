// The contacts page's CSV commands: the export window, the export it asks for (all contacts or
// the selected rows) and the import of a chosen file.
#include "pages/contacts/contacts_page_commands.h"

#include <algorithm>
#include <filesystem>

#include "foundation/log.h"
#include "pages/contacts/contact_list_item.h"
#include "pages/contacts/contacts_page.h"
#include "pages/csv/import_export_wnd.h"
#include "pages/csv/import_progress_wnd.h"
#include "phonedata/contacts/contacts_manager.h"
#include "phonedata/export/csv_export.h"
#include "platform/desktop/desktop_services.h"
#include "platform/os/encoding.h"
#include "shell/controls/multi_select_list.h"

namespace kesto::pages {

using namespace DuiLib;
using kesto::shell::PopupDialogImplBase;

// Moves contacts between the page and CSV files. OpenExportWindow only offers the choice with the
// total and selected counts; the export itself arrives later as a page message that calls
// ExportAll or ExportSelected, and both gather ids and end in Export. Export runs on the calling
// thread, between the start and the stop of the page's waiting state. ImportContacts checks the
// chosen file and leaves the reading to the progress window.
void ContactsPageCommands::OpenExportWindow(MyPhoneContactsUI& page) {
    const int selected = page.List() ? page.List()->GetSelectedCount() : 0;
    PopupDialogImplBase::ShowPopup(
        PageWindow(page), new ImportExportWnd(ImportExportWnd::kContacts, page.Contacts().GetContactsCount(), selected), true);
}

void ContactsPageCommands::ExportAll(MyPhoneContactsUI& page, const std::wstring& path) {
    Export(page, path, page.Contacts().GetContactIds());
}

void ContactsPageCommands::ExportSelected(MyPhoneContactsUI& page, const std::wstring& path) {
    std::vector<int> selection = page.List() ? page.List()->GetSelection() : std::vector<int>{};
    // Puts the ids in row order whatever order the rows were selected in: 5, 1, 3 becomes 1, 3, 5.
    std::ranges::sort(selection);
    std::vector<int32_t> ids;
    for (const int index : selection) {
        const ContactsListItemUI* row = page.RowAt(index);
        // Leaves out indexes without a row, rows with a negative id and contacts the manager no
        // longer holds as valid. The id list may end up empty and is still passed on.
        if (row && row->GetContactId() >= 0 && page.Contacts().GetContact(row->GetContactId()).IsValid())
            ids.push_back(row->GetContactId());
    }
    Export(page, path, ids);
}

void ContactsPageCommands::Export(MyPhoneContactsUI& page, const std::wstring& path, const std::vector<int32_t>& ids) {
    page.SendPageNotify(DUI_MSGTYPE_CONTACTS_START_WAITING);
    // This notice, that the target file is open, stays only when the export throws. A normal
    // return replaces it with the success or failure text.
    const wchar_t* notice = L"目标文件已被打开, 请关闭后再试。";
    try {
        const bool written = kesto::phonedata::ExportContactsToCsv(path, ids, &page.Contacts());
        KLOG_DEBUG("Stop backtup contact.");
        notice = written ? L"导出联系人成功！" : L"导出联系人失败！";
    } catch (const std::exception& error) {
        KLOG_DEBUG("the contacts export failed: %s", error.what());
    }
    // Placed after the catch block so that the waiting state also ends when the export has thrown.
    page.SendPageNotify(DUI_MSGTYPE_CONTACTS_STOP_WAITING);
    page.ShowNotice(notice);
}

void ContactsPageCommands::ImportContacts(MyPhoneContactsUI& page) {
    kesto::platform::OpenFileRequest request;
    request.folder = CPaintManagerUI::GetInstancePath();
    request.filters = L"(*.csv)|*.csv|All Files (*.*)|*.*||";
    const std::vector<std::wstring> chosen = kesto::platform::Desktop().OpenFiles(PageWindow(page), request);
    // Nothing was chosen, so the command ends without a notice.
    if (chosen.empty()) return;
    std::error_code error;
    // The overload with an error code returns false when the file can't be queried, so that case
    // gets the same notice as a missing file. Only the first chosen path is used.
    if (!std::filesystem::exists(kesto::platform::FsPath(chosen.front()), error)) {
        page.ShowNotice(L"导入文件不存在，请重试");
        return;
    }
    PopupDialogImplBase::ShowPopup(
        PageWindow(page), new ImportProgressWnd(ImportProgressWnd::kContacts, chosen.front(), &Link(), &page.Contacts()), true);
}

}  // namespace kesto::pages
