// The SMS page headless with 20,000 cached messages and 5,000 contacts: the full rebuild of the
// list (build time and heap bytes per row), one scroll-and-repaint of the visible rows with the
// contact lookups cold (the contacts just changed) and warm, and the recipient picker's reload of
// 10,000 contacts with two numbers each after a key-up (all its slices, and the longest slice the
// UI thread runs against the frame budget). Each is compared, alternated in the same
// run, with the floor of the same texts in plain list label rows of a plain list, and the times
// are set against the 16.7 ms frame budget. The row skin must be parsed once for all rows.
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>

#include "connection/adb/adb_device.h"
#include "connection/socket/device_connection_manager.h"
#include "foundation/text/text_convert.h"
#include "harness/compare.h"
#include "pages/sms/choose_contact_item.h"
#include "pages/sms/choose_contact_ui.h"
#include "pages/sms/my_phone_sms_ui.h"
#include "pages/sms/sms_list_item.h"
#include "phonedata/cache/device_database.h"
#include "phonedata/cache/sms_db_operator.h"
#include "phonedata/contacts/contacts_manager.h"
#include "phonedata/sms/sms_db_manager.h"
#include "shell/controls/multi_select_list.h"
#include "shell/controls/shell_controls.h"
#include "support/temp_dirs.h"

using namespace DuiLib;
using kesto::bench::Require;

namespace {

// Builds one headless fixture, then runs three measurements on it in a fixed order: list build,
// repaint, recipient picker. The repaint step paints the rows that the build step left in the SMS
// list and in the floor list, so it cannot run first; the picker step then refills the floor list
// with its own texts. Each measured function returns seconds, or -1 when the list did not end up
// as expected, so a run that drew nothing cannot pass as a fast one. Timers run on the virtual
// clock and messages are pumped by hand, which keeps waiting out of the figures.
constexpr int kMessages = 20000;
constexpr int kContacts = 5000;
constexpr int kPickerContacts = 10000;
constexpr int kScrolls = 20;
constexpr const wchar_t* kFonts = L"<Font name=\"WenQuanYi Micro Hei\" size=\"12\" default=\"true\" />"
                                  L"<Font name=\"WenQuanYi Micro Hei\" size=\"13\" /><Font name=\"WenQuanYi Micro Hei\" size=\"14\" />";

// The LL suffix keeps the sum in 64 bits, since 13800000000 does not fit a 32-bit int. Number(6)
// gives "13800000006".
std::string Number(int i) { return std::to_string(13800000000LL + i); }

// A window around one tag: the SMS page ("SmsTab") or a plain list ("List").
class Host : public WindowImplBase {
public:
    // The plain floor window leaves the services empty, because its markup has no SmsTab that
    // would use them.
    Host(std::wstring body, kesto::pages::SmsPageServices services = {}) : body_(std::move(body)), services_(services) {}
    LPCTSTR GetWindowClassName() const override { return L"SmsBenchHost"; }
    CDuiString GetSkinFolder() override { return L"skins/green/"; }
    CDuiString GetSkinFile() override { return L"<Window size=\"900,560\">" + std::wstring(kFonts) + body_ + L"</Window>"; }
    // Null for other tags leaves them to the library's own controls.
    CControlUI* CreateControl(LPCTSTR tag) override {
        if (std::wstring_view(tag) != L"SmsTab") return nullptr;
        return page = new kesto::pages::MyPhoneSmsUI(services_);
    }
    CPaintManagerUI& pm() { return m_PaintManager; }
    kesto::pages::MyPhoneSmsUI* page = nullptr;

private:
    std::wstring body_;
    kesto::pages::SmsPageServices services_;
};

// Returns only when the queue is empty, so messages posted by handlers while it runs are handled
// too.
void Pump() {
    while (bus::PumpPendingMessages()) {
    }
}

// Bytes in allocated blocks as glibc counts them; memory that was freed but is still held by the
// allocator is not included.
size_t HeapBytes() { return mallinfo2().uordblks; }

// Paints `list` scrolled to `kScrolls` places in its lower half onto a surface; seconds per paint.
double ScrollAndPaint(CPaintManagerUI& pm, CListUI& list, const std::function<void()>& beforePaint) {
    // The surface has the size of both windows, so the SMS page and the floor paint onto equal
    // areas.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 900, 560);
    cairo_t* cr = cairo_create(surface);
    const double seconds = kesto::bench::Seconds([&] {
        for (int i = 0; i < kScrolls; ++i) {
            // The steps of 97 pixels are not a multiple of the 68-pixel row height, so the rows
            // are cut at a different place in each frame. The last frame is 19 * 97 = 1843 pixels
            // below the middle.
            list.SetScrollPos(SIZE{0, list.GetScrollRange().cy / 2 + i * 97});
            pm.LayoutIfNeeded();
            // Called after the layout and before the paint, so the paint meets whatever the
            // callback changed. It runs inside the timing, so its own cost counts in the result.
            beforePaint();
            list.DoPaint(cr, list.GetPos());
        }
    });
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return seconds / kScrolls;
}

// Contact `id` gets numbers from id * 2 upwards: contact 3 has 13800000006 and, with two numbers,
// 13800000007. More than two per contact would overlap with the next contact's numbers.
std::unique_ptr<kesto::phonedata::CContact> Contact(int id, int numbers) {
    auto c = std::make_unique<kesto::phonedata::CContact>();
    c->SetId(id);
    c->SetName(kesto::UnicodeToAnsi(L"联系人" + std::to_wstring(id)));
    c->SetSortKey("lxr" + std::to_string(id));
    for (int n = 0; n < numbers; ++n) c->GetNumbers().push_back(std::make_unique<kesto::phonedata::Token>(2, "", Number(id * 2 + n), false));
    return c;
}

// The cache, the contacts, the page and the floor's plain list, all headless.
struct Bench {
    Bench();
    // This body runs before the members are destroyed, so the database is released while the
    // windows and managers still exist.
    ~Bench() { kesto::phonedata::ReleaseDatabase(); }

