// The small shell controls: hot layouts act like buttons, hot buttons report enter and leave, the
// wrap controls estimate their size from one line of text, and the picture control draws bounded
// files only.

#include "controls_test_support.h"
#include "platform/ui/ui_outside_images.h"
#include "shell/controls/gdiplus_control.h"
#include "shell/controls/hot_button.h"
#include "shell/controls/hot_layout.h"
#include "shell/controls/wrap_button.h"
#include "shell/controls/wrap_label.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "support/sanitizer_build.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <fstream>
#include <functional>
#include <memory>

using namespace DuiLib;
using namespace kesto::test;
using kesto::shell::CHotHorizontalLayoutUI;
using kesto::shell::GdiplusControlUI;

namespace {

// The most a test of hostile pictures may have held resident: far below the 1.8 GB one such
// picture cost when decoded (the sanitizers' shadow memory triples a process's size).
#ifdef KESTO_SANITIZER_BUILD
constexpr long kMaxPeakKiB = 1200L * 1024;
#else
// Counted in KiB, the unit in which Linux reports ru_maxrss: 400 * 1024 = 409600 KiB, or 400 MiB.
constexpr long kMaxPeakKiB = 400L * 1024;
#endif

TEST(ShellControlTags, TheKitsRegistryBuildsTheShellsTags) {
    kesto::shell::RegisterShellControls();
    struct Case {
        const wchar_t* tag;
        // An interface name alone does not identify the shell's class: HotButton answers to the
        // plain "Button" and GdiplusControl to "Control". These two are therefore checked again by
        // dynamic_cast after the loop.
        const wchar_t* interfaceName;  // answered by the control built
    };
    const Case cases[] = {
        {L"HotHorizontalLayout", L"HotHorizontalLayout"},
        {L"HotVerticalLayout", L"HotVerticalLayout"},
        {L"HotButton", L"Button"},
        {L"WrapButton", L"WrapButton"},
        {L"WrapLabel", L"WrapLabel"},
        {L"GdiplusControl", L"Control"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.tag));
        // The control is never added to a container, so nothing else frees it; the unique_ptr
        // does, also when an assertion leaves the test early.
        std::unique_ptr<CControlUI> control(CControlFactory::Instance().Create(c.tag));
        ASSERT_NE(control, nullptr);
        EXPECT_NE(control->GetInterface(c.interfaceName), nullptr);
    }
    std::unique_ptr<CControlUI> picture(CControlFactory::Instance().Create(L"GdiplusControl"));
    EXPECT_NE(dynamic_cast<GdiplusControlUI*>(picture.get()), nullptr);
    std::unique_ptr<CControlUI> hot(CControlFactory::Instance().Create(L"HotButton"));
    EXPECT_NE(dynamic_cast<kesto::shell::HotButton*>(hot.get()), nullptr);
}

class SmallControls : public ShellSkinTest {
protected:
    // A failed assertion here keeps the test body from running, so the tests may use hot_ without
    // a null check. The control belongs to the window's tree and is not freed by the fixture.
    void SetUp() override {
        OpenWindow(L"small_controls.xml");
        hot_ = window_->Find<CHotHorizontalLayoutUI>(L"hot");
        ASSERT_NE(hot_, nullptr);
    }
    void MouseTo(POINT pt) { InjectInput(hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y)); }

    CHotHorizontalLayoutUI* hot_ = nullptr;
};

