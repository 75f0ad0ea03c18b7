#pragma once
// The phone summary page, first page of the my-phone tab (skin tag "MyPhoneSum", built from
// "MyPhoneSum.xml"). It shows whether a phone is connected, the phone's name, storage, battery and
// details, and its screen inside the phone's frame (refresh, play, save with or without the frame,
// copy to the clipboard). It owns the connection wizards and the Wi-Fi pairing dialog, opens the
// file manager and relays the file manager's messages to it while it is open. It hears every
// notification and message of the main window, as every page does.

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "connection/socket/phone_info.h"
#include "pages/myphone/connection_wizards.h"
#include "pages/myphone/screenshot_workers.h"
#include "pages/myphone/sum_controls.h"
#include "pages/myphone/sum_greeting.h"
#include "pages/myphone/sum_recommend_controls.h"
#include "services/download/download_manager.h"
#include "shell/controls/basic_panel.h"
#include "shell/controls/float_wnd.h"
#include "shell/records/phone_summary_records.h"

namespace kesto::connection {
struct DeviceShellInfo;
struct DeviceMessage;
}  // namespace kesto::connection

namespace kesto::pages {

class PhoneInfoFloatWnd;
class UpgradeAppGridElementUI;

// wParam of the recommended apps' and the highlighted app's messages when neither the server nor
// the cache gave a reply (no payload then).
inline constexpr int kRecommendUnavailable = 1;
// The origin of the downloads the highlighted app's 一键安装 and a recommended cell's 安装 start.
inline constexpr const char* kTheOneInstallOrigin = "recommand_one_install";
inline constexpr const char* kRecommendInstallOrigin = "recommand_list_install";

class MyPhoneSumUI : public shell::BasicPanel,
                     public connection::IDeviceStorageUpdater,
                     public DuiLib::IDialogBuilderCallback,
                     public shell::IStatusListener,
                     public IDownloadTaskStatusHandler,
                     public services::IInstallTaskStatusHandler,
                     public services::ILoadDownLoadedListHandler {
public:
    DUI_DECLARE_CONTROL(MyPhoneSumUI, shell::BasicPanel, L"MyPhoneSumUI", L"MyPhoneSum")

    MyPhoneSumUI();
    ~MyPhoneSumUI() override;

    void Init() override;
    void DoEvent(DuiLib::TEventUI& event) override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::LRESULT MessageHandler(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                   bool& bHandled) override;
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;

    // Called on the link's thread: both only post a copy to the main window.
    void UpdateStorageInfo(const connection::PhoneInfoResponse& response) override;
    void UpdatePhoneInfo(const connection::PhoneInfoResponse& response) override;
    // The details window went away by itself.
    void ResetStatus() override { m_phoneInfoWnd = nullptr; }

    // 0 no phone, 2 connected.
    void SetConnectionStatus(int state);
    void RequestPhoneInfo();

    // A cache file of the per-user data folder, read line by line without the line feeds; false when
    // it cannot be read.
    static bool ReadFileText(const std::string& fileName, std::string& text);
    static void WriteFileText(const std::string& fileName, const std::string& text);

    // Screenshots: a fresh capture (savePath empty) or one saved to savePath (UTF-8).
    void CaptureScreen(const std::string& savePath, bool includeShell);
    void StartPlayScreen();
    const std::wstring& ScreenshotPath() const { return m_screenshotPath; }
    bool IsPlaying() const { return m_screenshots.IsPlaying(); }
    bool IsConnected() const { return m_connected; }
    // The open file manager's window, or 0.
    DuiLib::HWND FileManagerWindow() const { return m_fileManagerWnd; }
    // The greeting, like and comment side of the page.
    SumGreeting& Greeting() { return m_greeting; }

    // Recommendations and the upgradable-apps strip. The fetch workers run on their own threads
    // with copies of what they need and only post; everything else runs on the UI thread.
    static void FetchRecommendApplicationInfo(const std::string& server);
    static void FetchOneApplicationInfo(const std::string& server, const std::string& account);
    void BuildRecommendList(const std::vector<shell::RecommandAppInfo>& apps);
    void ShowTheOneApp(const shell::TheOneAppPayload& payload);
    void ShowTheOneError();
    // wParam and task of a 21132 message.
    void OnInstallStatus(int code, const DownloadTaskInfo& task);
    void RefreshRecommendButtons();
    void RefreshTheOneInstallButton();
    // 0 after a disconnection, 1 before each upgradable-apps refresh.
    void ResetRecommendButtons(int mode);
    void ResetTheOneInstallButton(int mode);
    bool IsAppDownloading(const shell::RecommandAppInfo& app);
    bool IsAppUpgradable(const shell::RecommandAppInfo& app);
    bool IsAppInstalled(const shell::RecommandAppInfo& app);
    void ShowUpgradeLoading();
    // Rebuilds the strip from the apps controller's upgradable packages (`available` false: the
    // query failed).
    void UpdateUpgradeSummary(bool available);
    shell::RecommandOneInfo GetTheOneApp() const { return m_theOneApp; }
    // Also the app that "like" and "comment" are about.
    void SetTheOneApp(const shell::RecommandOneInfo& app) {
        m_theOneApp = app;
        m_greeting.SetTheOneApp(app);
    }

    // The download manager's listeners (its threads): each posts 21132 with a copy of the task.
    void OnTaskCreated(const DownloadTaskInfo&) override {}
    void OnTaskWaiting(const DownloadTaskInfo& task) override;
    void OnTaskStarted(const DownloadTaskInfo& task) override;
    void OnTaskProgress(const DownloadTaskInfo&) override {}
    void OnTaskSize(const DownloadTaskInfo&) override {}
    void OnTaskSucceeded(const DownloadTaskInfo& task) override;
    void OnTaskFailed(const DownloadTaskInfo& task) override;
    void OnTaskStatusChanged(const DownloadTaskInfo&) override {}
    void OnTaskCanceled(const DownloadTaskInfo& task) override;
    void OnUpdateAppIcon(const DownloadTaskInfo&) override {}
    void OnInstallWaiting(const DownloadTaskInfo& task) override;
    void OnInstallStarted(const DownloadTaskInfo& task) override;
    void OnInstallSucceeded(const DownloadTaskInfo& task) override;
    void OnInstallAborted(const DownloadTaskInfo& task) override;
    void OnInstallFailed(const DownloadTaskInfo& task) override;
    void OnPhoneAppChanged(const DownloadTaskInfo& task) override;
    void OnDownloadedListLoaded(const std::string&) override {}

private:
    struct NotifyRow;
    struct MessageRow;
    static const NotifyRow kNotifyRows[];
    static const MessageRow kMessageRows[];

    DuiLib::HWND MainWindow() const;
    DuiLib::CControlUI* FindInWindow(DuiLib::LPCTSTR name) const;

    // Notifications.
    void OnConnectPhoneClick(DuiLib::TNotifyUI& msg);
    void OnBackupRestoreClick(DuiLib::TNotifyUI& msg);
    void OnBackupMenuClick(DuiLib::TNotifyUI& msg);
    void OnWifiConnectClick(DuiLib::TNotifyUI& msg);
    void OnFileManagerClick(DuiLib::TNotifyUI& msg);
    void OnIncludeShellChanged(DuiLib::TNotifyUI& msg);
    void OnCheckAccountChanged(DuiLib::TNotifyUI& msg);
    void OnRingtoneChanged(DuiLib::TNotifyUI& msg);
    void OnScreenEnter(DuiLib::TNotifyUI& msg);
    void OnScreenLeave(DuiLib::TNotifyUI& msg);
    void OnAboutEnter(DuiLib::TNotifyUI& msg);
    void OnAboutLeave(DuiLib::TNotifyUI& msg);
    void OnHoverText(DuiLib::TNotifyUI& msg);
    void OnDisconnected(DuiLib::TNotifyUI& msg);
    void OnConnected(DuiLib::TNotifyUI& msg);
    void OnSetFocus(DuiLib::TNotifyUI& msg);
    void OnRefreshClick(DuiLib::TNotifyUI& msg);
    void OnPlayClick(DuiLib::TNotifyUI& msg);
    void OnSaveClick(DuiLib::TNotifyUI& msg);
    void OnCopyClick(DuiLib::TNotifyUI& msg);
    void HideBackupMenu();
    void ShowDisconnected();
    void ShowConnected();
    void OnInstallClick(DuiLib::TNotifyUI& msg);
    void OnInstallBtnClick(DuiLib::TNotifyUI& msg);
    void OnOneAppIconClick(DuiLib::TNotifyUI& msg);
    void OnGotoAppCenterClick(DuiLib::TNotifyUI& msg);
    void OnOneKeyInstallClick(DuiLib::TNotifyUI& msg);
    void OnShowMoreClick(DuiLib::TNotifyUI& msg);

    // Messages.
    void OnDeviceShell(DuiLib::WPARAM wParam, DuiLib::LPARAM lParam);
    void OnFileManagerMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam);
    void OnPhoneProperties(DuiLib::WPARAM wParam, DuiLib::LPARAM lParam);
    void OnPhoneStorage(DuiLib::WPARAM wParam, DuiLib::LPARAM lParam);
    void OnBattery(DuiLib::WPARAM wParam, DuiLib::LPARAM lParam);
    void OnScreenshotReady(DuiLib::WPARAM wParam, DuiLib::LPARAM lParam);
    void OnScreenshotNotice(DuiLib::WPARAM wParam, DuiLib::LPARAM lParam);
    void OnWizardMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam);
    void OnUpdatesChanged(DuiLib::WPARAM wParam, DuiLib::LPARAM lParam);
    void OnRecommendListReady(DuiLib::WPARAM wParam, DuiLib::LPARAM lParam);
    void OnTheOneAppReady(DuiLib::WPARAM wParam, DuiLib::LPARAM lParam);
    void OnInstallStatusMessage(DuiLib::WPARAM wParam, DuiLib::LPARAM lParam);

    // Recommendations.
    void StartRecommendWorkers();
    void StopRecommendWorkers();
    void PostInstallStatus(int code, const DownloadTaskInfo& task);
    void OnAppInstalled(const DownloadTaskInfo& task);
    void OnAppInstalling(const DownloadTaskInfo& task);
    void OnInstallEnded(const DownloadTaskInfo& task);
    // A download cancelled or failed: its app's buttons are computed again (a failed task that
    // stays listed does not count as downloading).
    void OnDownloadEnded(const DownloadTaskInfo& task);
    // A download this page started (一键安装, a recommended app's 安装) that failed is told in a
    // notice: the button that comes back alone would say nothing.
    void TellDownloadFailed(const DownloadTaskInfo& task);
    // An upgrade asked by 一键升级 failed (ASYNC_UM_APP_UPGRADE_FAILED): its text as a notice.
    void OnUpgradeFailed(DuiLib::WPARAM wParam, DuiLib::LPARAM lParam);
    void OnPhoneAppChangedOnUi(const DownloadTaskInfo& task);
    // The cells of "recommand_list" in order, and the first one whose app the task is of.
    std::vector<UpgradeAppGridElementUI*> RecommendCells() const;
    UpgradeAppGridElementUI* FirstCellOf(const DownloadTaskInfo& task) const;
    void FillUpgradeGrid(DuiLib::CTileLayoutUI& grid, const std::vector<std::string>& packages);
    void RefreshInstallButtons();

    // Phone information.
    void ShowStorage(const connection::PhoneInfoResponse& response);
    void ShowPhoneProperties(const connection::PhoneProperties& properties);
    void OpenPhoneDetails();
    void ClosePhoneDetails();

    // Screenshots.
    void ApplyPhoneShell(const connection::DeviceShellInfo& shell);
    void UpdateScreenshot(const std::wstring& file);
    void ShowScreenshotInfo(const std::wstring& text);
    void ResetPlayButton();
    void SaveScreenshot();
    void CopyScreenshot();

    SumControls m_controls;
    connection::PhoneInfoProcessor* m_phoneInfoProcessor = nullptr;  // owned by the link once added
    std::wstring m_screenshotPath;
    bool m_includeShell = false;
    PhoneShellFrame m_shell;
    bool m_connected = false;
    PhoneInfoFloatWnd* m_phoneInfoWnd = nullptr;
    DuiLib::HWND m_fileManagerWnd = 0;
    connection::PhoneProperties m_phoneProperties;
    ConnectionWizards m_wizards;
    ScreenshotWorkers m_screenshots;
    SumGreeting m_greeting;
    RecommendControls m_recommendControls;
    shell::RecommandOneInfo m_theOneApp;
    std::thread m_theOneThread;
    std::thread m_recommendThread;
    bool m_downloadListening = false;
    // Cleared when the page goes, so a modal call returning afterwards touches nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace kesto::pages
