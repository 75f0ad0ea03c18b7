#pragma once
// Helpers of the tests with real windows: running the UI loop for a while, the screen's picture and
// the folder where pictures are kept.

#include "platform/ui/UIlib.h"

#include <gdk/gdk.h>
#include <glib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kesto::test {

// Ends, innermost first, the modal loops that run above the first `keep` ones: a wait whose bound
// passed while a loop it started (a dialog shown modally from a step it ran) still runs would
// otherwise never get control back. Each one ended is named on the error stream.
inline void EndModalLoopsAbove(size_t keep) {
    std::vector<DuiLib::HWND> loops = DuiLib::RunningModalWindows();
    while (loops.size() > keep) {
        const DuiLib::HWND window = loops.back();
        loops.pop_back();
        if (!DuiLib::IsWindow(window)) continue;
        DuiLib::CWindowWnd* wnd = DuiLib::CWindowWnd::FromHandle(window);
        std::fprintf(stderr, "RunUntil: its bound passed inside the modal loop of a %s window; the window is destroyed\n",
                     wnd && wnd->GetWindowClassName() ? DuiLib::WideToUtf8(wnd->GetWindowClassName()).c_str() : "?");
        DuiLib::DestroyWindow(window);
    }
}

// Runs the UI kit's loop (queued messages, then the main context) until `done` holds or `limit`
// passed; a tick wakes the loop now and then to look at `done` again. The tick is of the lowest
// priority: when `done` takes longer than its period (a screenshot in a slow build), a tick of the
// default priority would be ready at every turn and GTK's layout and redraw would never run.
// When the limit passes inside a modal loop that began after the wait did, that loop is ended
// (its window destroyed), so that the wait returns false at its bound instead of hanging.
inline bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    const guint tick = g_timeout_add_full(G_PRIORITY_LOW, 20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; },
                                          nullptr, nullptr);
    struct Bound {
        size_t modalLoops;
        guint source = 0;
    } bound{DuiLib::RunningModalWindows().size()};
    bound.source = g_timeout_add_full(
        G_PRIORITY_HIGH, static_cast<guint>(std::max<std::chrono::milliseconds::rep>(limit.count(), 0)),
        [](gpointer data) -> gboolean {
            auto* self = static_cast<Bound*>(data);
            self->source = 0;
            EndModalLoopsAbove(self->modalLoops);
            return G_SOURCE_REMOVE;
        },
        &bound, nullptr);
    bool ok = false;
    while (std::chrono::steady_clock::now() < end) {
        DuiLib::RunLoopIteration(true);
        if (done()) {
            ok = true;
            break;
        }
    }
    if (bound.source != 0) g_source_remove(bound.source);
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

// `text` (a test's name, say "Walks/CompanionVersionWalk.Starts/TooNew") as the name of one file
// in the artifacts folder: each character other than a letter, a digit, '.', '-' or '_' becomes '_'.
inline std::string ArtifactFileName(std::string text) {
    for (char& c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') c = '_';
    return text;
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
