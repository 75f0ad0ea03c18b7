#pragma once
// What the download tabs' tests share: the download manager dialog built with its real pages over
// a download manager of its own (in a temporary folder, fed by a fake HTTP server on loopback), an
// apps controller without a phone, a switchable "phone ready" answer, the completion-notice
// service on the same fake server, recorded desktop calls and a recording main window.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../apps/pages_controller_fixture.h"
#include "foundation/records/download_task_info.h"
#include "pages/downloads/download_manager_dialog.h"
#include "pages/downloads/download_manager_panel.h"
#include "pages/downloads/downloaded_app_row.h"
#include "pages/downloads/downloaded_apps_page.h"
#include "pages/downloads/downloading_item.h"
#include "pages/downloads/downloading_page.h"
#include "platform/ui/UIlib.h"
#include "support/app_download.h"
#include "support/fake_desktop_services.h"
#include "support/fake_http/fake_http_server.h"

namespace kesto::test {

// The controls the download pages' builder callbacks make, for the skins' contract tests.
DuiLib::CControlUI* DownloadPageControls(DuiLib::LPCTSTR tag);

// A software or game record as the manager lists a finished download.
DownloadTaskInfo FinishedApp(const std::string& id, const std::string& package, const std::string& category = "software",
                             const std::wstring& title = {});

class DownloadTabsTest : public PagesControllerTest {
protected:
    static constexpr std::int64_t kFileSize = 256 * 1024;

    void SetUp() override;
    void TearDown() override;

    // Lists finished tasks in the manager, each with a file of its own in its storage folder.
    void ListFinished(std::vector<DownloadTaskInfo> tasks);
    // Builds and shows the dialog (after the test put what the manager lists in place); `made`, a
    // dialog the test made itself, instead of the factory's.
    void OpenDialog(kesto::pages::DownloadManagerDialog* made = nullptr);
    // Opens the dialog, waits until both downloaded tabs list what the manager has (`software`
    // and `games` rows; their first load would clear rows added before it ends) and shows the
    // software tab (rows of a hidden tab cannot be selected).
    void OpenWithRows(int software, int games);
    void ShowTab(int tab);
    void Pump();
    // Pumps until `done` holds, at most `timeout`.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Posts a copy of the task to the dialog as the manager's listener would, and pumps.
    void PostTask(DuiLib::UINT message, int code, const DownloadTaskInfo& task);
    void PostPackage(int code, const std::string& package);
    // Posts an install report (2764 code) of a finished software app, as the manager's listener would.
    void PostInstall(int code, const std::string& id, const std::string& package, int status, int result = 0);
    void Click(DuiLib::CControlUI* control);
    void Click(const wchar_t* name);
    void Notify(const wchar_t* type);

    kesto::pages::DownloadingUI* Downloading() const;
    kesto::pages::DownloadedAppsPage* Software() const;
    kesto::pages::DownloadedAppsPage* Games() const;
    std::vector<std::string> RowIds(const kesto::pages::DownloadedAppsPage* page) const;
    std::vector<int> RowStates(const kesto::pages::DownloadedAppsPage* page) const;
    void SelectRows(kesto::shell::MultiSelectListUI* list, std::initializer_list<int> indexes);
    // The menu counters: downloading, downloaded, software, games, music.
    std::vector<std::wstring> Counters() const;
    DuiLib::CControlUI* Find(const wchar_t* name) const;
    std::vector<std::string> NoticeQueries() const;

    kesto::services::DownloadManager& Manager() { return *harness->downloadManager; }

    FakeDesktopServices desktop;
    FakeHttpServer server;
    bool phoneReady = false;
    kesto::pages::DownloadManagerDialog* dialog = nullptr;
    DuiLib::HWND window = 0;
    kesto::pages::DownLoadManagerUI* panel = nullptr;
};

}  // namespace kesto::test
