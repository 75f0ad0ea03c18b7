// The demo phone's applications: user apps (one on the SD card) and the usual system apps, each
// with a size, a version, an install time and a drawn icon.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "phonesim/demo/demo_phone.h"

namespace kesto::phonesim {
namespace {

// Holds only literal types so the table can be constexpr; FillDemoApps derives the location,
// install time, md5 and icon glyph that a row lacks.
struct DemoApp {
    const char* package;
    const char* label;
    bool system;
    const char* versionName;
    int versionCode;
    int64_t size;
    uint32_t colour;  // 0xRRGGBB of the icon
};

// Row order carries meaning. The position picks the glyph, the install day and the one app on the
// SD card (position 3), and DemoHomeScreen takes its tile colours by position, with the dock
// starting at position 10. A row inserted near the top shifts all of these.
constexpr DemoApp kDemoApps[] = {
    {"com.kesto.demo.weather", "晴雨天气", false, "5.2.1", 521, 18874368, 0x2E9BF0},
    {"com.kesto.demo.notes", "随手记账", false, "3.8.0", 380, 25690112, 0xF5A623},
    {"com.kesto.demo.maps", "步行地图", false, "9.1.4", 914, 96468992, 0x43B56B},
    {"com.kesto.demo.reader", "书虫阅读", false, "6.0.2", 602, 31457280, 0x9B59B6},
    {"com.kesto.demo.food", "饭点外卖", false, "7.3.0", 730, 58720256, 0xF0563C},
    {"com.kesto.demo.parcel", "快递小帮手", false, "2.4.6", 246, 9437184, 0x8D6E63},
    {"com.kesto.demo.radio", "口袋电台", false, "4.4.0", 440, 22020096, 0xE91E63},
    {"com.kesto.demo.photo", "拼图相册", false, "1.9.3", 193, 14680064, 0x00ACC1},
    {"com.kesto.demo.chess", "象棋大师", false, "2.0.0", 200, 41943040, 0x795548},
    {"com.kesto.demo.fitness", "每日步数", false, "3.1.7", 317, 12582912, 0x7CB342},
    {"com.android.settings", "设置", true, "4.4.2", 19, 6291456, 0x607D8B},
    {"com.android.contacts", "联系人", true, "4.4.2", 19, 4194304, 0x3F51B5},
    {"com.android.mms", "信息", true, "4.4.2", 19, 5242880, 0x4CAF50},
    {"com.android.dialer", "拨号", true, "4.4.2", 19, 3145728, 0x26A69A},
    {"com.android.camera", "相机", true, "4.4.2", 19, 8388608, 0x455A64},
    {"com.android.browser", "浏览器", true, "4.4.2", 19, 10485760, 0x1E88E5},
    {"com.android.calendar", "日历", true, "4.4.2", 19, 3670016, 0xEF5350},
    {"com.android.deskclock", "时钟", true, "4.4.2", 19, 2097152, 0x5C6BC0},
    {"com.android.calculator2", "计算器", true, "4.4.2", 19, 1153434, 0xFF7043},
    {"com.android.gallery3d", "图库", true, "4.4.2", 19, 7340032, 0xAB47BC},
};

// The corner radius and glyph sizes in DemoAppIcon are fixed pixel counts chosen for 72 and do not
// scale with this.
constexpr int kIconSide = 72;
constexpr double kFirstInstall = 1767225600000.0;  // 2026-01-01, ms since 1970
constexpr double kDayMs = 86400000.0;

}  // namespace

// Returns an empty string when the pixbuf cannot be allocated or the PNG cannot be encoded.
std::string DemoAppIcon(uint32_t rgb, int shape) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, kIconSide, kIconSide);
    if (!pixbuf) return {};
    // Rows may be padded, so a row is addressed by the stride and not by width * 4.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    // 35.5, between the two middle pixels, so the glyphs come out symmetric.
    const double c = (kIconSide - 1) / 2.0;
    for (int y = 0; y < kIconSide; ++y) {
        for (int x = 0; x < kIconSide; ++x) {
            guchar* p = pixels + y * stride + x * 4;
            // A rounded square with a light top edge.
            const int cornerX = std::max({0, 12 - x, x - (kIconSide - 13)});
            const int cornerY = std::max({0, 12 - y, y - (kIconSide - 13)});
            // cornerX and cornerY are 0 except within 12 pixels of an edge, so only the corners
            // can fail this test of radius 12. Pixel (3,3) gives 81 + 81 = 162 and is cut off;
            // (4,4) gives 64 + 64 = 128 and stays.
            const bool inside = cornerX * cornerX + cornerY * cornerY <= 144;
            const double shade = 1.15 - 0.3 * y / kIconSide;
            // The shade starts at 1.15, so bright channels need the clamp: 245 * 1.15 is 281,
            // which would wrap in a byte.
            int pr = std::min(255, int(r * shade)), pg = std::min(255, int(g * shade)), pb = std::min(255, int(b * shade));
            // A white glyph in the middle: a dot, a square, a ring or a bar chart.
            const double dx = x - c, dy = y - c, d = std::sqrt(dx * dx + dy * dy);
            bool glyph = false;
            switch (shape % 4) {
            case 0: glyph = d < 16; break;
            case 1: glyph = std::abs(dx) < 14 && std::abs(dy) < 14; break;
            case 2: glyph = d < 20 && d > 12; break;
            // Three bars, each 10 pixels wide, on a common base and rising to the right: 18, 30
            // and 38 pixels high.
            default: glyph = dy < 18 && ((dx > -20 && dx < -10 && dy > 0) || (dx > -5 && dx < 5 && dy > -12) ||
                                         (dx > 10 && dx < 20 && dy > -20)); break;
            }
            if (glyph) pr = pg = pb = 250;
            p[0] = static_cast<guchar>(pr);
            p[1] = static_cast<guchar>(pg);
            p[2] = static_cast<guchar>(pb);
            p[3] = inside ? 255 : 0;
        }
    }
    // Stays null if encoding fails, which g_free accepts, so both outcomes share the cleanup
    // below.
    gchar* buffer = nullptr;
    gsize size = 0;
    std::string png;
    if (gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr)) png.assign(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return png;
}

