#pragma once
// `scripts/start.sh --demo` through the program harness, and what a user does with the running
// program: clicks and keys at places of the main window (xdotool), the screen read back, and the
// program's log.

#include <chrono>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/program_harness.h"
#include "support/temp_dirs.h"
#include "support/wait_until.h"
#include "support/window_manager.h"

namespace kesto::test {

// A rectangle of the screen as RGB pixels.
struct ScreenPart {
    int x = 0, y = 0, width = 0, height = 0;
    std::string rgb;  // packed, row after row

    bool empty() const { return rgb.empty(); }
    uint32_t At(int px, int py) const;  // 0xRRGGBB, relative to the part
    // Pixels of the part within `tolerance` (per channel) of `colour`.
    int Count(uint32_t colour, int tolerance = 8) const;
    // Pixels that differ between two parts of the same size.
    int Differing(const ScreenPart& other) const;
};

// Places in the main window (962 × 632 while restored), in window coordinates: the tabs (我的手机,
// 应用中心, 音乐中心, 即时通讯, 安全中心), the my-phone tab's options column, a place of an option's
// background left of and above its text with the chosen option's colour, and the page below the
// title band.
constexpr int kTabY = 59;
inline int TabX(int tab) { return 139 + 80 * tab; }
constexpr int kOptionX = 58;
inline int OptionY(int option) { return 124 + 40 * option; }
constexpr int kOptionMarkX = 10, kOptionMarkAbove = 14;
constexpr uint32_t kSelectedOption = 0x8FC320;
constexpr int kPageX = 0, kPageY = 97, kPageWidth = 962, kPageHeight = 509;
// The text colour of an enabled tool-bar button (a disabled one is greyed).
constexpr uint32_t kEnabledText = 0x333333;
// The title band's ↓ (download manager); the summary page's file manager button; the apps page's
// first row's 卸载.
constexpr int kDownloadsX = 937, kDownloadsY = 71;
constexpr int kFileManagerX = 422, kFileManagerY = 234;
constexpr int kFirstUninstallX = 846, kFirstUninstallY = 201;
// The my-phone tab's options: the summary, the apps and the contacts page.
constexpr int kSummaryOption = 0, kAppsOption = 1, kContactsOption = 6;
// The contacts page's first row and the detail panel's edit button; the contact editor's
// (540 × 620) 保存.
constexpr int kRowX = 267, kRowY = 266, kPanelEditX = 916, kPanelEditY = 272;
constexpr int kEditorSaveX = 218, kEditorSaveY = 575;
// A question's (412 × 212) 确定, and a notice's (412 × 212, 确定 alone).
constexpr int kQuestionOkX = 154, kQuestionOkY = 168;
constexpr int kNoticeOkX = 206, kNoticeOkY = 168;
// The summary page's highlighted app: its install button (一键安装), green while it offers the
// install.
constexpr int kTheOneX = 600, kTheOneY = 500, kTheOneWidth = 66, kTheOneHeight = 16;
constexpr uint32_t kInstallOffered = 0x6FA514;

class ProgramWalk {
public:
    // `settings`: what the program folder starts with (a fresh install shows the .apk offer first).
    explicit ProgramWalk(ProgramHarness::Settings settings = ProgramHarness::Settings::OfferDeclined);

    // Starts the demo and waits for the main window; false (with the output traced) when none came.
    // `environment` adds NAME=value pairs (KESTO_PHONESIM_OPTIONS, say).
    bool StartDemo(const std::vector<std::string>& environment = {});
    ProgramHarness& harness() { return harness_; }
    const X11Window& main() const { return main_; }

    std::string Log() const;
    // Waits (bounded) until the log holds `text` `times` times.
    bool WaitForLog(const std::string& text, std::chrono::milliseconds limit, size_t times = 1) const;
    size_t CountInLog(const std::string& text) const;

