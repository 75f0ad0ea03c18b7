// The picture page loading 5,000 pictures over 200 days in 50 batches of 100, headless, as the
// phone sends them: every batch is decoded, merged and the whole grid shown again (the days and
// cells already shown are kept and only the days the batch changed are filled again; rows out of
// sight are only moved), then drawn. Reported: each rebuild (the worst with its batch, and the
// last one, at 5,000 cells) and one thumbnail fill-in against the 16.7 ms frame budget, and the
// whole load against the floor of decoding the same 50 replies into records without the page, alternated in the same run. Every run checks what it made: the page shows 200
// days and 5,000 cells, the floor holds 5,000 records.

#include "connection/adb/adb_device.h"
#include "connection/bus/window_message_ids.h"
#include "harness/compare.h"
#include "pages/media/picture_manager.h"
#include "pages/register_pages.h"
#include "phonedata/files/file_list.h"
#include "shell/app/ui_poster.h"
#include "shell/controls/grid_layout.h"
#include "shell/controls/group_by_date_list.h"
#include "shell/controls/picture_list_item.h"
#include "shell/controls/shell_controls.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace DuiLib;
using kesto::pages::PictureManagerUI;
using kesto::phonedata::CFileListResponse;

namespace {

constexpr int kDays = 200;
constexpr int kPerDay = 25;
constexpr int kPerBatch = 100;
constexpr int kBatches = kDays * kPerDay / kPerBatch;
constexpr double kFrameBudget = 1.0 / 60.0;

// The replies' contents: 4 days of 25 pictures each, newest days last.
std::vector<std::string> Replies() {
    std::vector<std::string> replies;
    for (int batch = 0; batch < kBatches; ++batch) {
        std::string json = "[";
        for (int d = 0; d < kPerBatch / kPerDay; ++d) {
            const int day = batch * (kPerBatch / kPerDay) + d;
            char date[32];
            std::snprintf(date, sizeof date, "2026-%02d-%02d", 1 + day / 28, 1 + day % 28);
            json += std::string(d ? "," : "") + "{\"date\":\"" + date + "\",\"group\":[";
            for (int i = 0; i < kPerDay; ++i) {
                const std::string name = "IMG_" + std::to_string(day * kPerDay + i) + ".jpg";
                json += std::string(i ? "," : "") + "{\"name\":\"" + name + "\",\"path\":\"/sdcard/DCIM/" + name +
                        "\",\"isPhoto\":true,\"lastModified\":1700000000000,\"mimeType\":\"image/jpeg\",\"size\":" +
                        std::to_string(100000 + i) + ",\"dir\":false}";
            }
            json += "]}";
        }
        replies.push_back(json + "]");
    }
    return replies;
}

class Host : public WindowImplBase {
public:
    LPCTSTR GetWindowClassName() const override { return L"KestoPhoneHelperWnd"; }
    CDuiString GetSkinFolder() override { return L"skins/green/"; }
    CDuiString GetSkinFile() override {
        return L"<Window size=\"800,560\"><VerticalLayout><PictureTab name=\"page\" /></VerticalLayout></Window>";
    }
    PictureManagerUI* Page() { return static_cast<PictureManagerUI*>(m_PaintManager.FindControl(L"page")); }
    CPaintManagerUI& pm() { return m_PaintManager; }
};

void Pump() {
    while (bus::PumpPendingMessages()) {
    }
}

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct PageLoad {
    std::vector<double> rebuilds;  // seconds of each batch's rebuild
    double fillIn = 0;
    bool shown = false;
};

int CellCount(PictureManagerUI& page) {
    auto* list = static_cast<kesto::shell::GroupByDateListUI*>(page.FindSubControl(L"PictureList"));
    int cells = 0;
    for (int i = 0; list && i < list->GetCount(); ++i)
        cells += static_cast<kesto::shell::PictureListItemUI*>(list->GetItemAt(i))->GetGrid()->GetCount();
    return list && list->GetCount() == kDays ? cells : -1;
}

// One whole load into a fresh page; the rebuild of each batch timed on its own.
PageLoad LoadPage(const std::vector<std::string>& replies) {
    PageLoad load;
    Host host;
    host.Create(0, L"Kesto手机助手", WS_POPUP, 0);
    host.pm().LayoutIfNeeded();
    Pump();  // the window's own first showing, before any batch
    PictureManagerUI* page = host.Page();
    for (const std::string& content : replies) {
        CFileListResponse response;
        response.HandleReply(0x60, 1, 1, "100", content, nullptr, nullptr);
        page->OnFileListResponse(response);
        const double start = Now();
        Pump();  // the batch's rebuild
        load.rebuilds.push_back(Now() - start);
    }
    const std::string thumb = (std::filesystem::temp_directory_path() / "kesto-bench-thumb.jpg").string();
    page->UpdateItemThumbnail("IMG_77.jpg", thumb);
    const double start = Now();
    Pump();
    load.fillIn = Now() - start;
    host.pm().LayoutIfNeeded();
    load.shown = CellCount(*page) == kDays * kPerDay;
    DestroyWindow(host.GetHWND());
    Pump();
    return load;
}

bool DecodeOnly(const std::vector<std::string>& replies) {
    size_t records = 0;
    for (const std::string& content : replies) {
        CFileListResponse response;
        response.HandleReply(0x60, 1, 1, "100", content, nullptr, nullptr);
        for (const auto& [date, group] : response.dateGroups) records += group.files.size();
    }
    return records == static_cast<size_t>(kDays * kPerDay);
}

}  // namespace

