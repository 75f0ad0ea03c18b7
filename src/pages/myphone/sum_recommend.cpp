// The summary page's recommended apps: the grid, the highlighted app's box, their failure states,
// the clicks that install or open an app, and the fetch workers' start and stop.

#include <cmath>
#include <cstdio>

#include "cloud/passport/login.h"
#include "connection/bus/window_message_ids.h"
#include "connection/driver/cloud_driver_manager.h"
#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "pages/myphone/my_phone_sum_ui.h"
#include "pages/myphone/recommend_replies.h"
#include "pages/myphone/upgrade_app_grid_element.h"
#include "platform/os/encoding.h"
#include "platform/os/threads.h"
#include "shell/app/post_helpers.h"
#include "shell/app/tab_pages.h"

namespace kesto::pages {

using namespace DuiLib;

namespace {

// BuildRecommendList derives the grid's fixed height from these sizes, so a change to the inset or
// padding there has to be matched in its height formula.
constexpr int kCellSide = 80;
constexpr int kCellGap = 5;
constexpr int kCellsPerRow = 3;
constexpr DWORD kCellBackground = 0xFFFFFFFF;

void ShowControl(CControlUI* control, bool visible) {
    if (control) control->SetVisible(visible);
}

void SetControlText(CControlUI* control, const std::wstring& text) {
    if (control) control->SetText(text.c_str());
}

// The download task of a recommended app: its package and version, what the store knows it by,
// and where the install came from.
DownloadTaskInfo TaskOf(const std::string& appId, const std::string& deviceId, const std::string& packageName,
                        int32_t versionCode, const std::string& versionName, const std::string& appName,
                        int32_t size, const char* origin) {
    // The package name and version sit in a shared AppInfo, while the store's id, device, size and
    // title sit on the task itself. The picture is left unset for the caller: OnInstallClick gives
    // a URL and OnInstallBtnClick a local file.
    auto app = std::make_shared<AppInfo>();
    app->packageName = packageName;
    app->versionCode = versionCode;
    app->versionName = versionName;
    DownloadTaskInfo task;
    task.app = app;
    task.contentId = appId;
    task.device = deviceId;
    task.size = size;
    task.title = AnsiToUnicode(appName);
    task.origin = origin;
    return task;
}

}  // namespace

// Assigning to a std::thread that is still joinable ends the process, so a second start needs
// StopRecommendWorkers in between.
void MyPhoneSumUI::StartRecommendWorkers() {
    const std::string server = connection::AssistantServerAddress();
    const std::string account = cloud::CLogin::GetInstance().GetAccount();
    // The strings are captured by value because these locals are gone once the function returns,
    // while the worker may still be reading them.
    m_theOneThread = std::thread([server, account] { FetchOneApplicationInfo(server, account); });
    platform::SetThreadName(m_theOneThread.native_handle(), "FetchOneApplicationInfo_thread");
    m_recommendThread = std::thread([server] { FetchRecommendApplicationInfo(server); });
    platform::SetThreadName(m_recommendThread.native_handle(), "FetchRecommendApplicationInfo_thread");
    services::DownloadManager& downloads = SummaryDownloads();
    downloads.AddDownloadTaskStatusHandler("software", this);
    downloads.AddInstallTaskStatusHandler(this);
    downloads.AddLoadDownLoadedListHandler(this);
    // Tells StopRecommendWorkers that there are handlers to remove; without it a stop with no
    // start before it would still call the manager.
    m_downloadListening = true;
}

// The manager's removals wait for calls in flight; the workers hold no part of the page.
void MyPhoneSumUI::StopRecommendWorkers() {
    // Clearing the flag and testing joinable make a repeated call do nothing.
    if (m_downloadListening) {
        services::DownloadManager& downloads = SummaryDownloads();
        downloads.RemoveDownloadTaskStatusHandler(this);
        downloads.RemoveInstallTaskStatusHandler(this);
        downloads.RemoveLoadDownLoadedListHandler(this);
        m_downloadListening = false;
    }
    // A join lasts until the worker's fetch has ended, so a slow server holds up the caller.
    // Messages that a worker posted before it ended may still be waiting in the queue afterwards.
    for (std::thread* worker : {&m_theOneThread, &m_recommendThread})
        if (worker->joinable()) worker->join();
}

// There are three outcomes: a list rebuilds the grid, even an empty one; no list with
// kRecommendUnavailable shows the failure pictures; no list with another wParam leaves the page as
// it is.
void MyPhoneSumUI::OnRecommendListReady(WPARAM wParam, LPARAM lParam) {
    const auto apps = TakePayload<std::vector<shell::RecommandAppInfo>>(lParam);
    if (apps) {
        BuildRecommendList(*apps);
    } else if (wParam == kRecommendUnavailable) {
        ShowControl(m_recommendControls.errorImage, true);
        ShowControl(m_recommendControls.errorPrompt, true);
    }
}

// The payload wins over wParam, which is looked at only when there is none, as in
// OnRecommendListReady.
void MyPhoneSumUI::OnTheOneAppReady(WPARAM wParam, LPARAM lParam) {
    const auto payload = TakePayload<shell::TheOneAppPayload>(lParam);
    if (payload) ShowTheOneApp(*payload);
    else if (wParam == kRecommendUnavailable) ShowTheOneError();
}

void MyPhoneSumUI::BuildRecommendList(const std::vector<shell::RecommandAppInfo>& apps) {
    auto* grid = ControlAs<CTileLayoutUI>(FindSubControl(L"recommand_list"), L"recommand_list");
    if (!grid) return;
    // With DuiLib's default ownership RemoveAll deletes the cells and Add passes the new ones to
    // the grid, so a pointer to a cell must not be kept across a rebuild.
    grid->RemoveAll();
    grid->SetInset({0, kCellGap, 0, 6});
    grid->SetChildPadding(kCellGap);
    for (const shell::RecommandAppInfo& app : apps) {
        auto* cell = new UpgradeAppGridElementUI(L"recommand_list_app_item.xml");
        cell->SetBkColor(kCellBackground);
        grid->Add(cell);
        cell->SetFixedWidth(kCellSide);
        cell->SetFixedHeight(kCellSide);
        cell->SetIconFile(platform::DecodeToWide(app.iconFile, platform::Charset::Utf8));
        cell->SetText(AnsiToUnicode(app.appName).c_str());
        cell->SetLink(app.detailUrl);
        cell->SetAppInfo(app);
    }
    // An empty list leaves the cleared grid at its former height.
    if (apps.empty()) return;
    // Adding kCellsPerRow - 1 rounds the division up: 7 apps give (7 + 2) / 3 = 3 rows, and 6 apps
    // give 2.
    const int rows = static_cast<int>((apps.size() + kCellsPerRow - 1) / kCellsPerRow);
    // For 3 rows this is 85 * 3 + 6 = 261: the top inset of 5, three cells of 80, two gaps of 5
    // and the bottom inset of 6.
    grid->SetFixedHeight((kCellSide + kCellGap) * rows + 6);
}

void MyPhoneSumUI::ShowTheOneApp(const shell::TheOneAppPayload& payload) {
    // The worker posts the reply as text, so it is parsed again here. A reply that is no object or
    // lacks the success code leaves the shown app untouched.
    const std::optional<json::Object> reply = ParseReplyObject(payload.reply);
    if (!reply || ReplyCode(*reply) != kReplySuccess) return;
    const TheOneView view = ReadTheOne(*reply);
    RecommendControls& c = m_recommendControls;
    SetControlText(c.appName, AnsiToUnicode(view.app.appName));
    wchar_t size[64];
    // The division by 1048576.0 is done in floating point to keep the fraction: a size of 5767168
    // is shown as 5.50 MB.
    std::swprintf(size, 64, L"应用大小：%.2f MB", view.app.size / 1048576.0);
    SetControlText(c.appSize, size);
    SetControlText(c.description, AnsiToUnicode(view.description));
    // Without an icon file the button keeps its present picture.
    if (!payload.iconFile.empty() && c.oneAppIconBtn)
        c.oneAppIconBtn->SetBkImage(platform::DecodeToWide(payload.iconFile, platform::Charset::Utf8).c_str());
    if (c.starLevel) c.starLevel->SelectItem(view.starPage);
    m_greeting.ShowLikeState(view.liked);
    shell::RecommandOneInfo app = view.app;
    app.installState = 0;
    SetTheOneApp(app);
    // OnInstallClick refuses the same sizes below 1, so the two tests have to change together.
    if (c.install) c.install->SetEnabled(m_theOneApp.size >= 1);
}

void MyPhoneSumUI::ShowTheOneError() {
    RecommendControls& c = m_recommendControls;
    // A braced list in a range loop needs one element type, so the button and the tab layout are
    // cast to the base class. Missing controls may stay in the list, as ShowControl skips null.
    for (CControlUI* control : {c.oneAppIconBtn, c.appName, c.appSize, c.description, c.like,
                                static_cast<CControlUI*>(c.install), static_cast<CControlUI*>(c.starLevel), c.comment,
                                c.theOneText, c.theOneButtons})  // the emptied columns leave the row to the message
        ShowControl(control, false);
    ShowControl(c.theOneError, true);
    ShowControl(c.theOneDefaultImage, true);
}

void MyPhoneSumUI::OnInstallClick(TNotifyUI&) {
    // The click is not remembered: it only brings up the connection wizard through MessageHandler,
    // and the user has to click again once the phone is connected.
    if (!m_connected) {
        shell::PostToMainWindow(ASYNC_UM_SHOW_CONNECT_WIZARD, 0, 0);
        return;
    }
    const shell::RecommandOneInfo app = m_theOneApp;
    if (app.size < 1) return;
    DownloadTaskInfo task = TaskOf(app.appId, app.deviceId, app.packageName, app.versionCode, app.versionName,
                                   app.appName, app.size, kTheOneInstallOrigin);
    task.imageUrl = app.iconUrl;
    SummaryDownloads().StartDownload(task);
}

// Only the buttons of the recommendation grid's cells: other pages may use the same name.
void MyPhoneSumUI::OnInstallBtnClick(TNotifyUI& msg) {
    CControlUI* grid = FindSubControl(L"recommand_list");
    // Climbs from the clicked button until the parent is the grid, which makes the current control
    // the cell: for button, layout, cell, grid it stops at the cell. A button outside the grid
    // runs out of parents and nothing happens.
    for (CControlUI* control = msg.pSender; control && grid; control = control->GetParent()) {
        if (control->GetParent() != grid) continue;
        // A direct child of the grid that is no app cell carries no app to install, so the search
        // ends there.
        auto* cell = dynamic_cast<UpgradeAppGridElementUI*>(control);
        if (!cell) return;
        const shell::RecommandAppInfo app = cell->GetAppInfo();
        DownloadTaskInfo task = TaskOf(app.appId, app.deviceId, app.packageName, app.versionCode, app.versionName,
                                       app.appName, app.size, kRecommendInstallOrigin);
        task.localImage = platform::DecodeToWide(app.iconFile, platform::Charset::Utf8);
        SummaryDownloads().StartDownload(task);
        return;
    }
}

void MyPhoneSumUI::OnOneAppIconClick(TNotifyUI&) {
    // Without a detail URL the click does nothing.
    if (!m_theOneApp.url.empty()) shell::ShowTabPage(m_pManager, "app_center", m_theOneApp.url, true, true);
}

void MyPhoneSumUI::OnGotoAppCenterClick(TNotifyUI&) {
    shell::ShowTabPage(m_pManager, "app_center", connection::AssistantServerAddress() + "/www/appstore", true, true);
}

}  // namespace kesto::pages
