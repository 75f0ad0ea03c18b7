/*
 * Builds the window, the simulated phone link and the input helpers that the media page tests run
 * on. SetUp wires the phone's hooks, the link, the backup worker and the posters before it creates
 * the window, then looks up the three pages in it; TearDown destroys the window before the link. A
 * load helper selects a tab, sends the page its notification and pumps the loop until the page has
 * its list. Clicks go in as injected mouse input at a control's laid-out position, so layout has
 * to be current first. ProgressWatch works beside this from a GLib timer, which lets a test act
 * while a modal window's loop is running.
 */
#include "media_test_support.h"

#include "connection/adb/adb_device.h"
#include "connection/socket/phone_info.h"
#include "foundation/folders/app_folders.h"
#include "pages/media/media_link.h"
#include "pages/media/picture_grid_element.h"
#include "pages/register_pages.h"
#include "platform/os/encoding.h"
#include "shell/controls/grid_layout.h"
#include "shell/controls/group_by_date_list.h"
#include "shell/controls/picture_list_item.h"
#include "shell/controls/shell_controls.h"
#include "support/wait_until.h"

#include <glib.h>

#include <algorithm>

namespace kesto::test {

using namespace DuiLib;

ProgressWatch::ProgressWatch(std::function<void(HWND)> action) : action_(std::move(action)) {
    // The timer keeps a raw pointer to this object, which is why the class can't be copied. It
    // fires only while some loop serves GLib's default context.
    source_ = g_timeout_add(2, reinterpret_cast<GSourceFunc>(&ProgressWatch::OnTick), this);
}

// OnTick never returns G_SOURCE_REMOVE, so the source id is still valid here; removing it stops
// ticks from reaching a destroyed object.
ProgressWatch::~ProgressWatch() { g_source_remove(source_); }

int ProgressWatch::OnTick(void* self) {
    auto* watch = static_cast<ProgressWatch*>(self);
    const HWND focus = GetFocus();
    if (!focus || bus::GetWindowClass(focus) != L"ProgressWnd") return G_SOURCE_CONTINUE;
    // The window keeps the focus over many ticks; without this check its title would be recorded
    // and the action run on each of them.
    if (std::find(watch->seen_.begin(), watch->seen_.end(), focus) != watch->seen_.end()) return G_SOURCE_CONTINUE;
    CWindowWnd* window = CWindowWnd::FromHandle(focus);
    CPaintManagerUI* pm = window ? window->GetPaintManager() : nullptr;
    CControlUI* title = pm ? pm->FindControl(L"label_wnd_title") : nullptr;
    if (!title || title->GetText().empty()) return G_SOURCE_CONTINUE;  // not painted yet
    watch->seen_.push_back(focus);
    watch->titles.push_back(std::wstring(title->GetText()));
    // The action may run the loop itself: GLib does not dispatch a source again while its callback
    // is still running, so this is not re-entered.
    if (watch->action_) watch->action_(focus);
    return G_SOURCE_CONTINUE;
}

DuiLib::CDuiString MediaHostWindow::GetSkinFile() {
    return Utf8ToWide((TestsSourceDir() / "pages/media/skins/media_host.xml").string());
}

// The counter n runs on across the dates, so names stay unique: two dates with perDay 2 give IMG_0
// to IMG_3, with sizes 1000 to 1003.
std::vector<kesto::phonesim::MediaItem> PicturesOn(const std::vector<std::string>& dates, int perDay,
                                                   const std::string& prefix) {
    std::vector<kesto::phonesim::MediaItem> items;
    int n = 0;
    for (const std::string& date : dates)
        for (int i = 0; i < perDay; ++i, ++n) {
            const std::string name = prefix + std::to_string(n) + ".jpg";
            items.push_back(kesto::phonesim::MediaItem{date, name, "/sdcard/DCIM/" + name, 1000.0 + n, true, "image/jpeg"});
        }
    return items;
}

// The last batch takes what remains: 5 items with perBatch 2 give batches of 2, 2 and 1. No items
// give no batches. perBatch must be at least 1, or the loop would not advance.
std::vector<std::vector<kesto::phonesim::MediaItem>> InBatches(const std::vector<kesto::phonesim::MediaItem>& items,
                                                               size_t perBatch) {
    std::vector<std::vector<kesto::phonesim::MediaItem>> batches;
    for (size_t i = 0; i < items.size(); i += perBatch)
        batches.emplace_back(items.begin() + static_cast<long>(i),
                             items.begin() + static_cast<long>(std::min(items.size(), i + perBatch)));
    return batches;
}

void MediaPageTest::SetUp() {
    // Controls and pages must be registered before the window is created, because its skin is
    // expected to yield the custom page controls looked up below.
    kesto::shell::RegisterShellControls();
    kesto::pages::RegisterPages();
    if (Headless()) UseHeadlessBackend();
    CPaintManagerUI::SetInstancePath(Utf8ToWide(StagedProgramDir().string()).c_str());
    kesto::connection::AdbDeviceList::getInstance().createCurrentDevice(L"MEDIA001", L"phone");
    LinkTest::SetUp();
    files.Attach(*server);
    // The files hook is passed into the media hook, so one request hook serves both; it is in
    // place before ConnectAll opens the link.
    server->SetRequestHook(media.Hook(files.Hook()));
    ASSERT_TRUE(ConnectAll());
    kesto::connection::SetPhoneSdPaths("/sdcard", "");
    backup = std::make_unique<kesto::phonedata::BackupThread>(manager.get());
    kesto::pages::SetMediaLink({manager.get(), backup.get()});
    // The lock guards the list because the export worker makes this call. The lambda captures the
    // fixture, so TearDown replaces it.
    kesto::phonedata::SetDesktopOpener([this](const std::vector<std::wstring>& argv) {
        std::lock_guard<std::mutex> guard(openedLock);
        opened.push_back(argv);
    });
    kesto::connection::SetMainWindowPoster(&poster);
    kesto::shell::SetWindowPoster(&poster);
    host = std::make_unique<MediaHostWindow>();
    ASSERT_NE(host->Create(0, L"Kesto手机助手", WS_POPUP | WS_VISIBLE, 0), 0u);
    host->pm().LayoutIfNeeded();
    host->pm().AddPreMessageFilter(&messages);
    host->pm().AddNotifier(&notifications);
    // Needs the window's handle, so it can only be made after Create has succeeded.
    backupTarget = std::make_unique<kesto::shell::WindowMessageTarget>(host->GetHWND());
    backup->SetMessageHandler(backupTarget.get());
    pictures = ControlAs<kesto::pages::PictureManagerUI>(host->pm().FindControl(L"PicturePage"), L"PicturePage");
    videos = ControlAs<kesto::pages::VideoManagerUI>(host->pm().FindControl(L"VideoPage"), L"VideoPage");
    music = ControlAs<kesto::pages::MusicManagerUI>(host->pm().FindControl(L"MusicPage"), L"MusicPage");
    // A fatal failure in SetUp skips the test body but still runs TearDown, which is why TearDown
    // checks host and backup for null.
    ASSERT_TRUE(pictures && videos && music);
}

void MediaPageTest::TearDown() {
    if (host && IsWindow(host->GetHWND())) DestroyWindow(host->GetHWND());
    // Handles what is still queued after the window's destruction while the host object exists,
    // before it is deleted below.
    while (bus::PumpPendingMessages()) {
    }
    host.reset();
    kesto::phonedata::SetDesktopOpener({});
    if (backup) backup->SetMessageHandler(nullptr);
    kesto::pages::SetMediaLink({});
    kesto::shell::SetWindowPoster(nullptr);
    LinkTest::TearDown();
    backup.reset();
    kesto::connection::SetPhoneSdPaths("", "");
    kesto::connection::AdbDeviceList::getInstance().clearCurrentDevice();
}

// Returns as soon as the condition holds. Given a condition that is never true, it serves as a
// fixed wait that keeps the UI running.
bool MediaPageTest::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const bool held = WaitUntil(
        [&] {
            // Work that is ready is drained before each check, so the condition sees its effects.
            while (RunLoopIteration(false)) {
            }
            return done();
        },
        timeout, std::chrono::milliseconds(2));
    if (held) return true;
    // After a timeout, messages already queued are handled and the condition gets one last check,
    // so a result that arrived at the deadline still counts.
    while (bus::PumpPendingMessages()) {
    }
    return done();
}

