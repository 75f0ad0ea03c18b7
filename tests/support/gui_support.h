#pragma once
// Helpers of the tests with real windows: running the UI loop for a while, the screen's picture and
// the folder where pictures are kept.

#include "platform/ui/UIlib.h"

#include <gdk/gdk.h>
#include <glib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <utility>

namespace kesto::test {

// Runs the UI kit's loop (queued messages, then the main context) until `done` holds or `limit`
// passed; a tick wakes the loop now and then to look at `done` again. The tick is of the lowest
// priority: when `done` takes longer than its period (a screenshot in a slow build), a tick of the
// default priority would be ready at every turn and GTK's layout and redraw would never run.
inline bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    const guint tick = g_timeout_add_full(G_PRIORITY_LOW, 20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; },
                                          nullptr, nullptr);
    bool ok = false;
    while (std::chrono::steady_clock::now() < end) {
        DuiLib::RunLoopIteration(true);
        if (done()) {
            ok = true;
            break;
        }
    }
    g_source_remove(tick);
    return ok;
}

// The same with the limit in milliseconds.
template <class Pred>
inline bool RunUntil(Pred pred, int ms = 5000) {
    return RunUntil(std::function<bool()>(std::move(pred)), std::chrono::milliseconds(ms));
}

inline std::filesystem::path ArtifactDir() {
    const char* dir = std::getenv("KESTO_UI_ARTIFACTS");
    std::filesystem::path p = dir ? dir : std::filesystem::temp_directory_path() / "kesto-ui-artifacts";
    std::filesystem::create_directories(p);
    return p;
}

// The screen's picture (what a user would see) as a pixbuf.
inline GdkPixbuf* Screenshot() {
    GdkWindow* root = gdk_get_default_root_window();
    return gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
}

// Keeps the screen's picture in the artifact folder under the given name.
inline void SaveScreenshot(const char* name) {
    GdkPixbuf* screen = Screenshot();
    gdk_pixbuf_save(screen, (ArtifactDir() / name).c_str(), "png", nullptr, nullptr);
    g_object_unref(screen);
}

inline guint32 PixelAt(GdkPixbuf* pb, int x, int y) {
    const guchar* p = gdk_pixbuf_read_pixels(pb) + y * gdk_pixbuf_get_rowstride(pb) + x * gdk_pixbuf_get_n_channels(pb);
    return (0xFFu << 24) | (p[0] << 16) | (p[1] << 8) | p[2];
}

}  // namespace kesto::test
