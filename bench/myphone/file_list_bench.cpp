// The file manager showing a phone folder of 10,000 entries: from phonesim's list reply to the list
// shown and painted (the reply decoded and sorted by the file processor, 10,000 rows built from
// "DigitalContentListItem.xml", one type-icon lookup per extension), against the same names
// decoded from the same reply as plain label rows of the kit's CListUI, alternated in the same
// run. Both sides check their row count and their first and last names. Also reported: the heap
// per file row (record, row and its controls) and the type-icon lookups.

#include <malloc.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "connection/bus/window_message_ids.h"
#include "connection/socket/phone_info.h"
#include "harness/compare.h"
#include "pages/filemanager/file_link.h"
#include "pages/filemanager/file_list_item.h"
#include "pages/filemanager/file_manager_dialog.h"
#include "pages/filemanager/file_manager_ui.h"
#include "pages/filemanager/file_type_icons.h"
#include "pages/register_pages.h"
#include "phonedata/files/file_list.h"
#include "phonesim/files/file_tree_phone.h"
#include "platform/ui/ui_test_support.h"
#include "shell/controls/multi_select_list.h"
#include "shell/controls/shell_controls.h"
#include "support/temp_dirs.h"

namespace {

using namespace DuiLib;
using kesto::bench::Require;

// Both Show methods check against this count: with 10,000 entries the last index is 9999, hence
// "file09999.txt". The two have to change together.
constexpr int kEntries = 10000;
constexpr const char* kFolder = "/mnt/sdcard/big";

size_t HeapInUse() {
    // Large blocks that malloc takes straight from mmap are counted in hblkhd, not in uordblks, so
    // both are added; otherwise a row array big enough to be mapped would be missing from the
    // per-row figure.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void PaintNow(HWND window) {
    // Layout is settled first, then the whole client area is marked dirty (null rectangle), and
    // the pump delivers the paint before returning. That puts the painting inside the timed Show.
    CWindowWnd::FromHandle(window)->GetPaintManager()->LayoutIfNeeded();
    InvalidateRect(window, nullptr);
    kesto::test::Pump();
}

// The file manager's page, in a dialog of its own.
struct FileManagerSide {
    // Filled in by the callback given to the dialog, which captures this, so the object has to
    // stay where it was built.
    HWND dialog = 0;
    kesto::pages::FileManagerUI* page = nullptr;
    kesto::shell::MultiSelectListUI* list = nullptr;

    FileManagerSide() {
        kesto::connection::SetPhoneSdPaths("/mnt/sdcard", "");
        // Both callbacks are inert: one answers false, the other drops the command. The rows
        // therefore come from the reply handed to Show.
        kesto::pages::SetFileLink({[] { return false; }, [](const kesto::connection::CRequestCommand&, const std::string&) {}});
        auto* window = new kesto::pages::FileManagerDialog([this](HWND h) { dialog = h; });
        kesto::shell::PopupDialogImplBase::ShowPopup(0, window, false);
        kesto::test::Pump();
        CPaintManagerUI& pm = *CWindowWnd::FromHandle(dialog)->GetPaintManager();
        page = ControlAs<kesto::pages::FileManagerUI>(pm.FindControl(L"FileManagerPage"), L"FileManagerPage");
        list = ControlAs<kesto::shell::MultiSelectListUI>(pm.FindControl(L"FileList"), L"FileList");
        Require(page && list, "the file manager was built");
    }

    bool Show(const std::string& reply) {
        // Rows of the previous run go first, so the count below can only be met by this reply. The
        // clearing is part of the measured time, as it is in the plain list's Show.
        list->RemoveAll();
        kesto::test::Pump();
        kesto::phonedata::CFileListProcessor processor(page);
        processor.Process(0x50, 0x50, 1, 1, kFolder, reply);
        PaintNow(dialog);
        auto* first = ControlAs<kesto::pages::FileListItemUI>(list->GetItemAt(0), L"row");
        auto* last = ControlAs<kesto::pages::FileListItemUI>(list->GetItemAt(kEntries - 1), L"row");
        // The order of the tests matters: the count and both row pointers are checked before
        // GetFileInfo is read.
        return list->GetCount() == kEntries && first && last && first->GetFileInfo()->name == "file00000.txt" &&
               last->GetFileInfo()->name == "file09999.txt" && page->CurrentFolder() == kFolder;
    }
};

// The reference: a window with a plain CListUI.
class PlainListWindow : public WindowImplBase {
public:
    explicit PlainListWindow(const std::filesystem::path& folder) : m_skin(folder / "plain_list.xml") {
        // The stream is a temporary, closed at the end of this statement, so the skin is complete
        // on disk before Create asks for it.
        std::ofstream(m_skin) << "<Window size=\"760,520\"><VerticalLayout><List name=\"plain\" vscrollbar=\"true\">"
                                 "<ListHeader height=\"28\"><ListHeaderItem text=\"name\" /></ListHeader></List>"
                                 "</VerticalLayout></Window>";
    }
    LPCTSTR GetWindowClassName() const override { return L"PlainListBench"; }
    CDuiString GetSkinFolder() override { return L""; }
    CDuiString GetSkinFile() override { return Utf8ToWide(m_skin.string()); }
    CListUI* List() { return ControlAs<CListUI>(m_PaintManager.FindControl(L"plain"), L"plain"); }