// The indexes used here are 2 for pictures, 3 for music and 4 for videos. The layout is brought up
// to date at once, since clicks depend on control positions.
void MediaPageTest::SelectTab(int index) {
    host->pm().FindControlAs<CTabLayoutUI>(L"PhoneContentPanelTabs")->SelectItem(index);
    host->pm().LayoutIfNeeded();
}

void MediaPageTest::ShowPage(const wchar_t* type, const wchar_t* container, int wParam) {
    host->pm().SendNotify(host->pm().FindControl(container), type, static_cast<WPARAM>(wParam), 0);
}

void MediaPageTest::LoadPictures() {
    SelectTab(2);
    // Counted before the request so that acknowledgements of an earlier load can't satisfy the
    // wait: with 2 already there, a third is needed.
    const size_t acks = media.Acknowledgements(0x60);
    ShowPictures();
    ASSERT_TRUE(PumpUntil([&] { return !pictures->IsRequestPending() && media.Acknowledgements(0x60) > acks; }));
    host->pm().LayoutIfNeeded();
}

void MediaPageTest::LoadVideos() {
    SelectTab(4);
    ShowPage(DUI_MSGTYPE_USER_VIDEO, L"PhoneContentPanelVideo");
    ASSERT_TRUE(PumpUntil([&] { return !videos->IsRequestPending(); }));
    host->pm().LayoutIfNeeded();
}

