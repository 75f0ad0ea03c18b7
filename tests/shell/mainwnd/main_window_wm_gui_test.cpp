// The main window under a window manager (openbox on a private Xvfb), used as a user does: its
// maximise and restore buttons, a double-click on its caption, a drag of its corner and a pager's
// resize request. At every size the whole window is drawn (no black band; maximised, the top strip
// the restored window cuts away is drawn too, edge to edge), its caption buttons sit
// at its right edge, and the window manager keeps it at least at the skin's minimum size. A popup
// keeps its own size and is named by its title. Screens: build/test-artifacts/main_window_wm_*.png.

#include "recording_services.h"
#include "shell/controls/popup_dialog_impl_base.h"
#include "shell/controls/shell_controls.h"
#include "shell/dialogs/notice_dialogs.h"
#include "shell/mainwnd/kesto_phone_helper_wnd.h"
#include "support/gui_support.h"
#include "support/x11_windows.h"
#include "support/xvfb_environment.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace DuiLib;
using namespace kesto::test;
using kesto::shell::KestoPhoneHelperWnd;

namespace {

const auto* g_env =
    ::testing::AddGlobalTestEnvironment(new XvfbUiEnvironment(XvfbUiEnvironment::kWithWindowManager));

constexpr int kCutHeight = 22;    // the shape's cut strip at the top
constexpr int kCaptionBand = 96;  // the green title band ends here
constexpr int kLogoRight = 90;    // the round logo reaches into the strip up to here

// What the screen shows of the window.
struct Look {
    int samples = 0;
    int black = 0;             // samples of the window's area that are black (nothing drawn there)
    int statusRowOff = 0;      // pixels of the status bar's bottom row that differ from its colour
    int bandEdgeOff = 0;       // pixels of the band's right-most column that differ from its colour
    int closeIconPixels = 0;   // pixels of the close button that are not the band's colour
    int stripBlack = 0;        // maximised: pixels of the top strip's middle row right of the logo that are black
    bool Whole() const {
        return samples > 0 && black * 100 < samples && statusRowOff == 0 && bandEdgeOff == 0 && closeIconPixels > 20 &&
               stripBlack == 0;
    }
};

std::ostream& operator<<(std::ostream& out, const Look& l) {
    return out << "black " << l.black << "/" << l.samples << ", status row off " << l.statusRowOff << ", band edge off "
               << l.bandEdgeOff << ", close icon pixels " << l.closeIconPixels << ", black in the top strip " << l.stripBlack;
}

class MainWindowUnderWindowManager : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(x_.ok());
        kesto::shell::RegisterShellControls();
        window_ = new KestoPhoneHelperWnd(services_);
        hWnd_ = window_->CreateMainWindow();
        ASSERT_NE(hWnd_, 0u);
        ASSERT_TRUE(RunUntil([&] { return services_->Called("StartPairingEndpoint"); }, 20000));
        ASSERT_TRUE(RunUntil([&] { return XWindow() && SizeIs(962, 632) && LookNow().Whole(); }, 20000)) << LookNow();
    }
    void TearDown() override {
        if (IsWindow(hWnd_)) window_->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
        RunUntil([] { return false; }, 100);
    }

    CControlUI* Find(const wchar_t* name) { return window_->GetPaintManager()->FindControl(name); }

    // The main window as the X server knows it (inside the window manager's frame).
    std::optional<X11Window> XWindow() {
        const auto windows = x_.Windows("KestoPhoneHelperWnd");
        if (windows.empty()) return std::nullopt;
        return windows.front();
    }
    // The program and the X server agree on the window's size, and it is this one.
    bool SizeIs(int width, int height) {
        RECT rc;
        GetWindowRect(hWnd_, &rc);
        const auto xw = XWindow();
        return xw && RectWidth(rc) == width && RectHeight(rc) == height && xw->width == width && xw->height == height &&
               xw->x == rc.left && xw->y == rc.top;
    }
    RECT Rect() {
        RECT rc;
        GetWindowRect(hWnd_, &rc);
        return rc;
    }
    // A control's centre on the screen.
    POINT ScreenCentre(CControlUI* control) {
        const RECT pos = control->GetPos();
        const RECT rc = Rect();
        return POINT{rc.left + (pos.left + pos.right) / 2, rc.top + (pos.top + pos.bottom) / 2};
    }
    static void Click(POINT at, int times = 1) {
        ASSERT_EQ(RunXdotool({"mousemove", std::to_string(at.x), std::to_string(at.y), "click", "--repeat",
                              std::to_string(times), "--delay", "120", "1"}),
                  0);
    }

    Look LookNow() {
        Look look;
        const RECT rc = Rect();
        GdkPixbuf* screen = Screenshot();
        const int sw = gdk_pixbuf_get_width(screen), sh = gdk_pixbuf_get_height(screen);
        const int left = std::max(0, static_cast<int>(rc.left)), right = std::min(sw, static_cast<int>(rc.right));
        const int top = std::max(0, static_cast<int>(rc.top)), bottom = std::min(sh, static_cast<int>(rc.bottom));
        if (right - left < 100 || bottom - top < 100) {
            g_object_unref(screen);
            return look;
        }
        // Restored, the strip at the top is cut away but for the logo; maximised, it is drawn.
        const bool maximised = IsZoomed(hWnd_);
        const int drawnTop = maximised ? top : top + kCutHeight;
        if (maximised)
            for (int x = left + kLogoRight; x < right; ++x)
                if ((PixelAt(screen, x, top + kCutHeight / 2) & 0xFFFFFF) == 0) ++look.stripBlack;
        for (int y = drawnTop + 1; y < bottom; y += 17)
            for (int x = left + 1; x < right; x += 17) {
                ++look.samples;
                if ((PixelAt(screen, x, y) & 0xFFFFFF) == 0) ++look.black;
            }
        // The status bar's bottom row, edge to edge, in the colour it has under the version label.
        const int statusY = bottom - 4;
        const guint32 status = PixelAt(screen, left + 300, statusY);
        for (int x = left + 2; x < right - 2; ++x)
            if (PixelAt(screen, x, statusY) != status) ++look.statusRowOff;
        if ((status & 0xFFFFFF) == 0) look.statusRowOff = right - left;
        // The band's right-most column, in the colour of the band's free space.
        const CControlUI* space = Find(L"main_band_space");
        const guint32 band = PixelAt(screen, left + (space->GetPos().left + space->GetPos().right) / 2, top + 60);
        for (int y = drawnTop + 1; y < top + kCaptionBand - 1; ++y)
            if (PixelAt(screen, right - 3, y) != band) ++look.bandEdgeOff;
        // The close button at the window's right edge, its icon drawn.
        const RECT close = Find(L"closebtn")->GetPos();
        if (close.right == right - left) {
            for (int y = top + close.top; y < top + close.bottom; ++y)
                for (int x = left + close.left; x < left + close.right; ++x)
                    if (PixelAt(screen, x, y) != band) ++look.closeIconPixels;
        }
        g_object_unref(screen);
        return look;
    }

    bool Maximised() {
        const RECT work = GetWorkArea();
        return IsZoomed(hWnd_) && SizeIs(RectWidth(work), RectHeight(work)) && !Find(L"maxbtn")->IsVisible() &&
               Find(L"restorebtn")->IsVisible();
    }
    bool Restored() { return !IsZoomed(hWnd_) && SizeIs(962, 632) && Find(L"maxbtn")->IsVisible() && !Find(L"restorebtn")->IsVisible(); }

    // A request the window manager handles after the ones sent before it: a move by a few pixels,
    // waited for, so that what the earlier requests did (or did not) is in place.
    void SyncWithWindowManager() {
        const auto xw = XWindow();
        ASSERT_TRUE(xw);
        const int x = xw->x + 7;
        ASSERT_TRUE(x_.RequestMoveResize(*xw, x, xw->y, xw->width, xw->height));
        ASSERT_TRUE(RunUntil([&] { return XWindow() && XWindow()->x == x && Rect().left == x; }, 10000));
    }

    X11Display x_;
    std::shared_ptr<RecordingServices> services_ = std::make_shared<RecordingServices>();
    KestoPhoneHelperWnd* window_ = nullptr;
    HWND hWnd_ = 0;
};

