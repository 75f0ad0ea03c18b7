// Builds, lays out and paints a list of 5,000 rows from a row skin, then repaints after a
// scroll, and prints each step in milliseconds with its ratio to the 16.7 ms frame budget (no
// other toolkit draws these skins, so there is no peer to alternate with).
// Building the rows must not parse the row skin again for every row.

#include "platform/ui/UIlib.h"

#include "harness/compare.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace DuiLib;

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;
constexpr int kRows = 5000;

class BenchWindow : public WindowImplBase {
public:
    LPCTSTR GetWindowClassName() const override { return L"BenchWindow"; }
    CDuiString GetSkinFolder() override { return L"skins/green/"; }
    CDuiString GetSkinFile() override { return L"demo_main.xml"; }
    CPaintManagerUI& pm() { return m_PaintManager; }
};

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// No other toolkit draws these skins, so the reference is the frame budget, not a peer's time.
void Report(const char* what, double ms) {
    char ours[32], budget[48];
    std::snprintf(ours, sizeof ours, "%.2f ms", ms);
    std::snprintf(budget, sizeof budget, "16.7 ms frame budget (x%.2f)", ms / kFrameMs);
    kesto::bench::ReportFigure(std::string("UI list ") + what, ours, budget);
}

double PaintAll(CPaintManagerUI& pm, cairo_t* cr) {
    SIZE sz = pm.GetClientSize();
    auto t0 = std::chrono::steady_clock::now();
    pm.Paint(cr, RECT{0, 0, sz.cx, sz.cy});
    cairo_surface_flush(cairo_get_target(cr));
    return Ms(t0, std::chrono::steady_clock::now());
}

}  // namespace

int main() {
    UseHeadlessBackend();
    const char* dir = std::getenv("KESTO_PROGRAM_DIR");
    CPaintManagerUI::SetInstancePath(Utf8ToWide(dir ? dir : KESTO_BENCH_PROGRAM_DIR).c_str());
    auto* w = new BenchWindow();
    if (!w->Create(0, L"bench", WS_POPUP, 0, 0, 0, 0, 0)) {
        std::fprintf(stderr, "cannot build the demo skin from %s\n", dir ? dir : KESTO_BENCH_PROGRAM_DIR);
        return 1;
    }
    CPaintManagerUI& pm = w->pm();
    auto* list = static_cast<CListUI*>(pm.FindControl(L"demo_list"));
    SIZE sz = pm.GetClientSize();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sz.cx, sz.cy);
    cairo_t* cr = cairo_create(surface);
    PaintAll(pm, cr);  // the window itself, before any row

    const size_t parsesBefore = CMarkupCache::ParseCount();
    const wchar_t* names[] = {L"聊天 Chat", L"音乐播放器", L"通讯录备份", L"文件管理器"};
    const wchar_t* icons[] = {L"demo_icon_app.png", L"demo_icon_music.png", L"demo_icon_contacts.png", L"demo_icon_file.png"};
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kRows; ++i) {
        CDialogBuilder builder;
        CControlUI* row = builder.Create(L"demo_list_item.xml", L"xml", nullptr, &pm);
        if (!row) return 1;
        list->Add(row);
        pm.FindSubControlByName(row, L"item_name")->SetText((std::wstring(names[i % 4]) + L" " + std::to_wstring(i)).c_str());
        pm.FindSubControlByName(row, L"item_size")->SetText((std::to_wstring(1 + i % 97) + L".5 MB").c_str());
        pm.FindSubControlByName(row, L"item_icon")->SetBkImage(icons[i % 4]);
    }
    auto t1 = std::chrono::steady_clock::now();
    const size_t parses = CMarkupCache::ParseCount() - parsesBefore;
    pm.LayoutIfNeeded();
    auto t2 = std::chrono::steady_clock::now();
    double firstPaint = PaintAll(pm, cr);

    std::vector<double> scrolls;
    for (int k = 0; k < 20; ++k) {
        auto s0 = std::chrono::steady_clock::now();
        SIZE pos = list->GetScrollPos();
        list->SetScrollPos(SIZE{pos.cx, (pos.cy + 4811) % std::max(1, list->GetScrollRange().cy)});
        pm.LayoutIfNeeded();
        PaintAll(pm, cr);
        scrolls.push_back(Ms(s0, std::chrono::steady_clock::now()));
    }
    std::sort(scrolls.begin(), scrolls.end());

    std::printf("UI list of %d rows from a row skin (headless, %dx%d)\n", kRows, sz.cx, sz.cy);
    std::printf("row skin parsed %zu time(s) for %d rows\n", parses, kRows);
    Report("build 5000 rows", Ms(t0, t1));
    Report("lay out", Ms(t1, t2));
    Report("first paint", firstPaint);
    Report("scroll + repaint (median of 20)", scrolls[scrolls.size() / 2]);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    DestroyWindow(w->GetHWND());
    return parses <= 1 ? 0 : 2;
}
