// The date-grouped media list of the picture pages, headless: 100 days of 50 thumbnails each
// (5,000 distinct small JPEGs). Building the rows is reported in milliseconds (nothing else builds
// these controls); the first paint and one wheel tick's scroll and repaint (95th percentile over a
// run of ticks) are compared with decoding the same thumbnails through gdk-pixbuf and drawing them
// straight onto a cairo surface of the same size, at the same places and scroll offsets, alternated
// in the same run. Every run starts cold (a new window, the files under a name no earlier run
// used, so no image is decoded yet) and checks the colours
// of the thumbnails it shows. The row skin must be parsed once for all rows.

#include "harness/compare.h"
#include "shell/controls/grid_container_element.h"
#include "shell/controls/grid_layout.h"
#include "shell/controls/group_by_date_list.h"
#include "shell/controls/picture_list_item.h"
#include "shell/controls/shell_controls.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace DuiLib;
namespace fs = std::filesystem;
using kesto::shell::GroupByDateListUI;
using kesto::shell::PictureListItemUI;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDays = 100;
constexpr int kCellsPerDay = 50;
constexpr int kThumbSide = 100;
constexpr int kColumns = 6;  // 110-pixel cells, 8 apart, in the list's width
constexpr int kDayHeight = 36 + (kCellsPerDay + kColumns - 1) / kColumns * 118 + 8;
constexpr int kNotches = 40;
constexpr int kTicksPerNotch = 3;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Every thumbnail one flat colour of its own.
DWORD ColourOf(int image) {
    const auto c = [&](int k) { return static_cast<DWORD>((image * k) % 200 + 28); };
    return (c(53) << 16) | (c(97) << 8) | c(29);
}

std::string ThumbPath(const fs::path& dir, int image) { return (dir / ("t" + std::to_string(image) + ".jpg")).string(); }

bool WriteThumbnails(const fs::path& dir) {
    for (int i = 0; i < kDays * kCellsPerDay; ++i) {
        GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, kThumbSide, kThumbSide);
        gdk_pixbuf_fill(pb, ColourOf(i) << 8 | 0xFF);
        const bool saved = gdk_pixbuf_save(pb, ThumbPath(dir, i).c_str(), "jpeg", nullptr, "quality", "85", nullptr);
        g_object_unref(pb);
        if (!saved) return false;
    }
    return true;
}

// One thumbnail's place in the window with the list scrolled to the top.
struct Cell {
    RECT rc;
    int image;
};

// What both sides draw: the list body and every cell, and the scroll offsets of the ticks.
struct Scene {
    fs::path dir;
    SIZE client{};
    RECT body{};
    std::vector<Cell> cells;
    std::vector<int> offsets;
};

bool Near(std::uint32_t pixel, DWORD colour) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((colour >> shift) & 0xFF)) > 6) return false;
    return true;
}

// The centre pixels of the cells wholly in view at `offset` show their thumbnails' colours.
bool Shows(cairo_surface_t* surface, const Scene& scene, int offset) {
    cairo_surface_flush(surface);
    const auto* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    int checked = 0;
    for (const Cell& cell : scene.cells) {
        if (cell.rc.top - offset < scene.body.top || cell.rc.bottom - offset > scene.body.bottom) continue;
        const int x = (cell.rc.left + cell.rc.right) / 2, y = (cell.rc.top + cell.rc.bottom) / 2 - offset;
        const auto pixel = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
        if (!Near(pixel, ColourOf(cell.image))) return false;
        ++checked;
    }
    return checked >= kColumns;
}

class BenchWindow : public WindowImplBase {
public:
    LPCTSTR GetWindowClassName() const override { return L"DateListBench"; }
    CDuiString GetSkinFolder() override { return L"skins/green/"; }
    CDuiString GetSkinFile() override {
        return L"<Window size=\"760,600\"><VerticalLayout bkcolor=\"#FFFFFFFF\">"
               L"<GroupByDateListUI name=\"list\" header=\"hidden\" vscrollbar=\"true\" />"
               L"</VerticalLayout></Window>";
    }
    CPaintManagerUI& pm() { return m_PaintManager; }
    GroupByDateListUI* list() { return static_cast<GroupByDateListUI*>(m_PaintManager.FindControl(L"list")); }
};

