/*
 * Drives a desktop program through its windows with xdotool input, and reads screen pixels, the
 * window list and the run log to learn what came of it. ProgramWalk starts the program through its
 * harness, remembers the main window found at the start and works in window-relative coordinates.
 * Its steps mostly wait until a place is drawn and holds still, act, then poll for a result up to
 * a limit. The last click is shared state that later keyboard input returns to. DemoPhoneWalkTest
 * wraps this in a gtest fixture, whose StartDemo has to succeed before a test opens pages or
 * dialogs.
 */
#include "program_walk.h"

#include "support/gui_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace kesto::test {
namespace {

using namespace std::chrono_literals;

// The file manager's (792 × 552) 导入到手机.
constexpr int kFileImportX = 381, kFileImportY = 75;
// The desktop's file dialogs: the home folder in their side bar.
constexpr int kDialogHomeX = 58, kDialogHomeY = 59;

int Channel(uint32_t colour, int shift) { return static_cast<int>((colour >> shift) & 0xFF); }

// The tolerance is inclusive and applies to each channel by itself, not to their sum: 0x102030 and
// 0x122030 are near at tolerance 2 but not at 1.
bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift : {0, 8, 16})
        if (std::abs(Channel(a, shift) - Channel(b, shift)) > tolerance) return false;
    return true;
}

}  // namespace

// Three bytes per pixel, row by row: with width 10, pixel (3, 2) starts at byte (2 * 10 + 3) * 3 =
// 69. Places outside the part, or beyond the bytes it holds, give 0, which a caller cannot tell
// from black.
uint32_t ScreenPart::At(int px, int py) const {
    const size_t at = (static_cast<size_t>(py) * width + px) * 3;
    // The index is computed before this check, so a negative coordinate has wrapped to a huge
    // number by now; nothing is read until the range is known to fit.
    if (px < 0 || py < 0 || px >= width || py >= height || at + 2 >= rgb.size()) return 0;
    const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(rgb[i])); };
    return byte(at) << 16 | byte(at + 1) << 8 | byte(at + 2);
}

int ScreenPart::Count(uint32_t colour, int tolerance) const {
    int count = 0;
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px) count += Near(At(px, py), colour, tolerance);
    return count;
}

// Compares pixels exactly, with no tolerance. Parts holding different amounts of data cannot be
// matched pixel by pixel, so the whole area counts as changed.
int ScreenPart::Differing(const ScreenPart& other) const {
    if (other.rgb.size() != rgb.size()) return width * height;
    int count = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) count += rgb.compare(i, 3, other.rgb, i, 3) != 0;
    return count;
}

ProgramWalk::ProgramWalk(ProgramHarness::Settings settings) : harness_(settings) {}

// Returns true only when exactly one main window appeared and was drawn. The caller's variables
// are appended after the two build paths.
bool ProgramWalk::StartDemo(const std::vector<std::string>& environment) {
    if (!harness_.ok()) return false;
    std::vector<std::string> variables = {"KESTO_BUILD_DIR=" KESTO_BUILD_DIR,
                                          "KESTO_PROGRAM_DIR=" + harness_.programDir().string()};
    variables.insert(variables.end(), environment.begin(), environment.end());
    if (!harness_.StartCommand({KESTO_START_SCRIPT, "--demo"}, variables)) return false;
    const std::vector<X11Window> windows = harness_.display().WaitForWindows("KestoPhoneHelperWnd", 60s);
    if (windows.size() != 1) {
        ADD_FAILURE() << harness_.Output();
        return false;
    }
    // Grab, Hover, WheelDown and ClickUntil all address this window, so none of them is of use
    // before this point.
    main_ = windows.front();
    return harness_.display().WaitUntilDrawn(main_, 10s);
}

// Writes only when the artifacts variable is set and the current test has already failed, so
// passing runs leave no log behind.
void ProgramWalk::KeepLogOnFailure(const std::string& logName) const {
    const char* artifacts = std::getenv("KESTO_UI_ARTIFACTS");
    if (artifacts && ::testing::Test::HasFailure()) std::ofstream(std::filesystem::path(artifacts) / ArtifactFileName(logName)) << Log();
}

