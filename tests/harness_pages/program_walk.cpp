#include "program_walk.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/png_pixels.h"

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

std::string ProgramWalk::Log() const { return harness_.RunLog(); }

size_t ProgramWalk::CountInLog(const std::string& text) const { return Occurrences(Log(), text); }

bool ProgramWalk::WaitForLog(const std::string& text, std::chrono::milliseconds limit, size_t times) const {
    return WaitUntil([&] { return CountInLog(text) >= times; }, limit);
}

X11Window ProgramWalk::WaitForWindow(const std::string& windowClass, std::chrono::milliseconds limit) {
    const std::vector<X11Window> windows = harness_.display().WaitForWindows(windowClass, limit);
    return windows.empty() ? X11Window{} : windows.front();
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

void ProgramWalk::ClickIn(unsigned long window, int x, int y) const {
    RunXdotool({"mousemove", "--window", std::to_string(window), std::to_string(x), std::to_string(y),
                "click", "1"});
}

void ProgramWalk::ClickIn(const X11Window& window, int x, int y) const {
    RunXdotool({"mousemove", std::to_string(window.x + x), std::to_string(window.y + y), "click", "1"});
}

void ProgramWalk::DoubleClickIn(const X11Window& window, int x, int y) const {
    RunXdotool({"mousemove", std::to_string(window.x + x), std::to_string(window.y + y), "click", "--repeat",
                "2", "1"});
}

void ProgramWalk::Type(const std::string& text) const { RunXdotool({"type", "--delay", "30", text}); }

void ProgramWalk::Key(const std::string& keys) const { RunXdotool({"key", keys}); }

ScreenPart ProgramWalk::Grab(int x, int y, int width, int height) {
    ScreenPart part{x, y, width, height, {}};
    const std::filesystem::path file = scratch_ / "screen.png";
    if (!harness_.display().SaveScreen(file)) return part;
    const std::string screen = PngRgbPixels(file.string());
    const size_t row = static_cast<size_t>(harness_.display().screenWidth()) * 3;
    for (int line = 0; line < height; ++line) {
        const size_t from =
            (static_cast<size_t>(main_.y + y + line)) * row + static_cast<size_t>(main_.x + x) * 3;
        if (from + static_cast<size_t>(width) * 3 > screen.size()) return ScreenPart{x, y, width, height, {}};
        part.rgb.append(screen, from, static_cast<size_t>(width) * 3);
    }
    return part;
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

}  // namespace kesto::test
