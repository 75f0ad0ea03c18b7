#pragma once
// Desktop services for tests: every call is recorded as one line ("open https://host/",
// "save 导出.csv", ...) and dialogs answer what the test queued (nothing queued: cancelled).
// Installed as the program's desktop while it lives.
//
//     kesto::test::FakeDesktopServices desktop;   // now Desktop() is the fake
//     desktop.folderAnswers.push_back({FolderChoice::kChosen, L"/tmp/x"});
//     ... code under test ...
//     EXPECT_EQ(desktop.Calls(), (std::vector<std::wstring>{L"pick-folder 选择导出目录"}));

#include "platform/desktop/desktop_services.h"

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kesto::test {

class FakeDesktopServices final : public kesto::platform::DesktopServices {
public:
    FakeDesktopServices();
    ~FakeDesktopServices() override;

    std::vector<std::wstring> OpenFiles(DuiLib::HWND owner, const kesto::platform::OpenFileRequest& request) override;
    std::optional<std::wstring> SaveFile(DuiLib::HWND owner, const kesto::platform::SaveFileRequest& request) override;
    kesto::platform::FolderChoice PickFolder(DuiLib::HWND owner, const std::wstring& title) override;
    std::wstring DesktopFolder() override;
    std::wstring PicturesFolder() override;
    bool Open(const std::wstring& uriOrPath) override;
    bool OpenWith(DuiLib::HWND owner, const std::wstring& path) override;
    bool RevealInFolder(const std::wstring& path) override;

    // What was asked, in order (any thread).
    std::vector<std::wstring> Calls() const;

    // Answers, taken front first.
    std::deque<std::vector<std::wstring>> openAnswers;
    std::deque<std::optional<std::wstring>> saveAnswers;
    std::deque<kesto::platform::FolderChoice> folderAnswers;
    std::wstring desktopFolder = L"/home/user/Desktop";
    std::wstring picturesFolder = L"/home/user/Pictures";
    // What happens while a file or folder chooser is open (the phone goes, say); UI thread.
    std::function<void()> whileOpen;
    // Every save dialog's request, in order (read once the dialogs are done).
    std::vector<kesto::platform::SaveFileRequest> saveRequests;

private:
    void Record(std::wstring call);
    mutable std::mutex mutex_;
    std::vector<std::wstring> calls_;
};

}  // namespace kesto::test