// The log is dealt with before the program is told to stop. Both checks are EXPECTs, so the wait
// for the exit still runs when the signal check fails.
void ProgramWalk::End(const std::string& logName) {
    KeepLogOnFailure(logName);
    EXPECT_EQ(harness_.SignalProgram(SIGTERM), 1);
    EXPECT_TRUE(harness_.WaitForExit(std::chrono::seconds(30)).has_value()) << harness_.Output();
}

// Grabs a single pixel of the option's mark, so the count can only be 0 or 1.
bool ProgramWalk::OptionChosen(int option) {
    return Grab(kOptionMarkX, OptionY(option) - kOptionMarkAbove, 1, 1).Count(kSelectedOption) == 1;
}

// The first tab is clicked only when the option is not chosen yet, while the option itself is
// clicked in either case. The result of HoldStill is dropped: a page that keeps moving does not
// make this fail.
bool ProgramWalk::OpenOption(int option) {
    if (!OptionChosen(option)) Click(TabX(0), kTabY);
    if (!ClickUntil(kOptionX, OptionY(option), [&] { return OptionChosen(option); })) return false;
    HoldStill();
    return true;
}

// Compares each grab of the page area with the one before it; two equal, non-empty grabs in a row
// mean the page has come to rest.
bool ProgramWalk::HoldStill(std::chrono::milliseconds limit) {
    ScreenPart last = Grab(kPageX, kPageY, kPageWidth, kPageHeight);
    return WaitUntil(
        [&] {
            ScreenPart now = Grab(kPageX, kPageY, kPageWidth, kPageHeight);
            const bool still = !now.empty() && now.rgb == last.rgb;
            last = std::move(now);
            return still;
        },
        limit, std::chrono::milliseconds(400));
}

// On a missing window this keeps a screenshot, records a failure and returns a window with id 0,
// which callers can test for.
X11Window ProgramWalk::SettledWindow(const std::string& windowClass, const std::string& missingScreen,
                                     std::chrono::milliseconds limit) {
    const X11Window window = WaitForWindow(windowClass, limit);
    if (window.id == 0) {
        Keep(missingScreen);
        ADD_FAILURE() << "no window " << windowClass;
        return window;
    }
    SettleWindow(window.id, std::chrono::seconds(10));
    // Asked again because the window may have moved or changed size while it settled; the earlier
    // answer serves if it has gone meanwhile.
    return harness_.display().Current(window.id).value_or(window);
}

// False means either that no popup came or that it stayed after the click. The screenshot is taken
// before the click, while the popup is still there.
bool ProgramWalk::Answer(int x, int y, const std::string& screen, std::chrono::milliseconds limit) {
    const X11Window popup = WaitForWindow("PopupDialog", limit);
    if (popup.id == 0) return false;
    Settle(popup);
    Keep(screen);
    ClickIn(popup, x, y);
    return WaitForNoWindow("PopupDialog");
}

// Judges by the colour of the label: of the 22 * 14 = 308 pixels, more than 10 must lie within 40
// per channel of the enabled text colour.
bool ProgramWalk::MediaExportEnabled() {
    constexpr int kTextX = 248, kTextY = 110, kTextWidth = 22, kTextHeight = 14;
    return Grab(kTextX, kTextY, kTextWidth, kTextHeight).Count(kEnabledText, 40) > 10;
}

std::string ProgramWalk::Log() const { return harness_.RunLog(); }

size_t ProgramWalk::CountInLog(const std::string& text) const { return Occurrences(Log(), text); }

// Counts over the whole log, including what was there before the call. To wait for a new entry
// after two earlier ones, pass 3 as times.
bool ProgramWalk::WaitForLog(const std::string& text, std::chrono::milliseconds limit, size_t times) const {
    return WaitUntil([&] { return CountInLog(text) >= times; }, limit);
}