TEST_F(MainWindowUnderWindowManager, MaximiseAndRestoreByTheCaptionButtonsAndByACaptionDoubleClick) {
    // The maximise button.
    Click(ScreenCentre(Find(L"maxbtn")));
    EXPECT_TRUE(RunUntil([&] { return Maximised() && LookNow().Whole(); }, 15000)) << LookNow();
    SaveScreenshot("main_window_wm_maximised.png");
    EXPECT_EQ(Find(L"closebtn")->GetPos().right, RectWidth(GetWorkArea()));
    EXPECT_EQ(Find(L"main_status_bar")->GetPos().bottom, RectHeight(GetWorkArea()));

    // Its restore button, where it is now drawn.
    Click(ScreenCentre(Find(L"restorebtn")));
    EXPECT_TRUE(RunUntil([&] { return Restored() && LookNow().Whole(); }, 15000)) << LookNow();
    SaveScreenshot("main_window_wm_restored.png");

    // A double-click on the caption's free space maximises, another one restores.
    Click(ScreenCentre(Find(L"main_band_space")), 2);
    EXPECT_TRUE(RunUntil([&] { return Maximised() && LookNow().Whole(); }, 15000)) << LookNow();
    Click(ScreenCentre(Find(L"main_band_space")), 2);
    EXPECT_TRUE(RunUntil([&] { return Restored() && LookNow().Whole(); }, 15000)) << LookNow();
}

