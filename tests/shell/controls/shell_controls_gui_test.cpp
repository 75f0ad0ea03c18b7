// Real windows under a private Xvfb: a message box with Chinese text opens modally over the
// gallery of the shell's controls (without a shadow window: no compositor), is dragged by its
// caption band and answers "yes". The screen is kept in build/test-artifacts.

#include "controls_test_support.h"
#include "shell/controls/gdiplus_control.h"
#include "shell/controls/popup_dialog.h"
#include "shell/controls/shadow_bg.h"
#include "support/gui_support.h"
#include "support/xvfb_environment.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>

using namespace DuiLib;
using namespace kesto::test;
using kesto::shell::PopupDialog;
using kesto::shell::PopupDialogImplBase;

namespace {

// Runs during static initialisation, so the environment is registered before the tests start;
// googletest owns the object and calls its SetUp before the first test. The pointer itself is not
// read.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new XvfbUiEnvironment());

class Gallery : public WindowImplBase {
public:
    LPCTSTR GetWindowClassName() const override { return L"ShellControlsGallery"; }
    CDuiString GetSkinFolder() override { return L"skins/green/"; }
    CDuiString GetSkinFile() override { return (TestsSourceDir() / "support/skins/gallery.xml").wstring(); }
    CPaintManagerUI& pm() { return m_PaintManager; }
};

// Runs the steps one after another from a UI-loop timer (the test itself waits in a modal loop).
class Steps {
public:
    explicit Steps(std::vector<std::function<bool()>> steps) : steps_(std::move(steps)) {
        // Started in the constructor body, when steps_ is already filled. The timer holds a bare
        // pointer to this object.
        source_ = g_timeout_add(50, &Steps::Tick, this);
    }
    // The timer must go before the object does. Tick keeps returning G_SOURCE_CONTINUE, even when
    // all steps are done, so the source still exists to be removed here.
    ~Steps() { g_source_remove(source_); }
    bool Done() const { return next_ == steps_.size(); }

private:
    static gboolean Tick(gpointer self) {
        auto* s = static_cast<Steps*>(self);
        // A step that returns false is tried again on the next tick. At most one step runs per
        // tick, which leaves the UI loop time to process the input of one step before the next
        // looks at the result.
        if (!s->Done() && s->steps_[s->next_]()) ++s->next_;
        // The limit covers all the steps together. Once it is passed, the close makes ShowPopup
        // return, and the test then fails on Done() instead of hanging.
        if (!s->Done() && ++s->ticks_ > kMaxTicks) {  // stuck: let the modal loop end
            if (HWND box = FindWindow(L"PopupDialog", nullptr)) PostMessage(box, WM_CLOSE, 0, 0);
        }
        return G_SOURCE_CONTINUE;
    }
    static constexpr int kMaxTicks = 400;  // 20 s
    int ticks_ = 0;
    std::vector<std::function<bool()>> steps_;
    size_t next_ = 0;
    guint source_ = 0;
};

void SetThumbnails(Gallery& gallery, const TempDir& dir) {
    const std::uint32_t colours[] = {0x8FC320, 0x00A6D9, 0xFFA21E};
    for (int i = 0; i < 3; ++i) {
        auto path = dir / ("thumb" + std::to_string(i) + ".png");
        WriteSolidPng(path, 160, 100, colours[i]);
        // Files count from 0 and controls from 1: thumb0.png goes to the control thumb1. The cast
        // is unchecked, so the skin must use this control type for those names.
        auto* thumb = static_cast<kesto::shell::GdiplusControlUI*>(
            gallery.pm().FindControl((L"thumb" + std::to_wstring(i + 1)).c_str()));
        thumb->SetImageFile(path.wstring());
    }
}

TEST(ShellControlsGui, MessageBoxOverTheGalleryIsDraggedByItsCaptionAndAnswers) {
    kesto::shell::RegisterShellControls();
    TempDir dir;
    Gallery gallery;
    ASSERT_NE(gallery.Create(0, L"控件一览", WS_POPUP | WS_VISIBLE, 0, 40, 40, 760, 520), 0u);
    SetThumbnails(gallery, dir);
    ASSERT_TRUE(RunUntil([&] { return gallery.pm().PaintCount() > 0; }));
    POINT hover = {80, 130};  // over the second hot row
    InjectInput(gallery.GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(hover.x, hover.y));
    // The condition is never met, so this just runs the loop up to its limit and lets the hover be
    // drawn before the screenshot.
    RunUntil([] { return false; }, 200);
    SaveScreenshot("shell_gallery.png");

    HWND box = 0;
    // The starting values would fail the checks at the end, so steps that did not run cannot pass
    // unnoticed.
    bool shadowMapped = true;
    int drags = -1;
    auto boxPm = [&] { return CWindowWnd::FromHandle(box)->GetPaintManager(); };
    Steps steps({
        [&] {
            box = FindWindow(L"PopupDialog", nullptr);
            // The paint count is read only once a box exists, because boxPm needs a valid handle.
            // Until the box has painted, the step is repeated.
            return box && boxPm()->PaintCount() > 0;
        },
        [&] {
            HWND shadow = FindWindow(L"UIShadow", nullptr);
            // A shadow window that does not exist counts as not mapped.
            shadowMapped = shadow && gtk_widget_get_mapped(static_cast<GtkWidget*>(GetNativeWindow(shadow)));
            SaveScreenshot("shell_gallery_popup.png");
            InjectButtonPress(box, Center(boxPm()->FindControl(L"dialogTitleText")), false);
            return true;
        },
        [&] {
            // Read one tick after the press, when the loop has had time to start the drag. The
            // release then ends that press before the click on "yes".
            drags = GetMoveDragCount(box);
            InjectInput(box, WM_LBUTTONUP, 0, 0);
            Click(box, Center(boxPm()->FindControl(L"btnYes")));
            return true;
        },
    });
    int answer = 1;
    PopupDialogImplBase::ShowPopup(gallery.GetHWND(), new PopupDialog(&answer, L"手机已断开连接，请重新连接后再试。是否立即重新连接？", PopupDialog::kQuestion), true);
    EXPECT_TRUE(steps.Done());
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(drags, 1);
    EXPECT_FALSE(shadowMapped);
    DestroyWindow(gallery.GetHWND());
}

}  // namespace