// The limit is handed to both waits, for the window and for its drawing, so a call can last about
// twice as long. A window that is never seen drawn is still returned.
X11Window ProgramWalk::WaitForWindow(const std::string& windowClass, std::chrono::milliseconds limit) {
    const std::vector<X11Window> windows = harness_.display().WaitForWindows(windowClass, limit);
    if (windows.empty()) return X11Window{};
    harness_.display().WaitUntilDrawn(windows.front(), limit);
    return harness_.display().Current(windows.front().id).value_or(windows.front());
}

bool ProgramWalk::WaitForNoWindow(const std::string& windowClass, std::chrono::milliseconds limit) {
    return WaitUntil([&] { return harness_.display().Windows(windowClass).empty(); }, limit);
}

unsigned long ProgramWalk::WaitForTopWindowOtherThan(unsigned long before, std::chrono::milliseconds limit) {
    unsigned long top = 0;
    const bool came = WaitUntil([&] {
        top = TopWindow();
        return top != 0 && top != before;
    }, limit);
    // On a timeout top may still hold the old window, so 0 is returned instead of it.
    return came ? top : 0;
}

bool ProgramWalk::WaitUntilNotOnTop(unsigned long window, std::chrono::milliseconds limit) {
    return WaitUntil([&] { return TopWindow() != window; }, limit);
}

// Needs the dialog to take ctrl+l for its location bar. Return is sent a second time only if the
// dialog is still on top 5 s after the first.
void ProgramWalk::EnterInDialog(unsigned long dialog, const std::string& path) {
    SettleWindow(dialog);
    Key("ctrl+l");
    Type(path);
    SettleWindow(dialog);  // the typed path completed in the location bar
    Key("Return");
    if (!WaitUntilNotOnTop(dialog, 5s)) Key("Return");
    EXPECT_TRUE(WaitUntilNotOnTop(dialog)) << "the file dialog stayed";
}

void ProgramWalk::ChooseFile(unsigned long before, const std::filesystem::path& file) {
    const unsigned long dialog = WaitForTopWindowOtherThan(before);
    if (dialog == 0) {
        ADD_FAILURE() << "no open dialog";
        return;
    }
    EnterInDialog(dialog, file.string());
}

void ProgramWalk::ChooseFolder(unsigned long before, const std::filesystem::path& folder) {
    const unsigned long dialog = WaitForTopWindowOtherThan(before);
    if (dialog == 0) {
        ADD_FAILURE() << "no folder dialog";
        return;
    }
    SettleWindow(dialog);
    ClickIn(dialog, kDialogHomeX, kDialogHomeY);
    // The click above also makes the dialog the place that Key and Type return the pointer to. The
    // trailing slash names the folder itself: /tmp/a is typed as /tmp/a/.
    EnterInDialog(dialog, folder.string() + "/");
}

// Watches only a small square around the place, so movement elsewhere in the window does not hold
// up a click. A window that is gone, or a square that is wholly black, counts as not ready until
// the limit runs out.
bool ProgramWalk::WaitUntilReady(unsigned long window, int x, int y, std::chrono::milliseconds limit) {
    constexpr int kAround = 12;  // the place and what surrounds it: a control's edge, its text
    std::string last;
    return WaitUntil(
        [&] {
            const std::optional<X11Window> now = harness_.display().Current(window);
            if (!now) return false;
            // The square is cut at the window's edges. In a window 100 wide, x = 95 gives left =
            // 83 and width = min(24, 17) = 17; x = 5 gives left = 0.
            const int left = std::clamp(x - kAround, 0, std::max(0, now->width - 1));
            const int top = std::clamp(y - kAround, 0, std::max(0, now->height - 1));
            const int width = std::min(2 * kAround, now->width - left), height = std::min(2 * kAround, now->height - top);
            std::string part = harness_.display().Pixels(now->x + left, now->y + top, width, height);
            // A freshly mapped window is black until its first paint.
            const bool drawn = part.find_first_not_of('\0') != std::string::npos;
            const bool still = drawn && part == last;
            last = std::move(part);
            return still;
        },
        limit, 150ms);
}

