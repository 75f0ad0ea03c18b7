// Real windows under a private Xvfb: the greeting tips dialog loads the user's greetings, a user
// picks the evening, types a greeting and the screen is kept; the optional and forced update
// dialogs start their download and are kept with their progress. Pictures go to
// build/test-artifacts.

#include "shell/dialogs/kesto_update_dlg.h"
#include "shell/dialogs/update_force_dlg.h"
#include "shell/dialogs/warm_tips_dialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

#include "connection/bus/window_message_ids.h"
#include "dialog_fixture.h"
#include "support/gui_support.h"
#include "support/xvfb_environment.h"

namespace kesto::test {
namespace {

using namespace DuiLib;

const auto* g_env = ::testing::AddGlobalTestEnvironment(new XvfbUiEnvironment());

// Drives a modal dialog from a UI-loop timer: each step runs until it returns true; after 20 s the
// dialog is closed so that the modal loop ends.
class ModalScript {
public:
    ModalScript(const wchar_t* windowClass, std::vector<std::function<bool(HWND)>> steps)
        : class_(windowClass), steps_(std::move(steps)), source_(g_timeout_add(50, &ModalScript::Tick, this)) {}
    ~ModalScript() { g_source_remove(source_); }
    bool Finished() const { return next_ == steps_.size(); }
    size_t StepsDone() const { return next_; }

private:
    static gboolean Tick(gpointer self) {
        static_cast<ModalScript*>(self)->Step();
        return G_SOURCE_CONTINUE;
    }
    void Step() {
        const HWND dialog = FindWindow(class_, nullptr);
        if (!dialog || Finished()) return;
        if (steps_[next_](dialog)) ++next_;
        else if (++waited_ > 400) PostMessage(dialog, WM_CLOSE, 0, 0);
    }

    const wchar_t* class_;
    std::vector<std::function<bool(HWND)>> steps_;
    size_t next_ = 0;
    int waited_ = 0;
    guint source_;
};

class TipsUpdateGui : public DialogTest {
protected:
    bool Headless() const override { return false; }
    void SetUp() override {
        DialogTest::SetUp();
        ASSERT_TRUE(RunUntil([&] { return Painted(owner()); }));  // a popup shows over a mapped owner
    }
    static bool Painted(HWND h) { return CWindowWnd::FromHandle(h)->GetPaintManager()->PaintCount() > 0; }
    // Lets the window paint what changed, then keeps the screen.
    static bool Keep(const char* picture) {
        RunFor(300);
        SaveScreenshot(picture);
        return true;
    }
    static bool Press(HWND h, const wchar_t* name) {
        Click(h, Center(Control(h, name)));
        return true;
    }
};

TEST_F(TipsUpdateGui, TipsDialogTakesAnEveningGreeting) {
    AnswerLoads(TipsAnswer(2, {{11, "06-00", "11-59", "早上好，今天也要加油！"}, {12, "12-00", "18-59", "下午好"}}));
    ModalScript script(L"WarmTipsDialog", {
        [](HWND h) { return Painted(h) && Control(h, L"chkCustom")->IsEnabled(); },
        [](HWND) { return Keep("tips_dialog_loaded.png"); },
        [](HWND h) {
            static_cast<CComboUI*>(Control(h, L"cbxTime"))->SelectItem(2);
            return Press(h, L"edtAutoText");
        },
        [](HWND h) {
            for (wchar_t c : std::wstring(L"晚安，好梦")) InjectInput(h, WM_CHAR, c, 0);
            return true;
        },
        [](HWND h) { return Control(h, L"save")->IsEnabled(); },
        [](HWND) { return Keep("tips_dialog.png"); },
        [](HWND h) { return Press(h, L"close"); },
    });
    shell::PopupDialogImplBase::ShowPopup(owner(), new shell::CWarmTipsDialog(), true);
    EXPECT_TRUE(script.Finished()) << script.StepsDone();
}

TEST_F(TipsUpdateGui, UpdateDialogsShowTheirDownload) {
    UpdateOffer offer;
    offer.server().setStall(4, std::chrono::milliseconds(3000));
    const auto progressShown = [](HWND h) { return Control(h, L"progress_area")->IsVisible(); };
    ModalScript optional(L"CKestoUpdateDlg", {
        [](HWND h) { return Painted(h) && Press(h, L"upgrade"); },
        progressShown,
        [](HWND) { return Keep("upgrade_dialog.png"); },
        [](HWND h) { return Press(h, L"cancel"); },
    });
    shell::PopupDialogImplBase::ShowPopup(owner(), new shell::CKestoUpdateDlg(offer.manager()), true);
    EXPECT_TRUE(optional.Finished()) << optional.StepsDone();
    // The first download still runs after the dialog closed; the forced dialog starts the next.
    ASSERT_TRUE(RunUntil([&] { return Owner().Count(kesto::WM_UPDATE_DOWNLOADED) == 1; }, 10000));
    RunFor(100);

    ModalScript forced(L"CUpdateForceDlg", {
        [](HWND h) { return Painted(h) && Keep("upgrade_force_dialog_offer.png"); },
        [](HWND h) { return Press(h, L"upgrade"); },
        progressShown,
        [](HWND) { return Keep("upgrade_force_dialog.png"); },
        [](HWND h) { return Press(h, L"closebtn"); },
    });
    shell::PopupDialogImplBase::ShowPopup(owner(), new shell::CUpdateForceDlg(offer.manager()), true);
    EXPECT_TRUE(forced.Finished()) << forced.StepsDone();
    EXPECT_TRUE(RunUntil([&] { return Owner().Count(WM_CLOSE) == 1; }, 5000));
}

}  // namespace
}  // namespace kesto::test
