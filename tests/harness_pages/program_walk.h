#pragma once
// `scripts/start.sh --demo` through the program harness, and what a user does with the running
// program: clicks and keys at places of the main window (xdotool), the screen read back, and the
// program's log.

#include <chrono>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/program_harness.h"
#include "support/temp_dirs.h"
#include "support/wait_until.h"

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

    // A rectangle of the main window (window coordinates) as the screen shows it now.
    ScreenPart Grab(int x, int y, int width, int height);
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
    // Whether a media page's 导出 shows enabled (its text dark, not greyed): something is checked.
    bool MediaExportEnabled();
    // Keeps the screen in the artifacts folder.
    void Keep(const std::string& name) { harness_.SaveScreenshot(name); }

    // Ends the program as a user's kill does and expects it to end; after a failed test the
    // program's log is kept in the artifacts folder as `logName`, for the failure's reader.
    void End(const std::string& logName);

private:
    void BackToLastClick();

    ProgramHarness harness_;
    X11Window main_;
    struct {
        unsigned long window = 0;
        int x = 0, y = 0;
    } lastClick_;
};

// The lines of phonesim's contacts journal (KESTO_PHONESIM_JOURNAL) that start with `kind`
// ("saved " or "deleted "), without it; none while the file is missing.
std::vector<std::string> JournalLines(const std::filesystem::path& journal, const std::string& kind);

}  // namespace kesto::test
