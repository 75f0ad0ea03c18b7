/*
 * Runs the file manager dialog against a link that only records: requests the page sends end up in
 * sent_, and linkUp_ tells it whether a phone is there. Listing plays the phone's answer, while
 * ClickRow and Menu act as the user, and each pumps so that the effects are in place on return.
 * These helpers reach the page through dialog_, so a dialog has to be open first, normally through
 * Open.
 */
#include "file_manager_fixture.h"

#include <algorithm>

#include "connection/bus/window_message_ids.h"
#include "connection/socket/phone_info.h"
#include "foundation/text/text_convert.h"
#include "pages/filemanager/file_link.h"
#include "pages/filemanager/file_manager_dialog.h"
#include "platform/ui/ui_test_support.h"
#include "shell/controls/multi_select_list.h"

namespace kesto::test {

using namespace DuiLib;

void FileManagerTest::SetUp() {
    MyPhoneTest::SetUp();
    // The link state is read anew at each call, so a test can drop the link while the dialog is
    // open.
    pages::SetFileLink({[this] { return linkUp_; },
                        [this](const connection::CRequestCommand& r, const std::string& channel) {
                            sent_.push_back({r.GetSubCmd(), r.GetMeta(), r.GetContent(), channel});
                        }});
}

void FileManagerTest::TearDown() {
    // The dialog goes before the link is cleared, since both link functions use this fixture. The
    // storage paths are shared between tests and are emptied as well.
    if (dialog_ && IsWindow(dialog_)) DestroyWindow(dialog_);
    Pump();
    pages::SetFileLink({});
    connection::SetPhoneSdPaths("", "");
    MyPhoneTest::TearDown();
}

void FileManagerTest::Open(const std::string& sdRoot, const std::string& sdExt) {
    connection::SetPhoneSdPaths(sdRoot, sdExt);
    // The callback fills dialog_, which the layout call below already needs.
    auto* dialog = new pages::FileManagerDialog([this](HWND window) { dialog_ = window; });
    shell::PopupDialogImplBase::ShowPopup(0, dialog, false);
    Pump();
    dpm().LayoutIfNeeded();
}

CPaintManagerUI& FileManagerTest::dpm() { return *CWindowWnd::FromHandle(dialog_)->GetPaintManager(); }

pages::FileManagerUI& FileManagerTest::Page() { return *InDialog<pages::FileManagerUI>(L"FileManagerPage"); }

void FileManagerTest::Listing(const std::string& folder, const std::vector<PhoneFile>& files) {
    // The folder is announced before its files. The announcement is posted while the list is
    // handed over directly, and the pump below handles what is queued.
    Page().PostWindowMessage(WM_FILE_MANAGER_EVENT, FILE_LIST_META, std::make_unique<std::string>(folder));
    phonedata::CFileListResponse reply;
    reply.subcmd = 0x50;
    for (const PhoneFile& f : files) {
        auto record = std::make_unique<phonedata::PhoneFileInfo>();
        // The phone's texts are held as "ANSI", and the path is built from the converted name so
        // that the two agree.
        record->name = Utf8ToAnsi(f.name);
        record->path = folder + "/" + record->name;
        record->isDir = f.dir;
        record->size = f.size;
        record->lastModified = f.modified;
        record->mimeType = f.dir ? "" : "text/plain";
        reply.files.push_back(std::move(record));
    }
    Page().OnFileListResponse(reply);
    Pump();
    dpm().LayoutIfNeeded();
}

// The click goes to the middle of the row, so the list must have been laid out, as Listing does at
// its end. Keys carries the modifiers held down.
void FileManagerTest::ClickRow(int row, WPARAM keys) {
    auto* list = InDialog<shell::MultiSelectListUI>(L"FileList");
    Click(dialog_, Center(list->GetItemAt(row)), keys);
    Pump();
}

std::vector<int> FileManagerTest::SelectedRows() {
    std::vector<int> rows = InDialog<shell::MultiSelectListUI>(L"FileList")->GetSelection();
    // Sorting lets tests compare row numbers without depending on the order in which rows were
    // selected.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The command goes straight to the page's handler, without opening a menu window.
void FileManagerTest::Menu(const wchar_t* command) {
    Page().OnMenuCommand(command);
    Pump();
}

}  // namespace kesto::test
