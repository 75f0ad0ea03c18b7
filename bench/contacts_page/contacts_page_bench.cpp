// The contacts page over 20,000 cached contacts, headless: the list built by ShowAllContacts (all
// its slices, and the longest slice the UI thread runs: the call, then one per fill-timer tick), the
// same contacts inserted as 200 batches of 100 ids (as the sync posts them), one scroll and
// repaint of the visible rows, and EnterSearch for 1-, 3- and 6-character queries (from the full
// list, and again over the same search's rows). Each is printed
// in ms against the 16.7 ms frame budget and against its floor in the same run, alternated: the
// same rows as plain list label elements with the same texts, in a plain list.

#include "foundation/text/text_convert.h"
#include "pages/contacts/contact_list_item.h"
#include "pages/contacts/contacts_page.h"
#include "phonedata/contacts/contacts_manager.h"
#include "connection/socket/device_connection_manager.h"
#include "shell/controls/multi_select_list.h"
#include "shell/controls/shell_controls.h"

#include "harness/compare.h"
#include "platform/ui/ui_bus.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <random>
#include <string>
#include <vector>

using namespace DuiLib;

namespace {

// Must stay a multiple of kBatch: the insertion loops take from + kBatch without clamping it to
// the end, so a partial last batch would read past the vectors.
constexpr int kContacts = 20000;
constexpr int kBatch = 100;
constexpr double kFrameMs = 1000.0 / 60.0;

// GetSkinFile hands this markup over in place of a file name. The page and the floor list share
// one window, so both are laid out and painted by the same paint manager.
constexpr const wchar_t* kHostSkin =
    L"<Window size=\"900,560\"><Font name=\"WenQuanYi Micro Hei\" size=\"12\" default=\"true\" />"
    L"<Font name=\"WenQuanYi Micro Hei\" size=\"13\" /><Font name=\"WenQuanYi Micro Hei\" size=\"14\" />"
    L"<HorizontalLayout><ContactsTab name=\"page\" />"
    L"<List name=\"floor\" width=\"1\" itemfont=\"0\"><ListHeader height=\"30\"><ListHeaderItem width=\"110\" />"
    L"<ListHeaderItem width=\"130\" /><ListHeaderItem width=\"190\" /><ListHeaderItem /></ListHeader></List>"
    L"</HorizontalLayout></Window>";

class HostWindow : public WindowImplBase {
public:
    LPCTSTR GetWindowClassName() const override { return L"ContactsBenchWindow"; }
    CDuiString GetSkinFolder() override { return L""; }
    CDuiString GetSkinFile() override { return kHostSkin; }
    CPaintManagerUI& pm() { return m_PaintManager; }
};

// Builds ids 1 to 20,000 with a fixed seed, so each execution measures the same contacts. About a
// quarter get Latin names and the rest Chinese ones of two or three characters. The contacts lock
// is held for the whole fill.
void FillContacts(kesto::phonedata::ContactsManager& contacts) {
    const wchar_t* surnames[] = {L"张", L"王", L"李", L"赵", L"陈", L"刘", L"杨", L"黄", L"周", L"吴"};
    const wchar_t* given[] = {L"伟", L"芳", L"娜", L"敏", L"静", L"强", L"磊", L"洋", L"艳", L"杰", L"军", L"勇"};
    const char* latin[] = {"Anna", "Brown", "Carl", "Diaz", "Evans", "Ford", "Grant", "Hill"};
    std::mt19937 random(11);
    std::lock_guard<std::mutex> guard(contacts.Lock());
    for (int32_t id = 1; id <= kContacts; ++id) {
        auto contact = std::make_unique<kesto::phonedata::CContact>();
        contact->SetId(id);
        if (random() % 4 == 0) {
            contact->SetName(std::string(latin[random() % 8]) + " " + latin[random() % 8]);
        } else {
            std::wstring name = std::wstring(surnames[random() % 10]) + given[random() % 12];
            if (random() % 2) name += given[random() % 12];
            contact->SetName(kesto::UnicodeToAnsi(name));
        }
        // The random part always has nine digits (100000000 to 999999999), so each number is 11
        // digits long.
        contact->AddNumber(new kesto::phonedata::Token(2, "", "13" + std::to_string(100000000 + random() % 900000000), true));
        // The keys are built once the name and number are set and before the contact is handed
        // over, since the pointer is moved away on the last line.
        contact->BuildSortKey();
        contact->BuildSearchKeys();
        contacts.AddCachedContact(std::move(contact));
    }
}

// The floor: one plain label row per contact with its name.
void FillFloor(CListUI& list, const std::vector<std::wstring>& names, size_t count) {
    list.RemoveAll();
    for (size_t i = 0; i < count; ++i) {
        auto* row = new CListLabelElementUI();
        row->SetFixedHeight(kesto::pages::ContactsListItemUI::kRowHeight);
        // The names repeat from the start if count exceeds them, so names must not be empty or the
        // modulo would divide by zero.
        row->SetText(names[i % names.size()].c_str());
        list.Add(row);
    }
}

// Times pending layout together with the paint, so rows that a scroll brought into view are paid
// for here. The flush makes cairo complete any deferred drawing before the clock stops. The result
// is in milliseconds.
double PaintMs(CPaintManagerUI& pm, cairo_t* cr) {
    const SIZE size = pm.GetClientSize();
    return kesto::bench::Seconds([&] {
               pm.LayoutIfNeeded();
               pm.Paint(cr, RECT{0, 0, size.cx, size.cy});
               cairo_surface_flush(cairo_get_target(cr));
           }) * 1000;
}

// Reports one measurement twice: the median of our runs against the frame, where 25 ms gives
// x1.50, and all runs against the floor. The result of the comparison isn't returned, so a slow
// ratio doesn't fail the program.
void Print(const std::string& what, const kesto::bench::Comparison& result) {
    const double ms = kesto::bench::Median(result.ours) * 1000;
    std::printf("%s: %.2f ms (x%.2f of the 16.7 ms frame budget)\n", what.c_str(), ms, ms / kFrameMs);
    char text[32];
    std::snprintf(text, sizeof text, "%.2f ms", ms);
    kesto::bench::ReportFigure("contacts page " + what + " vs frame budget", text, "16.7 ms");
    kesto::bench::Report("contacts page " + what + " vs plain label rows", result, kesto::bench::Reference::Peer);
}

// The same contacts as 200 batches of 100 ids in random order, against label rows appended in
// batches of 100.
kesto::bench::Comparison CompareInsertion(CPaintManagerUI& pm, kesto::pages::MyPhoneContactsUI& page, CListUI& floor,
                                          const std::vector<int32_t>& ids, const std::vector<std::wstring>& rowNames) {
    kesto::shell::MultiSelectListUI& list = *page.List();
    const auto rowsAre = [&](int count) { return list.GetCount() == count; };
    std::vector<int32_t> shuffled = ids;
    // The fixed seed gives the same shuffled order in each execution, and the shuffle happens
    // once, so all runs of the comparison insert identical batches.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
    return kesto::bench::Alternate(
        [&] {
            // Emptying the list stays outside the timed part; only the insertions and the final
            // layout are measured.
            list.RemoveAll();
            const double s = kesto::bench::Seconds([&] {
                for (size_t from = 0; from < shuffled.size(); from += kBatch)
                    page.InsertContacts(std::vector<int32_t>(shuffled.begin() + static_cast<long>(from), shuffled.begin() + static_cast<long>(from + kBatch)));
                pm.LayoutIfNeeded();
            });
            return rowsAre(kContacts) ? s : -1.0;
        },
        [&] {
            floor.RemoveAll();
            const double s = kesto::bench::Seconds([&] {
                for (size_t from = 0; from < rowNames.size(); from += kBatch) {
                    for (size_t i = from; i < from + kBatch; ++i) {
                        auto* row = new CListLabelElementUI();
                        row->SetFixedHeight(kesto::pages::ContactsListItemUI::kRowHeight);
                        row->SetText(rowNames[i].c_str());
                        // i equals the number of rows already in the list, so each AddAt appends;
                        // the floor pays nothing for finding a position.
                        floor.AddAt(row, static_cast<int>(i));
                    }
                }
                pm.LayoutIfNeeded();
            });
            return floor.GetCount() == kContacts ? s : -1.0;
        });
}

// Lays out and handles what the layout and the removals left queued (freeing removed rows), as the
// window does before its next frame.
void Settle(CPaintManagerUI& pm) {
    // Layout comes first because it can queue messages itself; the pump then runs until nothing is
    // left, so work from one step isn't charged to the next.
    pm.LayoutIfNeeded();
    while (DuiLib::bus::PumpPendingMessages()) {
    }
}

// EnterSearch for queries of 1, 3 and 6 letters, against as many label rows: once from the full
// list of 20,000 rows (the first search), once over the rows of the same search before.
void CompareSearches(CPaintManagerUI& pm, kesto::pages::MyPhoneContactsUI& page, CListUI& floor,
                     const std::vector<std::wstring>& rowNames) {
    kesto::shell::MultiSelectListUI& list = *page.List();
    auto* edit = static_cast<CRichEditUI*>(page.PageControl(L"search_edit"));
    // Each query extends the one before, so the matches can be compared as the search gets
    // narrower.
    for (const wchar_t* query : {L"z", L"zha", L"zhangw"}) {
        size_t found = 0;
        // Typing the text and the change notification are left out of the time; EnterSearch and
        // the work it leaves queued are in it. An empty result counts as a failure, as does a page
        // that isn't in search mode.
        const auto search = [&] {
            edit->SetText(query);
            page.OnSearchTextChanged();
            const double s = kesto::bench::Seconds([&] { page.EnterSearch(); Settle(pm); });
            found = static_cast<size_t>(list.GetCount());
            return found > 0 && page.IsSearchMode() ? s : -1.0;
        };
        // Restores the starting point without timing it: leaves the search, completes the fill at
        // once instead of by timer ticks and drains the queue. If the full list isn't back, the
        // run fails without searching.
        const auto fromFullList = [&] {
            page.ExitSearch(false);
            page.FinishListFill();
            Settle(pm);
            return list.GetCount() == kContacts ? search() : -1.0;
        };
        // This untimed run sets found, which the floor's row count and the printed label both need
        // before the first comparison starts.
        fromFullList();
        // FillFloor clears the list inside the timed part, so the floor also pays for dropping its
        // previous rows. That is why floorFromFull first loads 20,000 rows, to match a search that
        // replaces the full list.
        const auto floorRun = [&] {
            const double s = kesto::bench::Seconds([&] { FillFloor(floor, rowNames, found); Settle(pm); });
            return floor.GetCount() == static_cast<int>(found) ? s : -1.0;
        };
        const auto floorFromFull = [&] {
            FillFloor(floor, rowNames, kContacts);
            Settle(pm);
            return floorRun();
        };
        const std::string what = "EnterSearch \"" + WideToUtf8(query) + "\" (" + std::to_string(found) + " rows)";
        Print(what + " from the full list", kesto::bench::Alternate(fromFullList, floorFromFull));
        // The comparison above leaves the page in this same search, so these runs replace the
        // query's own rows rather than the full list.
        Print(what + " again", kesto::bench::Alternate(search, floorRun));
    }
}

}  // namespace