// Like WaitUntilReady but over the whole window, so a blinking caret anywhere in it can use up the
// limit.
bool ProgramWalk::SettleWindow(unsigned long window, std::chrono::milliseconds limit) {
    std::string last;
    return WaitUntil(
        [&] {
            const std::optional<X11Window> now = harness_.display().Current(window);
            if (!now) return false;
            std::string all = harness_.display().Pixels(now->x, now->y, now->width, now->height);
            const bool still = all.find_first_not_of('\0') != std::string::npos && all == last;
            last = std::move(all);
            return still;
        },
        limit, 300ms);
}

void ProgramWalk::ClickIn(unsigned long window, int x, int y) {
    if (!harness_.display().Current(window)) {
        ADD_FAILURE() << "no window " << window << " to click at " << x << "," << y;
        return;
    }
    // A place that keeps changing (a caret, an animation) is clicked once the bound has passed.
    WaitUntilReady(window, x, y, 30s);
    RunXdotool({"mousemove", "--window", std::to_string(window), std::to_string(x), std::to_string(y),
                "click", "1"});
    // Kept relative to the window, so BackToLastClick still finds the place after the window has
    // moved. A click refused above leaves the earlier place in force.
    lastClick_ = {window, x, y};
}

void ProgramWalk::DoubleClickIn(const X11Window& window, int x, int y) {
    if (!harness_.display().Current(window.id)) {
        ADD_FAILURE() << "no window " << window.id << " to double-click at " << x << "," << y;
        return;
    }
    WaitUntilReady(window.id, x, y, 30s);
    RunXdotool({"mousemove", "--window", std::to_string(window.id), std::to_string(x), std::to_string(y), "click",
                "--repeat", "2", "1"});
    lastClick_ = {window.id, x, y};
}

// Does not record the place: the next Key or Type takes the pointer back to the last click and so
// ends the hover.
void ProgramWalk::Hover(int x, int y) {
    RunXdotool({"mousemove", "--window", std::to_string(main_.id), std::to_string(x), std::to_string(y)});
    WaitUntilReady(main_.id, x, y, 10s);
}

// May click several times, so it suits only places where a repeated click does no harm. It clicks
// at least once, even with a limit of zero.
bool ProgramWalk::ClickUntil(int x, int y, const std::function<bool()>& shown, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        Click(x, y);
        // Off the choice again: a choice under the pointer shows its hover colour, not its selection.
        RunXdotool({"mousemove", "--window", std::to_string(main_.id), "0", "0"});
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Each round waits 5 s at most and never past the deadline: a 12 s limit gives waits of
        // about 5, 5 and 2 s, less the time the clicks take.
        if (WaitUntil(shown, std::clamp(left, std::chrono::milliseconds(0), std::chrono::milliseconds(5s)))) return true;
    } while (std::chrono::steady_clock::now() < deadline);
    return shown();
}

// ClickUntil parks the pointer in the window's corner. Where the keyboard focus follows the
// pointer, keys would miss their window without this step. Nothing happens before the first click
// or once that window has gone.
void ProgramWalk::BackToLastClick() {
    if (lastClick_.window == 0 || !harness_.display().Current(lastClick_.window)) return;
    RunXdotool({"mousemove", "--window", std::to_string(lastClick_.window), std::to_string(lastClick_.x),
                std::to_string(lastClick_.y)});
}

void ProgramWalk::Type(const std::string& text) {
    BackToLastClick();
    RunXdotool({"type", "--delay", "30", text});
}

void ProgramWalk::Key(const std::string& keys) {
    BackToLastClick();
    RunXdotool({"key", keys});
}

// The button is held while the pointer moves in ten steps, so the window sees a series of motions
// and not one jump.
void ProgramWalk::DragIn(const X11Window& window, int x, int y, int dx, int dy) {
    WaitUntilReady(window.id, x, y, 30s);
    // Screen places: the window moves under the pointer.
    const X11Window now = harness_.display().Current(window.id).value_or(window);
    const int fromX = now.x + x, fromY = now.y + y;
    RunXdotool({"mousemove", std::to_string(fromX), std::to_string(fromY), "mousedown", "1"});
    constexpr int kSteps = 10;
    for (int step = 1; step <= kSteps; ++step) {
        std::this_thread::sleep_for(40ms);
        // Multiplying before dividing keeps the rounding from adding up: with dx = 25, step 3
        // lands at 7 and step 10 at exactly 25.
        RunXdotool({"mousemove", std::to_string(fromX + dx * step / kSteps), std::to_string(fromY + dy * step / kSteps)});
    }
    RunXdotool({"mouseup", "1"});
}