void MediaPageTest::LoadSongs() {
    SelectTab(3);
    ShowPage(DUI_MSGTYPE_USER_MUSIC, L"PhoneContentPanelMusic");
    // For music the list-end code is the message itself and WM_MUSIC_EVENT its wParam, the reverse
    // of the picture events, where WM_PICTURE_EVENT is the message.
    ASSERT_TRUE(PumpUntil([&] { return messages.Saw(ASYNC_UM_MUSIC_LIST_END, WM_MUSIC_EVENT) && !music->IsBusy(); }));
    host->pm().LayoutIfNeeded();
}

// Reads the controls rather than the page's data, so it reports what is displayed. Days without a
// grid are skipped, and a missing list gives an empty result.
std::vector<std::pair<std::wstring, std::vector<std::string>>> MediaPageTest::ShownDays(
    kesto::pages::MediaGridPageUI& page) {
    std::vector<std::pair<std::wstring, std::vector<std::string>>> days;
    auto* list = ControlAs<kesto::shell::GroupByDateListUI>(page.FindSubControl(page.GetListName()), L"list");
    for (int i = 0; list && i < list->GetCount(); ++i) {
        auto* day = ControlAs<kesto::shell::PictureListItemUI>(list->GetItemAt(i), L"day");
        if (!day || !day->GetGrid()) continue;
        std::vector<std::string> names;
        for (int c = 0; c < day->GetGrid()->GetCount(); ++c)
            if (auto* cell = ControlAs<kesto::pages::PictureGridElementUI>(day->GetGrid()->GetItemAt(c), L"cell"))
                names.push_back(cell->GetFileInfo().name);
        days.emplace_back(std::wstring(day->GetDateLabel()->GetText()), names);
    }
    return days;
}

void MediaPageTest::ClickControl(CControlUI* control, WPARAM keys) {
    // The position must be laid out already. The click lands on the centre: edges at 10 and 30
    // give 20.
    const RECT r = control->GetPos();
    const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    InjectButtonPress(host->GetHWND(), centre, false, keys);
    InjectInput(host->GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(centre.x, centre.y));
    while (bus::PumpPendingMessages()) {
    }
}

// Sends press, release, a press flagged as double, then release, the order in which Windows
// reports a double click.
void MediaPageTest::DoubleClick(CControlUI* control) {
    const RECT r = control->GetPos();
    const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    InjectButtonPress(host->GetHWND(), centre, false);
    InjectInput(host->GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(centre.x, centre.y));
    InjectButtonPress(host->GetHWND(), centre, true);
    InjectInput(host->GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(centre.x, centre.y));
    while (bus::PumpPendingMessages()) {
    }
}

std::filesystem::path MediaPageTest::ThumbnailFolder() const {
    // The id must match the current device that SetUp creates.
    return kesto::platform::FsPath(GetDeviceThumbnailFolder(std::wstring(L"MEDIA001")));
}

// The meta must match exactly, so an empty one counts only packets without meta. Tests take the
// count before an action and expect one more after it.
size_t MediaPageTest::SentCount(int subcmd, const std::string& meta) const {
    size_t n = 0;
    for (const auto& r : server->Received())
        if (r.packet.cmd == 0x50 && r.packet.subcmd == subcmd && r.packet.meta == meta) ++n;
    return n;
}

}  // namespace kesto::test