// The title band's download button keeps its arrow (near-white on the green band) with the pointer
// over it, where its hover light is drawn.
TEST_F(MainWindowUnderWindowManager, TheDownloadButtonKeepsItsArrowUnderThePointer) {
    CControlUI* button = Find(L"btnDownloadManager");
    auto arrowPixels = [&] {
        const RECT pos = button->GetPos(), rc = Rect();
        GdkPixbuf* screen = Screenshot();
        int count = 0;
        for (int y = rc.top + pos.top; y < rc.top + pos.bottom; ++y)
            for (int x = rc.left + pos.left; x < rc.left + pos.right; ++x) {
                const guint32 p = PixelAt(screen, x, y);
                count += ((p >> 16) & 0xFF) >= 0xD8 && ((p >> 8) & 0xFF) >= 0xD8 && (p & 0xFF) >= 0xD8;
            }
        g_object_unref(screen);
        return count;
    };
    const int away = arrowPixels();
    EXPECT_GT(away, 20);
    const POINT centre = ScreenCentre(button);
    ASSERT_EQ(RunXdotool({"mousemove", std::to_string(centre.x), std::to_string(centre.y)}), 0);
    ASSERT_TRUE(RunUntil([&] { return (static_cast<CButtonUI*>(button)->GetButtonState() & UISTATE_HOT) != 0; }, 10000));
    RunUntil([] { return false; }, 300);  // the hover drawn
    SaveScreenshot("main_window_wm_download_button_hot.png");
    EXPECT_GE(arrowPixels(), away * 3 / 4);
    RunXdotool({"mousemove", "1", "1"});
}