void PaintWindow(CPaintManagerUI& pm, cairo_surface_t* surface) {
    cairo_t* cr = cairo_create(surface);
    const SIZE sz = pm.GetClientSize();
    pm.LayoutIfNeeded();
    pm.Paint(cr, RECT{0, 0, sz.cx, sz.cy});
    cairo_destroy(cr);
    cairo_surface_flush(surface);
}

void Pump() {
    while (bus::PumpPendingMessages()) {
    }
}

// The days and their cells, as the picture page fills them.
void FillList(GroupByDateListUI& list, const fs::path& dir) {
    for (int day = 0; day < kDays; ++day) {
        auto* row = new PictureListItemUI();
        row->SetFixedHeight(kDayHeight);
        list.Add(row);
        row->SetText((L"2026年" + std::to_wstring(1 + day / 28) + L"月" + std::to_wstring(1 + day % 28) + L"日").c_str());
        for (int c = 0; c < kCellsPerDay; ++c) {
            auto* cell = new kesto::shell::GridContainerElementUI();
            cell->SetBkImage(Utf8ToWide(ThumbPath(dir, day * kCellsPerDay + c)).c_str());
            row->GetGrid()->Add(cell);
        }
    }
    list.RelayoutList();
}

// Where the first paint put the body and every cell (the list is at the top).
Scene SceneOf(GroupByDateListUI& list, const fs::path& dir) {
    Scene scene{dir, list.GetManager()->GetClientSize(), list.GetList()->GetPos(), {}, {}};
    for (int day = 0; day < list.GetCount(); ++day) {
        auto* grid = static_cast<PictureListItemUI*>(list.GetItemAt(day))->GetGrid();
        for (int c = 0; c < grid->GetCount(); ++c) scene.cells.push_back(Cell{grid->GetItemAt(c)->GetPos(), day * kCellsPerDay + c});
    }
    return scene;
}

double Percentile95(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[(values.size() * 95 + 99) / 100 - 1];
}

// A new name for the thumbnails' folder (a link to it), so that a run finds none of its images
// decoded by an earlier run.
fs::path FreshPathTo(const fs::path& dir) {
    static int runs = 0;
    const fs::path link = dir.string() + "-run" + std::to_string(++runs);
    fs::create_directory_symlink(dir, link);
    return link;
}

// One run of the list: what it cost and whether it drew the right thing.
struct ListRun {
    double build = -1;
    double firstPaint = -1;
    std::vector<double> ticks;
    std::vector<int> offsets;
    bool ok = false;
};

// Notches the wheel down kNotches times, timing each of the kTicksPerNotch animation ticks that
// follow with its repaint; false when the last frame shows the wrong thumbnails.
bool Scroll(CPaintManagerUI& pm, GroupByDateListUI& list, cairo_surface_t* surface, const Scene& scene, ListRun& run) {
    const POINT mid{(scene.body.left + scene.body.right) / 2, (scene.body.top + scene.body.bottom) / 2};
    for (int n = 0; n < kNotches; ++n) {
        InjectInput(pm.GetPaintWindow(), WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<unsigned short>(-120)) << 16,
                    MAKELPARAM(mid.x, mid.y));
        for (int t = 0; t < kTicksPerNotch; ++t) {
            const auto t0 = Clock::now();
            VirtualClock::Advance(GroupByDateListUI::kWheelPeriodMs);
            PaintWindow(pm, surface);
            run.ticks.push_back(Seconds(t0, Clock::now()));
            run.offsets.push_back(list.GetScrollPos().cy);
            Pump();
        }
    }
    return run.offsets.back() > 0 && Shows(surface, scene, run.offsets.back());
}