// Button 5 is the X11 wheel-down button, clicked once per notch.
void ProgramWalk::WheelDown(int x, int y, int notches) {
    RunXdotool({"mousemove", "--window", std::to_string(main_.id), std::to_string(x), std::to_string(y), "click",
                "--repeat", std::to_string(notches), "--delay", "50", "5"});
}

// The window's position is asked for at each grab, so a moved window is still read correctly. The
// part keeps its window-relative place, which lets WaitForChange grab the same area again.
ScreenPart ProgramWalk::Grab(int x, int y, int width, int height) {
    const X11Window now = harness_.display().Current(main_.id).value_or(main_);
    return ScreenPart{x, y, width, height, harness_.display().Pixels(now.x + x, now.y + y, width, height)};
}

ScreenPart ProgramWalk::GrabIn(const X11Window& window, int x, int y, int width, int height) {
    const X11Window now = harness_.display().Current(window.id).value_or(window);
    return ScreenPart{x, y, width, height, harness_.display().Pixels(now.x + x, now.y + y, width, height)};
}

// Pauses at least once for 400 ms, then returns the newest grab when it equals the one before or
// when time is up. The caller is not told which of the two it was.
ScreenPart ProgramWalk::Settle(int x, int y, int width, int height, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    ScreenPart last = Grab(x, y, width, height);
    for (;;) {
        std::this_thread::sleep_for(400ms);
        ScreenPart now = Grab(x, y, width, height);
        if ((now.rgb == last.rgb && !now.empty()) || std::chrono::steady_clock::now() >= deadline) return now;
        last = std::move(now);
    }
}

// The earlier part must be grabbed before the action that causes the change. If nothing changes,
// the settled area is returned all the same, after the limit has passed.
ScreenPart ProgramWalk::WaitForChange(const ScreenPart& before, std::chrono::milliseconds limit) {
    WaitUntil([&] { return Grab(before.x, before.y, before.width, before.height).rgb != before.rgb; }, limit);
    return Settle(before.x, before.y, before.width, before.height, limit);
}

// Members are initialised in the order the class declares them, so name_ has to be declared before
// work_, which is built from it.
DemoPhoneWalkTest::DemoPhoneWalkTest(std::string name, ProgramHarness::Settings settings)
    : name_(std::move(name)), work_("kesto-" + name_), walk_(settings) {}

void DemoPhoneWalkTest::SetUp() {
    ASSERT_TRUE(walk_.harness().ok());
    windowManager_ = std::make_unique<WindowManager>();  // on the harness's display
    ASSERT_TRUE(windowManager_->ok()) << "the window manager (openbox) did not take the display";
}

// The log is named after fixture and test: name_ "files" and a test "Opens" give files_Opens.log.
// Without a successful StartDemo there is no program to signal, so only the log is kept.
void DemoPhoneWalkTest::TearDown() {
    const std::string log = name_ + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
    if (running_)
        walk_.End(log);
    else
        walk_.KeepLogOnFailure(log);
}

void DemoPhoneWalkTest::StartDemo() {
    ASSERT_TRUE(walk_.StartDemo({"KESTO_PHONESIM_JOURNAL=" + journal_.string(),
                                 "KESTO_PHONESIM_CONTROL=" + control_.string(),
                                 "KESTO_PHONESIM_OPTIONS=--adb-journal " + shell_.string()}))
        << walk_.harness().Output();
    // Reached only when the start succeeded, since a failed ASSERT leaves the function. It leaves
    // this function alone, though: the test body goes on unless it checks for a fatal failure.
    running_ = true;
}

