// The demo phone's home screen, drawn in RGBA straight into the framebuffer's pixels.
#include <algorithm>
#include <cstdint>

#include "phonesim/demo/demo_phone.h"

namespace kesto::phonesim {
namespace {

// Signed copies of the screen size, so that comparisons and subtractions with negative coordinates
// work as expected.
constexpr int kW = static_cast<int>(kDemoScreenWidth);
constexpr int kH = static_cast<int>(kDemoScreenHeight);

// Draws into a string it does not own, which must already hold kW * kH * 4 bytes. Rect, RoundRect
// and Digit all end in Blend, the one place that clips, so shapes may reach over the screen's
// edge.
struct Canvas {
    std::string& pixels;

    void Blend(int x, int y, uint32_t rgb, int alpha) {
        if (x < 0 || y < 0 || x >= kW || y >= kH) return;
        char* p = pixels.data() + (static_cast<size_t>(y) * kW + x) * 4;
        const int channel[3] = {int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)};
        // Only the three colour bytes are mixed; the fourth keeps the opaque value the framebuffer
        // was filled with.
        for (int i = 0; i < 3; ++i) {
            // char may be signed, and a stored 200 would then read as -56 and spoil the mix.
            const int old = static_cast<unsigned char>(p[i]);
            // Black at alpha 90 over a value of 100 gives 100 * 165 / 255 = 64.
            p[i] = static_cast<char>((old * (255 - alpha) + channel[i] * alpha) / 255);
        }
    }
    void Rect(int left, int top, int width, int height, uint32_t rgb, int alpha = 255) {
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x) Blend(x, y, rgb, alpha);
    }
    void RoundRect(int left, int top, int side, int radius, uint32_t rgb) {
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                // Distance into the corner zone, 0 along the straight part. With side 120 and
                // radius 26 that part runs from 26 to 93; with radius 60 there is none, and the
                // tile becomes a circle.
                const int cx = std::max({0, radius - x, x - (side - 1 - radius)});
                const int cy = std::max({0, radius - y, y - (side - 1 - radius)});
                if (cx * cx + cy * cy > radius * radius) continue;
                const double shade = 1.12 - 0.25 * y / side;
                // Clamped before packing: a green of 240 * 1.12 = 268 would otherwise carry into
                // the red bits.
                const uint32_t r = std::min(255u, uint32_t(((rgb >> 16) & 0xFF) * shade));
                const uint32_t g = std::min(255u, uint32_t(((rgb >> 8) & 0xFF) * shade));
                const uint32_t b = std::min(255u, uint32_t((rgb & 0xFF) * shade));
                Blend(left + x, top + y, (r << 16) | (g << 8) | b, 255);
            }
        }
    }
    // A seven-segment digit (or ':' for 10) of that height, its top-left corner at left, top.
    void Digit(int digit, int left, int top, int height, int stroke) {
        const int width = height / 2;
        if (digit == 10) {
            Rect(left + width / 2 - stroke / 2, top + height / 3 - stroke / 2, stroke, stroke, 0xFFFFFF);
            Rect(left + width / 2 - stroke / 2, top + 2 * height / 3 - stroke / 2, stroke, stroke, 0xFFFFFF);
            return;
        }
        // Segments a..g as bits 0..6.
        static const int kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
        // The digit must be 0 to 9 here, as 10 has returned above. For example 1 is 0x06, the two
        // right-hand strokes, and 0 is 0x3F, all but the middle bar.
        const int s = kSegments[digit], half = height / 2;
        if (s & 0x01) Rect(left, top, width, stroke, 0xFFFFFF);
        if (s & 0x02) Rect(left + width - stroke, top, stroke, half, 0xFFFFFF);
        if (s & 0x04) Rect(left + width - stroke, top + half, stroke, half, 0xFFFFFF);
        if (s & 0x08) Rect(left, top + height - stroke, width, stroke, 0xFFFFFF);
        if (s & 0x10) Rect(left, top + half, stroke, half, 0xFFFFFF);
        if (s & 0x20) Rect(left, top, stroke, half, 0xFFFFFF);
        if (s & 0x40) Rect(left, top + half - stroke / 2, width, stroke, 0xFFFFFF);
    }
};

}  // namespace