// Builds and first paints the list in a new window; then, with `ticks`, scrolls it down a notch at
// a time, timing each tick of the wheel animation and its repaint.
ListRun RunList(Scene& scene, bool ticks) {
    ListRun run;
    auto* window = new BenchWindow();
    if (!window->Create(0, L"bench", WS_POPUP, 0, 0, 0, 0, 0)) return run;
    GroupByDateListUI& list = *window->list();
    const SIZE sz = window->pm().GetClientSize();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, sz.cx, sz.cy);
    const size_t parses = CMarkupCache::ParseCount();
    const fs::path files = FreshPathTo(scene.dir);
    const auto t0 = Clock::now();
    FillList(list, files);
    const auto t1 = Clock::now();
    PaintWindow(window->pm(), surface);
    const auto t2 = Clock::now();
    run.build = Seconds(t0, t1);
    run.firstPaint = Seconds(t1, t2);
    if (scene.cells.empty()) scene = SceneOf(list, scene.dir);
    run.ok = CMarkupCache::ParseCount() - parses <= 1 && Shows(surface, scene, 0);
    if (ticks && run.ok) run.ok = Scroll(window->pm(), list, surface, scene, run);
    cairo_surface_destroy(surface);
    DestroyWindow(window->GetHWND());
    Pump();
    fs::remove(files);
    return run;
}

}  // namespace

namespace {

// The reference: thumbnails decoded once each by gdk-pixbuf into cairo surfaces, drawn scaled into
// their cells over a white window, clipped to the list body.
class DirectDrawing {
public:
    explicit DirectDrawing(const Scene& scene) : m_scene(scene) {}
    DirectDrawing(const DirectDrawing&) = delete;
    DirectDrawing& operator=(const DirectDrawing&) = delete;
    ~DirectDrawing() {
        for (auto& [image, surface] : m_decoded) cairo_surface_destroy(surface);
    }

