// The contacts page's CSV commands: the export window, the export of all or the selected
// contacts with its notice, and the import of a chosen file.
#include "contact_actions_fixture.h"

#include "connection/bus/window_message_ids.h"
#include "platform/ui/ui_test_support.h"
#include "shell/controls/multi_select_list.h"
#include "support/fake_desktop_services.h"
#include "support/modal_answers.h"

#include <filesystem>
#include <fstream>

namespace kesto::test {
namespace {

using namespace DuiLib;

// The contacts' numbers found in the rows of an exported file, in row order (header left out).
std::vector<std::string> ExportedNumbers(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> numbers;
    std::string line;
    std::getline(in, line);  // the header
    // A row adds each of the three known numbers it contains, and other text is ignored. If the
    // file could not be opened, the loop never runs and the result is empty, which fails the
    // comparison for a case that expects contacts.
    while (std::getline(in, line))
        for (const char* number : {"13800000001", "13800000002", "13800000003"})
            if (line.find(number) != std::string::npos) numbers.push_back(number);
    return numbers;
}

class ContactCsvActionsTest : public ContactActionsTest {
protected:
    void SetUp() override {
        // The base set-up runs first because the lines below already use the page. Afterwards Ann,
        // Bob and Cid are listed as rows 0, 1 and 2.
        ContactActionsTest::SetUp();
        AddContact(1, L"Ann", "ANN", {"13800000001"});
        AddContact(2, L"Bob", "BOB", {"13800000002"});
        AddContact(3, L"Cid", "CID", {"13800000003"});
        page_->ShowAllContacts();
    }
    TempDir folder_{"contact-csv"};
};

TEST_F(ContactCsvActionsTest, ExportsWriteTheirContactsAndTellHowItWent) {
    struct Case {
        const char* what;
        int32_t code;
        std::vector<int> selected;
        std::string file;  // empty: the folder itself, which cannot be written as a file
        std::wstring notice;
        std::vector<std::string> numbers;
    } cases[] = {
        {"all", kesto::CONTACTS_EXPORT_ALL, {}, "all.csv", L"导出联系人成功！", {"13800000001", "13800000002", "13800000003"}},
        {"the selected rows", kesto::CONTACTS_EXPORT_SELECTED, {2, 0}, "selected.csv", L"导出联系人成功！", {"13800000001", "13800000003"}},
        {"a folder as the target", kesto::CONTACTS_EXPORT_ALL, {}, "", L"导出联系人失败！", {}},
    };
    for (const Case& c : cases) {
        // The cases share one page, so the selection of the previous case is cleared first.
        page_->List()->UnselectAllItems();
        // The second case adds row 2 and then row 0, yet expects 13800000001 before 13800000003:
        // the export follows the order of the list, not the order of selection.
        for (int index : c.selected) page_->List()->AddToSelection(index, false);
        const std::filesystem::path target = c.file.empty() ? folder_.path() : folder_.path() / c.file;
        ModalAnswers answers;
        // The answer is queued before the event is posted, so that it is ready when the notice
        // appears.
        answers.PressButton(L"PopupDialog", L"btnYes");
        // The path travels as a heap string whose ownership is handed over with the message, so
        // the test must not keep or free it.
        PostOwned(WM_CONTACTS_EVENT, c.code, std::make_unique<std::wstring>(Utf8ToWide(target.string())));
        EXPECT_EQ(answers.PopupTexts(), std::vector<std::wstring>{c.notice}) << c.what;
        EXPECT_FALSE(page_->IsLoading()) << c.what;
        // When the target is the folder itself there is no file to read back, and the notice is
        // the whole result.
        if (!c.file.empty()) {
            EXPECT_EQ(ExportedNumbers(target), c.numbers) << c.what;
        }
    }
}

TEST_F(ContactCsvActionsTest, TheExportButtonOpensTheExportWindow) {
    ModalAnswers answers;
    answers.Close(L"ImportExportWnd");
    ClickControl(L"contacts_menu_export");
    // This stops the test when no window was answered, since front() on an empty list is
    // undefined.
    ASSERT_EQ(answers.Answered().size(), 1u);
    EXPECT_EQ(answers.Answered().front().windowClass, L"ImportExportWnd");
}

TEST_F(ContactCsvActionsTest, ImportOpensTheProgressWindowOnlyForAFileThatExists) {
    const std::filesystem::path csv = folder_.path() / "contacts.csv";
    // The temporary stream creates the file and closes it at the end of the statement, so it
    // exists before the first click. It has no rows, which is enough because only its existence
    // decides whether the progress window opens.
    std::ofstream(csv) << "";
    FakeDesktopServices desktop;
    // One answer for each click: nothing chosen, a path that does not exist, and the file created
    // above.
    desktop.openAnswers = {{}, {Utf8ToWide((folder_.path() / "gone.csv").string())}, {Utf8ToWide(csv.string())}};
    ModalAnswers answers;
    // The first click shows no window, so this press serves the second click and the closing below
    // serves the third.
    answers.PressButton(L"PopupDialog", L"btnYes");
    answers.Close(L"ImportProgressWnd");
    for (int click = 0; click < 3; ++click) ClickControl(L"contacts_menu_import");
    ASSERT_EQ(answers.Answered().size(), 2u);
    EXPECT_EQ(answers.Answered()[0].text, L"导入文件不存在，请重试");
    EXPECT_EQ(answers.Answered()[1].windowClass, L"ImportProgressWnd");
    // The file dialog was asked for on each of the three clicks, so the first click ended at the
    // empty choice and was not ignored.
    ASSERT_EQ(desktop.Calls().size(), 3u);
}

}  // namespace
}  // namespace kesto::test
