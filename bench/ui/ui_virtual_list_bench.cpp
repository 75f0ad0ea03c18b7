// A list of 5,000 and of 20,000 contact rows (Chinese names and numbers) in the long-list demo
// window: ours is the skin's virtual list, the reference the same skin with a plain List whose
// label rows are all built at once. Pairs alternate after a warm-up; each side is verified (row
// count, texts of the rows in view) and the ratios ours/reference are printed as min/median/max.
//
//   data -> first paint   rows handed over until the first paint that shows them is done
//   longest stall         the longest single UI-thread slice while the list fills, in the thread's
//                         own CPU time (what other programs on a loaded machine take is not
//                         ours); ours takes the rows in batches of 1,000 under a newest-first
//                         sort, scrolled between batches; the reference builds all rows in one
//   scroll + repaint      median of 20 scrolls, each laid out and painted
//   memory per row        heap growth of the fill divided by the rows

#include "platform/ui/UIlib.h"

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace DuiLib;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPairs = 5;
constexpr int kBatch = 1000;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// The CPU time this thread has used, in milliseconds.
double ThreadMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Contacts {
    explicit Contacts(int n) {
        const wchar_t* family[] = {L"王", L"李", L"张", L"刘", L"陈", L"杨", L"赵", L"黄", L"周", L"吴"};
        const wchar_t* given[] = {L"伟", L"芳", L"娜", L"秀英", L"敏", L"静", L"丽", L"强", L"磊", L"军", L"洋", L"勇"};
        for (int i = 0; i < n; ++i) {
            names.push_back(std::wstring(family[i % 10]) + given[(i / 10) % 12] + L" " + std::to_wstring(i));
            wchar_t phone[16];
            std::swprintf(phone, 16, L"138%08d", (i * 7919) % 100000000);
            phones.push_back(phone);
        }
    }
    std::vector<std::wstring> names, phones;
};

class BenchWindow : public WindowImplBase, public IListRowSourceUI {
public:
    BenchWindow(const Contacts& data, std::wstring skin) : data_(data), skin_(std::move(skin)) {}
    LPCTSTR GetWindowClassName() const override { return L"ListBenchWindow"; }
    CDuiString GetSkinFolder() override { return L"skins/green/"; }
    CDuiString GetSkinFile() override { return skin_; }
    CControlUI* CreateRowControl() override {
        CDialogBuilder builder;
        return builder.Create(L"demo_text_row.xml", L"xml", nullptr, &m_PaintManager);
    }
    void BindRow(CControlUI* row, int i) override {
        m_PaintManager.FindSubControlByName(row, L"row_name")->SetText(data_.names[i].c_str());
        m_PaintManager.FindSubControlByName(row, L"row_phone")->SetText(data_.phones[i].c_str());
    }
    CPaintManagerUI& pm() { return m_PaintManager; }
    CListFrameUI* List() { return static_cast<CListFrameUI*>(m_PaintManager.FindControl(L"demo_vlist")); }
    // Lays out and paints the whole window; answers the milliseconds it took.
    double Paint() {
        SIZE sz = m_PaintManager.GetClientSize();
        if (!surface_) surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sz.cx, sz.cy);
        cairo_t* cr = cairo_create(surface_);
        auto t0 = Clock::now();
        m_PaintManager.Paint(cr, RECT{0, 0, sz.cx, sz.cy});
        cairo_surface_flush(surface_);
        double ms = Ms(t0, Clock::now());
        cairo_destroy(cr);
        return ms;
    }
    ~BenchWindow() override {
        if (surface_) cairo_surface_destroy(surface_);
    }

private:
    const Contacts& data_;
    std::wstring skin_;
    cairo_surface_t* surface_ = nullptr;
};

struct Sample {
    double firstPaint = 0, longestStall = 0, scroll = 0, bytesPerRow = 0;
};

