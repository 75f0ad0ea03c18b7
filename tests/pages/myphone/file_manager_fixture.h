#pragma once
// The phone's file manager opened over the test main window, its requests recorded instead of
// sent, and the phone's answers handed to its file page as the processors hand them.

#include <memory>
#include <string>
#include <vector>

#include "myphone_test_support.h"
#include "pages/filemanager/file_manager_ui.h"
#include "phonedata/files/file_list.h"

namespace kesto::test {

struct SentRequest {
    int32_t subcmd;
    std::string meta;
    std::string content;
    std::string channel;
};

struct PhoneFile {
    std::string name;  // UTF-8 here; the phone's records keep the ANSI code page
    bool dir = false;
    double size = 0;
    double modified = 0;  // milliseconds since 1970
};

class FileManagerTest : public MyPhoneTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the dialog (modeless) with these storage roots; the side bar chooses the phone storage.
    void Open(const std::string& sdRoot = "/mnt/sdcard", const std::string& sdExt = "/mnt/extSdCard");
    // The phone's listing of `folder`, as a list reply brings it (the folder first, then the rows).
    void Listing(const std::string& folder, const std::vector<PhoneFile>& files);
    DuiLib::HWND dialog() const { return dialog_; }
    DuiLib::CPaintManagerUI& dpm();
    pages::FileManagerUI& Page();
    template <class T = DuiLib::CControlUI>
    T* InDialog(const wchar_t* name) {
        return DuiLib::ControlAs<T>(dpm().FindControl(name), name);
    }
    void ClickRow(int row, DuiLib::WPARAM keys = DuiLib::MK_LBUTTON);
    std::vector<int> SelectedRows();
    void Menu(const wchar_t* command);

    std::vector<SentRequest> sent_;
    bool linkUp_ = true;
    DuiLib::HWND dialog_ = 0;
};

}  // namespace kesto::test
