#pragma once
// What the tips and update dialog tests share: a stand-in for the main window, a user signed in
// at the fake passport, the assistant server's tip routes on the same fake server, the posters
// over the UI kit, and helpers that open a dialog, click its controls and wait for its workers.

#include "platform/ui/UIlib.h"
#include "services/update/update_manger.h"
#include "shell/app/ui_poster.h"
#include "shell/controls/controls_test_support.h"
#include "support/fake_cloud/fake_passport.h"
#include "support/temp_dirs.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kesto::test {

inline constexpr char kTipsLoadPath[] = "/operation/api/gettipdate";
inline constexpr char kTipsSavePath[] = "/operation/api/savetip";
// A PassID that a query must encode.
inline constexpr char kPassId[] = "P 1+x";

// The main window's stand-in: the main window's class and title, and a record of the program's
// messages and WM_CLOSE posted to it (a WM_CLOSE is noted, not obeyed).
class OwnerWindow : public ShellSkinWindow {
public:
    OwnerWindow();
    LPCTSTR GetWindowClassName() const override { return L"KestoPhoneHelperWnd"; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    size_t Count(UINT message) const;

    std::vector<std::pair<UINT, WPARAM>> received;
};

// One element of "user_tips"; the text is UTF-8 and goes out as \u escapes, as the server sends it.
struct FakeTip {
    int id;
    std::string start, end, tip;
};
std::string TipsAnswer(int type, const std::vector<FakeTip>& tips, int code = 1000);

// A newer build offered by a fake assistant server: an update manager that has read the answer
// (version "V2.4.0.0", code "100300"), with the installer on the same server, over http.
class UpdateOffer {
public:
    UpdateOffer();
    ~UpdateOffer();  // the manager joins a download still running
    services::UpdateManger* manager() { return manager_.get(); }
    FakeHttpServer& server() { return files_; }
    size_t Downloads() const;

private:
    TempDir dir_;
    FakeHttpServer files_;
    std::unique_ptr<services::UpdateManger> manager_;
};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Real windows (gui tests) keep the backend their environment chose.
    virtual bool Headless() const { return true; }

    FakeHttpServer& server() { return passport_.server(); }
    DuiLib::HWND owner() const { return owner_->GetHWND(); }
    OwnerWindow& Owner() { return *owner_; }
    void AnswerLoads(const std::string& body, int status = 200);
    void AnswerSaves(const std::string& body, int status = 200);
    std::vector<RecordedRequest> Requests(const std::string& path);

    // Creates the dialog over the owner without a modal loop; it deletes itself when closed (also
    // while its first posts are pumped here), so only its handle is handed back.
    template <class Dialog>
    DuiLib::HWND Open(Dialog* dialog) {
        const DuiLib::HWND h = dialog->Create(owner(), L"dialog", DuiLib::WS_POPUP | DuiLib::WS_VISIBLE, 0, 0, 0, 0, 0);
        EXPECT_NE(h, 0u);
        if (h) dialog->GetPaintManager()->LayoutIfNeeded();
        Pump();
        return h;
    }
    // Clicks the named control of an open window at its centre.
    static void ClickControl(DuiLib::HWND window, const wchar_t* name);
    static DuiLib::CControlUI* Control(DuiLib::HWND window, const wchar_t* name);
    static std::wstring TextOf(DuiLib::HWND window, const wchar_t* name);
    // Runs the UI loop for a while.
    static void RunFor(int ms);
    // Runs the UI loop until the condition holds (at most 10 s).
    template <class Pred>
    static bool WaitFor(Pred pred) {
        return RunUntilHeadless(std::function<bool()>(pred));
    }

private:
    static bool RunUntilHeadless(const std::function<bool()>& pred);

    TempHome home_;
    FakePassport passport_{"im.test"};
    shell::UiWindowPoster poster_;
    std::unique_ptr<OwnerWindow> owner_;
};

}  // namespace kesto::test