int main() {
    UseHeadlessBackend();
    const char* dir = std::getenv("KESTO_PROGRAM_DIR");
    const std::string programDir = dir ? dir : KESTO_BENCH_PROGRAM_DIR;
    CPaintManagerUI::SetInstancePath(Utf8ToWide(programDir).c_str());
    CPaintManagerUI::SetResourcePath(Utf8ToWide(programDir + "/skins/green").c_str());
    kesto::shell::RegisterShellControls();
    std::deque<std::string> names;
    kesto::connection::DeviceConnectionManager link(names);
    kesto::phonedata::ContactsManager contacts(link);
    FillContacts(contacts);
    // ContactsTab must be registered before the window is created, because the skin names it and
    // the page needs services that only main can supply. The lambda refers to contacts, which
    // therefore has to outlive every use of the factory entry.
    CControlFactory::Instance().Register(L"ContactsTab", [&]() -> CControlUI* {
        kesto::pages::ContactsPageServices services;
        services.contacts = &contacts;
        services.hasCurrentPhone = [] { return true; };
        return new kesto::pages::MyPhoneContactsUI(std::move(services));
    });
    auto* host = new HostWindow();
    if (!host->Create(0, L"bench", WS_POPUP, 0, 0, 0, 900, 560)) return 1;
    CPaintManagerUI& pm = host->pm();
    auto* page = pm.FindControlAs<kesto::pages::MyPhoneContactsUI>(L"page");
    auto* floor = pm.FindControlAs<CListUI>(L"floor");
    if (!page || !page->List() || !floor) return 1;
    kesto::shell::MultiSelectListUI& list = *page->List();
    const SIZE size = pm.GetClientSize();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.cx, size.cy);
    cairo_t* cr = cairo_create(surface);

    const std::vector<int32_t> ids = contacts.GetContactIds();
    std::vector<std::wstring> rowNames;
    // The names follow the order of the ids and go through the reverse of the conversion used to
    // fill them, so floor rows carry the same texts as the contacts.
    for (int32_t id : ids) rowNames.push_back(kesto::AnsiToUnicode(contacts.GetContact(id).Name()));
    const auto rowsAre = [&](int count) { return list.GetCount() == count; };

    std::vector<double> longest;  // the longest slice of each fill
    const auto build = kesto::bench::Alternate(
        [&] {
            // The first slice is the ShowAllContacts call with its layout, which the UI thread
            // runs in one go.
            double slice = kesto::bench::Seconds([&] { page->ShowAllContacts(); pm.LayoutIfNeeded(); });
            double s = slice;
            // Advancing the virtual clock by one fill period fires the timer without real waiting.
            // The slices are summed for the total and the longest kept: 9, 6 and 7 ms give 22 ms
            // in all and 9 ms as the longest.
            while (page->IsListFilling()) {
                const double next = kesto::bench::Seconds([&] {
                    VirtualClock::Advance(kesto::pages::MyPhoneContactsUI::kFillPeriodMs);
                    pm.LayoutIfNeeded();
                });
                slice = std::max(slice, next);
                s += next;
            }
            longest.push_back(slice);
            return rowsAre(kContacts) ? s : -1.0;
        },
        [&] { const double s = kesto::bench::Seconds([&] { FillFloor(*floor, rowNames, kContacts); pm.LayoutIfNeeded(); }); return floor->GetCount() == kContacts ? s : -1.0; });
    Print("ShowAllContacts 20000, all slices", build);
    const double longestMs = kesto::bench::Median(longest) * 1000;
    std::printf("ShowAllContacts 20000, longest slice: %.2f ms (x%.2f of the 16.7 ms frame budget)\n", longestMs,
                longestMs / kFrameMs);
    kesto::bench::ReportFigure("contacts page ShowAllContacts 20000, longest slice vs frame budget",
                               std::to_string(longestMs) + " ms", "16.7 ms");

    Print("InsertContacts 200 x 100", CompareInsertion(pm, *page, *floor, ids, rowNames));

    int step = 0;
    const auto scroll = [&](CListUI& target) {
        const SIZE pos = target.GetScrollPos();
        // Each call moves on by 4811 plus a counter shared by both lists, wrapping at the scroll
        // range: from 0 the first call goes to 4811. max(1, ...) avoids a modulo by zero when
        // nothing can scroll.
        target.SetScrollPos(SIZE{pos.cx, (pos.cy + 4811 + step++) % std::max(1, target.GetScrollRange().cy)});
        return PaintMs(pm, cr) / 1000;
    };
    // Both lists are brought back to the full set first, so the two scrolls work over the same
    // number of rows.
    page->ShowAllContacts();
    page->FinishListFill();
    FillFloor(*floor, rowNames, kContacts);
    Print("scroll and repaint", kesto::bench::Alternate([&] { return scroll(list); }, [&] { return scroll(*floor); }));

    CompareSearches(pm, *page, *floor, rowNames);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    DestroyWindow(host->GetHWND());
    // Slow results don't change the exit code; 1 is returned only when the window or its controls
    // can't be set up.
    return 0;
}