    // The program's first shown top-level window of that class, once it is drawn (waits,
    // bounded); id 0 when none.
    X11Window WaitForWindow(const std::string& windowClass,
                            std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Waits (bounded) until no window of that class is shown.
    bool WaitForNoWindow(const std::string& windowClass,
                         std::chrono::milliseconds limit = std::chrono::seconds(30));

    // The desktop's file dialogs (no class of ours): the topmost window once it is another than
    // `before` (waits, bounded; 0 when none came), and the wait until it is gone.
    unsigned long WaitForTopWindowOtherThan(unsigned long before,
                                            std::chrono::milliseconds limit = std::chrono::seconds(30));
    bool WaitUntilNotOnTop(unsigned long window, std::chrono::milliseconds limit = std::chrono::seconds(30));
    unsigned long TopWindow() { return harness_.display().TopWindow(); }
    // The desktop's open dialog that comes over `before`: a typed file, entered (a second Return
    // when the first only completed the name). The folder dialog: its recent files left for the
    // home folder, then a typed folder, entered (chosen with a second Return when entering it only
    // opened it). Each expects the dialog to come and go.
    void ChooseFile(unsigned long before, const std::filesystem::path& file);
    void ChooseFolder(unsigned long before, const std::filesystem::path& folder);

    // Waits (bounded) until the window is mapped and drawn and the place (window coordinates) with
    // its surroundings holds still, as a user waits before clicking there; false when it never did.
    bool WaitUntilReady(unsigned long window, int x, int y,
                        std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Waits (bounded) until the whole window (a desktop dialog, say) is drawn and holds still.
    bool SettleWindow(unsigned long window, std::chrono::milliseconds limit = std::chrono::seconds(30));

    // Input at a place of the main window (window coordinates), or of another window, once that
    // place is ready (WaitUntilReady); the pointer goes to the window where it is at the click.
    void Click(int x, int y) { ClickIn(main_, x, y); }
    void ClickIn(const X11Window& window, int x, int y) { ClickIn(window.id, x, y); }
    void ClickIn(unsigned long window, int x, int y);
    void DoubleClick(int x, int y) { DoubleClickIn(main_, x, y); }
    // The pointer to a place of the main window without a click, as a user's over something that
    // shows more while hovered (a recommended app's 安装); returns once the place holds still.
    void Hover(int x, int y);
    void DoubleClickIn(const X11Window& window, int x, int y);
    // Clicks a choice that selects something (a tab, a page's option) until `shown` holds: a click
    // a busy program let pass, or a selection it undid on the way, is repeated; the pointer leaves
    // the choice after each click (to the window's corner). False when `shown` never held within
    // the limit.
    bool ClickUntil(int x, int y, const std::function<bool()>& shown,
                    std::chrono::milliseconds limit = std::chrono::seconds(60));
    // Keys go where the pointer is when nothing holds the X focus (there is no window manager):
    // the pointer goes back to the last place clicked first, as a user's would be over the box
    // they type in, and not over a corner the window's shape leaves to the desktop.
    void Type(const std::string& text);
    void Key(const std::string& keys);  // xdotool key names, "ctrl+Return"
    // A user's drag of a window by (x, y) of it (its title band, say) by (dx, dy), in small steps
    // as a hand moves; returns once the button is released.
    void DragIn(const X11Window& window, int x, int y, int dx, int dy);
    // The mouse wheel turned `notches` times towards the user (down) over (x, y) of the main window.
    void WheelDown(int x, int y, int notches);

    // A rectangle of the main window (window coordinates) as the screen shows it now.
    ScreenPart Grab(int x, int y, int width, int height);
    // The same of another window (a dialog), in its own coordinates, where it is now.
    ScreenPart GrabIn(const X11Window& window, int x, int y, int width, int height);
    // The colour of one pixel of the main window (window coordinates), 0xRRGGBB.
    uint32_t PixelAt(int x, int y) { return Grab(x, y, 1, 1).At(0, 0); }
    // Grabs the rectangle until it holds still for 400 ms (at most `limit`); answers the last grab.
    ScreenPart Settle(int x, int y, int width, int height,
                      std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Waits until another window (a dialog) holds still.
    ScreenPart Settle(const X11Window& window) {
        return Settle(window.x - main_.x, window.y - main_.y, window.width, window.height);
    }
    // Waits until the rectangle differs from `before` and then holds still.
    ScreenPart WaitForChange(const ScreenPart& before,
                             std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Whether the my-phone tab's option shows chosen (its background takes the selection's colour).
    bool OptionChosen(int option);
    // The my-phone tab (when the option is not chosen already), then the option until it shows
    // chosen, then its page held still; false when it never showed chosen.
    bool OpenOption(int option);
    // Whether the page below the title band holds still (two grabs 400 ms apart alike) within
    // `limit`: a loading animation never does.
    bool HoldStill(std::chrono::milliseconds limit = std::chrono::seconds(60));
    // A window of that class, shown, drawn and holding still (bounded: a blinking caret never
    // does); when none came the screen is kept as `missingScreen` and the test fails.
    X11Window SettledWindow(const std::string& windowClass, const std::string& missingScreen,
                            std::chrono::milliseconds limit = std::chrono::seconds(30));
    // The popup over the window (a question, a notice), held still, its screen kept as `screen`,
    // answered at (x, y) of it (确定); false when none came or it stayed.
    bool Answer(int x, int y, const std::string& screen, std::chrono::milliseconds limit = std::chrono::seconds(30));
    // The summary page's highlighted app's install button as the screen shows it now, and whether
    // it offers the install (一键安装).
    ScreenPart TheOneButton() { return Grab(kTheOneX, kTheOneY, kTheOneWidth, kTheOneHeight); }
    bool TheOneOffered() { return TheOneButton().Count(kInstallOffered, 40) > 100; }
    // Whether a media page's 导出 shows enabled (its text dark, not greyed): something is checked.
    bool MediaExportEnabled();
    // Keeps the screen in the artifacts folder.
    void Keep(const std::string& name) { harness_.SaveScreenshot(name); }

    // Ends the program as a user's kill does and expects it to end; after a failed test the
    // program's log is kept in the artifacts folder as `logName`, for the failure's reader.
    void End(const std::string& logName);
    // After a failed test, keeps the program's log in the artifacts folder as `logName`.
    void KeepLogOnFailure(const std::string& logName) const;

private:
    void BackToLastClick();
    void EnterInDialog(unsigned long dialog, const std::string& path);

    ProgramHarness harness_;
    X11Window main_;
    struct {
        unsigned long window = 0;
        int x = 0, y = 0;
    } lastClick_;
};

// A walk of the demo under a window manager (openbox) whose phone keeps journals and takes
// commands: the contacts it saved and deleted (journal_), its adb shell's commands (shell_) and
// phonesim's control FIFO (control_, see Tell). `name` names what the walk keeps in the artifacts
// folder: `<name>_<test>.log` after a failure, `<name>_missing.png` when a window never came.
class DemoPhoneWalkTest : public ::testing::Test {
protected:
    explicit DemoPhoneWalkTest(std::string name,
                               ProgramHarness::Settings settings = ProgramHarness::Settings::OfferDeclined);
    void SetUp() override;
    void TearDown() override;

    // Starts the demo with the journals and the control FIFO and waits for the main window.
    void StartDemo();
    void WaitForContacts();
    // The my-phone tab's option until it shows chosen, and its page held still.
    void OpenOption(int option);
    // A dialog of that class, shown, drawn and holding still.
    X11Window Dialog(const std::string& windowClass, std::chrono::milliseconds limit = std::chrono::seconds(30));
    // The contacts page's contact in the row around `y` clicked, and its detail panel shown.
    void PickContact(int y);
    // The contacts page's first contact in the editor, opened from its detail panel; id 0 when
    // no editor came.
    X11Window OpenFirstContact();
    // The summary page's file manager (its button comes with the phone's details: clicked again
    // until the file manager shows); id 0 when it never did.
    X11Window OpenFileManager();
    // The file manager's 导入到手机, `file` typed into the desktop's file dialog; false when no
    // dialog came or it stayed. (Under the window manager the dialog is known by the focus it is
    // given: the stacking order's top may be one of the window manager's own windows.)
    bool ImportToPhone(const X11Window& files, const std::filesystem::path& file);

    const std::string name_;
    TempDir work_;
    std::filesystem::path journal_ = work_.path() / "phone-journal.txt";
    std::filesystem::path control_ = work_.path() / "phonesim.control";
    std::filesystem::path shell_ = work_.path() / "adb-shell.txt";
    ProgramWalk walk_;
    std::unique_ptr<WindowManager> windowManager_;
    bool running_ = false;
};

// The whole file; empty when there is none.
std::string ReadFile(const std::filesystem::path& file);
// How many times `part` stands in `text`, without overlaps.
size_t Occurrences(const std::string& text, const std::string& part);
// Writes one command line to phonesim's control FIFO (KESTO_PHONESIM_CONTROL: plug, unplug,
// adb-gone, adb-back).
bool Tell(const std::filesystem::path& fifo, const std::string& command);
// A sparse file of `size` bytes (it takes no room): an import still going when the walk acts.
bool MakeSparseFile(const std::filesystem::path& file, uintmax_t size);

// The lines of phonesim's contacts journal (KESTO_PHONESIM_JOURNAL) that start with `kind`
// ("saved " or "deleted "), without it; none while the file is missing.
std::vector<std::string> JournalLines(const std::filesystem::path& journal, const std::string& kind);

}  // namespace kesto::test
