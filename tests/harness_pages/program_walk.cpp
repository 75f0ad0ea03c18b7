#include "program_walk.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <fstream>
#include <sstream>
#include <thread>


namespace kesto::test {
namespace {

using namespace std::chrono_literals;

int Channel(uint32_t colour, int shift) { return static_cast<int>((colour >> shift) & 0xFF); }

bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift : {0, 8, 16})
        if (std::abs(Channel(a, shift) - Channel(b, shift)) > tolerance) return false;
    return true;
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

}  // namespace

uint32_t ScreenPart::At(int px, int py) const {
    const size_t at = (static_cast<size_t>(py) * width + px) * 3;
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

int ScreenPart::Differing(const ScreenPart& other) const {
    if (other.rgb.size() != rgb.size()) return width * height;
    int count = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) count += rgb.compare(i, 3, other.rgb, i, 3) != 0;
    return count;
}

ProgramWalk::ProgramWalk(ProgramHarness::Settings settings) : harness_(settings) {}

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
    main_ = windows.front();
    return harness_.display().WaitUntilDrawn(main_, 10s);
}

void ProgramWalk::End(const std::string& logName) {
    const char* artifacts = std::getenv("KESTO_UI_ARTIFACTS");
    if (artifacts && ::testing::Test::HasFailure()) std::ofstream(std::filesystem::path(artifacts) / logName) << Log();
    EXPECT_EQ(harness_.SignalProgram(SIGTERM), 1);
    EXPECT_TRUE(harness_.WaitForExit(std::chrono::seconds(30)).has_value()) << harness_.Output();
}

bool ProgramWalk::OptionChosen(int option) {
    return Grab(kOptionMarkX, OptionY(option) - kOptionMarkAbove, 1, 1).Count(kSelectedOption) == 1;
}

bool ProgramWalk::OpenOption(int option) {
    if (!OptionChosen(option)) Click(TabX(0), kTabY);
    if (!ClickUntil(kOptionX, OptionY(option), [&] { return OptionChosen(option); })) return false;
    HoldStill();
    return true;
}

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

X11Window ProgramWalk::SettledWindow(const std::string& windowClass, const std::string& missingScreen,
                                     std::chrono::milliseconds limit) {
    const X11Window window = WaitForWindow(windowClass, limit);
    if (window.id == 0) {
        Keep(missingScreen);
        ADD_FAILURE() << "no window " << windowClass;
        return window;
    }
    SettleWindow(window.id, std::chrono::seconds(10));
    return harness_.display().Current(window.id).value_or(window);
}

bool ProgramWalk::MediaExportEnabled() {
    constexpr int kTextX = 248, kTextY = 110, kTextWidth = 22, kTextHeight = 14;
    return Grab(kTextX, kTextY, kTextWidth, kTextHeight).Count(kEnabledText, 40) > 10;
}

std::string ProgramWalk::Log() const { return harness_.RunLog(); }

size_t ProgramWalk::CountInLog(const std::string& text) const { return Occurrences(Log(), text); }

bool ProgramWalk::WaitForLog(const std::string& text, std::chrono::milliseconds limit, size_t times) const {
    return WaitUntil([&] { return CountInLog(text) >= times; }, limit);
}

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
    return came ? top : 0;
}

bool ProgramWalk::WaitUntilNotOnTop(unsigned long window, std::chrono::milliseconds limit) {
    return WaitUntil([&] { return TopWindow() != window; }, limit);
}

bool ProgramWalk::WaitUntilReady(unsigned long window, int x, int y, std::chrono::milliseconds limit) {
    constexpr int kAround = 12;  // the place and what surrounds it: a control's edge, its text
    std::string last;
    return WaitUntil(
        [&] {
            const std::optional<X11Window> now = harness_.display().Current(window);
            if (!now) return false;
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

bool ProgramWalk::ClickUntil(int x, int y, const std::function<bool()>& shown, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        Click(x, y);
        // Off the choice again: a choice under the pointer shows its hover colour, not its selection.
        RunXdotool({"mousemove", "--window", std::to_string(main_.id), "0", "0"});
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (WaitUntil(shown, std::clamp(left, std::chrono::milliseconds(0), std::chrono::milliseconds(5s)))) return true;
    } while (std::chrono::steady_clock::now() < deadline);
    return shown();
}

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

ScreenPart ProgramWalk::Grab(int x, int y, int width, int height) {
    const X11Window now = harness_.display().Current(main_.id).value_or(main_);
    return ScreenPart{x, y, width, height, harness_.display().Pixels(now.x + x, now.y + y, width, height)};
}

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

ScreenPart ProgramWalk::WaitForChange(const ScreenPart& before, std::chrono::milliseconds limit) {
    WaitUntil([&] { return Grab(before.x, before.y, before.width, before.height).rgb != before.rgb; }, limit);
    return Settle(before.x, before.y, before.width, before.height, limit);
}

std::vector<std::string> JournalLines(const std::filesystem::path& journal, const std::string& kind) {
    std::ifstream in(journal);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (line.rfind(kind, 0) == 0) lines.push_back(line.substr(kind.size()));
    return lines;
}

}  // namespace kesto::test