std::vector<uint32_t> DemoAppColours() {
    std::vector<uint32_t> colours;
    for (const DemoApp& app : kDemoApps) colours.push_back(app.colour);
    return colours;
}

void FillDemoApps(AppsModel& apps) {
    int index = 0;
    for (const DemoApp& demo : kDemoApps) {
        SimApp app;
        app.package = demo.package;
        app.label = demo.label;
        app.system = demo.system;
        app.versionName = demo.versionName;
        app.versionCode = demo.versionCode;
        app.size = demo.size;
        // The part after the last dot: "com.android.settings" gives "settings" and so
        // /system/app/settings/settings.apk.
        const std::string folder = std::string(demo.package).substr(std::string(demo.package).rfind('.') + 1);
        if (demo.system) app.location = "/system/app/" + folder + "/" + folder + ".apk";
        else if (index == 3) app.location = "/mnt/asec/" + app.package + "-1/pkg.apk";  // moved to the SD card
        else app.location = "/data/app/" + app.package + "-1/base.apk";
        // User apps are spread out by position: 30 days after the first install for position 0,
        // 111 days for position 9. System apps share one time.
        app.modified = demo.system ? kFirstInstall : kFirstInstall + kDayMs * (30 + 9 * index);
        // 32 hex digits and the terminating zero.
        char md5[33];
        // Put together from the row and not computed from any file; the index keeps the values
        // distinct.
        std::snprintf(md5, sizeof md5, "%08x%08x%08x%08x", demo.colour, index, demo.versionCode, 0x6b657374);
        app.md5 = md5;
        app.icon = DemoAppIcon(demo.colour, index);
        apps.Install(app);
        // Counts system apps too, so it stays equal to the row's position in the table.
        ++index;
    }
}

}  // namespace kesto::phonesim