// Both cases press at the centre of the layout and differ only in where the button is released;
// the second keeps the same x and moves to y = 250, below the layout. The window is shared by the
// cases, so its notes are cleared before each.
TEST_F(SmallControls, HotLayoutClicksOnlyWhenReleasedInside) {
    struct Case {
        const char* what;
        POINT release;
        size_t clicks;
    };
    const POINT inside = Center(hot_);
    const Case cases[] = {{"released inside", inside, 1}, {"released outside", POINT{inside.x, 250}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window_->notes.clear();
        InjectButtonPress(hwnd(), inside, false);
        // The pointer moves before the release, as a real drag does, so the layout learns of the
        // new position while it still has the button captured.
        MouseTo(c.release);
        InjectInput(hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(c.release.x, c.release.y));
        Pump();
        EXPECT_EQ(window_->Notes({"click"}).size(), c.clicks);
        // Only the pushed and captured bits must be gone. The hot bit is left out of the mask
        // because after a release inside the pointer is still over the layout.
        EXPECT_EQ(hot_->GetButtonState() & (UISTATE_PUSHED | UISTATE_CAPTURED), 0u);
    }
}

TEST_F(SmallControls, SpaceOnAHotLayoutClicksOnlyWithTheKeyboardEnabled) {
    for (bool keyboard : {true, false}) {
        SCOPED_TRACE(keyboard ? "keyboard enabled" : "keyboard disabled");
        window_->notes.clear();
        // The flag is set before the focus is given and the key sent, so the same key press yields
        // one click in the first round and none in the second.
        hot_->SetKeyboardEnabled(keyboard);
        window_->pm().SetFocus(hot_);
        Key(hwnd(), VK_SPACE);
        Pump();
        EXPECT_EQ(window_->Notes({"click"}).size(), keyboard ? 1u : 0u);
    }
}

TEST_F(SmallControls, AHotImageThatFailsOnceGivesWayToTheHotColour) {
    // Guards the premise: the skin must name an image that does not exist, otherwise the empty
    // name checked below would prove nothing.
    ASSERT_STREQ(hot_->GetHotImage(), L"missing_hot.png");
    const POINT centre = Center(hot_);
    MouseTo(centre);
    Pump();  // the hover repaints the window: the missing image is tried once and forgotten
    ASSERT_TRUE(hot_->GetButtonState() & UISTATE_HOT);
    EXPECT_STREQ(hot_->GetHotImage(), L"");
    EXPECT_EQ(WindowPixel(window_->pm(), centre.x, centre.y), 0x00A6D9u);
    // The second reading shows that the colour stays once the image name is gone, and is not the
    // result of a single paint.
    EXPECT_EQ(WindowPixel(window_->pm(), centre.x, centre.y), 0x00A6D9u);
}

TEST_F(SmallControls, DisablingAHotLayoutClearsItsState) {
    MouseTo(Center(hot_));
    Pump();
    // Without a state to begin with, the check after disabling would pass trivially.
    ASSERT_NE(hot_->GetButtonState(), 0u);
    hot_->SetEnabled(false);
    // No Pump comes between, so SetEnabled itself must clear the state and not leave it to a later
    // message.
    EXPECT_EQ(hot_->GetButtonState(), 0u);
}

TEST_F(SmallControls, HotButtonReportsEnterAndLeave) {
    auto* button = window_->Find<CButtonUI>(L"hotButton");
    MouseTo(Center(button));
    // A point near the window's corner, outside the button; moving there is what makes the button
    // report the leave. The notes must come in this order, once each.
    MouseTo(POINT{390, 290});
    Pump();
    EXPECT_EQ(window_->Notes({"mouseenter", "mouseleave"}),
              (std::vector<std::string>{"mouseenter:hotButton", "mouseleave:hotButton"}));
}

// A label whose text measures a given width, so that the formula is checked, not the font.
class MeasuredLabel : public kesto::shell::WrapLabel {
public:
    // The given width replaces the measured one, which makes the expected sizes below plain
    // arithmetic on any machine.
    explicit MeasuredLabel(int width) : width_(width) {}

protected:
    int MeasureTextWidth() const override { return width_; }

private:
    int width_;
};

// A measured text width is multiplied by 1.24 and capped at the room offered: 100 gives 124, while
// 500 would give 620 and is cut to 400. Such a label reports its fixed height, 0 when none is set.
// With a fixed width or no text, the height is that of one line plus 4, or plus 8 for a button. A
// size fixed in both directions is taken as it is, and a hidden control takes no room.
TEST_F(SmallControls, WrapControlsEstimateTheirSizeFromOneLine) {
    auto* row = window_->Find<CContainerUI>(L"row");
    // Read at run time, so that the expected heights follow whatever default font the machine
    // provides.
    const int fontHeight = window_->pm().GetDefaultFontInfo()->tmHeight;
    struct Case {
        const char* what;
        CControlUI* control;
        const wchar_t* text;
        SIZE fixed;
        bool visible;
        SIZE expected;
    };
    const Case cases[] = {
        {"label measuring 100 px", new MeasuredLabel(100), L"x", {0, 0}, true, {124, 0}},
        {"label measuring more than the room", new MeasuredLabel(500), L"x", {0, 0}, true, {400, 0}},
        {"label measuring 100 px, fixed height", new MeasuredLabel(100), L"x", {0, 30}, true, {124, 30}},
        {"label of fixed width", new MeasuredLabel(100), L"x", {80, 0}, true, {80, fontHeight + 4}},
        {"label without text", new MeasuredLabel(100), L"", {0, 0}, true, {0, fontHeight + 4}},
        {"label of fixed size", new MeasuredLabel(100), L"x", {80, 30}, true, {80, 30}},
        {"hidden label", new MeasuredLabel(100), L"x", {0, 0}, false, {0, 0}},
        {"button", new kesto::shell::WrapButton(), L"确定", {88, 0}, true, {88, fontHeight + 8}},
        {"button of fixed height", new kesto::shell::WrapButton(), L"确定", {88, 28}, true, {88, 28}},
        {"hidden button", new kesto::shell::WrapButton(), L"确定", {88, 28}, false, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The row takes over the control made with new. Adding it before the estimate also ties it
        // to the window, whose default font the line height depends on.
        row->Add(c.control);
        c.control->SetText(c.text);
        c.control->SetFixedWidth(c.fixed.cx);
        c.control->SetFixedHeight(c.fixed.cy);
        c.control->SetVisible(c.visible);
        SIZE got = c.control->EstimateSize(SIZE{400, 40});
        EXPECT_EQ(got.cx, c.expected.cx);
        EXPECT_EQ(got.cy, c.expected.cy);
    }
}

TEST_F(SmallControls, WrapLabelMeasuresWithTheDefaultFont) {
    auto* label = new kesto::shell::WrapLabel();
    window_->Find<CContainerUI>(L"row")->Add(label);
    label->SetText(L"Kesto手机助手");
    SIZE text = CRenderEngine::GetTextSize(window_->pm().GetPaintDC(), &window_->pm(), L"Kesto手机助手", -1, DT_SINGLELINE);
    ASSERT_GT(text.cx, 0);
    // The cast cuts the fraction off, and the label must do the same: a text of 101 px gives
    // 125.24 and so 125.
    EXPECT_EQ(label->EstimateSize(SIZE{400, 40}).cx, static_cast<int>(text.cx * 1.24));
}

// Pumps the kit's queue until `done` holds (bounded).
bool Eventually(const std::function<bool()>& done) {
    // Pump runs before each check, so an answer waiting in the queue is handled before `done`
    // looks. The result is false if 20 seconds pass without success.
    return WaitUntil(
        [&] {
            Pump();
            return done();
        },
        std::chrono::seconds(20), std::chrono::milliseconds(5));
}

class PictureControl : public SmallControls {
protected:
    void SetUp() override {
        // The base opens the window, so it must run before the picture is looked up. The centre is
        // kept from here on, which holds as long as the layout does not move the control.
        SmallControls::SetUp();
        picture_ = window_->Find<GdiplusControlUI>(L"picture");
        ASSERT_NE(picture_, nullptr);
        centre_ = Center(picture_);
    }
    std::uint32_t Shown() { return WindowPixel(window_->pm(), centre_.x, centre_.y); }
    bool Settled(bool drawn);

    TempDir dir_;
    GdiplusControlUI* picture_ = nullptr;
    POINT centre_;
};

// The picture worker answers a file some paints after it was set: a drawn file shows its colour
// by then, a refused one is forgotten and the background shows.
bool PictureControl::Settled(bool drawn) {
    // The two outcomes need different signs. The background also shows while an answer is pending,
    // so for a refused file only the emptied name proves that it was judged; a name still set says
    // nothing about drawing, so a good file is awaited by its colour.
    return Eventually([&] { return drawn ? Shown() == 0xFF0000u : picture_->GetImageFile().empty(); });
}

TEST_F(PictureControl, DrawsBoundedFilesOnlyAndForgetsTheOthers) {
    struct Case {
        const char* what;
        int width, height;
        size_t bytes;
        bool drawn;
    };
    // The limits are tested from both sides: 400 x 400 is still drawn, and one longer side is
    // enough for a refusal, whichever it is. The byte cases keep their sides within bounds, so 120
    // 000 bytes is refused for its length alone. A zero in `bytes` asks for no particular file
    // size.
    const Case cases[] = {
        {"300 x 300, 50 000 bytes", 300, 300, 50000, true},
        {"500 x 500", 500, 500, 0, false},
        {"200 x 200, 120 000 bytes", 200, 200, 120000, false},
        {"400 x 400 exactly", 400, 400, 0, true},
        {"1000 x 400 (one side over)", 1000, 400, 0, false},
        {"400 x 1000 (the other side over)", 400, 1000, 0, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new name for each case, so that a picture remembered for an earlier path cannot answer
        // for this one.
        auto path = dir_ / ("picture" + std::to_string(n++) + ".png");
        WriteSolidPng(path, c.width, c.height, 0xFF0000, c.bytes);
        if (c.bytes) {
            // If the file were not padded to the requested length, the case would not test the
            // byte limit at all.
            ASSERT_EQ(std::filesystem::file_size(path), c.bytes);
        }
        picture_->SetImageFile(path.wstring());
        EXPECT_TRUE(Settled(c.drawn));
        // Refused files follow drawn ones in the list, so this also shows that the previous
        // picture does not stay on screen.
        EXPECT_EQ(Shown(), c.drawn ? 0xFF0000u : 0x333333u);
        EXPECT_EQ(picture_->GetImageFile().empty(), !c.drawn);
    }
}

// Tiny files of shapes that ended the program at paint (sides over cairo's limit) or held the UI
// thread (a vector picture, a header of 256 million pixels): never drawn, the program goes on.
TEST_F(PictureControl, HostileShapesAreForgottenWithoutHarm) {
    for (const HostilePicture& hostile : HostilePictures()) {
        SCOPED_TRACE(hostile.what);
        const auto path = dir_ / hostile.name;
        WritePictureFile(path, hostile.bytes);
        picture_->SetImageFile(path.wstring());
        EXPECT_TRUE(Settled(false));
        EXPECT_EQ(Shown(), 0x333333u);
    }
    // ru_maxrss is the highest value since the process started and never falls, so one reading
    // after the loop covers all the pictures, even if their memory was given back. It also
    // includes whatever earlier tests in the same process used.
    struct rusage usage {};
    ASSERT_EQ(getrusage(RUSAGE_SELF, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, kMaxPeakKiB) << "peak resident KiB: memory stays bounded";
    // An ordinary picture comes last to show that the worker still answers after the hostile ones.
    auto sound = dir_ / "sound.png";
    WriteSolidPng(sound, 64, 64, 0xFF0000);
    picture_->SetImageFile(sound.wstring());
    EXPECT_TRUE(Settled(true));
}

// The control never decodes on the UI thread: while the kit's worker is held, the background shows
// and the file is kept; once the worker has answered, the picture is drawn.
TEST_F(PictureControl, PaintsNeverWaitForTheDecode) {
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    // The decoder refers to this test's local variables, so it has to be taken out again before
    // the test ends. Its wait is limited to 30 seconds, so a failing test cannot hold the worker
    // for ever.
    SetOutsidePictureDecoderForTest([&](const std::wstring& path, int width, int height, const ImageLimits& limits) {
        std::unique_lock<std::mutex> lock(mutex);
        released.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
        return DecodePicture(path, width, height, limits);
    });
    auto path = dir_ / "held.png";
    WriteSolidPng(path, 64, 64, 0xFF0000);
    picture_->SetImageFile(path.wstring());
    // A paint that waited for the decoder could not finish until the 30 seconds ran out, and would
    // then show red instead of the background.
    EXPECT_EQ(Shown(), 0x333333u);
    EXPECT_EQ(picture_->GetImageFile(), path.wstring());
    {
        // The flag is set under the mutex, so the change cannot fall between the worker's check of
        // it and its going to sleep, where the notification would be lost.
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    released.notify_all();
    EXPECT_TRUE(Settled(true));
    SetOutsidePictureDecoderForTest(nullptr);
}

TEST_F(PictureControl, BrokenFilesDrawNothing) {
    auto truncated = dir_ / "truncated.png";
    WriteSolidPng(truncated, 300, 200, 0xFF0000, 20000);
    // The first 600 bytes still hold the PNG header with its 300 x 200 size, which is within
    // bounds, so the file has to be refused for its missing data and not for its size.
    std::filesystem::resize_file(truncated, 600);
    auto notPicture = dir_ / "photo.png";
    std::ofstream(notPicture) << "not a picture";
    for (const auto& path : {truncated, notPicture, dir_ / "missing.png"}) {
        SCOPED_TRACE(path.filename().string());
        picture_->SetImageFile(path.wstring());
        EXPECT_TRUE(Settled(false));
        EXPECT_EQ(Shown(), 0x333333u);
        EXPECT_TRUE(picture_->GetImageFile().empty());
    }
}

TEST_F(PictureControl, AFileReplacedUnderTheSamePathIsDrawnAnew) {
    auto path = dir_ / "photo.png";
    WriteSolidPng(path, 120, 80, 0xFF0000);
    picture_->SetImageFile(path.wstring());
    ASSERT_TRUE(Settled(true));
    WriteSolidPng(path, 120, 80, 0x0000FF, 3000);
    // Two writes in quick succession can get the same timestamp; moving it two seconds ahead makes
    // the replacement visible by time as well as by content.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
    // SetImageFile is not called again: the repaint alone must notice that the file has changed.
    // Until the new answer arrives the old red may still show, so the check below waits for blue.
    picture_->Invalidate();
    EXPECT_TRUE(Eventually([&] { return Shown() == 0x0000FFu; }));
}

}  // namespace