int main() {
    kesto::shell::RegisterShellControls();
    kesto::pages::RegisterPages();
    UseHeadlessBackend();
    CPaintManagerUI::SetInstancePath(Utf8ToWide(KESTO_BENCH_PROGRAM_DIR).c_str());
    kesto::connection::AdbDeviceList::getInstance().createCurrentDevice(L"BENCH001", L"phone");
    kesto::shell::UiWindowPoster poster;
    kesto::connection::SetMainWindowPoster(&poster);
    const std::vector<std::string> replies = Replies();

    std::vector<double> rebuilds;
    std::vector<double> fillIns;
    std::vector<double> lastRun;  // the last run's rebuilds, batch by batch
    std::vector<double> fullGrid;  // each run's last rebuild (5,000 cells)
    double worst = 0;
    size_t worstBatch = 0;  // 1-based
    const auto ours = [&] {
        const double start = Now();
        PageLoad load = LoadPage(replies);
        const double seconds = Now() - start;
        rebuilds.insert(rebuilds.end(), load.rebuilds.begin(), load.rebuilds.end());
        lastRun = load.rebuilds;
        fullGrid.push_back(load.rebuilds.back());
        for (size_t b = 0; b < load.rebuilds.size(); ++b)
            if (load.rebuilds[b] > worst) worst = load.rebuilds[b], worstBatch = b + 1;
        fillIns.push_back(load.fillIn);
        return load.shown ? seconds : -1.0;
    };
    const auto floor = [&] { return kesto::bench::Timed([&] { return DecodeOnly(replies); }); };
    const kesto::bench::Comparison whole = kesto::bench::Alternate(ours, floor);
    const bool ok = kesto::bench::Report("media/picture_page/whole_load_vs_decoding", whole, kesto::bench::Reference::Floor);

    char text[200];
    std::snprintf(text, sizeof text, "rebuild median %.2f ms, worst %.2f ms (batch %zu, %zu cells), at 5,000 cells %.2f ms",
                  1000 * kesto::bench::Median(rebuilds), 1000 * worst, worstBatch, worstBatch * kPerBatch,
                  1000 * kesto::bench::Median(fullGrid));
    kesto::bench::ReportFigure("media/picture_page/grid_rebuild", text,
                               "frame 16.7 ms: ratio " + std::to_string(kFrameBudget / worst));
    const auto over = std::find_if(lastRun.begin(), lastRun.end(), [](double s) { return s > kFrameBudget; });
    std::snprintf(text, sizeof text, "first rebuild over the frame at %ld cells",
                  over == lastRun.end() ? -1L : static_cast<long>((over - lastRun.begin() + 1) * kPerBatch));
    kesto::bench::ReportFigure("media/picture_page/grid_rebuild_over_frame", text, "none over 16.7 ms");
    const double fillIn = kesto::bench::Median(fillIns);
    std::snprintf(text, sizeof text, "thumbnail fill-in %.3f ms", 1000 * fillIn);
    kesto::bench::ReportFigure("media/picture_page/thumbnail_fill_in", text,
                               "frame 16.7 ms: ratio " + std::to_string(kFrameBudget / fillIn));
    kesto::connection::SetMainWindowPoster(nullptr);
    return ok ? 0 : 1;
}