void DemoPhoneWalkTest::WaitForContacts() {
    ASSERT_TRUE(walk_.WaitForLog("the contacts sync ended: 150 contacts cached", 120s)) << walk_.harness().Output();
}

void DemoPhoneWalkTest::OpenOption(int option) {
    ASSERT_TRUE(walk_.OpenOption(option)) << "option " << option << " never showed chosen";
}

X11Window DemoPhoneWalkTest::Dialog(const std::string& windowClass, std::chrono::milliseconds limit) {
    return walk_.SettledWindow(windowClass, name_ + "_missing.png", limit);
}

void DemoPhoneWalkTest::PickContact(int y) {
    if (!walk_.OptionChosen(kContactsOption)) OpenOption(kContactsOption);
    // Grabbed before the click, as WaitForChange needs the old picture to notice the panel
    // arriving.
    const ScreenPart panel = walk_.Grab(712, 97, 250, 509);
    walk_.Click(kRowX, y);
    walk_.WaitForChange(panel, 10s);  // the detail panel slides in (or shows the contact again)
}

// PickContact returns after the panel has settled, so the edit button is in its final place when
// it is clicked.
X11Window DemoPhoneWalkTest::OpenFirstContact() {
    PickContact(kRowY);
    walk_.Click(kPanelEditX, kPanelEditY);
    return Dialog("EditContactDialog");
}

X11Window DemoPhoneWalkTest::OpenFileManager() {
    // An EXPECT, so a miss still goes on to Dialog, which adds its own failure and screenshot.
    EXPECT_TRUE(walk_.ClickUntil(kFileManagerX, kFileManagerY, [&] {
        return !walk_.harness().display().Windows("FileManagerDialog").empty();
    })) << "the file manager never showed";
    return Dialog("FileManagerDialog");
}

bool DemoPhoneWalkTest::ImportToPhone(const X11Window& files, const std::filesystem::path& file) {
    X11Display& display = walk_.harness().display();
    // Read before the click, because the chooser is recognised as a focused window with a
    // different id.
    const unsigned long before = display.FocusedWindow();
    walk_.ClickIn(files, kFileImportX, kFileImportY);
    unsigned long chooser = 0;
    WaitUntil(
        [&] {
            chooser = display.FocusedWindow();
            return chooser != 0 && chooser != before && display.Current(chooser).has_value();
        },
        30s);
    if (chooser == before) {
        walk_.Keep(name_ + "_no_file_dialog.png");
        ADD_FAILURE() << "no file dialog";
        return false;
    }
    walk_.SettleWindow(chooser);
    walk_.Key("ctrl+l");
    walk_.Type(file.string());
    walk_.SettleWindow(chooser);
    walk_.Keep(name_ + "_file_dialog.png");
    walk_.Key("Return");
    // Success means the chooser window no longer exists, not merely that it lost the focus.
    if (!WaitUntil([&] { return !display.Current(chooser).has_value(); }, 30s)) {
        ADD_FAILURE() << "the file dialog stayed";
        return false;
    }
    return true;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts matches that do not overlap: "aa" occurs twice in "aaaa". The search moves on by the
// length of part, which therefore must not be empty.
size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Opening a FIFO for writing blocks until a reader has it open. The flush comes before the state
// is checked, so a failed write shows in the result.
bool Tell(const std::filesystem::path& fifo, const std::string& command) {
    std::ofstream out(fifo);
    out << command << '\n' << std::flush;
    return static_cast<bool>(out);
}

bool MakeSparseFile(const std::filesystem::path& file, uintmax_t size) {
    const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // Sets the length without writing data, so a large file costs little time or, where the file
    // system supports holes, disk space. Its content reads as zeros.
    const bool sized = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    ::close(fd);
    return sized;
}

// Keeps the lines that begin with kind and strips it: with kind "sms ", the line "sms hi" yields
// "hi". A journal that does not exist yet yields no lines.
std::vector<std::string> JournalLines(const std::filesystem::path& journal, const std::string& kind) {
    std::ifstream in(journal);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (line.rfind(kind, 0) == 0) lines.push_back(line.substr(kind.size()));
    return lines;
}

}  // namespace kesto::test