    // The order of the members matters: they are destroyed from last to first, so the windows go
    // before the managers they hold pointers to, and the managers before the link they were built
    // on.
    kesto::test::TempHome home;
    std::deque<std::string> channels{kesto::connection::DataChannelNames().begin(), kesto::connection::DataChannelNames().end()};
    std::unique_ptr<kesto::connection::DeviceConnectionManager> link;
    std::unique_ptr<kesto::phonedata::ContactsManager> contacts;
    std::unique_ptr<kesto::phonedata::SmsDBManager> sms;
    std::unique_ptr<Host> page, plain;
    // Both lists belong to the windows above; these pointers are valid only as long as those
    // windows are.
    kesto::shell::MultiSelectListUI* smsList = nullptr;
    CListUI* floorList = nullptr;
};

void StoreMessages() {
    // Sized once, up front: `raw` points into this vector, and growing it would move the records.
    // They live until this function returns.
    std::vector<kesto::phonedata::SmsInfo> records(kMessages);
    std::vector<kesto::phonedata::SmsInfo*> raw;
    for (int i = 0; i < kMessages; ++i) {
        // The senders repeat every 10,000 messages and use even numbers only. Message 3 comes from
        // 13800000006, which is contact 3; message 7000 comes from 13800014000, which no contact
        // has. So half of the messages find a contact and half do not.
        records[i] = {i + 1, Number((i % (2 * kContacts)) * 2), 0, 1.7e12 + i * 60000.0, 0, i % 3 == 0 ? 0 : 1, -1,
                      1 + i % 2, 0, "", kesto::UnicodeToAnsi(L"会议改到周五下午三点，请准时参加 " + std::to_wstring(i)), "", 0};
        raw.push_back(&records[i]);
    }
    kesto::phonedata::SmsDBOperator::GetInstance()->add(raw);
}

// The order counts: the controls, the backend and the skin path are set before a window is
// created, and the contacts and messages are stored before the page that shows them is built.
Bench::Bench() {
    kesto::phonedata::ReleaseDatabase();
    kesto::connection::AdbDeviceList::getInstance().createCurrentDevice(L"BENCH01", L"phone");
    kesto::shell::RegisterShellControls();
    UseHeadlessBackend();
    CPaintManagerUI::SetInstancePath(Utf8ToWide(KESTO_BENCH_PROGRAM_DIR).c_str());
    link = std::make_unique<kesto::connection::DeviceConnectionManager>(channels);
    contacts = std::make_unique<kesto::phonedata::ContactsManager>(*link);
    for (int i = 0; i < kContacts; ++i) contacts->AddCachedContact(Contact(i, 1));
    StoreMessages();
    sms = std::make_unique<kesto::phonedata::SmsDBManager>(*link, contacts.get());
    page = std::make_unique<Host>(L"<SmsTab />", kesto::pages::SmsPageServices{sms.get(), contacts.get(), link.get(), [] { return 3; }, {}});
    Require(page->Create(0, L"sms", WS_POPUP | WS_VISIBLE, 0, 0, 0, 900, 560) != 0, "page window");
    plain = std::make_unique<Host>(L"<List name=\"floor\" itemfont=\"1\"><ListHeader height=\"30\"><ListHeaderItem width=\"96\" />"
                                   L"<ListHeaderItem /><ListHeaderItem width=\"110\" /></ListHeader></List>");
    Require(plain->Create(0, L"floor", WS_POPUP | WS_VISIBLE, 0, 0, 0, 900, 560) != 0, "floor window");
    // Lets the messages posted during creation run before the lists are looked up and measured.
    Pump();
    smsList = static_cast<kesto::shell::MultiSelectListUI*>(page->pm().FindControl(L"SmsList"));
    floorList = static_cast<CListUI*>(plain->pm().FindControl(L"floor"));
}

// The floor of a list: the same texts as plain label rows of a plain list, laid out once.
double FloorRows(Host& plain, CListUI& list, const std::vector<std::wstring>& texts, int height) {
    list.RemoveAll();
    const double seconds = kesto::bench::Seconds([&] {
        for (const std::wstring& text : texts) {
            auto* row = new CListLabelElementUI();
            row->SetText(text.c_str());
            row->SetFixedHeight(height);
            // The row is hidden while it is added, and a single update request after the loop
            // leads to one layout for the whole list.
            row->SetInternVisible(false);
            list.Add(row);
            row->SetInternVisible(true);
        }
        list.NeedUpdate();
        plain.pm().LayoutIfNeeded();
    });
    return list.GetCount() == static_cast<int>(texts.size()) ? seconds : -1.0;
}

bool MeasureBuild(Bench& b) {
    std::vector<std::wstring> texts;
    for (const kesto::phonedata::SmsInfo* r : b.sms->Snapshot())
        texts.push_back(kesto::AnsiToUnicode(r->address) + L" " + kesto::AnsiToUnicode(r->body));
    size_t rowBytes = 0;
    double removalMs = 0;
    // Read after the page window exists, so parsing the page's own skin is not counted. The
    // difference taken at the end covers every rebuild together, not each one.
    const size_t parsesBefore = CMarkupCache::ParseCount();
    const auto reload = [&] {
        // Timed apart from the build. The pump matters for the heap figure as well: rows still
        // waiting to be freed would be released during the build and hide part of what the new
        // rows take.
        removalMs = kesto::bench::Seconds([&] {  // what a reload starts with: the old rows go, freed by the clean-up message
            b.smsList->RemoveAll();
            Pump();
        }) * 1000;
        const size_t before = HeapBytes();
        const double seconds = kesto::bench::Seconds([&] {
            // The rebuild goes through the page's own message handling, so the timing covers the
            // message, the creation of the rows and the layout.
            PostMessage(b.page->GetHWND(), kesto::WM_SMS_EVENT, kesto::ASYNC_UM_SMS_LIST_CHANGED, 1);
            Pump();
            b.page->pm().LayoutIfNeeded();
        });
        const size_t after = HeapBytes();
        // The sizes are unsigned, so a heap that shrank is reported as 0 instead of wrapping to a
        // huge number. Growth of 40,000,000 bytes would give 2000 per row. Each run overwrites
        // this value and the removal time, so the last run's are printed, while the build time is
        // a median.
        rowBytes = after > before ? (after - before) / kMessages : 0;
        // GetInterface gives null when the row is of another kind, which the check below turns
        // into a failed run.
        auto* first = static_cast<kesto::pages::SmsListItemUI*>(b.smsList->GetItemAt(0)->GetInterface(kesto::pages::SmsListItemUI::kInterfaceName));
        const bool shown = first && first->GetSmsInfo()->id == b.sms->GetIdAt(0) && first->HasContent();  // the rows in sight are built
        return b.smsList->GetCount() == kMessages && shown ? seconds : -1.0;
    };
    const auto build = kesto::bench::Alternate(reload, [&] { return FloorRows(*b.plain, *b.floorList, texts, 68); }, 3);
    const double buildMs = kesto::bench::Median(build.ours) * 1000;
    const size_t parses = CMarkupCache::ParseCount() - parsesBefore;
    std::printf("list of %d messages: %.1f ms to build (aim: under 300 ms), %zu heap bytes per row; removing and freeing the "
                "rows of the previous build first: %.1f ms; skin files parsed by the rebuilds: %zu (aim: 1, the row skin once for all rows)\n", kMessages, buildMs, rowBytes,
                removalMs, parses);
    kesto::bench::ReportFigure("sms list build, 20,000 rows", std::to_string(buildMs) + " ms", "300 ms");
    kesto::bench::ReportFigure("sms list heap bytes per row", std::to_string(rowBytes), "-");
    return kesto::bench::Report("sms list build vs plain label rows", build, kesto::bench::Reference::Floor) && parses <= 1;
}

bool MeasureRepaint(Bench& b) {
    // Starts far above the stored ids, 0 to 4999, so the contact added and removed for each frame
    // never replaces a real one. It has no numbers, so no message changes its sender's name.
    int32_t dummy = 900000;
    const auto coldPaint = [&] {
        const double s = ScrollAndPaint(b.page->pm(), *b.smsList, [&] {  // the contacts changed: every row looks again
            b.contacts->AddCachedContact(Contact(dummy, 0));
            b.contacts->RemoveCachedContactById(dummy++);
        });
        // A position of 0 means that the list did not scroll, for instance because it was empty.
        return b.smsList->GetScrollPos().cy > 0 ? s : -1.0;
    };
    // The same paint with nothing changed between frames; the cold figure differs from it by the
    // contact change and the lookups that follow.
    const auto warmPaint = [&] { return ScrollAndPaint(b.page->pm(), *b.smsList, [] {}); };
    const auto floorPaint = [&] { return ScrollAndPaint(b.plain->pm(), *b.floorList, [] {}); };
    const auto cold = kesto::bench::Alternate(coldPaint, floorPaint);
    const auto warm = kesto::bench::Alternate(warmPaint, floorPaint);
    const double coldMs = kesto::bench::Median(cold.ours) * 1000, warmMs = kesto::bench::Median(warm.ours) * 1000;
    std::printf("scroll and repaint: %.2f ms cold, %.2f ms warm (frame budget 16.7 ms)\n", coldMs, warmMs);
    kesto::bench::ReportFigure("sms repaint cold vs frame budget", std::to_string(coldMs) + " ms", "16.7 ms");
    kesto::bench::ReportFigure("sms repaint warm vs frame budget", std::to_string(warmMs) + " ms", "16.7 ms");
    // Kept in a variable so that the warm comparison is reported even when the cold one fails.
    const bool coldOk = kesto::bench::Report("sms repaint, contacts cold, vs plain label rows", cold, kesto::bench::Reference::Floor);
    return kesto::bench::Report("sms repaint, contacts warm, vs plain label rows", warm, kesto::bench::Reference::Floor) && coldOk;
}

bool MeasurePicker(Bench& b) {
    // A manager of its own, so the 10,000 contacts do not mix with those of the SMS page.
    kesto::phonedata::ContactsManager many(*b.link);
    for (int i = 0; i < kPickerContacts; ++i) many.AddCachedContact(Contact(i, 2));
    std::vector<std::wstring> texts;
    for (int id : many.GetContactIds()) {
        const kesto::phonedata::CContact c = many.GetContact(id);
        // One text per number, not per contact, which gives the floor the same 20,000 rows as the
        // picker.
        for (const auto& n : c.GetNumbers()) texts.push_back(kesto::AnsiToUnicode(c.Name()) + L" " + kesto::AnsiToUnicode(n->data));
    }
    std::vector<std::wstring> picked;
    auto* picker = new kesto::pages::ChooseContactUI(&picked, &many);
    Require(picker->Create(0, L"picker", WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, 0) != 0, "picker window");
    auto& pickerList = *static_cast<CListUI*>(picker->GetPaintManager()->FindControl(L"contact_list"));
    std::vector<double> longest;  // the longest slice of each load
    const auto pickerLoad = [&] {
        // The first slice is the load call itself with its layout.
        double slice = kesto::bench::Seconds([&] {
            picker->LoadContacts("");  // what the search timer does 200 ms after a key-up
            picker->GetPaintManager()->LayoutIfNeeded();
        });
        double seconds = slice;
        // Advancing the virtual clock fires the fill timer without waiting, so the total holds
        // work and no idle gaps. Slices of 5, 4 and 6 ms give 15 ms in all and a longest slice of
        // 6 ms.
        while (picker->IsLoading()) {  // the next slices, one per tick of the fill timer
            const double next = kesto::bench::Seconds([&] {
                VirtualClock::Advance(kesto::pages::ChooseContactUI::kFillPeriodMs);
                picker->GetPaintManager()->LayoutIfNeeded();
            });
            slice = std::max(slice, next);
            seconds += next;
        }
        longest.push_back(slice);
        auto* first = static_cast<kesto::pages::ChooseContactItemUI*>(pickerList.GetItemAt(0));
        return pickerList.GetCount() == 2 * kPickerContacts && first->HasContent() ? seconds : -1.0;  // the rows in sight are built
    };
    const auto pick = kesto::bench::Alternate(pickerLoad, [&] { return FloorRows(*b.plain, *b.floorList, texts, 30); }, 3);
    const double longestMs = kesto::bench::Median(longest) * 1000;
    std::printf("picker reload of %d numbers: %.1f ms in all, longest slice %.2f ms (frame budget 16.7 ms)\n",
                2 * kPickerContacts, kesto::bench::Median(pick.ours) * 1000, longestMs);
    kesto::bench::ReportFigure("picker reload, longest slice vs frame budget", std::to_string(longestMs) + " ms", "16.7 ms");
    const bool ok = kesto::bench::Report("picker reload vs plain label rows", pick, kesto::bench::Reference::Floor);
    // The picker was given pointers to `picked` and `many`, which are locals, so its window must
    // be gone before this function returns.
    DestroyWindow(picker->GetHWND());
    Pump();
    return ok;
}

}  // namespace

int main() {
    Bench bench;
    // Each result is stored first, so a failed measurement does not skip the later ones.
    const bool build = MeasureBuild(bench);
    const bool repaint = MeasureRepaint(bench);
    const bool picker = MeasurePicker(bench);
    return build && repaint && picker ? 0 : 1;
}