    // Draws the frame at `offset` onto `target`; false when a thumbnail cannot be decoded.
    bool Frame(cairo_surface_t* target, int offset) {
        cairo_t* cr = cairo_create(target);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        const RECT& body = m_scene.body;
        cairo_rectangle(cr, body.left, body.top, body.right - body.left, body.bottom - body.top);
        cairo_clip(cr);
        bool ok = true;
        for (const Cell& cell : m_scene.cells) {
            if (cell.rc.bottom - offset <= body.top || cell.rc.top - offset >= body.bottom) continue;
            cairo_surface_t* thumb = Decoded(cell.image);
            if (!thumb) {
                ok = false;
                break;
            }
            cairo_save(cr);
            cairo_translate(cr, cell.rc.left, cell.rc.top - offset);
            cairo_scale(cr, double(cell.rc.right - cell.rc.left) / kThumbSide, double(cell.rc.bottom - cell.rc.top) / kThumbSide);
            cairo_set_source_surface(cr, thumb, 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(target);
        return ok;
    }

private:
    cairo_surface_t* Decoded(int image) {
        auto it = m_decoded.find(image);
        if (it != m_decoded.end()) return it->second;
        GdkPixbuf* pb = gdk_pixbuf_new_from_file(ThumbPath(m_scene.dir, image).c_str(), nullptr);
        if (!pb) return nullptr;
        cairo_surface_t* surface = ToSurface(pb);
        g_object_unref(pb);
        return m_decoded[image] = surface;
    }
    static cairo_surface_t* ToSurface(GdkPixbuf* pb) {
        const int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb), n = gdk_pixbuf_get_n_channels(pb);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        unsigned char* out = cairo_image_surface_get_data(surface);
        const guchar* in = gdk_pixbuf_get_pixels(pb);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const guchar* p = in + y * gdk_pixbuf_get_rowstride(pb) + x * n;
                *reinterpret_cast<std::uint32_t*>(out + y * cairo_image_surface_get_stride(surface) + x * 4) =
                    (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
            }
        cairo_surface_mark_dirty(surface);
        return surface;
    }

    const Scene& m_scene;
    std::map<int, cairo_surface_t*> m_decoded;
};

cairo_surface_t* WindowSurface(const Scene& scene) {
    return cairo_image_surface_create(CAIRO_FORMAT_RGB24, scene.client.cx, scene.client.cy);
}

// The reference's first paint, cold: seconds, or -1 when it drew the wrong thumbnails.
double DirectFirstPaint(const Scene& scene) {
    cairo_surface_t* surface = WindowSurface(scene);
    DirectDrawing drawing(scene);
    const auto t0 = Clock::now();
    const bool drawn = drawing.Frame(surface, 0);
    const double seconds = Seconds(t0, Clock::now());
    const bool ok = drawn && Shows(surface, scene, 0);
    cairo_surface_destroy(surface);
    return ok ? seconds : -1;
}

// The reference's frames at the list's tick offsets, cold: the 95th percentile, or -1.
double DirectTicks(const Scene& scene) {
    cairo_surface_t* surface = WindowSurface(scene);
    DirectDrawing drawing(scene);
    bool ok = drawing.Frame(surface, 0);
    std::vector<double> frames;
    for (int offset : scene.offsets) {
        const auto t0 = Clock::now();
        ok = drawing.Frame(surface, offset) && ok;
        frames.push_back(Seconds(t0, Clock::now()));
    }
    ok = ok && Shows(surface, scene, scene.offsets.back());
    cairo_surface_destroy(surface);
    return ok ? Percentile95(frames) : -1;
}

std::string ProgramDir() {
    const char* dir = std::getenv("KESTO_PROGRAM_DIR");
    return std::string(dir ? dir : KESTO_BENCH_PROGRAM_DIR) + "/";
}

}  // namespace

int main() {
    char pattern[] = "/tmp/kesto-date-list-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path dir = pattern;
    if (!WriteThumbnails(dir)) return 1;
    UseHeadlessBackend();
    kesto::shell::RegisterShellControls();
    CPaintManagerUI::SetInstancePath(Utf8ToWide(ProgramDir()).c_str());

    Scene scene{dir, {}, {}, {}, {}};
    const ListRun priming = RunList(scene, true);  // fixes the geometry and the scroll offsets
    scene.offsets = priming.offsets;
    if (!priming.ok) {
        std::fprintf(stderr, "the list did not draw its thumbnails (program folder %s)\n", ProgramDir().c_str());
        return 1;
    }
    std::vector<double> builds;
    const auto firstPaint = kesto::bench::Alternate(
        [&] {
            const ListRun run = RunList(scene, false);
            builds.push_back(run.build);
            return run.ok ? run.firstPaint : -1;
        },
        [&] { return DirectFirstPaint(scene); });
    const auto ticks = kesto::bench::Alternate(
        [&] {
            const ListRun run = RunList(scene, true);
            return run.ok && run.offsets == scene.offsets ? Percentile95(run.ticks) : -1;
        },
        [&] { return DirectTicks(scene); });

    std::printf("date-grouped list: %d days x %d thumbnails, %zu wheel ticks per run, headless %dx%d\n", kDays,
                kCellsPerDay, scene.offsets.size(), scene.client.cx, scene.client.cy);
    char build[32];
    std::snprintf(build, sizeof build, "%.1f ms", kesto::bench::Median(builds) * 1000);
    kesto::bench::ReportFigure("date list: build 100 days x 50 cells", build, "-");
    bool ok = kesto::bench::Report("date list: first paint vs gdk-pixbuf + cairo", firstPaint);
    ok = kesto::bench::Report("date list: wheel tick p95 vs gdk-pixbuf + cairo", ticks) && ok;
    fs::remove_all(dir);
    return ok ? 0 : 2;
}