TEST_F(MainWindowUnderWindowManager, ACornerDragResizesTheWholeWindowAndTheSkinsMinimumSizeHolds) {
    const auto xw = XWindow();
    ASSERT_TRUE(xw);
    int minWidth = 0, minHeight = 0;
    ASSERT_TRUE(x_.MinimumSize(*xw, &minWidth, &minHeight));
    EXPECT_EQ(minWidth, 962);
    EXPECT_EQ(minHeight, 632);

    // The bottom-right corner, dragged by 138 x 68 pixels.
    const RECT rc = Rect();
    const int drags = GetResizeDragCount(hWnd_);
    ASSERT_EQ(RunXdotool({"mousemove", std::to_string(rc.right - 2), std::to_string(rc.bottom - 2), "mousedown", "1"}), 0);
    ASSERT_TRUE(RunUntil([&] { return GetResizeDragCount(hWnd_) > drags; }, 10000));
    // The hand goes on moving near the end point until the window manager, which takes the drag
    // over from the window, has followed it there.
    // (The window manager may let motions pass while the window redraws: one move a turn, off the
    // end point by a pixel every other turn.)
    int turn = 0;
    EXPECT_TRUE(RunUntil([&] {
        const int off = turn++ % 2 == 0 ? 1 : 0;
        RunXdotool({"mousemove", std::to_string(rc.right + 136 + off), std::to_string(rc.bottom + 66 + off)});
        return off == 0 && SizeIs(1100, 700);
    }, 15000)) << RectWidth(Rect()) << "x" << RectHeight(Rect());
    ASSERT_EQ(RunXdotool({"mouseup", "1"}), 0);
    EXPECT_TRUE(RunUntil([&] { return SizeIs(1100, 700) && LookNow().Whole(); }, 15000))
        << RectWidth(Rect()) << "x" << RectHeight(Rect()) << ", " << LookNow();
    SaveScreenshot("main_window_wm_resized.png");
    EXPECT_EQ(Find(L"closebtn")->GetPos().right, 1100);
    EXPECT_FALSE(IsZoomed(hWnd_));

    // A pager's request below the minimum: the window manager keeps the window at the minimum.
    ASSERT_TRUE(x_.RequestMoveResize(*XWindow(), rc.left, rc.top, 700, 450));
    SyncWithWindowManager();
    EXPECT_GE(RectWidth(Rect()), 962);
    EXPECT_GE(RectHeight(Rect()), 632);
    EXPECT_TRUE(RunUntil([&] { return LookNow().Whole(); }, 10000)) << LookNow();
    EXPECT_EQ(Find(L"closebtn")->GetPos().right, RectWidth(Rect()));
}

TEST(PopupUnderWindowManager, APopupIsNamedByItsTitleAndKeepsTheSizeItsSkinGives) {
    X11Display x;
    ASSERT_TRUE(x.ok());
    kesto::shell::RegisterShellControls();
    kesto::shell::PopupDialogImplBase::ShowPopup(0, new kesto::shell::NotifyDialog(), false);
    const HWND popup = FindWindow(L"NotifyDialog", nullptr);
    ASSERT_NE(popup, 0u);
    std::optional<X11Window> shown;
    ASSERT_TRUE(RunUntil([&] {
        const auto windows = x.Windows("NotifyDialog");
        if (!windows.empty()) shown = windows.front();
        return shown.has_value();
    }, 15000));
    EXPECT_EQ(shown->title, "提示");
    RECT rc;
    GetWindowRect(popup, &rc);
    const int width = RectWidth(rc), height = RectHeight(rc);

    // Its size hints give that size as both its least and its most.
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    EXPECT_TRUE(x.MinimumSize(*shown, &minWidth, &minHeight)) << "no least size";
    EXPECT_TRUE(x.MaximumSize(*shown, &maxWidth, &maxHeight)) << "no most size";
    EXPECT_EQ(minWidth, width);
    EXPECT_EQ(minHeight, height);
    EXPECT_EQ(maxWidth, width);
    EXPECT_EQ(maxHeight, height);

    // A request for another size is refused: the window manager keeps the popup's own. (A move
    // alone follows it; once the move shows, the window manager has handled the size request.)
    ASSERT_TRUE(x.RequestMoveResize(*shown, shown->x, shown->y, width + 200, height + 150));
    const int movedX = shown->x + 9;
    ASSERT_TRUE(x.RequestMove(*shown, movedX, shown->y));
    ASSERT_TRUE(RunUntil([&] {
        const auto windows = x.Windows("NotifyDialog");
        return !windows.empty() && windows.front().x == movedX;
    }, 10000));
    const auto after = x.Windows("NotifyDialog");
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front().width, width);
    EXPECT_EQ(after.front().height, height);
    GetWindowRect(popup, &rc);
    EXPECT_EQ(RectWidth(rc), width);
    EXPECT_EQ(RectHeight(rc), height);

    DestroyWindow(popup);
    RunUntil([] { return false; }, 100);
}

}  // namespace