size_t HeapInUse() {
    struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

std::unique_ptr<BenchWindow> OpenWindow(const Contacts& data, const std::wstring& skin) {
    auto w = std::make_unique<BenchWindow>(data, skin);
    if (!w->Create(0, L"bench", WS_POPUP, 0, 0, 0, 0, 0) || !w->List()) {
        std::fprintf(stderr, "cannot build the long-list demo skin\n");
        std::exit(1);
    }
    w->Paint();  // the window before any row
    return w;
}

// Scrolls 20 times across the list, each laid out and painted; answers the median.
double ScrollMedian(BenchWindow& w) {
    CListFrameUI* list = w.List();
    std::vector<double> ms;
    for (int k = 0; k < 20; ++k) {
        auto t0 = Clock::now();
        SIZE pos = list->GetScrollPos();
        list->SetScrollPos(SIZE{pos.cx, (pos.cy + 48111) % std::max(1, list->GetScrollRange().cy)});
        w.Paint();
        ms.push_back(Ms(t0, Clock::now()));
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// Checks the row count and the texts of eight rows in view from position `first`.
template <class ShownText, class ExpectedText>
void Verify(const char* side, BenchWindow& w, int rows, int first, ShownText shown, ExpectedText expected) {
    bool ok = w.List()->GetCount() == rows;
    for (int pos = first; ok && pos < first + 8; ++pos) ok = shown(pos) == expected(pos);
    if (!ok) {
        std::fprintf(stderr, "%s: the list does not show its %d rows right\n", side, rows);
        std::exit(2);
    }
}

Sample RunOurs(const Contacts& data, int rows) {
    Sample s;
    auto w = OpenWindow(data, L"demo_long_list.xml");
    auto* list = static_cast<CVirtualListUI*>(w->List());
    list->SetRowSource(w.get());
    const size_t heap0 = HeapInUse();
    auto t0 = Clock::now();
    list->AppendRows(rows);
    w->Paint();
    s.firstPaint = Ms(t0, Clock::now());
    s.bytesPerRow = static_cast<double>(HeapInUse() - heap0) / rows;
    s.scroll = ScrollMedian(*w);
    auto text = [&](int pos) { return std::wstring(w->pm().FindSubControlByName(list->GetItemAt(pos), L"row_name")->GetText()); };
    auto firstInView = [&] { return list->GetScrollPos().cy / list->GetRowHeight() + 1; };
    Verify("ours", *w, rows, firstInView(), text, [&](int pos) { return data.names[list->RowAt(pos)]; });

    // Filled again in batches under a newest-first sort, scrolled between batches.
    list->RemoveAll();
    list->SortRows([](int a, int b) { return a > b; });
    for (int done = 0; done < rows; done += kBatch) {
        const double b0 = ThreadMs();
        list->AppendRows(std::min(kBatch, rows - done));
        w->Paint();
        const double b1 = ThreadMs();
        list->Scroll(0, 3 * list->GetRowHeight());
        w->Paint();
        s.longestStall = std::max({s.longestStall, b1 - b0, ThreadMs() - b1});
    }
    Verify("ours (batches)", *w, rows, firstInView(), text, [&](int pos) { return data.names[rows - 1 - pos]; });
    DestroyWindow(w->GetHWND());
    return s;
}

std::wstring ReferenceSkin() {
    const char* dir = std::getenv("KESTO_PROGRAM_DIR");
    std::ifstream in(std::string(dir ? dir : KESTO_BENCH_PROGRAM_DIR) + "/skins/green/demo_long_list.xml");
    std::stringstream text;
    text << in.rdbuf();
    std::wstring skin = Utf8ToWide(text.str());
    for (std::wstring from : {L"<VirtualList ", L"</VirtualList>"}) {
        const size_t at = skin.find(from);
        if (at != std::wstring::npos) skin.replace(at, from.size(), from[1] == L'/' ? L"</List>" : L"<List ");
    }
    return skin.substr(skin.find(L"<Window"));
}

Sample RunReference(const Contacts& data, int rows, const std::wstring& skin) {
    Sample s;
    auto w = OpenWindow(data, skin);
    CListFrameUI* list = w->List();
    auto label = [&](int i) { return data.names[i] + L"  " + data.phones[i]; };
    const size_t heap0 = HeapInUse();
    auto t0 = Clock::now();
    const double cpu0 = ThreadMs();
    for (int i = 0; i < rows; ++i) {
        auto* row = new CListLabelElementUI();
        row->SetText(label(i).c_str());
        list->Add(row);
    }
    w->Paint();
    s.longestStall = ThreadMs() - cpu0;
    s.firstPaint = Ms(t0, Clock::now());
    s.bytesPerRow = static_cast<double>(HeapInUse() - heap0) / rows;
    s.scroll = ScrollMedian(*w);
    const int first = list->GetScrollPos().cy / RectHeight(list->GetItemAt(0)->GetPos()) + 1;
    Verify("reference", *w, rows, first, [&](int pos) { return std::wstring(list->GetItemAt(pos)->GetText()); }, label);
    DestroyWindow(w->GetHWND());
    return s;
}

}  // namespace

namespace {

struct Metric {
    const char* name;
    const char* unit;
    double Sample::*field;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::vector<double> Column(const std::vector<Sample>& samples, double Sample::*field) {
    std::vector<double> v;
    for (const Sample& s : samples) v.push_back(s.*field);
    return v;
}

void Print(int rows, const std::vector<Sample>& ours, const std::vector<Sample>& ref) {
    const Metric metrics[] = {{"data -> first paint", "ms", &Sample::firstPaint},
                              {"longest UI-thread stall", "ms", &Sample::longestStall},
                              {"scroll + repaint", "ms", &Sample::scroll},
                              {"memory per row", "bytes", &Sample::bytesPerRow}};
    std::printf("\n%d rows (%d pairs)                ours (median)    reference (median)   ratio min / median / max\n", rows,
                static_cast<int>(ours.size()));
    for (const Metric& m : metrics) {
        const std::vector<double> a = Column(ours, m.field), b = Column(ref, m.field);
        std::vector<double> ratio;
        for (size_t i = 0; i < a.size(); ++i) ratio.push_back(a[i] / std::max(1e-9, b[i]));
        std::sort(ratio.begin(), ratio.end());
        std::printf("  %-26s %12.2f %-5s %12.2f %-5s   %.4f / %.4f / %.4f\n", m.name, Median(a), m.unit, Median(b), m.unit,
                    ratio.front(), ratio[ratio.size() / 2], ratio.back());
    }
    const double stall = Median(Column(ours, &Sample::longestStall)), scroll = Median(Column(ours, &Sample::scroll));
    std::printf("  aims: longest stall under 16.7 ms (ours %s), scroll + repaint under 8 ms (ours %s)\n",
                stall < 16.7 ? "met" : "missed", scroll < 8.0 ? "met" : "missed");
}

}  // namespace

int main() {
    UseHeadlessBackend();
    const char* dir = std::getenv("KESTO_PROGRAM_DIR");
    CPaintManagerUI::SetInstancePath(Utf8ToWide(dir ? dir : KESTO_BENCH_PROGRAM_DIR).c_str());
    const std::wstring referenceSkin = ReferenceSkin();
    std::printf("Long lists in the demo window (headless, 640x480): ours = virtual list with recycled rows, "
                "reference = List with every label row built at once\n");
    for (int rows : {5000, 20000}) {
        Contacts data(rows);
        RunOurs(data, rows);  // warm-up
        RunReference(data, rows, referenceSkin);
        std::vector<Sample> ours, ref;
        for (int i = 0; i < kPairs; ++i) {
            ours.push_back(RunOurs(data, rows));
            ref.push_back(RunReference(data, rows, referenceSkin));
        }
        Print(rows, ours, ref);
    }
    std::ifstream load("/proc/loadavg");
    std::string l1, l5, l15;
    load >> l1 >> l5 >> l15;
    std::printf("\nload average: %s %s %s\n", l1.c_str(), l5.c_str(), l15.c_str());
    return 0;
}
