/*
 * Drives the real download manager dialog for the tab tests. SetUp points the pages at the
 * harness's download manager, at a probe that reads phoneReady and at a notify service on the fake
 * server, and TearDown takes these hooks away again. A test lists its finished tasks first and
 * then opens the dialog, which fills dialog, window and panel; the finders, clicks and posts work
 * through these and need an open dialog. Posts, clicks and tab changes end in Pump, so queued
 * messages are handled before the test looks at the result.
 */
#include "download_tabs_support.h"

#include <filesystem>
#include <fstream>

#include "pages/apps/apps_manager.h"
#include "pages/downloads/download_pages_context.h"
#include "pages/downloads/notify_service.h"
#include "pages/register_pages.h"
#include "platform/os/encoding.h"
#include "shell/controls/gdiplus_control.h"
#include "shell/controls/multi_select_list.h"
#include "shell/controls/shell_controls.h"
#include "shell/controls/sider_bar_node.h"
#include "support/temp_dirs.h"
#include "support/wait_until.h"

namespace kesto::test {

using namespace DuiLib;
using kesto::pages::DownloadedAppsPage;

// Returns nullptr for a tag outside these three, so the caller can tell that it is not one of
// these pages' controls.
CControlUI* DownloadPageControls(LPCTSTR tag) {
    const std::wstring name = tag;
    if (name == L"CommonCIList") return new kesto::shell::MultiSelectListUI();
    if (name == L"GdiplusControl") return new kesto::shell::GdiplusControlUI();
    if (name == L"FriendButton") return new kesto::pages::FriendButtonUI();
    return nullptr;
}

// An empty title falls back to the package name. Version code 3 is the number the version tests
// count from, and localPath stays unset until ListFinished gives the record a file.
DownloadTaskInfo FinishedApp(const std::string& id, const std::string& package, const std::string& category,
                             const std::wstring& title) {
    DownloadTaskInfo task;
    task.id = id;
    task.category = category;
    task.title = title.empty() ? Utf8ToWide(package) : title;
    task.size = 2048;
    task.status = kesto::services::STATUS_DOWNLOADED;
    auto app = std::make_shared<AppInfo>();
    app->packageName = package;
    app->versionCode = 3;
    task.app = app;
    return task;
}

void DownloadTabsTest::SetUp() {
    // The base runs first, as the harness read right after it has to exist by then.
    PagesControllerTest::SetUp();
    kesto::pages::SetPagesDownloadManager(harness->downloadManager.get());
    // The probe captures this and reads the flag at each call, so a test can change phoneReady
    // while the dialog is open. TearDown has to clear it before the fixture goes.
    kesto::pages::SetPhoneReadyProbe([this] { return phoneReady; });
    kesto::pages::SetNotifyServiceForTests(kesto::pages::NotifyService{"http", "127.0.0.1", server.port()});
    kesto::pages::SetDownloadModuleReporter([](const std::string&, const std::string&) {});
    server.file("/app.apk", kFileSize, PatternContent);
    server.route("/downloadNotify", FakeResponse{200, {}, "ok"});
}

// Keeps the manager and the hooks in place while the window is destroyed and its last messages are
// pumped, and clears them afterwards. The IsWindow check allows for a test that has destroyed the
// window itself.
void DownloadTabsTest::TearDown() {
    if (window && IsWindow(window)) DestroyWindow(window);
    Pump();
    kesto::pages::SetDownloadModuleReporter({});
    kesto::pages::SetPhoneReadyProbe({});
    kesto::pages::SetPagesDownloadManager(nullptr);
    PagesControllerTest::TearDown();
}

void DownloadTabsTest::ListFinished(std::vector<DownloadTaskInfo> tasks) {
    kesto::services::DownloadedTasksList& downloaded = *Manager().GetDownloadedTasksList();
    for (DownloadTaskInfo& task : tasks) {
        // The file is named after the id: id-a becomes id-a.apk in its category's storage folder,
        // so ids must differ within a category.
        const std::filesystem::path file =
            kesto::platform::FsPath(downloaded.GetStorageFolder(task.category)) / (task.id + ".apk");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its record is added.
        std::ofstream(file) << "apk";
        task.localPath = kesto::platform::WideFromPath(file);
        downloaded.Add(std::make_unique<DownloadTaskInfo>(task));
    }
}

void DownloadTabsTest::OpenDialog(kesto::pages::DownloadManagerDialog* made) {
    dialog = made ? made : static_cast<kesto::pages::DownloadManagerDialog*>(kesto::pages::MakeDownloadManagerDialog());
    window = dialog->Create(0, L"下载管理");
    ASSERT_NE(window, 0u);
    dialog->ShowWindow(true);
    Pump();
    panel = dynamic_cast<kesto::pages::DownLoadManagerUI*>(Find(L"DownloadManagerPanel"));
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(Downloading(), nullptr);
    ASSERT_NE(Software(), nullptr);
    ASSERT_NE(Games(), nullptr);
}

void DownloadTabsTest::OpenWithRows(int software, int games) {
    OpenDialog();
    ASSERT_TRUE(PumpUntil([&] { return Software()->GetItemCount() == software && Games()->GetItemCount() == games; }));
    ShowTab(kesto::pages::DownLoadManagerUI::kSoftwareTab);
}

void DownloadTabsTest::ShowTab(int tab) {
    panel->SelectTab(tab);
    Pump();
}

void DownloadTabsTest::Pump() {
    while (bus::PumpPendingMessages()) {
    }
    // Layout comes after the queue is empty, so it reflects the messages just handled, and is
    // skipped once the window is gone.
    if (dialog && window && IsWindow(window)) dialog->GetPaintManager()->LayoutIfNeeded();
}

bool DownloadTabsTest::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return WaitUntil(
        [&] {
            Pump();
            return done();
        },
        timeout, std::chrono::milliseconds(5));
}

