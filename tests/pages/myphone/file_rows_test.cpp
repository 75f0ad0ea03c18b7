// The rows of the phone's file list: their column texts and how clicks select them.

#include <gtest/gtest.h>

#include "file_manager_fixture.h"
#include "pages/filemanager/file_list_item.h"
#include "pages/filemanager/file_row_texts.h"
#include "platform/ui/ui_test_support.h"
#include "shell/controls/multi_select_list.h"

using namespace DuiLib;

namespace kesto::test {
namespace {

// Checks the texts of the file rows and how clicks, modifier keys and double clicks change the
// selection or open a folder. The two formatters are called directly with plain numbers. The other
// tests go through a dialog opened with one folder and five files, press at the rows' places and
// read the result back as row indexes.
TEST(FileRowTexts, SizesAndDatesAsTheListShowsThem) {
    struct SizeCase {
        double bytes;
        const wchar_t* text;
    };
    // A size moves to the next unit only when it exceeds 1024 of the smaller one. 1048576 is
    // exactly 1024 KB and stays in KB, while one byte more becomes 1.00 MB. Zero gives no text.
    for (const SizeCase& c : {SizeCase{1536, L"1.50 KB"}, SizeCase{1024, L"1024 Bytes"}, SizeCase{1048576, L"1024.00 KB"},
                              SizeCase{1048577, L"1.00 MB"}, SizeCase{3221225472.0, L"3.00 GB"}, SizeCase{1, L"1 Bytes"},
                              SizeCase{0, L""}}) {
        EXPECT_EQ(pages::FormatFileSize(c.bytes), c.text) << c.bytes;
    }
    struct DateCase {
        double ms;
        const wchar_t* text;
    };
    // 1420070399999 is the last millisecond of 2014 in UTC, so rounding up would show the next
    // year. Times before 1970 still give a date, but 1e300 lies beyond what a date can hold and
    // gives an empty text.
    for (const DateCase& c : {DateCase{0, L"1970/1/1"}, DateCase{1420070399999.0, L"2014/12/31"},
                              DateCase{1e300, L""}, DateCase{-86400000, L"1969/12/31"}}) {
        EXPECT_EQ(pages::FormatFileDate(c.ms), c.text) << c.ms;
    }
}

class FileRows : public FileManagerTest {
protected:
    // The base set-up must come first, since the dialog opens over the main window it prepares.
    void SetUp() override {
        FileManagerTest::SetUp();
        Open();
        Listing("/mnt/sdcard", {{"Android", true, 0}, {"a.txt", false, 1536}, {"b.txt", false, 0}, {"c.txt", false, 10},
                                {"d.txt", false, 20}, {"e.txt", false, 30}});
    }
    pages::FileListItemUI* Row(int index) {
        return ControlAs<pages::FileListItemUI>(InDialog<shell::MultiSelectListUI>(L"FileList")->GetItemAt(index), L"row");
    }
};

TEST_F(FileRows, ColumnsShowNameSizeDateAndType) {
    EXPECT_EQ(Row(0)->ColumnText(2), L"Android");
    EXPECT_EQ(Row(0)->ColumnText(3), L"");  // folders show no size
    EXPECT_EQ(Row(1)->ColumnText(3), L"1.50 KB");
    EXPECT_EQ(Row(1)->ColumnText(4), L"1970/1/1");
    EXPECT_EQ(Row(1)->ColumnText(5), L"text/plain");
    EXPECT_EQ(Row(1)->ColumnText(1), L"");
}

TEST_F(FileRows, ShiftSelectsTheRunFromTheLastPlainClick) {
    ClickRow(2);
    ClickRow(5, MK_LBUTTON | MK_SHIFT);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{2, 3, 4, 5}));
    // The run still starts at row 2, the last click without a key, and not at row 5. It therefore
    // covers 0 to 2, and rows 3 to 5 drop out.
    ClickRow(0, MK_LBUTTON | MK_SHIFT);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 1, 2}));
}

TEST_F(FileRows, CtrlTogglesOneRowAndARightClickOnAnotherSelectsItAlone) {
    ClickRow(1);
    ClickRow(3, MK_LBUTTON | MK_CONTROL);
    ClickRow(4, MK_LBUTTON | MK_CONTROL);
    // The second Ctrl click on row 3 takes it out again and leaves its neighbours alone.
    ClickRow(3, MK_LBUTTON | MK_CONTROL);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1, 4}));
    InjectInput(dialog(), WM_RBUTTONDOWN, 0, MAKELPARAM(Center(Row(5)).x, Center(Row(5)).y));
    Pump();
    // The right click also opens the context menu, which is closed so that it does not outlast the
    // test.
    if (HWND menu = FindWindow(L"MenuWnd", nullptr)) DestroyWindow(menu);
    Pump();
    EXPECT_EQ(SelectedRows(), (std::vector<int>{5}));
}

// Row 2 is b.txt with a size of 0. It is selected first, so that losing the selection can be seen
// as the only effect of the double click.
TEST_F(FileRows, DoubleClickingAnEmptyFileOnlyUnselectsIt) {
    ClickRow(2);
    sent_.clear();
    InjectButtonPress(dialog(), Center(Row(2)), true);
    Pump();
    EXPECT_TRUE(SelectedRows().empty());
    EXPECT_TRUE(sent_.empty());
    EXPECT_FALSE(Page().IsBusy());
}

TEST_F(FileRows, DoubleClickingAFolderListsItAndWaits) {
    sent_.clear();
    InjectButtonPress(dialog(), Center(Row(0)), true);
    Pump();
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].content, "/mnt/sdcard/Android");
    // No listing is delivered after the double click, so the page is still waiting for the phone's
    // answer.
    EXPECT_TRUE(Page().IsBusy());
    EXPECT_EQ(window_->Count(WM_FILE_MANAGER_EVENT), 1u);  // the folder, for the summary page to relay
}

}  // namespace
}  // namespace kesto::test
