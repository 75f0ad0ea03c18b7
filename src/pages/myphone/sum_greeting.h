#pragma once
// The summary page's greeting with the like and comment buttons of its highlighted app: the
// motto ("MottoLabelUI") with the warm-tips button behind it ("btnWarmTips"), the date
// ("DateLabelUI"), festival ("NationalFestivalLabelUI") and solar term ("LunarLabelUI") from the
// operation interface, and "like" ("点赞"/"反悔") and "comment" for the signed-in user.
//
// The greeting worker and the like requests only post (19150 with the worker's generation in
// wParam, 19155); the like requests run as passport workers, which the program's shutdown joins
// (shell/dialogs/passport_workers.h). The page hands its messages and clicks here on the UI thread. Signing in and a
// saved greeting restart the worker without waiting for the old one, whose late reply is dropped.
// Server texts are shown as plain text.

#include <memory>
#include <optional>
#include <string>

#include "pages/myphone/generation_worker.h"
#include "platform/ui/UIlib.h"
#include "shell/records/phone_summary_records.h"

namespace kesto::shell {
class PopupDialogImplBase;
}

namespace kesto::pages {

class SumGreeting {
public:
    SumGreeting();
    ~SumGreeting();
    SumGreeting(const SumGreeting&) = delete;
    SumGreeting& operator=(const SumGreeting&) = delete;

    // Finds the controls below `root`, shows today's date, places the warm-tips button, keeps the
    // skin's motto and starts the greeting worker.
    void Init(DuiLib::CContainerUI& root);

    // The page's messages 3034, 19150, 19155 and 21128: true when it was one of them and counts as
    // handled (3034 does not: every page hears the sign-in).
    bool HandleMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam, bool& handled);
    // Clicks on "like", "comment" and "btnWarmTips": true when it was one of them.
    bool HandleClick(const DuiLib::CDuiString& name);

    // The highlighted app that "like" and "comment" are about.
    void SetTheOneApp(const shell::TheOneAppInfo& app) { theOneApp_ = app; }
    // The like button's look: "反悔" when liked, "点赞" when not.
    void ShowLikeState(bool liked);

    // Thread bodies.
    static void InitGreetingInfo(uint32_t generation, StopFlag& stop);
    static void GetLikeComment(DuiLib::HWND window);
    static void LikeTheOneApp(shell::TheOneAppInfo app, bool like, DuiLib::HWND window);

    // On the UI thread.
    void ShowGreetingInfo(const std::string& reply);
    void SetDateLabel(std::optional<int64_t> seconds = std::nullopt);
    void PlaceWarmTipsButton();

private:
    void OnAccountState(DuiLib::WPARAM code);
    // Shows the greeting (the skin's text when empty); a cut one has the whole text as tooltip.
    void ShowMotto(const std::wstring& shown, const std::wstring& whole);
    void OnLikeClick();
    void OnCommentClick();
    void OnWarmTipsClick();
    bool SignInFirst();
    bool ShowModal(shell::PopupDialogImplBase* dialog);
    DuiLib::HWND Window() const;

    DuiLib::CPaintManagerUI* manager_ = nullptr;
    DuiLib::CLabelUI* motto_ = nullptr;
    DuiLib::CControlUI* date_ = nullptr;
    DuiLib::CControlUI* lunar_ = nullptr;
    DuiLib::CControlUI* festival_ = nullptr;
    DuiLib::CControlUI* warmTips_ = nullptr;
    DuiLib::CButtonUI* like_ = nullptr;
    std::wstring defaultMotto_;
    std::wstring greetingText_;   // the first greeting shown while nobody was signed in
    std::wstring greetingWhole_;  // and its text before the cut
    shell::TheOneAppInfo theOneApp_;
    bool dialogOpen_ = false;
    // Cleared when the page goes, so a modal call returning afterwards touches nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    GenerationWorker greetingThread_;
};

}  // namespace kesto::pages