    bool Show(const std::string& reply) {
        CListUI* list = List();
        list->RemoveAll();
        kesto::test::Pump();
        kesto::phonedata::CFileListResponse decoded;
        decoded.Decode(reply);
        for (const auto& file : decoded.files) {
            auto* row = new CListLabelElementUI();
            row->SetText(Utf8ToWide(file->name).c_str());
            row->SetFixedHeight(28);
            // The list owns the row from here on, and RemoveAll frees it in the next run.
            list->Add(row);
        }
        PaintNow(GetHWND());
        return list->GetCount() == kEntries && list->GetItemAt(0)->GetText() == L"file00000.txt" &&
               list->GetItemAt(kEntries - 1)->GetText() == L"file09999.txt";
    }

private:
    std::filesystem::path m_skin;
};

}  // namespace

int main() {
    kesto::test::TempHome home;
    kesto::shell::RegisterShellControls();
    kesto::pages::RegisterPages();
    UseHeadlessBackend();
    CPaintManagerUI::SetInstancePath(Utf8ToWide(kesto::test::StagedProgramDir().string()).c_str());

    kesto::phonesim::FileTreePhone phone;
    phone.AddManyFiles(kFolder, kEntries);
    // Built once, before any timing, so neither side pays for producing the reply.
    const std::string reply = phone.ListJson(kFolder);

    FileManagerSide ours;
    PlainListWindow plain(home.root());
    Require(plain.Create(0, L"plain", WS_POPUP | WS_VISIBLE, 0, 0, 0, 760, 520) != 0, "the plain list window");

    // The counter runs on across runs, so the check uses a difference. Every name ends in .txt:
    // one lookup may happen in the first run and none in later ones, however many times Show is
    // repeated.
    const size_t lookupsBefore = kesto::pages::FileTypeIconLookups();
    const kesto::bench::Comparison comparison = kesto::bench::Alternate(
        [&] { return kesto::bench::Timed([&] { return ours.Show(reply); }); },
        [&] { return kesto::bench::Timed([&] { return plain.Show(reply); }); });
    const bool ok = kesto::bench::Report("myphone/file list of 10,000 entries shown and painted", comparison);
    Require(kesto::pages::FileTypeIconLookups() - lookupsBefore <= 1, "one icon lookup per extension");

    ours.list->RemoveAll();
    kesto::test::Pump();
    // Measured with the list emptied but after the timed runs, so what those runs left allocated
    // is in both readings and cancels out. Growth of 40,960,000 bytes, for example, would print as
    // 4.00 KiB per row.
    const size_t empty = HeapInUse();
    Require(ours.Show(reply), "the list for the memory figure");
    const size_t full = HeapInUse();
    char figure[48];
    std::snprintf(figure, sizeof figure, "%.2f KiB", static_cast<double>(full - empty) / kEntries / 1024);
    kesto::bench::ReportFigure("myphone/heap per file row of 10,000 (record, row and its controls)", figure, "-");
    std::snprintf(figure, sizeof figure, "%zu", kesto::pages::FileTypeIconLookups());
    kesto::bench::ReportFigure("myphone/type-icon lookups for 10,000 rows of one extension", figure, "1");
    // The page and list pointers in ours belong to this dialog and must not be used after it.
    DestroyWindow(ours.dialog);
    DestroyWindow(plain.GetHWND());
    kesto::test::Pump();
    // Only the timing comparison decides the exit code; the heap and lookup figures are just
    // reported.
    return ok ? 0 : 1;
}