// Paints from back to front, so the order of the calls decides what covers what.
Framebuffer DemoHomeScreen() {
    Framebuffer fb;
    fb.version = 1;
    fb.format = PixelFormat::Rgba8888;
    fb.width = kDemoScreenWidth;
    fb.height = kDemoScreenHeight;
    // Sets every alpha byte to opaque; neither the wallpaper nor Canvas writes alpha afterwards.
    fb.pixels.assign(static_cast<size_t>(kW) * kH * 4, '\xFF');
    // The wallpaper: deep blue at the top to violet at the bottom, lighter to the right.
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            char* p = fb.pixels.data() + (static_cast<size_t>(y) * kW + x) * 4;
            // Multiplying before dividing matters, since y / kH alone is 0 in integers. Red runs
            // from 24 at the top left to 24 + 109 + 19 = 152 at the bottom right.
            p[0] = static_cast<char>(24 + 110 * y / kH + 20 * x / kW);
            p[1] = static_cast<char>(58 + 10 * y / kH + 30 * x / kW);
            p[2] = static_cast<char>(128 + 30 * y / kH + 20 * x / kW);
        }
    }
    Canvas canvas{fb.pixels};
    // The status bar: signal bars at the left, the battery at the right.
    canvas.Rect(0, 0, kW, 40, 0x000000, 90);
    // Each bar starts 5 pixels higher and is 5 taller than the one before, so all four end at y =
    // 34.
    for (int i = 0; i < 4; ++i) canvas.Rect(16 + i * 9, 28 - 5 * i, 6, 6 + 5 * i, 0xFFFFFF);
    canvas.Rect(kW - 60, 12, 38, 18, 0xFFFFFF);
    canvas.Rect(kW - 57, 15, 32, 12, 0x000000, 120);
    // The charge fills 24 of the 32 pixels inside, three quarters; it has to follow the dark
    // interior it covers.
    canvas.Rect(kW - 57, 15, 24, 12, 0x7CD35A);
    canvas.Rect(kW - 22, 17, 4, 8, 0xFFFFFF);
    // The clock, 10:08, with a line under it.
    const int digits[5] = {1, 0, 10, 0, 8};
    const int height = 120, stroke = 14, step = 80;
    // Five steps less the last gap make 5 * 80 - 20 = 380 pixels, so the clock starts at (720 -
    // 380) / 2 = 170.
    int left = (kW - 5 * step + 20) / 2;
    for (int digit : digits) {
        canvas.Digit(digit, left, 140, height, stroke);
        left += step;
    }
    canvas.Rect(kW / 2 - 120, 300, 240, 4, 0xFFFFFF, 160);
    // Four rows of four app tiles, then the dock with four more.
    const std::vector<uint32_t> colours = DemoAppColours();
    // The margin is (720 - 480 - 120) / 2 = 60, which puts the columns at 60, 220, 380 and 540.
    const int side = 120, gap = 40, margin = (kW - 4 * side - 3 * gap) / 2;
    for (int i = 0; i < 16; ++i) {
        const int x = margin + (i % 4) * (side + gap), y = 400 + (i / 4) * (side + 50);
        // The modulo repeats colours if there are fewer than 16 apps, but the list must not be
        // empty.
        canvas.RoundRect(x, y, side, 26, colours[i % colours.size()]);
        canvas.Rect(x + 20, y + side + 14, side - 40, 8, 0xFFFFFF, 150);  // the label
    }
    canvas.Rect(24, 1090, kW - 48, 140, 0xFFFFFF, 60);
    // Colours from position 10 on, where the system apps begin in the app table. Radius 60 is half
    // the side, so these tiles are round.
    for (int i = 0; i < 4; ++i)
        canvas.RoundRect(margin + i * (side + gap), 1100, side, 60, colours[(10 + i) % colours.size()]);
    // The navigation bar: back, home and recent apps.
    canvas.Rect(0, kH - 44, kW, 44, 0x000000, 200);
    // The three marks differ in height but share the centre line kH - 22, the middle of the
    // 44-pixel bar.
    canvas.Rect(kW / 4 - 12, kH - 28, 24, 12, 0xFFFFFF, 200);
    canvas.Rect(kW / 2 - 10, kH - 32, 20, 20, 0xFFFFFF, 200);
    canvas.Rect(3 * kW / 4 - 10, kH - 30, 20, 16, 0xFFFFFF, 200);
    return fb;
}

}  // namespace kesto::phonesim