void DownloadTabsTest::PostTask(UINT message, int code, const DownloadTaskInfo& task) {
    PostMessageOwned(window, message, code, std::make_unique<DownloadTaskInfo>(task));
    Pump();
}

void DownloadTabsTest::PostPackage(int code, const std::string& package) {
    PostMessageOwned(window, WM_APP_DOWNLOAD_EVENT, code, std::make_unique<std::string>(package));
    Pump();
}

void DownloadTabsTest::PostInstall(int code, const std::string& id, const std::string& package, int status, int result) {
    DownloadTaskInfo task = FinishedApp(id, package);
    task.status = status;
    task.failureReason = result;
    PostTask(WM_APP_DOWNLOAD_EVENT, code, task);
}

void DownloadTabsTest::Click(CControlUI* control) {
    ASSERT_NE(control, nullptr);
    control->Activate();
    Pump();
}

void DownloadTabsTest::Click(const wchar_t* name) { Click(Find(name)); }

// Sends the notification with the panel as its sender and without queueing it; the pump then
// handles what the handlers posted.
void DownloadTabsTest::Notify(const wchar_t* type) {
    dialog->GetPaintManager()->SendNotify(panel, type, 0, 0, false);
    Pump();
}

CControlUI* DownloadTabsTest::Find(const wchar_t* name) const { return dialog->GetPaintManager()->FindControl(name); }

kesto::pages::DownloadingUI* DownloadTabsTest::Downloading() const {
    return dynamic_cast<kesto::pages::DownloadingUI*>(Find(L"DownloadingPage"));
}

DownloadedAppsPage* DownloadTabsTest::Software() const {
    return dynamic_cast<DownloadedAppsPage*>(Find(L"DownloadedSoftwarePage"));
}

DownloadedAppsPage* DownloadTabsTest::Games() const { return dynamic_cast<DownloadedAppsPage*>(Find(L"DownloadedGamePage")); }

std::vector<std::string> DownloadTabsTest::RowIds(const DownloadedAppsPage* page) const {
    std::vector<std::string> ids;
    for (int i = 0; i < page->GetItemCount(); ++i) ids.push_back(page->RowAt(i)->GetTaskInfo().id);
    return ids;
}

std::vector<int> DownloadTabsTest::RowStates(const DownloadedAppsPage* page) const {
    std::vector<int> states;
    for (int i = 0; i < page->GetItemCount(); ++i) states.push_back(page->RowAt(i)->GetTaskInfo().status);
    return states;
}

void DownloadTabsTest::SelectRows(kesto::shell::MultiSelectListUI* list, std::initializer_list<int> indexes) {
    list->UnselectAllItems();
    for (int index : indexes) list->AddToSelection(index, false);
    Pump();
}

// Cuts the number out of each menu node's markup: it stands between the last space and the closing
// tag. In "Games 12</f>" end is 8 and start is 5, so substr(6, 2) gives "12".
std::vector<std::wstring> DownloadTabsTest::Counters() const {
    std::vector<std::wstring> texts;
    for (int value = 0; value < 5; ++value) {
        const std::wstring& text = panel->Node(value)->GetData().text;
        const size_t end = text.rfind(L"</f>");
        const size_t start = text.rfind(L' ', end);
        texts.push_back(text.substr(start + 1, end - start - 1));
    }
    return texts;
}

// Keeps the order in which the server recorded the requests. A notice without a query adds an
// empty string, so the size still counts notices.
std::vector<std::string> DownloadTabsTest::NoticeQueries() const {
    std::vector<std::string> queries;
    for (const RecordedRequest& request : server.requests())
        if (request.path == "/downloadNotify") queries.push_back(request.query);
    return queries;
}

}  // namespace kesto::test
